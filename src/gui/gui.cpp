/*
 * Keeps the linked list of screen objects and shares drawing, touches and buttons out to the
 * widgets. Changes mark objects dirty, and GUI_RefreshScreen later repaints those, or the whole
 * screen when FullRedraw asks for it. Widget-specific work goes through type_ops, indexed by
 * object type. A touch or enter press sets objTOUCHED until its release, while objSELECTED is what
 * the navigation buttons act on. An open dialog or other modal object becomes the starting point
 * for input and refresh, so objects linked before it are left out.
 */
#include "gui/gui.h"
#include "gui/bargraph.h"
#include "gui/button.h"
#include "gui/dialog.h"
#include "gui/image.h"
#include "gui/keyboard.h"
#include "gui/label.h"
#include "gui/rect.h"
#include "gui/scrollable.h"
#include "gui/scrollbar.h"
#include "gui/textsel.h"
#include "gui/xygraph.h"
#include "config/display.h"

#define NAV_BUTTONS                                                                                \
    (CHAN_ButtonMask(BUT_LEFT) | CHAN_ButtonMask(BUT_RIGHT) | CHAN_ButtonMask(BUT_DOWN) |          \
     CHAN_ButtonMask(BUT_UP) | CHAN_ButtonMask(BUT_ENTER) | CHAN_ButtonMask(BUT_EXIT))
#define ALL_BUTTONS (CHAN_ButtonMask(BUT_LAST) - 1)
#define NAV_FLAGS   (BUTTON_PRESS | BUTTON_RELEASE | BUTTON_LONGPRESS | BUTTON_PRIORITY)

// What the core needs to know of each widget type.
struct gui_type_ops {
    void (*draw)(guiObject_t *obj);
    // Whether the object takes a touch at all (a callback is set); none: always.
    u8 (*touchable)(guiObject_t *obj);
    // press_type 0 press, 1 long-press repeat, -1 release (coords none); none: not touchable.
    u8 (*touch)(guiObject_t *obj, struct touch *coords, s8 press_type);
    u8 whole_screen; // takes touches anywhere
    // When 0, GUI_TouchRelease ends the touch without telling the widget.
    u8 gets_release;
};

// Static prototypes
static u8 touch_button(guiObject_t *obj, struct touch *coords, s8 press_type);
static u8 touch_xygraph(guiObject_t *obj, struct touch *coords, s8 press_type);
static u8 label_touchable(guiObject_t *obj);
static u8 image_touchable(guiObject_t *obj);
static u8 xygraph_touchable(guiObject_t *obj);
static u8 _GUI_CheckTouch(struct touch *coords, u8 long_press, guiObject_t *head);
static unsigned handle_buttons(u32 button, unsigned flags, void *data);
static void draw_selection_frame(guiObject_t *obj);
static guiObject_t *first_object(void);
static u8 visible_selectable(guiObject_t *obj);
static void unlink_object(guiObject_t *obj);
static guiObject_t *scrollable_first_row_obj(guiObject_t *obj);

// Each entry gives a file, the size of one picture and its offset in the bitmap. The four arrows
// share a file and differ in their x offset. The order must follow the FILE_ indexes.
const struct ImageMap image_map[FILE_NUM_IMAGES] = {
    {"media/btn_menu.bmp", 280, 24, 0, 0}, {"media/btn96_24.bmp", 96, 24, 0, 0},
    {"media/btn48_24.bmp", 48, 24, 0, 0},  {"media/btn96_16.bmp", 96, 16, 0, 0},
    {"media/btn64_16.bmp", 64, 16, 0, 0},  {"media/btn48_16.bmp", 48, 16, 0, 0},
    {"media/btn32_16.bmp", 32, 16, 0, 0},  {"media/spin192.bmp", 192, 16, 0, 0},
    {"media/spin96.bmp", 96, 16, 0, 0},    {"media/spin64.bmp", 64, 16, 0, 0},
    {"media/spin32.bmp", 32, 16, 0, 0},    {"media/spinp96.bmp", 96, 16, 0, 0},
    {"media/spinp64.bmp", 64, 16, 0, 0},   {"media/spinp32.bmp", 32, 16, 0, 0},
    {"media/arrows16.bmp", 16, 16, 0, 0},  {"media/arrows16.bmp", 16, 16, 16, 0},
    {"media/arrows16.bmp", 16, 16, 32, 0}, {"media/arrows16.bmp", 16, 16, 48, 0},
};

