/*
 * Lets the user arrange the main page of the current model: the elements in Model.pagecfg2 appear
 * as coloured boxes that can be selected, moved, configured, added and deleted. Edits go straight
 * into the model; when places change, draw_elements rebuilds the boxes and select_for_move picks
 * the element again, because the rebuild drops the selection. The used slots of the element array
 * must stay packed at the front, as the scans stop at the first free one. notify_cb caches the
 * place and size of the selected element in lp, where the X and Y selectors and move_selected read
 * them. The dialogs share the widgets in gui, so one is closed before the next opens.
 */
#include "pages/320x240x16/main_layout.h"
#include "pages/320x240x16/main_page.h"
#include "pages/320x240x16/pages.h"
#include "pages/320x240x16/toggle_select.h"
#include "config/language.h"
#include "config/model.h"
#include "inputs.h"
#include "protocol/protocol.h"
#include "telemetry.h"
#include "timer.h"

#include <stdint.h>
#include <string.h>

#define NAV_BUTTONS                                                                                \
    (CHAN_ButtonMask(BUT_LEFT) | CHAN_ButtonMask(BUT_RIGHT) | CHAN_ButtonMask(BUT_DOWN) |          \
     CHAN_ButtonMask(BUT_UP) | CHAN_ButtonMask(BUT_ENTER) | CHAN_ButtonMask(BUT_EXIT))
#define TOP_Y           32 // elements stay below the header
// The add dialog offers the types from 0 to ELEM_MODELICO; types with higher numbers have a name
// and a text here but cannot be picked there.
#define ADDABLE_TYPES   (ELEM_MODELICO + 1)
#define BOX_SOURCE_LAST MAINPAGE_BOX_LAST
#define BAR_SOURCE_LAST NUM_CHANNELS
#define LAST_QUICK_PAGE (PAGEID_LAST - 1)
#define DIALOG_ROW_H    20
#define DIALOG_LIST_H   116
#define NO_ELEMENT      -1

// Static prototypes
static void set_styles(void);
static int style_of(int type);
static unsigned elem_class(unsigned type);
static void draw_elements(void);
static void end_move(void);
static void select_for_move(int idx);
static void invert_colors(int idx);
static int label_index(guiObject_t *obj);
static void set_elem_pos(int idx, int x, int y);
static void move_selected(int dx, int dy, int dir);
static void notify_cb(guiObject_t *obj);
static void touch_cb(guiObject_t *obj, s8 press_type, const void *data);
static const char *elem_text_cb(guiObject_t *obj, const void *data);
static const char *label_cb(guiObject_t *obj, const void *data);
static const char *pos_cb(guiObject_t *obj, int dir, void *data);
static unsigned _action_cb(u32 buttons, unsigned flags, void *data);
static void show_add_dialog(guiObject_t *obj, const void *data);
static void show_config(void);
static void config_icon_cb(guiObject_t *obj, const void *data);
static const char *newelem_cb(guiObject_t *obj, int dir, void *data);
static void add_cb(guiObject_t *obj, const void *data);
static void load_cb(guiObject_t *obj, const void *data);
static const char *menusel_cb(guiObject_t *obj, int dir, void *data);
static const char *menulabel_cb(guiObject_t *obj, const void *data);
static int create_new_element(void);
static int config_row_cb(int absrow, int relrow, int y, void *data);
static const char *dlgts_cb(guiObject_t *obj, int dir, void *data);
static int step_box_source(int src, int dir);
static void dlgbut_cb(guiObject_t *obj, const void *data);
static void dialog_ok_cb(u8 state, void *data);
static void full_ok_cb(u8 state, void *data);
static const char *delete_text_cb(guiObject_t *obj, const void *data);
static const char *edit_text_cb(guiObject_t *obj, const void *data);

static struct mainlayout_obj *const gui = &gui_objs.u.mainlayout;
static struct layout_page *const lp = &pagemem.u.layout_page;
// Kept outside lp, because PAGE_MainLayoutInit zeroes lp before it reads this value.
static int restore_dialog = NO_ELEMENT; // element whose dialog the next entry opens

static const char *const elem_names[ELEM_LAST] = {"Small-box", "Big-box", "Toggle",
                                                  "Bargraph",  "V-trim",  "H-trim",
                                                  "Model",     "Battery", "TxPower"};
// Indexed by the result of style_of, like gui->desc: a bar gives style 3 and so 0x4228.
static const u16 style_fill[LAYOUT_STYLES] = {0xAA28, 0x4548, 0x4235, 0x4228, 0x3186};

