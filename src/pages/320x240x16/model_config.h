#ifndef PAGES_MODEL_CONFIG_H
#define PAGES_MODEL_CONFIG_H

// The sub-pages of the model setup page: the helicopter swash plate, the options of the
// model's protocol and the trainer (PPM) input.

#include "common.h"
#include "gui/label.h"
#include "gui/textsel.h"

#define MODELCFG_ROWS       11 // the trainer page: three settings and eight map entries
#define MODELCFG_PROTO_OPTS 4
#define MODELCFG_LABEL_LEN  12

struct modelcfg_obj {
    guiLabel_t label[MODELCFG_ROWS];
    guiTextSelect_t value[MODELCFG_ROWS];
    char label_text[MODELCFG_ROWS][MODELCFG_LABEL_LEN]; // "PPM%d" labels
};

void PAGE_ModelConfigInit(int page); // the swash plate
void PAGE_ModelProtoInit(int page);  // the protocol's options
void PAGE_TrainConfigInit(int page); // the trainer input

#endif
