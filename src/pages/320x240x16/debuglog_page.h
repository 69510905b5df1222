#ifndef PAGES_DEBUGLOG_PAGE_H
#define PAGES_DEBUGLOG_PAGE_H

// The debug log: the recent console lines, kept in memory for the debug-log page.

void DEBUGLOG_Putc(char c);

#endif
