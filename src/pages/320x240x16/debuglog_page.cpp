#include "pages/320x240x16/debuglog_page.h"
#include "pages/320x240x16/pages.h"
#include "config/display.h"

#include <stdint.h>
#include <string.h>

#define LOG_LIST_Y   40
#define LOG_LIST_H   200
#define LOG_ROW_H    20
#define LOG_LABEL_X  5
#define LOG_LABEL_W  299
#define LOG_LABEL_H  16
#define NO_LINE      255
#define LOG_TEXT_LEN (DEBUGLOG_SIZE + 8)

// Static prototypes
static unsigned next_pos(unsigned pos);
static unsigned prev_pos(unsigned pos);
static void drop_oldest_line(void);
static void find_line_ends(void);
static int row_cb(int absrow, int relrow, int y, void *data);
static const char *line_cb(guiObject_t *obj, const void *data);

static struct debuglog_obj *const gui = &gui_objs.u.debuglog;

// The ring: lines end with a zero byte; rptr is the oldest byte kept, wptr where the next one
// goes. Equal positions: empty.
static char logstr[DEBUGLOG_SIZE];
static unsigned wptr;
static unsigned rptr;
static u8 line_pos[DEBUGLOG_LINES]; // start of each of the newest lines, newest first
static u32 changed;
// A line that does not fit the whole ring is not kept; set until its end arrives.
static u8 skip_line;
static char linestr[LOG_TEXT_LEN];

void DEBUGLOG_Putc(char c) {
    if (skip_line) {
        if (c == '\n' || c == '\0') skip_line = 0;
        return;
    }
    if (next_pos(wptr) == rptr) drop_oldest_line();
    if (skip_line) return;
    logstr[wptr] = c == '\n' ? '\0' : c;
    wptr = next_pos(wptr);
    changed = 1;
}

void DEBUGLOG_AddStr(const char *str) {
    do {
        DEBUGLOG_Putc(*str);
    } while (*str++);
}

int DEBUGLOG_GetLine(int idx, char *str, int len) {
    if (len <= 0) return 0;
    str[0] = '\0';
    find_line_ends();
    if (idx < 0 || idx >= DEBUGLOG_LINES || line_pos[idx] == NO_LINE) return 0;
    int n = 0;
    for (unsigned p = line_pos[idx]; p != wptr && logstr[p] && n < len - 1; p = next_pos(p))
        str[n++] = logstr[p];
    str[n] = '\0';
    return 1;
}

void PAGE_DebuglogInit(int page) {
    (void)page;
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    PAGE_ShowHeader(PAGE_GetName(PAGEID_DEBUGLOG));
    find_line_ends();
    changed = 0;
    GUI_CreateScrollable(&gui->scrollable, 0, LOG_LIST_Y, LCD_WIDTH, LOG_LIST_H, LOG_ROW_H,
                         DEBUGLOG_LINES, row_cb, NULL, NULL, NULL);
}

void PAGE_DebuglogEvent(void) {
    if (!changed) return;
    changed = 0;
    find_line_ends();
    for (int i = 0; i < DEBUGLOG_SHOWN_LINES; i++) {
        if (OBJ_IS_USED(&gui->line[i].header)) _GUI_Redraw(&gui->line[i].header);
    }
}

static unsigned next_pos(unsigned pos) {
    return pos + 1 >= DEBUGLOG_SIZE ? 0 : pos + 1;
}

static unsigned prev_pos(unsigned pos) {
    return pos == 0 ? DEBUGLOG_SIZE - 1 : pos - 1;
}

// Moves the oldest byte kept past the end of the oldest line. When the ring holds only the
// line being written, that line is too long to keep: it is dropped up to its end.
static void drop_oldest_line(void) {
    while (rptr != wptr) {
        char c = logstr[rptr];
        rptr = next_pos(rptr);
        if (c == '\0') return;
    }
    skip_line = 1;
}

// From the write position back to the oldest byte: where each of the newest lines starts. A
// line ended last counts as the newest while nothing of the next one has arrived. The walk is
// bounded by the ring's size, as a character printed meanwhile may move the oldest byte.
static void find_line_ends(void) {
    memset(line_pos, NO_LINE, sizeof(line_pos));
    unsigned oldest = rptr, end = wptr;
    if (end == oldest) return;
    if (logstr[prev_pos(end)] == '\0') end = prev_pos(end);
    unsigned steps = 0;
    for (int n = 0; n < DEBUGLOG_LINES; n++) {
        unsigned start = end;
        while (start != oldest && logstr[prev_pos(start)] != '\0' && steps++ < DEBUGLOG_SIZE)
            start = prev_pos(start);
        line_pos[n] = (u8)start;
        if (start == oldest || steps >= DEBUGLOG_SIZE) return;
        end = prev_pos(start);
    }
}

static int row_cb(int absrow, int relrow, int y, void *data) {
    (void)data;
    struct LabelDesc desc = Display.font[FONT_DEFAULT];
    desc.style = LABEL_LEFT;
    GUI_CreateLabelBox(&gui->line[relrow], LOG_LABEL_X, (u16)y, LOG_LABEL_W, LOG_LABEL_H, &desc,
                       line_cb, NULL, (const void *)(intptr_t)absrow);
    return 1;
}

static const char *line_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    int row = (int)(intptr_t)data;
    if (row >= DEBUGLOG_LINES || line_pos[row] == NO_LINE) return "";
    tfp_snprintf(linestr, sizeof(linestr), "%d:", row);
    int i = (int)strlen(linestr);
    for (unsigned p = line_pos[row]; p != wptr && logstr[p] && i < LOG_TEXT_LEN - 1;
         p = next_pos(p))
        linestr[i++] = logstr[p];
    linestr[i] = '\0';
    return linestr;
}
