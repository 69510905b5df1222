#ifndef GUI_TEXTSEL_H
#define GUI_TEXTSEL_H

// Value selectors: a text between a left and a right arrow. A tap on an arrow steps the value
// once on release; holding it steps by the long step at every long-press repeat. The left and
// right buttons act as the arrows and enter as a press in the middle, which calls the select
// callback when centre presses are enabled.

#include "gui/gui.h"
#include "config/display.h"

// state bits
#define TEXTSELECT_LEFT   0x01
#define TEXTSELECT_RIGHT  0x02
#define TEXTSELECT_CENTER 0x04
#define TEXTSELECT_REPEAT 0x80 // a long-press repeat has stepped the value
// enable bits
#define TEXTSELECT_ENABLE_ARROWS 0x01
#define TEXTSELECT_ENABLE_PRESS  0x02

enum TextSelectType {
    TEXTSELECT_224,
    TEXTSELECT_128,
    TEXTSELECT_64,
    TEXTSELECT_96,
    TEXTSELECT_ZARN10, // not on this screen: drawn as TEXTSELECT_128
    TEXTSELECT_NUM_TYPES
};

// Steps the value by dir (+-1 a short step, +-2 a long one, 0 none) and returns its text.
typedef const char *(*textselValueCallback_t)(guiObject_t *obj, int dir, void *data);
typedef void (*textselSelectCallback_t)(guiObject_t *obj, void *data);
// Sets the value from a moved physical input and returns its text.
typedef const char *(*textselInputCallback_t)(guiObject_t *obj, int src, int value, void *data);

typedef struct guiTextSelect {
    guiObject_t header;
    const struct ImageMap *button; // the centre picture
    u8 state;
    enum TextSelectType type;
    u16 fontColor;
    textselValueCallback_t ValueCB;
    textselSelectCallback_t SelectCB;
    textselInputCallback_t InputValueCB;
    void *cb_data;
    struct LabelDesc desc;
    u8 enable;
} guiTextSelect_t;

guiObject_t *GUI_CreateTextSelect(guiTextSelect_t *select, u16 x, u16 y, enum TextSelectType type,
                                  textselSelectCallback_t select_cb,
                                  textselValueCallback_t value_cb, void *cb_data);
guiObject_t *GUI_CreateTextSource(guiTextSelect_t *select, u16 x, u16 y, enum TextSelectType type,
                                  textselSelectCallback_t select_cb,
                                  textselValueCallback_t value_cb,
                                  textselInputCallback_t input_value_cb, void *cb_data);
void GUI_TextSelectEnablePress(guiTextSelect_t *select, u8 enable);
void GUI_TextSelectEnable(guiTextSelect_t *select, u8 enable);
u8 GUI_IsTextSelectEnabled(guiObject_t *obj);
void GUI_DrawTextSelect(guiObject_t *obj);
// press_type 0 press, 1 long-press repeat, -1 release; nonzero when handled.
u8 GUI_TouchTextSelect(guiObject_t *obj, struct touch *coords, s8 press_type);
void GUI_PressTextSelect(guiObject_t *obj, u32 button, s8 press_type);

// The stepping rule of every value callback: dir +-1 moves by shortstep, +-2 by longstep,
// within min..max; with shortstep >= 2 the result snaps to a multiple of it.
s32 GUI_TextSelectHelper(s32 value, s32 min, s32 max, s8 dir, u32 shortstep, u32 longstep,
                         u8 *_changed);

#endif