// The order must follow enum GUIType. A dialog has no touch function because its buttons, linked
// after it, take the touches.
static const struct gui_type_ops type_ops[GUI_NUM_TYPES] = {
    /* UnknownGUI */ {NULL, NULL, NULL, 0, 0},
    /* Button     */ {GUI_DrawButton, NULL, touch_button, 0, 1},
    /* Label      */ {GUI_DrawLabel, label_touchable, GUI_TouchLabel, 0, 1},
    /* Image      */ {GUI_DrawImage, image_touchable, GUI_TouchImage, 0, 1},
    /* CheckBox   */ {NULL, NULL, NULL, 0, 0},
    /* Dropdown   */ {NULL, NULL, NULL, 0, 0},
    /* Dialog     */ {GUI_DrawDialog, NULL, NULL, 0, 0},
    /* XYGraph    */ {GUI_DrawXYGraph, xygraph_touchable, touch_xygraph, 0, 0},
    /* BarGraph   */ {GUI_DrawBarGraph, NULL, NULL, 0, 0},
    /* TextSelect */ {GUI_DrawTextSelect, NULL, GUI_TouchTextSelect, 0, 1},
    /* Keyboard   */ {GUI_DrawKeyboard, NULL, GUI_TouchKeyboard, 1, 1},
    /* Scrollbar  */ {GUI_DrawScrollbar, NULL, GUI_TouchScrollbar, 0, 1},
    /* Scrollable */ {GUI_DrawScrollable, NULL, NULL, 0, 0},
    /* Rect       */ {GUI_DrawRect, NULL, NULL, 0, 0},
};

// Order matters: later objects are drawn over earlier ones, and a dialog's buttons follow the
// dialog.
static guiObject_t *objHEAD;
// Set from press to release; a button draws its pressed look while it is this object.
static guiObject_t *objTOUCHED;
// May be NULL, and may also be an object inside a scrollable list.
static guiObject_t *objSELECTED;
static guiObject_t *objDIALOG;
static guiObject_t *objModalButton;
// Holds one of three levels: only dirty objects, everything unless a dialog is open, or everything
// in any case.
static u8 FullRedraw;
static buttonAction_t button_action;
static buttonAction_t button_modalaction;
static guiSelectNotify_t select_notify;
static u8 in_touch;
static u8 change_selection_on_touch = 1;

// Forgets the objects without visiting them, so their records keep their used marks. The button
// callbacks are taken out first.
void GUI_Init(void) {
    BUTTON_UnregisterCallback(&button_action);
    BUTTON_UnregisterCallback(&button_modalaction);
    objHEAD = objTOUCHED = objSELECTED = objDIALOG = objModalButton = NULL;
    FullRedraw = REDRAW_ONLY_DIRTY;
    select_notify = NULL;
    in_touch = 0;
    change_selection_on_touch = 1;
}

// The flags are overwritten, so an earlier hidden or selected state is lost; connect_object adds
// the used and dirty marks.
void gui_place_object(guiObject_t *obj, u16 x, u16 y, u16 width, u16 height, enum GUIType type,
                      u8 flags) {
    obj->box.x = x;
    obj->box.y = y;
    obj->box.width = width;
    obj->box.height = height;
    obj->Type = type;
    obj->flags = flags;
    connect_object(obj);
}

// Appends at the end of the current list. An object that is already linked must not be passed
// again, since clearing next would cut off those behind it.
void connect_object(guiObject_t *obj) {
    obj->next = NULL;
    obj->flags |= OBJ_USED | OBJ_DIRTY;
    if (!objHEAD) {
        objHEAD = obj;
        return;
    }
    guiObject_t *last = objHEAD;
    while (last->next)
        last = last->next;
    last->next = obj;
}

guiObject_t *gui_object_list(void) {
    return objHEAD;
}

// Does not call select_notify, and unlike GUI_SetSelected it accepts NULL to clear the selection.
void gui_select_silently(guiObject_t *obj) {
    if (obj == objSELECTED) return;
    if (objSELECTED) _GUI_Redraw(objSELECTED);
    objSELECTED = obj;
    _GUI_Redraw(obj);
}

