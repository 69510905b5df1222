#ifndef PAGES_STANDARD_TRAVELADJ_PAGE_H
#define PAGES_STANDARD_TRAVELADJ_PAGE_H

// The Travel adjust page: each output channel's travel down and up in percent, with its limits
// following. page is the first channel shown.

void PAGE_TravelAdjInit(int page);

#endif
