#ifndef PAGES_MODEL_LOADSAVE_H
#define PAGES_MODEL_LOADSAVE_H

// The file list: models to load or to copy the current model to, templates, icons and layouts.
// Choosing a row applies it and goes back. In the lists with a preview (models and icons) a
// touch only selects and previews a row; enter or the Ok button applies it.

#include "common.h"
#include "gui/image.h"
#include "gui/label.h"
#include "gui/scrollable.h"

#define LOADSAVE_LIST_HEIGHT 192
#define LOADSAVE_ROW_HEIGHT  24
#define LOADSAVE_MIN_ROWS    8
#define LOADSAVE_SHOWN_ROWS  (LOADSAVE_LIST_HEIGHT / LOADSAVE_ROW_HEIGHT)
#define LOADSAVE_TEXT_LEN    48
#define LOADSAVE_MAX_MODELS  255

struct modelload_obj {
    guiImage_t image;
    guiLabel_t label[LOADSAVE_SHOWN_ROWS];
    guiScrollable_t scrollable;
    char text[LOADSAVE_SHOWN_ROWS][LOADSAVE_TEXT_LEN];
    u16 row[LOADSAVE_SHOWN_ROWS]; // the list row each shown label stands for
};

// page: the enum loadSaveType of the list.
void PAGE_LoadSaveInit(int page);

#endif
