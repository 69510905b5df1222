#ifndef PAGES_STANDARD_FAILSAFE_PAGE_H
#define PAGES_STANDARD_FAILSAFE_PAGE_H

// The Fail-safe page: per output channel off, or the position the receiver holds on signal loss.
// page is the first channel shown.

void PAGE_FailSafeInit(int page);

#endif