// While another head is set, new objects are appended to that list; the returned head lets the
// caller put the old one back.
guiObject_t *gui_set_object_list(guiObject_t *head) {
    guiObject_t *old = objHEAD;
    objHEAD = head;
    return old;
}

guiObject_t *gui_get_touched(void) {
    return objTOUCHED;
}

void gui_open_dialog(guiObject_t *dialog, guiObject_t *modal_button) {
    objDIALOG = dialog;
    objModalButton = modal_button;
}

u8 gui_full_redraw(void) {
    return FullRedraw != REDRAW_ONLY_DIRTY;
}

// The right and lower edges are outside: x 10 with width 20 covers 10 to 29. The sums are computed
// as int and cannot wrap at 16 bits.
u8 gui_point_in_box(const struct guiBox *box, u16 x, u16 y) {
    return x >= box->x && x < box->x + box->width && y >= box->y && y < box->y + box->height;
}

// Removes an object with what depends on it. The record stays the caller's; it is unlinked and
// loses its used mark, which makes a second removal harmless.
void GUI_RemoveObj(guiObject_t *obj) {
    if (!obj || !OBJ_IS_USED(obj)) return;
    switch (obj->Type) {
    case Dialog:
        // The modal callback goes first, then the objects behind the dialog, which include its
        // buttons.
        GUI_HandleModalButtons(0);
        if (obj->next) GUI_RemoveHierObjects(obj->next);
        objDIALOG = NULL;
        objModalButton = NULL;
        break;
    case Keyboard:
        // The keyboard and scrollbar records hold their own button registration, which must not
        // outlive them.
        BUTTON_UnregisterCallback(&((guiKeyboard_t *)obj)->action);
        break;
    case Scrollbar:
        BUTTON_UnregisterCallback(&((guiScrollbar_t *)obj)->action);
        break;
    case Scrollable: {
        guiScrollable_t *scrollable = (guiScrollable_t *)obj;
        GUI_RemoveScrollableObjs(obj);
        if (OBJ_IS_USED(&scrollable->scrollbar.header))
            GUI_RemoveObj(&scrollable->scrollbar.header);
        break;
    }
    default:
        break;
    }
    // No shared pointer may keep naming a removed object; callers test these after a callback to
    // see whether the object survived.
    if (objTOUCHED == obj) objTOUCHED = NULL;
    if (objSELECTED == obj) objSELECTED = NULL;
    if (objModalButton == obj) objModalButton = NULL;
    unlink_object(obj);
    obj->flags &= ~OBJ_USED;
    // The gap left behind has to be repainted. Under an open dialog this level leaves the page
    // alone.
    FullRedraw = objHEAD ? REDRAW_IF_NOT_MODAL : REDRAW_EVERYTHING;
}

void GUI_RemoveAllObjects(void) {
    while (objHEAD) {
        guiObject_t *obj = objHEAD;
        GUI_RemoveObj(obj);
        // GUI_RemoveObj returns early for such a record, and without this step the loop would not
        // end.
        if (objHEAD == obj) objHEAD = obj->next; // a record that lost its used mark
    }
    FullRedraw = REDRAW_EVERYTHING;
}

// Removes obj and everything linked after it; an object that is not in the list changes nothing.
void GUI_RemoveHierObjects(guiObject_t *obj) {
    if (!obj || !objHEAD) return;
    if (obj == objHEAD) {
        GUI_RemoveAllObjects();
        return;
    }
    // The object before the tail is not removed, so it stays a firm point while the tail shrinks.
    guiObject_t *prev = objHEAD;
    while (prev->next && prev->next != obj)
        prev = prev->next;
    if (!prev->next) return;
    // Removing the first of the tail again and again also copes with objects (dialogs, lists)
    // that take others with them.
    while (prev->next) {
        guiObject_t *next = prev->next;
        GUI_RemoveObj(next);
        if (prev->next == next) prev->next = next->next;
    }
    FullRedraw = REDRAW_IF_NOT_MODAL;
}

u8 GUI_IsEmpty(void) {
    return objHEAD == NULL;
}