void PAGE_MainLayoutInit(int page) {
    (void)page;
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    memset(lp, 0, sizeof(*lp));
    // The memset left 0 here, which is a valid element index, so the "nothing selected" value has
    // to be set explicitly.
    lp->selected_for_move = NO_ELEMENT;
    BUTTON_RegisterCallback(&lp->action, NAV_BUTTONS,
                            BUTTON_PRESS | BUTTON_RELEASE | BUTTON_LONGPRESS | BUTTON_PRIORITY,
                            _action_cb, NULL);
    PAGE_ShowHeader(NULL);
    set_styles();
    GUI_CreateIcon(&gui->newelem, 32, 0, &icons[ICON_LAYOUT_ADD], show_add_dialog, NULL);
    GUI_CreateIcon(&gui->editelem, 64, 0, &icons[ICON_LAYOUT_CFG], config_icon_cb, NULL);
    GUI_SetHidden(&gui->editelem.header, 1);
    GUI_CreateLabelBox(&gui->xlbl, 98, 9, 0, 0, &Display.font[FONT_TITLE], NULL, NULL, "X");
    GUI_CreateTextSelect(&gui->x, 106, 8, TEXTSELECT_64, NULL, pos_cb, (void *)0);
    GUI_CreateLabelBox(&gui->ylbl, 180, 9, 0, 0, &Display.font[FONT_TITLE], NULL, NULL, "Y");
    GUI_CreateTextSelect(&gui->y, 188, 8, TEXTSELECT_64, NULL, pos_cb, (void *)1);
    GUI_SelectionNotify(notify_cb);
    // The styles, the configure icon and both selectors must exist by now: the labels use the
    // styles, and end_move, called from draw_elements, switches the other widgets off.
    draw_elements();
    // The request is taken and cleared at once, so it opens a dialog for one entry of the page
    // only. The index is checked again because the layout may have changed since it was stored.
    int idx = restore_dialog;
    restore_dialog = NO_ELEMENT;
    if (idx >= 0 && idx < NUM_ELEMS && ELEM_USED(Model.pagecfg2.elem[idx])) {
        select_for_move(idx);
        show_config();
    }
}

void PAGE_MainLayoutEvent(void) {}

void PAGE_MainLayoutExit(void) {
    // The callback record lies in lp, so it must be unregistered before that memory is used for
    // something else.
    BUTTON_UnregisterCallback(&lp->action);
}

// Has no effect on a page already open: the index is read by the next PAGE_MainLayoutInit, which
// must run after this call.
void PAGE_MainLayoutRestoreDialog(int idx) {
    restore_dialog = idx;
}

// Small-box and Big-box are one class, so are V-trim and H-trim.
static unsigned elem_class(unsigned type) {
    if (type == ELEM_BIGBOX) return ELEM_SMALLBOX;
    if (type == ELEM_HTRIM) return ELEM_VTRIM;
    return type;
}

// Gives the place of a slot among the elements of its class, from 0. With a small box, a toggle
// and a big box in slots 0 to 2, slot 2 gives 1, since both boxes count as one class. Free slots
// are not tested, so the slots below idx must be in use.
int elem_abs_to_rel(int idx) {
    unsigned cls = elem_class(ELEM_TYPE(Model.pagecfg2.elem[idx]));
    int rel = 0;
    for (int i = 0; i < idx; i++)
        if (elem_class(ELEM_TYPE(Model.pagecfg2.elem[i])) == cls) rel++;
    return rel;
}

// The inverse of elem_abs_to_rel. In the same layout, place 1 of the boxes passes slot 0 while idx
// drops to 0, skips the toggle and returns slot 2. A place beyond the last element of the class
// gives NO_ELEMENT.
int elem_rel_to_abs(int type, int idx) {
    unsigned cls = elem_class((unsigned)type);
    for (int i = 0; i < NUM_ELEMS && ELEM_USED(Model.pagecfg2.elem[i]); i++) {
        if (elem_class(ELEM_TYPE(Model.pagecfg2.elem[i])) != cls) continue;
        if (idx-- == 0) return i;
    }
    return NO_ELEMENT;
}

int elem_get_count(int type) {
    unsigned cls = elem_class((unsigned)type);
    int count = 0;
    for (int i = 0; i < NUM_ELEMS && ELEM_USED(Model.pagecfg2.elem[i]); i++)
        if (elem_class(ELEM_TYPE(Model.pagecfg2.elem[i])) == cls) count++;
    return count;
}

