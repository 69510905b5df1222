/*
 * Edits the icon numbers in an element's extra array directly in the model. TGLICO_Select opens
 * the page for an element, PAGE_ToggleEditInit keeps a copy of its icons for Revert, and
 * show_iconsel_page builds the page for the switch position being edited. Choosing an icon or a
 * position rebuilds the page, while scrolling redraws just the grid. The icon functions share
 * icon_count, which _get_icon_info fills on first use and page entry clears.
 */
#include "pages/320x240x16/toggle_select.h"
#include "pages/320x240x16/main_layout.h"
#include "pages/320x240x16/pages.h"
#include "config/display.h"
#include "config/language.h"
#include "config/model.h"
#include "gui/dialog.h"
#include "inputs.h"

#include <stdint.h>
#include <string.h>

#define TOGGLE_FILES    4
// 64 positions take the low six bits of an icon number and the file the two above, so the masks
// below need both counts to be powers of two. The largest number, 3 << 6 | 63 = 255, just fits the
// u8 that stores a choice.
#define TOGGLE_PER_FILE 64
#define ICON_W          32
#define ICON_H          31
#define GRID_X          8
#define GRID_Y          80
#define GRID_STEP       40
#define GRID_ROWS       4
#define POS_STEP        80
// Marks a count not read yet; real counts stop at 64, so the two can't be confused.
#define NO_ICON_INFO    0xFF

// Static prototypes
static void _get_icon_info(void);
static void show_iconsel_page(int pos);
static struct LabelDesc frame_style(void);
static int grid_rows(void);
static void show_grid(void);
static int num_positions(void);
static int grid_icon(int k);
static const char *pos_label_cb(guiObject_t *obj, const void *data);
static const char *revert_text_cb(guiObject_t *obj, const void *data);
static void revert_cb(guiObject_t *obj, const void *data);
static void position_cb(guiObject_t *obj, s8 press_type, const void *data);
static void grid_cb(guiObject_t *obj, s8 press_type, const void *data);
static int scroll_cb(guiObject_t *parent, u8 pos, s8 direction, void *data);

static const char *const toggle_files[TOGGLE_FILES] = {"media/toggle0.bmp", "media/toggle1.bmp",
                                                       "media/toggle2.bmp", "media/toggle3.bmp"};

static struct toggle_obj *const gui = &gui_objs.u.toggle;
static struct toggle_select_page *const tp = &pagemem.u.toggle_select_page;
static u8 icon_count[TOGGLE_FILES] = {NO_ICON_INFO, NO_ICON_INFO, NO_ICON_INFO, NO_ICON_INFO};

void PAGE_ToggleEditInit(int page) {
    PAGE_SetModal(0);
    memset(icon_count, NO_ICON_INFO, sizeof(icon_count)); // the files may have changed
    memset(tp, 0, sizeof(*tp));
    tp->tglidx = (u8)(page >= 0 && page < NUM_ELEMS ? page : 0);
    // Taken before any edit, since the callbacks write straight to the model and Revert needs the
    // old icons.
    memcpy(tp->tglicons, Model.pagecfg2.elem[tp->tglidx].extra, sizeof(tp->tglicons));
    show_iconsel_page(0);
}

// Back in the layout editor, the element's dialog opens again.
void PAGE_ToggleEditExit(void) {
    if (PAGE_GetCurrentID() == PAGEID_MAINCFG) PAGE_MainLayoutRestoreDialog(tp->tglidx);
}

// An element without a switch has nothing to choose icons for.
void TGLICO_Select(guiObject_t *obj, const void *data) {
    (void)obj;
    int idx = (int)(intptr_t)data;
    if (idx < 0 || idx >= NUM_ELEMS || !Model.pagecfg2.elem[idx].src) return;
    // An open dialog is closed before the page is pushed; PAGE_ToggleEditExit brings the element's
    // dialog back in the layout editor.
    guiObject_t *modal = GUI_IsModal();
    if (modal && modal->Type == Dialog) DialogClose(modal, 1);
    PAGE_PushByID(PAGEID_TGLEDIT, idx);
}

// Splits an icon number into file and position and returns where its picture lies. Number 70 is
// file 1, position 6, so the picture starts 192 pixels into the second strip. A position beyond
// the file's count falls back to the first picture of the first file.
struct ImageMap TGLICO_GetImage(int idx) {
    _get_icon_info();
    unsigned file = ((unsigned)idx >> 6) & (TOGGLE_FILES - 1);
    unsigned pos = (unsigned)idx & (TOGGLE_PER_FILE - 1);
    if (pos >= icon_count[file]) file = pos = 0;
    struct ImageMap map = {toggle_files[file], 0, 0, (u16)(pos * ICON_W), 0};
    return map;
}

