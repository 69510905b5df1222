/*
 * Swaps Model.tx_power for TXPOWER_100uW while a test runs and puts the remembered value back
 * afterwards. A button press flips the test through RANGE_test and rebuilds the page, while
 * callbacks read the texts from the shared page state. Leaving in mid-test also ends it, so the
 * lowered power does not stay in the model.
 */
#include "pages/320x240x16/range_page.h"
#include "pages/320x240x16/main_page.h"
#include "pages/320x240x16/pages.h"
#include "config/display.h"
#include "config/language.h"
#include "config/model.h"
#include "protocol/protocol.h"

#include <string.h>

// Static prototypes
static int test_possible(void);
static void RANGE_test(int on);
static void _draw_page(void);
static const char *power_name(enum TxPower power);
static const char *button_text_cb(guiObject_t *obj, const void *data);
static const char *info_cb(guiObject_t *obj, const void *data);
static void press_cb(guiObject_t *obj, const void *data);

static struct range_obj *const gui = &gui_objs.u.range;
static struct range_page *const rp = &pagemem.u.range_page;

void PAGE_RangeInit(int page) {
    (void)page;
    PAGE_SetModal(0);
    memset(rp, 0, sizeof(*rp));
    // Set before the page is drawn, because test_possible reads it to decide whether there is a
    // button at all.
    rp->old_power = Model.tx_power;
    _draw_page();
}

void PAGE_RangeExit(void) {
    if (rp->testing) RANGE_test(0);
}

static int test_possible(void) {
    // Looks at the remembered power: Model.tx_power is already TXPOWER_100uW during a test, and
    // the redraw would drop the button that stops it.
    return PROTOCOL_HasPowerAmp(Model.protocol) && rp->old_power != TXPOWER_100uW;
}

// The running protocol picks up the model's power setting itself.
static void RANGE_test(int on) {
    if (on) {
        rp->old_power = Model.tx_power;
        Model.tx_power = TXPOWER_100uW;
    } else {
        Model.tx_power = rp->old_power;
    }
    rp->testing = on;
}

static void _draw_page(void) {
    PAGE_RemoveAllObjects();
    PAGE_ShowHeader(PAGE_GetName(PAGEID_RANGE));
    if (!test_possible()) {
        GUI_CreateLabelBox(&gui->info, 34, 70, 0, 0, &Display.font[FONT_DEFAULT], info_cb, NULL,
                           NULL);
        return;
    }
    GUI_CreateButton(&gui->button, 34, 40, BUTTON_96, button_text_cb, 0, press_cb, NULL);
    // The label exists only during a test; the rebuild after a stop leaves it out.
    if (rp->testing)
        GUI_CreateLabelBox(&gui->info, 34, 70, 0, 0, &Display.font[FONT_DEFAULT], info_cb, NULL,
                           NULL);
}

static const char *power_name(enum TxPower power) {
    // The cast turns a negative value into a large one, so a single comparison sends all values
    // out of range to entry 0.
    return RADIO_TX_POWER_VAL[(unsigned)power < TXPOWER_LAST ? (unsigned)power : 0];
}

static const char *button_text_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    (void)data;
    return rp->testing ? _tr("Stop test") : _tr("Start test");
}

static const char *info_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    (void)data;
    if (!test_possible() && !rp->testing) return _tr("No range test possible.");
    tfp_snprintf(rp->infostr, sizeof(rp->infostr), "%s %s %s %s.", _tr("Power reduced to"),
                 power_name(Model.tx_power), _tr("from"), power_name(rp->old_power));
    return rp->infostr;
}

static void press_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    (void)data;
    RANGE_test(!rp->testing);
    _draw_page();
}
