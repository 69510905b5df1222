#include "pages/320x240x16/pages.h"

void PAGE_Init(void) {}

void PAGE_Event(void) {}

// Ends a running range test; there is none until the test pages exist.
void PAGE_Test(void) {}
