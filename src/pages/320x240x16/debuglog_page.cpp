#include "pages/320x240x16/debuglog_page.h"

// The in-memory log arrives with its page; until then console lines only go to the console.
void DEBUGLOG_Putc(char c) {
    (void)c;
}
