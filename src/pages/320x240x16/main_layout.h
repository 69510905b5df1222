#ifndef PAGES_MAIN_LAYOUT_H
#define PAGES_MAIN_LAYOUT_H

// The main-screen layout editor: every element of the model's layout as a coloured block that
// is touched to select it, moved with the arrows or the x and y selectors, added, deleted and
// given a source in its dialog; the same place sets the four quick pages and loads a whole
// layout file. The element being moved shows in inverted colours.

#include "common.h"
#include "buttons.h"
#include "config/display.h"
#include "gui/button.h"
#include "gui/dialog.h"
#include "gui/label.h"
#include "gui/scrollable.h"
#include "gui/textsel.h"
#include "telemetry.h"

#define LAYOUT_STYLES      5
#define LAYOUT_DIALOG_ROWS 6

struct mainlayout_obj {
    struct LabelDesc desc[LAYOUT_STYLES];
    guiButton_t newelem;
    guiButton_t editelem;
    guiTextSelect_t x;
    guiTextSelect_t y;
    guiLabel_t xlbl;
    guiLabel_t ylbl;
    guiDialog_t dialog;
    guiScrollable_t scrollable;
    guiLabel_t dlglbl[LAYOUT_DIALOG_ROWS];
    guiTextSelect_t dlgts[LAYOUT_DIALOG_ROWS];
    guiButton_t dlgbut[LAYOUT_DIALOG_ROWS];
    guiButton_t dlgbut2[LAYOUT_DIALOG_ROWS];
    guiLabel_t elem[NUM_ELEMS];
};

struct layout_page {
    u8 newelem;    // element type chosen for adding
    u8 long_press; // a long touch on an element is held
    u16 selected_x, selected_y, selected_w, selected_h;
    int selected_for_move; // -1 none
    u32 taken_presses;     // buttons whose press the page took; their releases are its too
    buttonAction_t action;
    char elemstr[NUM_ELEMS][TELEM_STR_LEN];
    char rowstr[LAYOUT_DIALOG_ROWS][24];
    char valstr[TELEM_STR_LEN];
    char msgstr[80];
};

void PAGE_MainLayoutInit(int page);
void PAGE_MainLayoutEvent(void);
void PAGE_MainLayoutExit(void);
void PAGE_MainLayoutRestoreDialog(int idx);

// Element operations shared with the main screen.
int elem_abs_to_rel(int idx);
int elem_rel_to_abs(int type, int idx);
int elem_get_count(int type);
const char *GetElemName(int type);
// Box-source names cut to the buffer of len bytes.
const char *GetBoxSource(char *str, size_t len, int src);
const char *GetBoxSourceReal(char *str, size_t len, int src);

#endif
