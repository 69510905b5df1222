#ifndef GUI_GUI_H
#define GUI_GUI_H

// The screen object toolkit: the list of objects of the current page, what is redrawn on each
// refresh, the selection and its frame, navigation with the buttons, touch routing and the one
// modal dialog.
//
// Every object is a record owned by its creator whose first member is a guiObject_t. The
// widget constructors (gui/button.h, gui/label.h, ...) fill it and link it at the end of the
// list, so objects are drawn, touched and visited in creation order. The creator removes an
// object before reusing its storage.

#include "common.h"
#include "buttons.h"
#include "screen/320x240x16/lcd_gfx.h"

#define GUI_BACKGROUND_FILE "media/backgrnd.bmp"

// Header flag bits.
#define OBJ_USED        0x01 // linked into a list
#define OBJ_HIDDEN      0x02 // not drawn, touched or selected
#define OBJ_MODAL       0x04 // captures all input
#define OBJ_DIRTY       0x08 // redrawn on the next refresh
#define OBJ_TRANSPARENT 0x10 // the background is repainted under it before it is drawn
#define OBJ_SELECTABLE  0x20 // can hold the selection
#define OBJ_SCROLLABLE  0x40 // a row object of a scrolling list
#define OBJ_ROW_START   0x80 // the first object of a row of a scrolling list

#define OBJ_IS_USED(obj)        ((obj)->flags & OBJ_USED)
#define OBJ_IS_HIDDEN(obj)      ((obj)->flags & OBJ_HIDDEN)
#define OBJ_IS_MODAL(obj)       ((obj)->flags & OBJ_MODAL)
#define OBJ_IS_DIRTY(obj)       ((obj)->flags & OBJ_DIRTY)
#define OBJ_IS_TRANSPARENT(obj) ((obj)->flags & OBJ_TRANSPARENT)
#define OBJ_IS_SELECTABLE(obj)  ((obj)->flags & OBJ_SELECTABLE)
#define OBJ_IS_SCROLLABLE(obj)  ((obj)->flags & OBJ_SCROLLABLE)
#define OBJ_IS_ROW_START(obj)   ((obj)->flags & OBJ_ROW_START)
#define OBJ_SET_FLAG(obj, flag, on)                                                                \
    ((obj)->flags = (u8)((on) ? ((obj)->flags | (flag)) : ((obj)->flags & ~(flag))))

enum GUIType {
    UnknownGUI,
    Button,
    Label,
    Image,
    CheckBox, // no widget: never occurs
    Dropdown, // no widget: never occurs
    Dialog,
    XYGraph,
    BarGraph,
    TextSelect,
    Keyboard,
    Scrollbar,
    Scrollable,
    Rect,
    GUI_NUM_TYPES
};

enum FULL_REDRAW {
    REDRAW_ONLY_DIRTY,   // the next refresh draws the dirty objects
    REDRAW_IF_NOT_MODAL, // the next refresh repaints the screen unless a dialog is open
    REDRAW_EVERYTHING,   // the next refresh repaints the screen
};

struct guiBox {
    u16 x;
    u16 y;
    u16 width;
    u16 height;
};

typedef struct guiHeader {
    struct guiBox box;
    struct guiHeader *next;
    enum GUIType Type;
    u8 flags;
} guiObject_t;

// The shared pictures of the widgets, indexed by image_map.
enum ImageNames {
    FILE_BTN_MENUITEM,
    FILE_BTN96_24,
    FILE_BTN48_24,
    FILE_BTN96_16,
    FILE_BTN64_16,
    FILE_BTN48_16,
    FILE_BTN32_16,
    FILE_SPIN192,
    FILE_SPIN96,
    FILE_SPIN64,
    FILE_SPIN32,
    FILE_SPINPRESS96,
    FILE_SPINPRESS64,
    FILE_SPINPRESS32,
    FILE_ARROW_16_UP,
    FILE_ARROW_16_DOWN,
    FILE_ARROW_16_RIGHT,
    FILE_ARROW_16_LEFT,
    FILE_NUM_IMAGES
};

