#ifndef PAGES_MODEL_PAGE_H
#define PAGES_MODEL_PAGE_H

// The model setup page: file actions (load, copy, template, reset), mixer mode, name, icon,
// model type, trainer input, protocol, channel count, transmit power, fixed ID and binding.
// Every edit acts on Model at once; the model is saved when it changed.

#include "common.h"
#include "config/model.h"
#include "gui/button.h"
#include "gui/keyboard.h"
#include "gui/label.h"
#include "gui/textsel.h"

#define MODELPAGE_LABEL_X   8
#define MODELPAGE_CTRL_X    136
#define MODELPAGE_CTRL2_X   236
#define MODELPAGE_ID_DIGITS 6 // the largest fixed ID is 999999
// The trainer mode in bits 6-7 of Model.num_ppmin (enum PPMInMode).
#define MODELPAGE_PPM_MODE(num_ppmin) (((num_ppmin) >> 6) & 3)

// What the file list shows and what choosing a row does.
enum loadSaveType {
    LOAD_MODEL,
    SAVE_MODEL,
    LOAD_TEMPLATE,
    LOAD_ICON,
    LOAD_LAYOUT,
};

// State shared by the model setup page, its sub-pages and the file list.
struct model_page {
    char iconstr[24];                       // the icon path being previewed
    char fixed_id[MODELPAGE_ID_DIGITS + 1]; // the text of the fixed-ID button, or its keyboard
    char name[sizeof(((struct Model *)0)->name)]; // the name being typed
    u8 file_state; // the "File" selector; in the layout list the number of layout files
    u8 last_mixermode;
    u8 last_txpower;          // restored when a protocol with an amplifier is chosen again
    u16 total_items;          // rows of the file list
    u8 menu_type;             // enum loadSaveType of the file list
    enum ModelType modeltype; // type of the model whose icon is previewed
};

enum {
    MODELPAGE_FILE,
    MODELPAGE_MIXER,
    MODELPAGE_NAME,
    MODELPAGE_TYPE,
    MODELPAGE_PPMIN,
    MODELPAGE_PROTOCOL,
    MODELPAGE_CHANNELS,
    MODELPAGE_POWER,
    MODELPAGE_FIXEDID,
    MODELPAGE_ROWS,
};

struct modelpage_obj {
    guiLabel_t label[MODELPAGE_ROWS];
    guiTextSelect_t file;
    guiTextSelect_t mixer;
    guiButton_t name;
    guiButton_t icon;
    guiTextSelect_t type;
    guiTextSelect_t ppmin;
    guiTextSelect_t protocol;
    guiTextSelect_t channels;
    guiTextSelect_t power;
    guiButton_t fixed_id;
    guiButton_t bind;
    guiKeyboard_t keyboard;
};

void PAGE_ModelInit(int page);
void PAGE_ModelEvent(void);

// The protocol as the page shows it: translated "None", the name, "*" and the name when the
// protocol's module is not fitted, or "!" and the name when this firmware does not send it yet.
// Written into str (len bytes) and returned.
const char *MODELPAGE_ProtocolText(char *str, int len, unsigned protocol);

#endif