// Marked dirty in both directions: a shown object gets drawn, and a hidden one has its area
// painted over by GUI_HideObjects.
void GUI_SetHidden(guiObject_t *obj, u8 state) {
    if (!!state == !!OBJ_IS_HIDDEN(obj)) return;
    OBJ_SET_FLAG(obj, OBJ_HIDDEN, state);
    obj->flags |= OBJ_DIRTY;
}

// Only marks; the drawing happens at the next refresh, so several changes cost one redraw. NULL is
// accepted.
void _GUI_Redraw(guiObject_t *obj) {
    if (obj) obj->flags |= OBJ_DIRTY;
}

u8 GUI_ObjectNeedsRedraw(guiObject_t *obj) {
    return OBJ_IS_DIRTY(obj) ? 1 : 0;
}

// The strongest level, which repaints the page even beneath an open dialog.
void GUI_RedrawAllObjects(void) {
    FullRedraw = REDRAW_EVERYTHING;
}

void GUI_GetSize(guiObject_t *obj, int *width, int *height) {
    *width = obj->box.width;
    *height = obj->box.height;
}

void GUI_DrawScreen(void) {
    // The level goes up first, so the full-screen request below paints the bitmap even under
    // an open dialog.
    FullRedraw = REDRAW_IF_NOT_MODAL;
    GUI_DrawBackground(0, 0, LCD_WIDTH, LCD_HEIGHT);
    GUI_DrawObjects();
    // Lowered after the objects are drawn, so background requests made by widgets in between paint
    // nothing over the fresh page.
    FullRedraw = REDRAW_ONLY_DIRTY;
    LCD_ForceUpdate();
}

void GUI_RefreshScreen(void) {
    _GUI_RefreshScreen(NULL);
    LCD_ForceUpdate();
}

// Refreshes one list; a NULL head means the modal object or else the page. It calls itself for the
// rows of a scrollable, by which time the full-redraw case has been dealt with.
void _GUI_RefreshScreen(guiObject_t *head) {
    guiObject_t *modal = GUI_IsModal();
    if (FullRedraw != REDRAW_ONLY_DIRTY) {
        // Other modal objects, such as a keyboard, do not hold back a full redraw; only a dialog
        // does.
        if (!modal || modal->Type != Dialog || FullRedraw == REDRAW_EVERYTHING) {
            GUI_DrawScreen();
            return;
        }
        // Under an open dialog the page is left as it is.
        FullRedraw = REDRAW_ONLY_DIRTY;
    }
    guiObject_t *start = head ? head : modal ? modal : objHEAD;
    // Areas of newly hidden objects are cleared first, so that objects drawn afterwards are not
    // painted over.
    GUI_HideObjects(start, NULL);
    for (guiObject_t *obj = start; obj; obj = obj->next) {
        if (OBJ_IS_HIDDEN(obj)) continue;
        // A list with rows is refreshed row by row, each row by its own dirty mark.
        if (obj->Type == Scrollable && ((guiScrollable_t *)obj)->head) {
            _GUI_RefreshScreen(((guiScrollable_t *)obj)->head);
            continue;
        }
        if (!OBJ_IS_DIRTY(obj)) continue;
        // Such an object does not cover its whole box, so its old look must be wiped first.
        if (OBJ_IS_TRANSPARENT(obj))
            GUI_DrawBackground(obj->box.x, obj->box.y, obj->box.width, obj->box.height);
        GUI_DrawObject(obj);
    }
}

void GUI_DrawObject(guiObject_t *obj) {
    if ((unsigned)obj->Type < GUI_NUM_TYPES && type_ops[obj->Type].draw)
        type_ops[obj->Type].draw(obj);
    // The frame comes last, on top of the object. It is not drawn for a list as a whole.
    if (obj == objSELECTED && obj->Type != Scrollable) draw_selection_frame(obj);
    obj->flags &= ~OBJ_DIRTY;
}

void GUI_DrawObjects(void) {
    for (guiObject_t *obj = objHEAD; obj; obj = obj->next) {
        // The background has just been repainted whole, so a hidden object has nothing left to
        // erase.
        if (OBJ_IS_HIDDEN(obj))
            obj->flags &= ~OBJ_DIRTY;
        else
            GUI_DrawObject(obj);
    }
}

