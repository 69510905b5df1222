#ifndef PAGES_STANDARD_SUBTRIM_PAGE_H
#define PAGES_STANDARD_SUBTRIM_PAGE_H

// The Subtrim page: each output channel's subtrim in tenths of a percent.
// page is the first channel shown.

void PAGE_SubtrimInit(int page);

#endif
