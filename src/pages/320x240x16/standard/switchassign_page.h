#ifndef PAGES_STANDARD_SWITCHASSIGN_PAGE_H
#define PAGES_STANDARD_SWITCHASSIGN_PAGE_H

// The Switch assignment page: the switch of each of the six standard functions; every change
// rebuilds the switch-dependent mixers and moves the throttle hold to the hold switch.

void PAGE_SwitchAssignInit(int page);

#endif
