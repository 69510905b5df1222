#ifndef PAGES_ADVANCED_MIXER_CURVES_H
#define PAGES_ADVANCED_MIXER_CURVES_H

// The curve editor: the parameters of one mixer curve on a working copy, with a graph that
// edits the nearest point (or the parameter) where it is touched. OK writes the curve back
// into the mixer editor's working mixer; Cancel drops the changes.

#include "common.h"
#include "gui/label.h"
#include "gui/textsel.h"
#include "gui/xygraph.h"

struct curve_obj {
    guiTextSelect_t type;
    guiLabel_t smooth_label;
    guiTextSelect_t smooth;
    guiLabel_t point_label;
    guiTextSelect_t point;
    guiLabel_t value_label;
    guiTextSelect_t value;
    guiXYGraph_t graph;
};

// Opens on the curve the mixer editor names in its state (edit.curveptr).
void PAGE_EditCurvesInit(int page);

#endif