const char *GetElemName(int type) {
    // The cast turns a negative type into a huge number, so one comparison rejects both ends of
    // the range.
    return (unsigned)type < ELEM_LAST ? elem_names[type] : "";
}

// Splits the source number of a box into its ranges: timers, telemetry values and channels.
// Anything outside them, including 0, is named as input 0. Timer and telemetry names are written
// without a length, hence the local buffer, from which strlcpy cuts them to the caller's size. The
// real flag matters only for inputs and channels. With len 0 the buffer is left untouched.
static const char *box_source_name(char *str, size_t len, int src, int real) {
    char name[TELEM_STR_LEN];
    if (len == 0) return str;
    if (src >= MAINPAGE_BOX_TIMER_FIRST && src < MAINPAGE_BOX_TELEM_FIRST)
        TIMER_Name(name, (unsigned)(src - MAINPAGE_BOX_TIMER_FIRST));
    else if (src >= MAINPAGE_BOX_TELEM_FIRST && src < MAINPAGE_BOX_CHAN_FIRST)
        TELEMETRY_Name(name, src - MAINPAGE_BOX_TELEM_FIRST + 1);
    else {
        // Moves the number from the box range to the input range: MAINPAGE_BOX_CHAN_FIRST becomes
        // INPUT_FIRST_CHANNEL, and the following channels keep their distance from it.
        unsigned input = src >= MAINPAGE_BOX_CHAN_FIRST && src <= BOX_SOURCE_LAST
                             ? (unsigned)(src - (MAINPAGE_BOX_CHAN_FIRST - INPUT_FIRST_CHANNEL))
                             : 0;
        return real ? INPUT_SourceNameReal(str, len, input) : INPUT_SourceName(str, len, input);
    }
    strlcpy(str, name, len);
    return str;
}

const char *GetBoxSource(char *str, size_t len, int src) {
    return box_source_name(str, len, src, 0);
}

const char *GetBoxSourceReal(char *str, size_t len, int src) {
    return box_source_name(str, len, src, 1);
}

static void set_styles(void) {
    for (int i = 0; i < LAYOUT_STYLES; i++) {
        struct LabelDesc *d = &gui->desc[i];
        // Style 1 belongs to the trims, which get the tiny font.
        d->font = Display.font[i == 1 ? FONT_TINY : FONT_DEFAULT].font;
        d->style = LABEL_FILL;
        d->font_color = 0xFFFF;
        d->fill_color = style_fill[i];
        d->outline_color = 0;
    }
}

static int style_of(int type) {
    switch (type) {
    case ELEM_MODELICO:
        return 0;
    case ELEM_VTRIM:
    case ELEM_HTRIM:
        return 1;
    case ELEM_BAR:
        return 3;
    case ELEM_TOGGLE:
        return 4;
    default:
        return 2;
    }
}

// Rebuilds the labels from the model and ends any move. A caller that wants to keep the selection
// must save the index first and call select_for_move afterwards, as move_selected does.
static void draw_elements(void) {
    end_move();
    // Removal has its own loop over the full array: the loop below stops at the first slot without
    // a place, and after a delete that would leave an old label behind.
    for (int i = 0; i < NUM_ELEMS; i++) {
        if (OBJ_IS_USED(&gui->elem[i].header)) GUI_RemoveObj(&gui->elem[i].header);
    }
    for (int i = 0; i < NUM_ELEMS; i++) {
        struct elem *e = &Model.pagecfg2.elem[i];
        u16 x, y, w, h;
        if (!GetWidgetLoc(e, &x, &y, &w, &h)) break;
        // The slot number travels as the label's data, from which elem_text_cb and touch_cb find
        // the element.
        GUI_CreateLabelBox(&gui->elem[i], x, y, w, h, &gui->desc[style_of(ELEM_TYPE(*e))],
                           elem_text_cb, touch_cb, (const void *)(intptr_t)i);
    }
}

// No element selected for moving: the configure icon and the selectors are off.
static void end_move(void) {
    lp->selected_for_move = NO_ELEMENT;
    GUI_SetHidden(&gui->editelem.header, 1);
    GUI_TextSelectEnable(&gui->x, 0);
    GUI_TextSelectEnable(&gui->y, 0);
    GUI_SetSelectable(&gui->x.header, 0);
    GUI_SetSelectable(&gui->y.header, 0);
}

