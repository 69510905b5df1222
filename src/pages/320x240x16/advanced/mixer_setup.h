#ifndef PAGES_ADVANCED_MIXER_SETUP_H
#define PAGES_ADVANCED_MIXER_SETUP_H

// The mixer editor: the mixers of one destination edited through a template (none, simple,
// expo and dual rate, complex, or a helicopter's cyclic outputs) on working copies, with
// response graphs and, for the complex template, a bar of the channel's output refreshed as
// the inputs move. OK installs the template and the mixers; Cancel leaves the model as it was.

#include "common.h"
#include "gui/bargraph.h"
#include "gui/button.h"
#include "gui/label.h"
#include "gui/textsel.h"
#include "gui/xygraph.h"

#define MIXTEMPL_LABELS 8
#define NUM_RATES       3 // expo and dual rate: the base, mid and low rates

struct mixtemplate_obj {
    guiLabel_t chan;
    guiTextSelect_t tmpl;
    // From here on the objects of the template, rebuilt when it changes.
    guiLabel_t label[MIXTEMPL_LABELS];
    guiTextSelect_t count;
    guiTextSelect_t number;
    guiTextSelect_t src;
    guiTextSelect_t sw[2];
    guiTextSelect_t mux;
    guiTextSelect_t curve[NUM_RATES];
    guiTextSelect_t scale[NUM_RATES];
    guiTextSelect_t offset;
    guiButton_t rate[2];
    guiLabel_t linked[2];
    guiButton_t trim;
    guiXYGraph_t graph[NUM_RATES];
    guiBarGraph_t bar;
};

// Loads the mixers of destination ch (0-21) into the working copies and opens the editor.
void MIXPAGE_EditMixers(unsigned ch);
void PAGE_MixTemplateInit(int page);
void PAGE_MixTemplateEvent(void);
// Rebuilds the editor for the template chosen (with show_header the whole page).
void MIXPAGE_ChangeTemplate(int show_header);
void MIXPAGE_RedrawGraphs(void);
// The warning that a table of needed mixers does not fit where only available are free.
void MIXPAGE_ShowNoRoomWarning(int needed, int available);

#endif
