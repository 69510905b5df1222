#ifndef PAGES_TOGGLE_SELECT_H
#define PAGES_TOGGLE_SELECT_H

// The toggle icon editor: which icon a toggle element of the main screen shows for each
// position of its switch, chosen from a grid of the icons of the four toggle bitmap strips.
// Icon numbers are (file << 6) | position in the file; 0 shows no icon.

#include "common.h"
#include "gui/button.h"
#include "gui/image.h"
#include "gui/label.h"
#include "gui/rect.h"
#include "gui/scrollbar.h"
#include "screen/320x240x16/lcd_gfx.h"

#define TGLICO_GRID      28 // icons shown at a time, 7 per row
#define TGLICO_PER_ROW   7
#define TGLICO_POSITIONS 3

struct toggle_obj {
    guiButton_t revert;
    guiLabel_t switchbox;
    guiLabel_t togglelabel[TGLICO_POSITIONS];
    guiRect_t toggleframe;
    guiImage_t toggleicon[TGLICO_POSITIONS];
    guiImage_t symbolicon[TGLICO_GRID];
    guiRect_t symbolframe;
    guiScrollbar_t scrollbar;
};

struct toggle_select_page {
    u8 tglicons[TGLICO_POSITIONS]; // as they were when the page was entered
    u8 tglidx;
    u8 edit_pos; // the switch position being edited
    u8 grid_row; // the first row of the grid shown
    char title[24];
    char srcname[24];
    char posstr[TGLICO_POSITIONS][8];
};

void PAGE_ToggleEditInit(int page);
void PAGE_ToggleEditExit(void);
void TGLICO_Select(guiObject_t *obj, const void *data);

struct ImageMap TGLICO_GetImage(int idx);
int get_toggle_icon_count(void);
int get_next_icon(int idx);

#endif
