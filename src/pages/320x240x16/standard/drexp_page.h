#ifndef PAGES_STANDARD_DREXP_PAGE_H
#define PAGES_STANDARD_DREXP_PAGE_H

// The D/R & Exp page: rate and symmetric expo of the aileron, elevator or rudder function for
// each position of its switch, each with its curve and the stick position on a graph.

void PAGE_DrExpInit(int page);
void PAGE_DrExpCurvesEvent(void);

#endif