// Starts at headObj, else modalObj, else the page list, and follows it to its end.
void GUI_HideObjects(guiObject_t *headObj, guiObject_t *modalObj) {
    guiObject_t *obj = headObj ? headObj : modalObj ? modalObj : objHEAD;
    for (; obj; obj = obj->next) {
        if (OBJ_IS_HIDDEN(obj) && OBJ_IS_DIRTY(obj)) {
            GUI_DrawBackground(obj->box.x, obj->box.y, obj->box.width, obj->box.height);
            obj->flags &= ~OBJ_DIRTY;
        }
    }
}

void GUI_DrawBackground(u16 x, u16 y, u16 w, u16 h) {
    if (w == 0 || h == 0 || x >= LCD_WIDTH || y >= LCD_HEIGHT) return;
    // The bitmap has the size of the screen: a window reaching past it would not be drawn.
    if (x + w > LCD_WIDTH) w = (u16)(LCD_WIDTH - x);
    if (y + h > LCD_HEIGHT) h = (u16)(LCD_HEIGHT - y);
    if (FullRedraw == REDRAW_ONLY_DIRTY) {
        // With a dialog open the patch takes the dialog's colour. Otherwise the same window of the
        // background bitmap is copied, with source and target position equal, so it fits its
        // surroundings.
        if (objDIALOG)
            GUI_DialogDrawBackground(x, y, w, h);
        else
            LCD_DrawWindowedImageFromFile(x, y, GUI_BACKGROUND_FILE, (s16)w, (s16)h, x, y);
    } else if (x == 0 && y == 0 && w == LCD_WIDTH && h == LCD_HEIGHT) {
        // During a full redraw only the whole screen is painted; parts would be painted twice.
        LCD_DrawWindowedImageFromFile(0, 0, GUI_BACKGROUND_FILE, LCD_WIDTH, LCD_HEIGHT, 0, 0);
    }
}

void GUI_DrawImageHelper(u16 x, u16 y, const struct ImageMap *map, u8 idx) {
    if (!map || !map->file) return;
    // Pictures for different states lie below each other: index 1 of a picture 24 high starts 24
    // further down.
    LCD_DrawWindowedImageFromFile(x, y, map->file, (s16)map->width, (s16)map->height, map->x_off,
                                  (u16)(map->y_off + idx * map->height));
}

guiObject_t *GUI_GetSelected(void) {
    return objSELECTED;
}

// NULL and the present selection are ignored, so the notification comes only with a real change.
// It runs after objSELECTED is set, and GUI_GetSelected already gives the new object there.
void GUI_SetSelected(guiObject_t *obj) {
    if (!obj || obj == objSELECTED) return;
    if (objSELECTED) _GUI_Redraw(objSELECTED);
    objSELECTED = obj;
    if (select_notify) select_notify(obj);
    _GUI_Redraw(obj);
}

void GUI_SetSelectable(guiObject_t *obj, u8 selectable) {
    OBJ_SET_FLAG(obj, OBJ_SELECTABLE, selectable);
    // An object that can no longer be selected must not stay selected; it is redrawn without its
    // frame.
    if (!selectable && obj == objSELECTED) {
        objSELECTED = NULL;
        _GUI_Redraw(obj);
    }
}

u8 GUI_IsSelectable(guiObject_t *obj) {
    return OBJ_IS_SELECTABLE(obj) ? 1 : 0;
}

void GUI_Select1stSelectableObj(void) {
    for (guiObject_t *obj = objHEAD; obj; obj = obj->next) {
        if (!OBJ_IS_SELECTABLE(obj)) continue;
        // For a list its first selectable row is taken, and the list itself when it has none.
        guiObject_t *row_obj = scrollable_first_row_obj(obj);
        GUI_SetSelected(row_obj ? row_obj : obj);
        return;
    }
}