// Makes an element the one being moved; its label must exist. The GUI selection is set even when
// the element is already the moving one, which brings the focus back from a selector or an icon.
static void select_for_move(int idx) {
    GUI_SetSelected(&gui->elem[idx].header);
    if (lp->selected_for_move == idx) return;
    // Inverting a second time gives the previous element its normal colours back.
    if (lp->selected_for_move >= 0) invert_colors(lp->selected_for_move);
    lp->selected_for_move = idx;
    GUI_SetHidden(&gui->editelem.header, 0);
    GUI_TextSelectEnable(&gui->x, 1);
    GUI_TextSelectEnable(&gui->y, 1);
    GUI_SetSelectable(&gui->x.header, 1);
    GUI_SetSelectable(&gui->y.header, 1);
    invert_colors(idx);
}

// Flips the text and fill colours bit by bit, so two calls cancel out: 0xFFFF becomes 0x0000 and
// 0xAA28 becomes 0x55D7, then back. The change is made on a copy, so the style in gui->desc that
// other elements use stays as it is.
static void invert_colors(int idx) {
    struct LabelDesc desc = gui->elem[idx].desc;
    desc.font_color = (u16)~desc.font_color;
    desc.fill_color = (u16)~desc.fill_color;
    GUI_SetLabelDesc(&gui->elem[idx], &desc);
}

static int label_index(guiObject_t *obj) {
    for (int i = 0; i < NUM_ELEMS; i++)
        if (obj == &gui->elem[i].header) return i;
    return NO_ELEMENT;
}

static void set_elem_pos(int idx, int x, int y) {
    struct elem *e = &Model.pagecfg2.elem[idx];
    // The current values are copied before create_element writes to the same element, so the
    // extras and the source survive the move.
    s16 data[6] = {(s16)x, (s16)y, e->extra[0], e->extra[1], e->extra[2], e->src};
    create_element(e, ELEM_TYPE(*e), data);
}

// dx, dy pick the axis; dir is the selector's step (+-1, +-2 for a long-press repeat).
static void move_selected(int dx, int dy, int dir) {
    int idx = lp->selected_for_move;
    if (idx < 0) return;
    u8 changed = 0;
    int x = lp->selected_x, y = lp->selected_y;
    if (dx) {
        // The far edge must stay on the screen: at a width of 320, an element 60 wide can go to x
        // = 260. One wider than the screen is held at 0.
        int max_x = LCD_WIDTH - lp->selected_w;
        x = GUI_TextSelectHelper(x, 0, max_x < 0 ? 0 : max_x, (s8)dir, 1, 10, &changed);
    } else if (dy) {
        int max_y = LCD_HEIGHT - lp->selected_h;
        y = GUI_TextSelectHelper(y, TOP_Y, max_y < TOP_Y ? TOP_Y : max_y, (s8)dir, 1, 10, &changed);
    }
    // At a limit nothing changes, and the whole layout need not be rebuilt.
    if (!changed) return;
    set_elem_pos(idx, x, y);
    // The rebuild resets lp->selected_for_move, so the index saved above is used to select the
    // element again.
    draw_elements();
    select_for_move(idx);
}

// Runs when the GUI selection changes. An object that is not an element leaves the cached place
// alone, so the X and Y selectors still show and move the last element while they hold the focus
// themselves.
static void notify_cb(guiObject_t *obj) {
    int idx = obj ? label_index(obj) : NO_ELEMENT;
    if (idx < 0) return;
    struct elem *e = &Model.pagecfg2.elem[idx];
    u16 x, y, w = 0, h = 0;
    GetWidgetLoc(e, &x, &y, &w, &h);
    lp->selected_x = x;
    lp->selected_y = y;
    lp->selected_w = w;
    lp->selected_h = h;
    _GUI_Redraw(&gui->x.header);
    _GUI_Redraw(&gui->y.header);
}

// A press selects the element and a held press opens its dialog. lp->long_press lets only the
// first of the repeated long-press calls through, until the release (-1) clears it.
static void touch_cb(guiObject_t *obj, s8 press_type, const void *data) {
    (void)obj;
    int idx = (int)(intptr_t)data;
    if (press_type == -1) {
        lp->long_press = 0;
    } else if (press_type == 0) {
        select_for_move(idx);
    } else if (!lp->long_press) {
        lp->long_press = 1;
        select_for_move(idx);
        show_config();
    }
}