int get_toggle_icon_count(void) {
    _get_icon_info();
    int count = 0;
    for (int i = 0; i < TOGGLE_FILES; i++)
        count += icon_count[i];
    return count;
}

// Returns the next number that has a picture, or -1 after the last. Numbers jump at the end of a
// file: if the first holds 10 icons, 9 is followed by 64, provided the second has any; files
// without icons are passed over.
int get_next_icon(int idx) {
    _get_icon_info();
    unsigned file = ((unsigned)idx >> 6) & (TOGGLE_FILES - 1);
    unsigned pos = ((unsigned)idx & (TOGGLE_PER_FILE - 1)) + 1;
    if (pos < icon_count[file]) return (int)(file << 6 | pos);
    for (file++; file < TOGGLE_FILES; file++)
        if (icon_count[file]) return (int)(file << 6);
    return -1;
}

// Each file's icon count, read once: its width in icons.
static void _get_icon_info(void) {
    for (int i = 0; i < TOGGLE_FILES; i++) {
        if (icon_count[i] != NO_ICON_INFO) continue;
        u16 w = 0, h = 0;
        // A file whose size can't be read counts as 0 icons and isn't tried again until the page
        // is next entered. The division drops a partial icon at the end: a width of 100 gives 3.
        unsigned n = LCD_ImageDimensions(toggle_files[i], &w, &h) ? w / ICON_W : 0;
        icon_count[i] = (u8)(n < TOGGLE_PER_FILE ? n : TOGGLE_PER_FILE);
    }
}

static int num_positions(void) {
    // Kept between 2 and TGLICO_POSITIONS, the size of the label, icon and text arrays.
    int n = INPUT_NumSwitchPos(Model.pagecfg2.elem[tp->tglidx].src & 0x7F);
    return n < 2 ? 2 : n > TGLICO_POSITIONS ? TGLICO_POSITIONS : n;
}

// The k-th icon in order, -1 past the last.
static int grid_icon(int k) {
    int icon = get_toggle_icon_count() ? 0 : -1;
    // The icons are walked one by one because their numbers have gaps between files: with 10 icons
    // in the first file and more in the second, k = 10 is number 64.
    while (icon >= 0 && k-- > 0)
        icon = get_next_icon(icon);
    return icon;
}

// Rebuilds the page with pos as the edited position. grid_row isn't touched, so the grid stays
// where it was scrolled to.
static void show_iconsel_page(int pos) {
    struct elem *e = &Model.pagecfg2.elem[tp->tglidx];
    tp->edit_pos = (u8)pos;
    // The object slots are fixed and filled again below, so the old objects must go first.
    PAGE_RemoveAllObjects();
    INPUT_SourceNameAbbrevSwitch(tp->title, sizeof(tp->title), e->src & 0x7F);
    PAGE_ShowHeader(tp->title);
    GUI_CreateButton(&gui->revert, 216, 4, BUTTON_96, revert_text_cb, 0, revert_cb, NULL);

    struct LabelDesc frame = frame_style();
    GUI_CreateRect(&gui->toggleframe, (u16)(80 + POS_STEP * pos), 39, 77, 33, &frame);
    INPUT_SourceNameAbbrevSwitch(tp->srcname, sizeof(tp->srcname), e->src);
    GUI_CreateLabelBox(&gui->switchbox, 4, 47, 70, 22, &Display.font[FONT_NORMALBOX], NULL, NULL,
                       tp->srcname);
    for (int p = 0; p < num_positions(); p++) {
        // Kept in the page memory because pos_label_cb returns a pointer to it.
        tfp_snprintf(tp->posstr[p], sizeof(tp->posstr[0]), "%s %d", _tr("Pos"), p);
        GUI_CreateLabelBox(&gui->togglelabel[p], (u16)(94 + POS_STEP * p), 50, 0, 0,
                           &Display.font[FONT_DEFAULT], pos_label_cb, NULL,
                           (const void *)(intptr_t)p);
        struct ImageMap map = TGLICO_GetImage(e->extra[p]);
        GUI_CreateImageOffset(&gui->toggleicon[p], (u16)(124 + POS_STEP * p), 40, ICON_W, ICON_H,
                              map.x_off, map.y_off, map.file, position_cb,
                              (const void *)(intptr_t)p);
    }

    int rows = grid_rows();
    if (rows > GRID_ROWS) {
        // The bar gets one stop per possible first row: 6 rows with 4 visible give 3 stops, 0 to
        // 2.
        GUI_CreateScrollbar(&gui->scrollbar, 304, GRID_Y, 160, (u8)(rows - 3), NULL, scroll_cb,
                            NULL);
        GUI_SetScrollbar(&gui->scrollbar, tp->grid_row);
    }
    show_grid();
}