// Order of search: the rows after this one in the same list, then the objects after that list,
// then again from the start.
guiObject_t *GUI_GetNextSelectable(guiObject_t *origObj) {
    if (!objHEAD) return NULL;
    if (origObj && OBJ_IS_SCROLLABLE(origObj)) {
        guiScrollable_t *scrollable = GUI_FindScrollableParent(origObj);
        if (scrollable) {
            guiObject_t *obj = GUI_ScrollableGetNextSelectable(scrollable, origObj);
            if (obj) return obj;
            // The list is used up, so the search goes on from the list's own place on the page.
            origObj = &scrollable->header;
        }
    }
    guiObject_t *obj = origObj ? origObj->next : first_object();
    for (; obj; obj = obj->next) {
        if (!visible_selectable(obj)) continue;
        if (obj->Type == Scrollable) {
            // A list without selectable rows scrolls instead and keeps the selection itself.
            guiObject_t *row_obj = GUI_ScrollableGetNextSelectable((guiScrollable_t *)obj, NULL);
            return row_obj ? row_obj : obj;
        }
        return obj;
    }
    // Wraps around: after the last of A, B, C comes A. The second call has no origin, so it cannot
    // wrap again.
    return origObj ? GUI_GetNextSelectable(NULL) : NULL;
}

// The list is linked forwards only, so the last match before the origin is kept while walking.
// With no origin this gives the last selectable object.
guiObject_t *GUI_GetPrevSelectable(guiObject_t *origObj) {
    if (!objHEAD) return NULL;
    if (origObj && OBJ_IS_SCROLLABLE(origObj)) {
        guiScrollable_t *scrollable = GUI_FindScrollableParent(origObj);
        if (scrollable) {
            guiObject_t *obj = GUI_ScrollableGetPrevSelectable(scrollable, origObj);
            if (obj) return obj;
            origObj = &scrollable->header;
        }
    }
    guiObject_t *found = NULL;
    guiObject_t *obj = first_object();
    for (; obj && obj != origObj; obj = obj->next) {
        if (visible_selectable(obj)) found = obj;
    }
    // Nothing lies before the origin, so the last match after it is taken: before A in A, B, C
    // comes C.
    if (!found && obj) {
        for (obj = obj->next; obj; obj = obj->next) {
            if (visible_selectable(obj)) found = obj;
        }
    }
    // Nothing else can be selected, so the origin is its own predecessor.
    if (!found) found = origObj;
    if (found && found->Type == Scrollable) {
        // Entering a list backwards asks for its previous row with no starting row given.
        guiObject_t *row_obj = GUI_ScrollableGetPrevSelectable((guiScrollable_t *)found, NULL);
        if (row_obj) return row_obj;
    }
    return found;
}

void GUI_SelectionNotify(guiSelectNotify_t notify) {
    select_notify = notify;
}

// An open dialog takes precedence over any other modal object; among those the first visible one
// in the list counts.
guiObject_t *GUI_IsModal(void) {
    if (objDIALOG) return objDIALOG;
    for (guiObject_t *obj = objHEAD; obj; obj = obj->next) {
        if (OBJ_IS_USED(obj) && OBJ_IS_MODAL(obj) && !OBJ_IS_HIDDEN(obj)) return obj;
    }
    return NULL;
}

// in_touch is set for the time of the dispatch, so code called from it can ask GUI_InTouch.
void GUI_CheckTouch(struct touch *coords, u8 long_press) {
    in_touch = 1;
    _GUI_CheckTouch(coords, long_press, NULL);
    in_touch = 0;
}

void GUI_TouchRelease(void) {
    in_touch = 1;
    guiObject_t *obj = objTOUCHED;
    if (obj && (unsigned)obj->Type < GUI_NUM_TYPES) {
        const struct gui_type_ops *ops = &type_ops[obj->Type];
        // There are no coordinates at a release, so the widgets must cope with NULL here.
        if (ops->touch && ops->gets_release) ops->touch(obj, NULL, -1);
    }
    // The release callback may have removed the object (a page change): then it is gone from
    // objTOUCHED too.
    if (objTOUCHED && change_selection_on_touch && OBJ_IS_SELECTABLE(objTOUCHED))
        GUI_SetSelected(objTOUCHED);
    objTOUCHED = NULL;
    in_touch = 0;
}

u8 GUI_InTouch(void) {
    return in_touch;
}

void GUI_ChangeSelectionOnTouch(int enable) {
    change_selection_on_touch = enable ? 1 : 0;
}

void GUI_HandleButtons(u8 enable) {
    if (enable)
        BUTTON_RegisterCallback(&button_action, NAV_BUTTONS, NAV_FLAGS, handle_buttons, NULL);
    else
        BUTTON_UnregisterCallback(&button_action);
}

