#ifndef PAGES_SPLASH_PAGE_H
#define PAGES_SPLASH_PAGE_H

// The splash page, the first page after start-up: the splash picture and the firmware version
// for Transmitter.splash_delay tenths of a second, or until a button or a touch; then the main
// page. A delay of 0 shows the main page at once.

#include "common.h"
#include "buttons.h"
#include "gui/image.h"
#include "gui/label.h"

#define SPLASH_FILE "media/splash.bmp"

struct splash_obj {
    guiImage_t image;
    guiLabel_t version;
};

struct splash_page {
    u32 time; // when the page ends (CLOCK_getms), 0 until the first event sets it
};

void PAGE_SplashInit(int page);
void PAGE_SplashEvent(void);
void PAGE_SplashExit(void);

#endif