extern const struct ImageMap image_map[FILE_NUM_IMAGES];

typedef void (*guiSelectNotify_t)(guiObject_t *obj);

// Back to the power-on state: an empty list (the records of the old objects are not touched),
// nothing selected, touched or open, selection on touch enabled, no button handlers.
void GUI_Init(void);

// Object life
void GUI_RemoveObj(guiObject_t *obj);
void GUI_RemoveAllObjects(void);
// Removes obj and every object after it.
void GUI_RemoveHierObjects(guiObject_t *obj);
u8 GUI_IsEmpty(void);
void GUI_SetHidden(guiObject_t *obj, u8 state);
void _GUI_Redraw(guiObject_t *obj);
u8 GUI_ObjectNeedsRedraw(guiObject_t *obj);
void GUI_RedrawAllObjects(void);
void GUI_GetSize(guiObject_t *obj, int *width, int *height);

// Drawing
void GUI_DrawScreen(void);
void GUI_RefreshScreen(void);
void _GUI_RefreshScreen(guiObject_t *head);
void GUI_DrawObject(guiObject_t *obj);
void GUI_DrawObjects(void);
void GUI_HideObjects(guiObject_t *headObj, guiObject_t *modalObj);
void GUI_DrawBackground(u16 x, u16 y, u16 w, u16 h);
// Draws state idx of a picture: the window moved down by idx heights.
void GUI_DrawImageHelper(u16 x, u16 y, const struct ImageMap *map, u8 idx);

// Selection
guiObject_t *GUI_GetSelected(void);
void GUI_SetSelected(guiObject_t *obj);
void GUI_SetSelectable(guiObject_t *obj, u8 selectable);
u8 GUI_IsSelectable(guiObject_t *obj);
void GUI_Select1stSelectableObj(void);
guiObject_t *GUI_GetNextSelectable(guiObject_t *origObj);
guiObject_t *GUI_GetPrevSelectable(guiObject_t *origObj);
void GUI_SelectionNotify(guiSelectNotify_t notify);
guiObject_t *GUI_IsModal(void);

// Input
void GUI_CheckTouch(struct touch *coords, u8 long_press);
void GUI_TouchRelease(void);
u8 GUI_InTouch(void);
void GUI_ChangeSelectionOnTouch(int enable);
void GUI_HandleButtons(u8 enable);
void GUI_HandleModalButtons(u8 enable);
unsigned GUI_ObjButton(guiObject_t *obj, u32 button, unsigned flags);
// A moved stick or switch: a selected value selector with an input callback takes it.
void GUI_HandleInput(int source, int value);

// For the widgets of the toolkit only.
//   connect_object         appends obj to the current list, used and dirty
//   gui_object_list        the first object of the current list
//   gui_set_object_list    makes head the list new objects join; returns the previous head
//   gui_select_silently    selects obj without telling the selection callback
//   gui_get_touched        the object holding the current touch or enter press
//   gui_open_dialog        records the open dialog and the button selected with it
//   gui_full_redraw        nonzero while a full redraw is pending or under way
void connect_object(guiObject_t *obj);
// Gives a new object its box, type and flags and connects it.
void gui_place_object(guiObject_t *obj, u16 x, u16 y, u16 width, u16 height, enum GUIType type,
                      u8 flags);
guiObject_t *gui_object_list(void);
guiObject_t *gui_set_object_list(guiObject_t *head);
void gui_select_silently(guiObject_t *obj);
guiObject_t *gui_get_touched(void);
void gui_open_dialog(guiObject_t *dialog, guiObject_t *modal_button);
u8 gui_full_redraw(void);
u8 gui_point_in_box(const struct guiBox *box, u16 x, u16 y);

#endif