// Works beside the normal registration and does not replace it, so closing a dialog leaves
// GUI_HandleButtons as it was.
void GUI_HandleModalButtons(u8 enable) {
    if (enable)
        BUTTON_RegisterCallback(&button_modalaction, ALL_BUTTONS, NAV_FLAGS, handle_buttons, NULL);
    else
        BUTTON_UnregisterCallback(&button_modalaction);
}

// Turns a hardware button event into the press types that touches use: 0 press, 1 long press, -1
// release. Nonzero means handled.
unsigned GUI_ObjButton(guiObject_t *obj, u32 button, unsigned flags) {
    s8 press_type = (flags & BUTTON_RELEASE) ? -1 : (flags & BUTTON_LONGPRESS) ? 1 : 0;
    unsigned handled = 0;
    switch (obj->Type) {
    case TextSelect:
        // A text selector gets every button passed in, left and right included, while the types
        // below react to enter alone.
        GUI_PressTextSelect(obj, button, (u8)press_type);
        return 1;
    case Button:
    case Label:
    case Image:
        if (button != CHAN_ButtonMask(BUT_ENTER)) return 0;
        // Makes the object look pressed while enter is held, just as under a finger.
        objTOUCHED = obj;
        if (obj->Type == Button)
            handled = GUI_TouchButton(obj, press_type);
        else if (obj->Type == Label)
            handled = (GUI_TouchLabel(obj, NULL, press_type), 1);
        else
            handled = (GUI_TouchImage(obj, NULL, press_type), 1);
        // The enter press ends with its release, as a touch does.
        if (press_type == -1 && objTOUCHED == obj) objTOUCHED = NULL;
        // For a button this is its own answer, so a long press counts as unhandled; labels and
        // images count as handled in each case.
        return handled;
    default:
        return 0;
    }
}

// Acts only when a text selector with an input callback is selected; its text may change, so it is
// redrawn.
void GUI_HandleInput(int source, int value) {
    guiObject_t *obj = objSELECTED;
    if (!obj || obj->Type != TextSelect) return;
    guiTextSelect_t *select = (guiTextSelect_t *)obj;
    if (!select->InputValueCB) return;
    select->InputValueCB(obj, source, value, select->cb_data);
    _GUI_Redraw(obj);
}

static u8 touch_button(guiObject_t *obj, struct touch *coords, s8 press_type) {
    (void)coords;
    return GUI_TouchButton(obj, press_type);
}

static u8 touch_xygraph(guiObject_t *obj, struct touch *coords, s8 press_type) {
    return GUI_TouchXYGraph(obj, coords, (u8)press_type);
}

// Without a callback the label is passed over, and an object later in the list at the same place
// can take the touch.
static u8 label_touchable(guiObject_t *obj) {
    return ((guiLabel_t *)obj)->pressCallback != NULL;
}

static u8 image_touchable(guiObject_t *obj) {
    return ((guiImage_t *)obj)->callback != NULL;
}

static u8 xygraph_touchable(guiObject_t *obj) {
    return ((guiXYGraph_t *)obj)->touch_cb != NULL;
}

// Offers the touch to the objects in list order, and the first one that accepts it gets it.
static u8 _GUI_CheckTouch(struct touch *coords, u8 long_press, guiObject_t *head) {
    guiObject_t *obj = head ? head : first_object();
    for (; obj; obj = obj->next) {
        if (OBJ_IS_HIDDEN(obj) || (unsigned)obj->Type >= GUI_NUM_TYPES) continue;
        if (obj->Type == Scrollable) {
            if (gui_point_in_box(&obj->box, coords->x, coords->y))
                return _GUI_CheckTouch(coords, long_press, ((guiScrollable_t *)obj)->head);
            continue;
        }
        const struct gui_type_ops *ops = &type_ops[obj->Type];
        if (!ops->touch) continue;
        if (ops->touchable && !ops->touchable(obj)) continue;
        if (!ops->whole_screen && !gui_point_in_box(&obj->box, coords->x, coords->y)) continue;
        // A finger that slides onto another object keeps talking to the first one.
        if (objTOUCHED && objTOUCHED != obj) return 0;
        objTOUCHED = obj;
        // long_press serves as the press type, 0 for a press and 1 for a repeat.
        return ops->touch(obj, coords, (s8)long_press);
    }
    return 0;
}

