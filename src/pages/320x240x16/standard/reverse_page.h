#ifndef PAGES_STANDARD_REVERSE_PAGE_H
#define PAGES_STANDARD_REVERSE_PAGE_H

// The Reverse page: one row per output channel, each reversed or normal.
// page is the first channel shown.

void PAGE_ReverseInit(int page);

#endif