// An outline in the default style's text colour: its outline colour may be the background's.
static struct LabelDesc frame_style(void) {
    struct LabelDesc frame = Display.font[FONT_DEFAULT];
    frame.style = LABEL_TRANSPARENT;
    frame.outline_color = frame.font_color;
    return frame;
}

// Rounds up so that a partly filled last row counts: 28 icons make 4 rows, 29 make 5.
static int grid_rows(void) {
    return (get_toggle_icon_count() + TGLICO_PER_ROW - 1) / TGLICO_PER_ROW;
}

// The icons from the grid's first shown row on, the chosen one framed.
static void show_grid(void) {
    struct elem *e = &Model.pagecfg2.elem[tp->tglidx];
    int pos = tp->edit_pos;
    struct LabelDesc frame = frame_style();
    // Scrolling gets here without a page rebuild, so the old icons are still there and have to be
    // removed first.
    for (int k = 0; k < TGLICO_GRID; k++)
        if (OBJ_IS_USED(&gui->symbolicon[k].header)) GUI_RemoveObj(&gui->symbolicon[k].header);
    if (OBJ_IS_USED(&gui->symbolframe.header)) GUI_RemoveObj(&gui->symbolframe.header);
    int first = tp->grid_row * TGLICO_PER_ROW;
    int icon = grid_icon(first);
    // Ends when the grid is full or the icons run out. Number 0 never gets the frame, because it
    // stands for no icon.
    for (int k = 0; k < TGLICO_GRID && icon >= 0; k++, icon = get_next_icon(icon)) {
        struct ImageMap map = TGLICO_GetImage(icon);
        u16 x = (u16)(GRID_X + GRID_STEP * (k % TGLICO_PER_ROW));
        u16 y = (u16)(GRID_Y + GRID_STEP * (k / TGLICO_PER_ROW));
        GUI_CreateImageOffset(&gui->symbolicon[k], x, y, ICON_W, ICON_H, map.x_off, map.y_off,
                              map.file, grid_cb, (const void *)(intptr_t)icon);
        // The chosen icon is framed; the frame leaves the icon visible.
        if (icon == e->extra[pos] && icon)
            GUI_CreateRect(&gui->symbolframe, (u16)(x - 1), (u16)(y - 1), ICON_W + 2, ICON_H + 2,
                           &frame);
    }
}

static const char *pos_label_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    return tp->posstr[(intptr_t)data];
}

static const char *revert_text_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    (void)data;
    return _tr("Revert");
}

static void revert_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    (void)data;
    // Undoes the changes to all positions since the page was entered, not just the one being
    // edited.
    memcpy(Model.pagecfg2.elem[tp->tglidx].extra, tp->tglicons, sizeof(tp->tglicons));
    show_iconsel_page(0);
}

// The icon of the position being edited is cleared; another position becomes the one edited.
static void position_cb(guiObject_t *obj, s8 press_type, const void *data) {
    (void)obj;
    if (press_type != -1) return;
    int p = (int)(intptr_t)data;
    if (p == tp->edit_pos) Model.pagecfg2.elem[tp->tglidx].extra[p] = 0;
    show_iconsel_page(p);
}

static void grid_cb(guiObject_t *obj, s8 press_type, const void *data) {
    (void)obj;
    if (press_type != -1) return;
    Model.pagecfg2.elem[tp->tglidx].extra[tp->edit_pos] = (u8)(intptr_t)data;
    show_iconsel_page(tp->edit_pos);
}

static int scroll_cb(guiObject_t *parent, u8 pos, s8 direction, void *data) {
    (void)parent;
    (void)data;
    int max = grid_rows() - GRID_ROWS;
    // A direction beyond 1 either way moves by 3 rows, which keeps one row of the old view. With 6
    // rows the last start is 2, so such a step down from 1 gives 4 and is cut to 2.
    int step = direction > 1 || direction < -1 ? GRID_ROWS - 1 : 1;
    int row = pos + (direction > 0 ? step : -step);
    row = row < 0 ? 0 : row > max ? max : row;
    if (row != tp->grid_row) {
        tp->grid_row = (u8)row;
        show_grid();
    }
    return row;
}
