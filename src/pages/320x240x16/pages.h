#ifndef PAGES_PAGES_H
#define PAGES_PAGES_H

// The page manager: the current page, its periodic event and the page stack.

#include "common.h"

void PAGE_Init(void);
void PAGE_Event(void);
void PAGE_Test(void);

#endif
