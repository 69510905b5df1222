#include "pages/320x240x16/splash_page.h"
#include "pages/320x240x16/pages.h"
#include "config/display.h"
#include "mixer.h"
#include "screen/320x240x16/lcd_gfx.h"
#include "screen/320x240x16/lcd_string.h"

#define SPLASH_MAX_W  309
#define SPLASH_MAX_H  219
#define VERSION_GAP   5
#define ALL_BUTTONS   (CHAN_ButtonMask(BUT_LAST) - 1)
#define DELAY_UNIT_MS 100

// Static prototypes
static unsigned splash_buttons(u32 buttons, unsigned flags, void *data);

static struct splash_obj *const gui = &gui_objs.u.splash;
static struct splash_page *const sp = &pagemem.u.splash_page;
// Not in the page memory: the button that ends the page is still being handled when the main
// page registers its own handler in that memory, and must not be taken for it.
static buttonAction_t action;

void PAGE_SplashInit(int page) {
    (void)page;
    if (Transmitter.splash_delay == 0) {
        PAGE_ChangeByID(PAGEID_MAIN, 0);
        return;
    }
    PAGE_RemoveAllObjects();
    sp->time = 0;
    BUTTON_RegisterCallback(&action, ALL_BUTTONS,
                            BUTTON_PRESS | BUTTON_RELEASE | BUTTON_LONGPRESS | BUTTON_PRIORITY,
                            splash_buttons, NULL);

    u16 w = 0, h = 0;
    int have_image = LCD_ImageDimensions(SPLASH_FILE, &w, &h);
    if (have_image && w <= SPLASH_MAX_W && h <= SPLASH_MAX_H)
        GUI_CreateImage(&gui->image, (u16)((LCD_WIDTH - w) / 2), (u16)((LCD_HEIGHT - h) / 2), w, h,
                        SPLASH_FILE);

    // The version sits under the picture. Without a picture it is centred on the screen; a
    // picture too large for the screen must not push it off the screen.
    const struct LabelDesc *desc = &Display.font[FONT_TINY];
    u16 text_w = 0, text_h = 0;
    u8 old_font = LCD_SetFont(desc->font ? desc->font : Display.font[FONT_DEFAULT].font);
    LCD_GetStringDimensions((const u8 *)FIRMWARE_VERSION, &text_w, &text_h);
    LCD_SetFont(old_font);
    int x = have_image ? (LCD_WIDTH - (int)w) / 2 : (LCD_WIDTH - (int)text_w) / 2;
    int y = (LCD_HEIGHT + (have_image ? (int)h : 0)) / 2 + VERSION_GAP;
    if (x < 0) x = 0;
    if (y > LCD_HEIGHT - text_h) y = LCD_HEIGHT - text_h;
    if (y < 0) y = 0;
    GUI_CreateLabelBox(&gui->version, (u16)x, (u16)y, 0, 0, desc, NULL, NULL, FIRMWARE_VERSION);
}

void PAGE_SplashEvent(void) {
    if (GUI_IsModal()) return;
    u32 now = CLOCK_getms();
    if (sp->time == 0) sp->time = now + Transmitter.splash_delay * DELAY_UNIT_MS;
    if ((s32)(now - sp->time) > 0 || SPITouch_IRQ()) PAGE_ChangeByID(PAGEID_MAIN, 0);
}

void PAGE_SplashExit(void) {
    BUTTON_UnregisterCallback(&action);
}

static unsigned splash_buttons(u32 buttons, unsigned flags, void *data) {
    (void)buttons;
    (void)data;
    if (flags & BUTTON_PRESS) PAGE_ChangeByID(PAGEID_MAIN, 0);
    return 1;
}