// Writes into a buffer of the element's own, so the texts of several labels do not overwrite each
// other. Boxes show their source; battery, power, bars, trims and toggles show their place within
// the class, counted from 1. A V-trim followed by an H-trim thus read 1 and 2.
static const char *elem_text_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    int idx = (int)(intptr_t)data;
    char *str = lp->elemstr[idx];
    const struct elem *e = &Model.pagecfg2.elem[idx];
    int type = ELEM_TYPE(*e);
    switch (type) {
    case ELEM_SMALLBOX:
    case ELEM_BIGBOX:
        GetBoxSource(str, sizeof(lp->elemstr[0]), e->src);
        break;
    case ELEM_MODELICO:
        return _tr("Model");
    case ELEM_BATTERY:
        tfp_snprintf(str, sizeof(lp->elemstr[0]), "B: %d", elem_abs_to_rel(idx) + 1);
        break;
    case ELEM_TXPOWER:
        tfp_snprintf(str, sizeof(lp->elemstr[0]), "P: %d", elem_abs_to_rel(idx) + 1);
        break;
    default:
        tfp_snprintf(str, sizeof(lp->elemstr[0]), "%d", elem_abs_to_rel(idx) + 1);
        break;
    }
    return str;
}

static const char *label_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    return _tr((const char *)data);
}

// The data tells the axis: 0 for X, 1 for Y. A dir of 0 merely asks for the text. The move comes
// before the formatting, so that the text can show the new place.
static const char *pos_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    int is_y = (int)(intptr_t)data;
    if (dir && lp->selected_for_move >= 0) move_selected(!is_y, is_y, dir);
    tfp_snprintf(lp->valstr, sizeof(lp->valstr), "%d", is_y ? lp->selected_y : lp->selected_x);
    return lp->valstr;
}

// Only while an element is being moved, holds the selection and no dialog is open. The
// release of a press the page took is the page's too, so it cannot leave the page or press
// the dialog's button.
static unsigned _action_cb(u32 buttons, unsigned flags, void *data) {
    (void)data;
    if (flags & BUTTON_RELEASE) {
        // Handled before the state checks below, because the press may have changed that state:
        // ENTER opens the dialog, and its release arrives while the dialog is modal.
        if (!(lp->taken_presses & buttons)) return 0;
        lp->taken_presses &= ~buttons;
        return 1;
    }
    int idx = lp->selected_for_move;
    // The sign of idx is tested first, since the next test uses it as an index.
    if (idx < 0 || GUI_GetSelected() != &gui->elem[idx].header || GUI_IsModal()) return 0;
    int dir = (flags & BUTTON_LONGPRESS) ? 2 : 1;
    if (buttons == CHAN_ButtonMask(BUT_EXIT)) {
        if (flags & BUTTON_LONGPRESS) return 1;
        // end_move does not touch the label's colours. draw_elements gets by without this step
        // because it creates new labels.
        invert_colors(idx);
        end_move();
    } else if (buttons == CHAN_ButtonMask(BUT_ENTER)) {
        if (flags & BUTTON_LONGPRESS) return 1;
        show_config();
    } else if (buttons == CHAN_ButtonMask(BUT_LEFT) || buttons == CHAN_ButtonMask(BUT_RIGHT)) {
        // The origin is the top left corner, so LEFT and UP step down and RIGHT and DOWN step up.
        move_selected(1, 0, buttons == CHAN_ButtonMask(BUT_LEFT) ? -dir : dir);
    } else if (buttons == CHAN_ButtonMask(BUT_UP) || buttons == CHAN_ButtonMask(BUT_DOWN)) {
        move_selected(0, 1, buttons == CHAN_ButtonMask(BUT_UP) ? -dir : dir);
    } else {
        return 0;
    }
    lp->taken_presses |= buttons;
    return 1;
}

// The add dialog