// Serves both the normal and the modal registration. While something is modal, left, right and
// enter count as handled even if the selected object did nothing with them.
static unsigned handle_buttons(u32 button, unsigned flags, void *data) {
    (void)data;
    guiObject_t *modal = GUI_IsModal();
    if (button &
        (CHAN_ButtonMask(BUT_LEFT) | CHAN_ButtonMask(BUT_RIGHT) | CHAN_ButtonMask(BUT_ENTER))) {
        if (objSELECTED) return GUI_ObjButton(objSELECTED, button, flags) || modal;
        return modal != NULL;
    }
    if (button & (CHAN_ButtonMask(BUT_DOWN) | CHAN_ButtonMask(BUT_UP))) {
        // Moves on the release and on each long-press event, not on the press itself, though the
        // press counts as handled too.
        if (flags & (BUTTON_RELEASE | BUTTON_LONGPRESS)) {
            // With nothing selected, up and down both begin at the first selectable object.
            guiObject_t *obj = ((button & CHAN_ButtonMask(BUT_DOWN)) || !objSELECTED)
                                   ? GUI_GetNextSelectable(objSELECTED)
                                   : GUI_GetPrevSelectable(objSELECTED);
            if (obj && obj != objSELECTED) GUI_SetSelected(obj);
        }
        return 1;
    }
    if (button & CHAN_ButtonMask(BUT_EXIT)) {
        if (!objSELECTED) return modal != NULL;
        // Exit closes an open dialog as Cancel does, with state 0; otherwise it drops the
        // selection and notifies with NULL.
        if (flags & BUTTON_RELEASE) {
            if (objDIALOG) {
                DialogClose(objDIALOG, 0);
            } else {
                _GUI_Redraw(objSELECTED);
                objSELECTED = NULL;
                if (select_notify) select_notify(NULL);
            }
        }
        return 1;
    }
    // What gets here are buttons outside the navigation set, which the modal registration takes in
    // so that they have no effect behind the dialog.
    return 1;
}

static void draw_selection_frame(guiObject_t *obj) {
    const struct guiBox *box = &obj->box;
    for (int i = 0; i < Display.select_width; i++) {
        // Each ring is two pixels smaller than the one before. A box of 10 by 10 holds five, and a
        // wider frame stops there instead of wrapping to huge sizes.
        if (box->width <= 2 * i || box->height <= 2 * i) break;
        LCD_DrawRect((u16)(box->x + i), (u16)(box->y + i), (u16)(box->width - 2 * i),
                     (u16)(box->height - 2 * i), Display.select_color);
    }
}

// Objects linked before a modal one cannot be reached by touches or by moving the selection, since
// both begin here.
static guiObject_t *first_object(void) {
    guiObject_t *modal = GUI_IsModal();
    return modal ? modal : objHEAD;
}

static u8 visible_selectable(guiObject_t *obj) {
    return !OBJ_IS_HIDDEN(obj) && OBJ_IS_SELECTABLE(obj);
}

// Walking along the links themselves makes the head an ordinary case: the link that points to obj
// is redirected, be it objHEAD or some object's next.
static void unlink_object(guiObject_t *obj) {
    guiObject_t **link = &objHEAD;
    while (*link && *link != obj)
        link = &(*link)->next;
    if (*link) {
        *link = obj->next;
    } else if (OBJ_IS_SCROLLABLE(obj)) {
        // A row object removed on its own leaves its list's rows.
        guiScrollable_t *scrollable = GUI_FindScrollableParent(obj);
        if (scrollable) {
            link = &scrollable->head;
            while (*link && *link != obj)
                link = &(*link)->next;
            if (*link) *link = obj->next;
        }
    }
    // Callers that remove several objects must therefore fetch the following one from the list and
    // not from the removed record.
    obj->next = NULL;
}

// NULL for anything that is not a list, and for a list without a selectable row.
static guiObject_t *scrollable_first_row_obj(guiObject_t *obj) {
    if (obj->Type != Scrollable) return NULL;
    for (guiObject_t *row_obj = ((guiScrollable_t *)obj)->head; row_obj; row_obj = row_obj->next) {
        if (OBJ_IS_SELECTABLE(row_obj)) return row_obj;
    }
    return NULL;
}
