#ifndef PAGES_USB_PAGE_H
#define PAGES_USB_PAGE_H

// The USB page: the firmware version, and ENTER to hand the file system to a USB host. While
// it is handed over the firmware waits for the next full press of ENTER; then it reads the
// current model again, since the host may have changed its file.

#include "common.h"
#include "buttons.h"
#include "gui/label.h"

// The web site address the page shows.
#define USB_PAGE_WEBSITE "tavrin.example.org"

struct usb_obj {
    guiLabel_t headline;
    guiLabel_t msg;
};

struct usb_page {
    buttonAction_t action; // ENTER
};

void PAGE_USBInit(int page);
void PAGE_USBEvent(void);
void PAGE_USBExit(void);

#endif