static void show_add_dialog(guiObject_t *obj, const void *data) {
    (void)obj;
    (void)data;
    if (GUI_IsModal()) return;
    GUI_CreateDialog(&gui->dialog, 16, 10, 288, 220, _tr("Page Config"), NULL, dialog_ok_cb, dtOk,
                     (void *)"");
    GUI_CreateLabelBox(&gui->dlglbl[0], 26, 40, 0, 0, &Display.font[FONT_DEFAULT], label_cb, NULL,
                       "Type");
    GUI_CreateTextSelect(&gui->dlgts[0], 96, 40, TEXTSELECT_128, NULL, newelem_cb, NULL);
    guiObject_t *add =
        GUI_CreateButton(&gui->dlgbut[0], 235, 40, BUTTON_64x16, label_cb, 0, add_cb, "Add");
    GUI_CreateLabelBox(&gui->dlglbl[1], 26, 70, 0, 0, &Display.font[FONT_DEFAULT], label_cb, NULL,
                       "Template");
    GUI_CreateButton(&gui->dlgbut[1], 112, 70, BUTTON_96x16, label_cb, 0, load_cb, "Load");
    // Row i sits at y = 100 + 24 * i, so 100, 124 and so on. Its label and selector come after
    // those used by the rows above: labels from index 2, selectors from index 1.
    for (int i = 0; i < NUM_QUICKPAGES; i++) {
        u16 y = (u16)(100 + 24 * i);
        GUI_CreateLabelBox(&gui->dlglbl[2 + i], 26, y, 0, 0, &Display.font[FONT_DEFAULT],
                           menulabel_cb, NULL, (const void *)(intptr_t)i);
        GUI_CreateTextSelect(&gui->dlgts[1 + i], 75, y, TEXTSELECT_224, NULL, menusel_cb,
                             (void *)(intptr_t)i);
    }
    GUI_SetSelected(add);
}

// The choice stays in lp->newelem, where create_new_element reads it. It starts at 0 on entering
// the page and is remembered from one opening of the dialog to the next.
static const char *newelem_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    (void)data;
    lp->newelem = (u8)GUI_TextSelectHelper(lp->newelem, 0, ADDABLE_TYPES - 1, (s8)dir, 1, 1, NULL);
    return _tr(GetElemName(lp->newelem));
}

static void add_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    (void)data;
    int idx = create_new_element();
    if (idx >= 0) {
        DialogClose(&gui->dialog.header, 1);
        // Selected after the dialog is closed, because dialog_ok_cb rebuilds the labels and would
        // otherwise work on an older selection.
        select_for_move(idx);
        return;
    }
    // Every slot is in use: nothing changes, and the user is told why. The screen is drawn
    // without the add dialog first, as nothing behind an open dialog is repainted.
    DialogClose(&gui->dialog.header, 1);
    GUI_RefreshScreen();
    tfp_printf("No free element available (max = %d)\n", NUM_ELEMS);
    // The text is kept in lp because the dialog outlives this call.
    tfp_snprintf(lp->msgstr, sizeof(lp->msgstr), _tr("The layout is full:\nat most %d elements."),
                 NUM_ELEMS);
    GUI_CreateDialog(&gui->dialog, 40, 60, 240, 120, _tr("Page Config"), NULL, full_ok_cb, dtOk,
                     lp->msgstr);
}

static void load_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    (void)data;
    DialogClose(&gui->dialog.header, 1);
    PAGE_PushByID(PAGEID_LOADSAVE, LOAD_LAYOUT);
}

// The quick pages: "None" (0) and the pages valid as quick pages, in table order.
static const char *menusel_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    u8 *quick = &Model.pagecfg2.quickpage[(intptr_t)data];
    if (dir) {
        int step = dir > 0 ? 1 : -1;
        // Walks past pages that are not valid as quick pages. Going down, the walk ends at 0,
        // which means None; going up with no valid page left it ends beyond LAST_QUICK_PAGE, and
        // the old choice stays. From None a step down gives -1 and is dropped as well, so the list
        // does not wrap.
        int page = *quick + step;
        while (page > 0 && page <= LAST_QUICK_PAGE && !PAGE_IsValidQuickPage(page))
            page += step;
        if (page >= 0 && page <= LAST_QUICK_PAGE) *quick = (u8)page;
    }
    return *quick ? PAGE_GetName(*quick) : _tr("None");
}

static const char *menulabel_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    int i = (int)(intptr_t)data;
    tfp_snprintf(lp->rowstr[i], sizeof(lp->rowstr[0]), "%s %d", _tr("Menu"), i + 1);
    return lp->rowstr[i];
}

