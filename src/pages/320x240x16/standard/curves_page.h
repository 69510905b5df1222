#ifndef PAGES_STANDARD_CURVES_PAGE_H
#define PAGES_STANDARD_CURVES_PAGE_H

// The Throttle curves and Pitch curves pages: the nine-point curve of each flight mode (and,
// for pitch, of throttle hold), with points set by hand or filled in between them, and the
// curve with the stick position on a graph. Both pages remember the mode last shown.

void PAGE_ThroCurvesInit(int page);
void PAGE_PitCurvesInit(int page);
void PAGE_CurvesEvent(void);

#endif
