#ifndef PAGES_MAIN_PAGE_H
#define PAGES_MAIN_PAGE_H

// The main screen: a fixed header (options icon, model icon, model name, transmit power and
// battery) and the elements of the model's layout (value boxes, toggle icons, channel bars,
// trims, the model picture, battery and transmit power), redrawn only where a shown value
// changed.

#include "common.h"
#include "buttons.h"
#include "gui/gui.h"
#include "gui/bargraph.h"
#include "gui/button.h"
#include "gui/image.h"
#include "gui/label.h"

struct elem;

// Element kinds of the layout, stored in bits 18-21 of an element's position word.
enum {
    ELEM_SMALLBOX,
    ELEM_BIGBOX,
    ELEM_TOGGLE,
    ELEM_BAR,
    ELEM_VTRIM,
    ELEM_HTRIM,
    ELEM_MODELICO,
    ELEM_BATTERY,
    ELEM_TXPOWER,
    ELEM_LAST,
};

// Box sources: 0 none, then the timers, the telemetry values and the channels.
#define MAINPAGE_BOX_TIMER_FIRST 1
#define MAINPAGE_BOX_TELEM_FIRST (MAINPAGE_BOX_TIMER_FIRST + NUM_TIMERS)
#define MAINPAGE_BOX_CHAN_FIRST  63
#define MAINPAGE_BOX_LAST        (MAINPAGE_BOX_CHAN_FIRST + NUM_OUT_CHANNELS + NUM_VIRT_CHANNELS - 1)

// The element's position word, 24 bits little-endian.
#define ELEM_X(elem)    ((elem).blob[0] | (((elem).blob[1] & 0x01) << 8))
#define ELEM_Y(elem)    (((elem).blob[1] >> 1) | (((elem).blob[2] & 0x03) << 7))
#define ELEM_TYPE(elem) (((elem).blob[2] >> 2) & 0x0f)
#define ELEM_USED(elem) (ELEM_X(elem) != 0 || ELEM_Y(elem) != 0)

struct mainpage_obj {
    guiButton_t optico;
    guiButton_t modelico;
    guiLabel_t name;
    union {
        guiBarGraph_t bar;
        guiLabel_t box;
        guiImage_t img;
    } elem[NUM_ELEMS];
    union {
        guiImage_t ico;
        guiLabel_t lbl;
    } batt;
    guiImage_t pwr;
    guiLabel_t not_sending; // in place of the power picture while nothing is sent
};

struct main_page {
    buttonAction_t action;
    u8 ignore_release;
    s16 battery;
    s32 elem[NUM_ELEMS];
};

extern const char *const RADIO_TX_POWER_VAL[];

void PAGE_MainInit(int page);
void PAGE_MainEvent(void);
void PAGE_MainExit(void);

void GetElementSize(unsigned int type, u16 *w, u16 *h);
int GetWidgetLoc(struct elem *elem, u16 *x, u16 *y, u16 *w, u16 *h);
int MAINPAGE_FindNextElem(unsigned int type, int idx);
void AdjustIconSize(u16 *x, u16 *y, u16 *h, u16 *w);

#endif
