/*
 * Shows whether the USB file system is on and switches it with ENTER. The init draws the page as
 * off and registers a button callback; that callback does the whole exchange in one blocking call
 * and then draws the page as off again. The action record lies in the page memory, so the exit
 * must unregister it.
 */
#include "pages/320x240x16/usb_page.h"
#include "pages/320x240x16/pages.h"
#include "config/display.h"
#include "config/language.h"
#include "config/model.h"
#include "gui/gui.h"
#include "mixer.h"
#include "screen/320x240x16/filecache.h"
#include "screen/320x240x16/lcd_string.h"

#include <stdint.h>

#define ENTER_MASK CHAN_ButtonMask(BUT_ENTER)

// Static prototypes
static void show_page(int on);
static const char *msg_cb(guiObject_t *obj, const void *data);
static unsigned usb_cb(u32 buttons, unsigned flags, void *data);

static struct usb_obj *const gui = &gui_objs.u.usb;
static struct usb_page *const up = &pagemem.u.usb_page;

void PAGE_USBInit(int page) {
    (void)page;
    PAGE_SetModal(0);
    show_page(0);
    BUTTON_RegisterCallback(&up->action, ENTER_MASK,
                            BUTTON_PRESS | BUTTON_RELEASE | BUTTON_PRIORITY, usb_cb, NULL);
}

void PAGE_USBEvent(void) {}

void PAGE_USBExit(void) {
    BUTTON_UnregisterCallback(&up->action);
}

// Rebuilds the whole page; the state travels to msg_cb as the label's data, with no variable to
// keep in step.
static void show_page(int on) {
    PAGE_RemoveAllObjects();
    PAGE_ShowHeader(PAGE_GetName(PAGEID_USB));
    GUI_CreateLabelBox(&gui->headline, 60, 60, 200, 40, &Display.font[FONT_MODELNAME], NULL, NULL,
                       USB_PAGE_WEBSITE);
    GUI_CreateLabelBox(&gui->msg, 34, 120, 252, 120, &Display.font[FONT_DEFAULT], msg_cb, NULL,
                       (const void *)(intptr_t)on);
}

static const char *msg_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    int on = (int)(intptr_t)data;
    // The last line offers the opposite of the current state.
    tfp_snprintf(tempstring, sizeof(tempstring), "%s\n%s\n\n%s... %s\n%s %s",
                 _tr("Tavrin FW version:"), FIRMWARE_VERSION, _tr("USB Filesystem is currently "),
                 on ? _tr("On") : _tr("Off"), _tr("Press 'Ent' to turn USB Filesystem"),
                 on ? _tr("Off") : _tr("On"));
    return tempstring;
}

// The press is only taken; the release hands the file system over until ENTER is pressed and
// released again. The main loop does not run meanwhile.
static unsigned usb_cb(u32 buttons, unsigned flags, void *data) {
    (void)buttons;
    (void)data;
    if (!(flags & BUTTON_RELEASE)) return 1;
    show_page(1);
    // Drawn here because the waits below would otherwise leave the old text on the screen.
    GUI_RefreshScreen();
    // Must come before USB_Enable, while the radio still has the files to itself.
    CONFIG_SaveModelIfNeeded();
    USB_Enable(0, 1);
    wait_release();
    wait_press();
    wait_release();
    USB_Disable();
    // The computer may have changed any picture or font.
    LCD_SetFont(0);
    FCACHE_Forget();
    // The model file may have changed too, so it is read again.
    CONFIG_ReadModel(Transmitter.current_model);
    show_page(0);
    return 1;
}