// The new element goes to the first free slot, centred below the header; -1 when all are used.
static int create_new_element(void) {
    int idx = 0;
    while (idx < NUM_ELEMS && ELEM_USED(Model.pagecfg2.elem[idx]))
        idx++;
    if (idx == NUM_ELEMS) return NO_ELEMENT;
    struct elem *e = &Model.pagecfg2.elem[idx];
    memset(e, 0, sizeof(*e));
    u16 w, h;
    GetElementSize(lp->newelem, &w, &h);
    // The limits keep the centred position from going negative or into the header when an element
    // is larger than the free area.
    if (w > LCD_WIDTH) w = LCD_WIDTH;
    if (h > LCD_HEIGHT - TOP_Y) h = LCD_HEIGHT - TOP_Y;
    // On a 320x240 screen an element of 60x20 gets x = (320 - 60) / 2 = 130 and y = (240 - 32 -
    // 20) / 2 + 32 = 126. The extras and the source start at 0.
    s16 data[6] = {
        (s16)((LCD_WIDTH - w) / 2), (s16)((LCD_HEIGHT - TOP_Y - h) / 2 + TOP_Y), 0, 0, 0, 0};
    create_element(e, lp->newelem, data);
    draw_elements();
    return idx;
}

// The element dialog

static void config_icon_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    (void)data;
    show_config();
}

// Opens the dialog for the element being moved, with a row for each element of its class. A dialog
// of this page that is still open is replaced; if another one is modal, the call does nothing.
static void show_config(void) {
    if (GUI_IsModal() && GUI_IsModal() == &gui->dialog.header) DialogClose(&gui->dialog.header, 1);
    if (GUI_IsModal()) return;
    int idx = lp->selected_for_move;
    if (idx < 0) return;
    int type = ELEM_TYPE(Model.pagecfg2.elem[idx]);
    int count = elem_get_count(type);
    if (count == 0) return;
    int toggle = type == ELEM_TOGGLE;
    // Toggles need a wider dialog for their additional Edit button.
    u16 x = toggle ? 11 : 45, w = toggle ? 293 : 229;
    GUI_CreateDialog(&gui->dialog, x, 42, w, 188, _tr("Page Config"), NULL, dialog_ok_cb, dtOk,
                     (void *)"");
    GUI_CreateScrollable(&gui->scrollable, (u16)(x + 10), 78, (u16)(w - 19), DIALOG_LIST_H,
                         DIALOG_ROW_H, (u8)count, config_row_cb, NULL, NULL,
                         (void *)(intptr_t)type);
    // Scrolls to the row of the element the user came from and puts the focus there.
    guiObject_t *obj = GUI_ShowScrollableRowCol(&gui->scrollable, elem_abs_to_rel(idx), 0);
    if (obj) GUI_SetSelected(obj);
}

// Creates the widgets of one row. They carry the slot number rather than the row number, so their
// callbacks reach the element directly; once a delete shifts the slots, the rows are out of date
// and the dialog has to be built again.
static int config_row_cb(int absrow, int relrow, int y, void *data) {
    int type = (int)(intptr_t)data;
    int idx = elem_rel_to_abs(type, absrow);
    int toggle = type == ELEM_TOGGLE;
    // The left edge of the list in show_config, dialog x plus 10: 11 + 10 = 21 or 45 + 10 = 55.
    // Both places must change together. For a toggle the selector then spans 36 to 132, Edit 146
    // to 210, and Delete starts at 214.
    u16 x0 = toggle ? 21 : 55;
    const void *elem = (const void *)(intptr_t)idx;
    if (type == ELEM_MODELICO) {
        GUI_CreateLabelBox(&gui->dlglbl[relrow], x0, (u16)y, 115, 20, &Display.font[FONT_DEFAULT],
                           label_cb, NULL, "Model");
    } else {
        tfp_snprintf(lp->rowstr[relrow], sizeof(lp->rowstr[0]), "%d", absrow + 1);
        GUI_CreateLabelBox(&gui->dlglbl[relrow], x0, (u16)y, 10, 16, &Display.font[FONT_DEFAULT],
                           NULL, NULL, lp->rowstr[relrow]);
        GUI_CreateTextSelect(&gui->dlgts[relrow], (u16)(x0 + 15), (u16)y, TEXTSELECT_96, NULL,
                             dlgts_cb, (void *)elem);
        if (toggle)
            GUI_CreateButton(&gui->dlgbut2[relrow], (u16)(x0 + 125), (u16)y, BUTTON_64x16,
                             edit_text_cb, 0, TGLICO_Select, elem);
    }
    GUI_CreateButton(&gui->dlgbut[relrow], toggle ? 214 : 184, (u16)y, BUTTON_64x16, delete_text_cb,
                     0, dlgbut_cb, elem);
    return 1;
}

