#ifndef PAGES_DEBUGLOG_PAGE_H
#define PAGES_DEBUGLOG_PAGE_H

// The debug log: every character printed on the console is also kept in a small ring of text
// in memory, and the debug-log page shows its newest lines, newest first. When the ring is
// full the oldest whole line gives way, so no partial line is ever shown.

#include "common.h"
#include "gui/label.h"
#include "gui/scrollable.h"

#define DEBUGLOG_SIZE        200 // bytes of the ring, line ends included
#define DEBUGLOG_LINES       20  // lines the page lists
#define DEBUGLOG_SHOWN_LINES 10  // lines on the screen at a time

struct debuglog_obj {
    guiScrollable_t scrollable;
    guiLabel_t line[DEBUGLOG_SHOWN_LINES];
};

void DEBUGLOG_Putc(char c);
void DEBUGLOG_AddStr(const char *str);
// Line idx of the log (0 the newest) into str; 0 when there is no such line.
int DEBUGLOG_GetLine(int idx, char *str, int len);

void PAGE_DebuglogInit(int page);
void PAGE_DebuglogEvent(void);

#endif
