#ifndef PAGES_STANDARD_THROHOLD_PAGE_H
#define PAGES_STANDARD_THROHOLD_PAGE_H

// The Throttle hold page: whether the hold switch holds the throttle channel, and at what
// position.

void PAGE_ThroHoldInit(int page);

#endif