// Changes the source of an element in the model when dir is set, and returns its name. What e->src
// counts depends on the type: box sources, switch inputs, channels or trims, with 0 for None in
// the case of trims.
static const char *dlgts_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    struct elem *e = &Model.pagecfg2.elem[(intptr_t)data];
    char *str = lp->valstr;
    switch (ELEM_TYPE(*e)) {
    case ELEM_SMALLBOX:
    case ELEM_BIGBOX:
        // Without the test for dir, just drawing the row could change the model: step_box_source
        // moves a telemetry source that is currently unavailable to another value.
        if (dir) e->src = (u8)step_box_source(e->src, dir);
        GetBoxSource(str, sizeof(lp->valstr), e->src);
        return str;
    case ELEM_TOGGLE:
        if (dir) e->src = (u8)INPUT_SelectAbbrevSource(e->src, dir);
        INPUT_SourceNameAbbrevSwitch(str, sizeof(lp->valstr), e->src);
        return str;
    case ELEM_BAR:
        e->src = (u8)GUI_TextSelectHelper(e->src, 0, BAR_SOURCE_LAST, (s8)dir, 1, 1, NULL);
        // Bars count channels from 1, while the input list has the transmitter's own inputs first,
        // so channel 1 is input NUM_TX_INPUTS + 1.
        INPUT_SourceName(str, sizeof(lp->valstr), e->src ? e->src + NUM_TX_INPUTS : 0u);
        return str;
    case ELEM_VTRIM:
    case ELEM_HTRIM:
        e->src = (u8)GUI_TextSelectHelper(e->src, 0, NUM_TRIMS, (s8)dir, 1, 1, NULL);
        if (!e->src) return _tr("None");
        tfp_snprintf(str, sizeof(lp->valstr), "%s%d", _tr("Trim"), e->src);
        return str;
    default:
        return _tr("None");
    }
}

// Without telemetry its values are skipped; with it, those the protocol does not have.
static int step_box_source(int src, int dir) {
    int v = GUI_TextSelectHelper(src, 0, BOX_SOURCE_LAST, (s8)dir, 1, 1, NULL);
    if (v < MAINPAGE_BOX_TELEM_FIRST || v >= MAINPAGE_BOX_CHAN_FIRST) return v;
    // The last telemetry source on offer. With telemetry off it lies just before the telemetry
    // range, so no value of that range passes.
    int last = MAINPAGE_BOX_TELEM_FIRST + TELEMETRY_GetNumTelemSrc() - 1;
    if (PROTOCOL_GetTelemetryState() != PROTO_TELEM_ON) last = MAINPAGE_BOX_TELEM_FIRST - 1;
    if (v <= last) return v;
    // Jumps over the gap in the direction of travel. With telemetry off, a step up from the last
    // timer source lands on the first channel, and a step down from the first channel lands just
    // before the telemetry range.
    return v > src ? MAINPAGE_BOX_CHAN_FIRST : last;
}

// Deleting keeps the list packed: the following elements move down one slot.
static void dlgbut_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    int idx = (int)(intptr_t)data;
    struct elem *elems = Model.pagecfg2.elem;
    // Read before the move, since the slot holds the next element afterwards.
    int type = ELEM_TYPE(elems[idx]);
    int last = idx;
    while (last + 1 < NUM_ELEMS && ELEM_USED(elems[last + 1]))
        last++;
    // With five elements and slot 1 deleted, last is 4: three elements move to slots 1 to 3 and
    // slot 4 is cleared. For the last element nothing is moved.
    memmove(&elems[idx], &elems[idx + 1], sizeof(elems[0]) * (size_t)(last - idx));
    memset(&elems[last], 0, sizeof(elems[0]));
    DialogClose(&gui->dialog.header, 1);
    // Goes on with the first remaining element of the same class, so several can be deleted in a
    // row; without one, no new dialog opens.
    int next = elem_rel_to_abs(type, 0);
    if (next < 0) return;
    select_for_move(next);
    show_config();
}

static void dialog_ok_cb(u8 state, void *data) {
    (void)state;
    (void)data;
    // Saved first, because draw_elements resets it. After a delete the slot may be free, in which
    // case nothing is selected again.
    int idx = lp->selected_for_move;
    draw_elements();
    if (idx >= 0 && idx < NUM_ELEMS && ELEM_USED(Model.pagecfg2.elem[idx])) select_for_move(idx);
}

// Adding to a full layout changed nothing, so there is nothing to redraw when the message closes.
static void full_ok_cb(u8 state, void *data) {
    (void)state;
    (void)data;
}

static const char *delete_text_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    (void)data;
    return _tr("Delete");
}

static const char *edit_text_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    (void)data;
    return _tr("Edit");
}
