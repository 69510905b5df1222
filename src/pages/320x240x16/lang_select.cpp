/*
 * Builds a scrollable list of languages and loads the one the user picks. PAGE_LanguageInit counts
 * the translation files once; row_cb then finds the name of a row by walking the folder again to
 * the n-th matching entry and reading its first line. Row number, place in folder order and
 * Transmitter.language are one numbering with 0 for English, so the count and the lookup must use
 * the same prefix test. gui->row leads from a shown label back to that number for select_cb.
 */
#include "pages/320x240x16/lang_select.h"
#include "pages/320x240x16/pages.h"
#include "config/display.h"
#include "config/language.h"
#include "mixer.h"

#include <stdint.h>
#include <string.h>
#include <strings.h>

#define LANG_DIR       "language"
#define LANG_PREFIX    "lang"
#define LANG_LIST_X    60
#define LANG_LIST_Y    40
#define LANG_LIST_W    200
#define LANG_ROW_W     184
#define DIR_ENTRY_SIZE 13 // what FS_ReadDir writes at most

// Static prototypes
static int count_language_files(void);
static int language_file(int n, char *path, int len);
static void language_name(int n, char *name, int len);
static int row_cb(int absrow, int relrow, int y, void *data);
static void select_cb(guiObject_t *obj, s8 press_type, const void *data);

static struct lang_obj *const gui = &gui_objs.u.lang;
static int lang_count; // English and the translation files

void PAGE_LanguageInit(int page) {
    (void)page;
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    PAGE_ShowHeader(PAGE_GetName(PAGEID_LANGUAGE));
    lang_count = 1 + count_language_files();
    // The row count handed to the list and the entries of gui->row are u8, so a larger number
    // would wrap around.
    if (lang_count > 255) lang_count = 255;
    // With three files lang_count is 4 and the list still gets 8 rows; row_cb leaves rows 4 to 7
    // blank and without a callback.
    int rows = lang_count > LANG_MIN_ROWS ? lang_count : LANG_MIN_ROWS;
    GUI_CreateScrollable(&gui->scrollable, LANG_LIST_X, LANG_LIST_Y, LANG_LIST_W, LANG_LIST_HEIGHT,
                         LANG_ROW_HEIGHT, (u8)rows, row_cb, NULL, NULL, NULL);
    guiObject_t *obj = GUI_ShowScrollableRowCol(&gui->scrollable, Transmitter.language, 0);
    if (obj) GUI_SetSelected(obj);
}

static int count_language_files(void) {
    if (!FS_OpenDir(LANG_DIR)) return 0;
    char name[DIR_ENTRY_SIZE];
    int count = 0;
    while (FS_ReadDir(name)) {
        if (strncasecmp(name, LANG_PREFIX, strlen(LANG_PREFIX)) == 0) count++;
    }
    FS_CloseDir();
    return count;
}

// The path of the n-th translation file (from 1), counted as the language tables count them.
static int language_file(int n, char *path, int len) {
    if (!FS_OpenDir(LANG_DIR)) return 0;
    char name[DIR_ENTRY_SIZE];
    int count = 0, found = 0;
    while (FS_ReadDir(name)) {
        // The counter moves only on a name with the prefix, so other files in the folder do not
        // shift the numbering.
        if (strncasecmp(name, LANG_PREFIX, strlen(LANG_PREFIX)) == 0 && ++count == n) {
            tfp_snprintf(path, len, "%s/%s", LANG_DIR, name);
            found = 1;
            break;
        }
    }
    FS_CloseDir();
    return found;
}

// Row 0 is the built-in English; a translation file names itself in its first line.
static void language_name(int n, char *name, int len) {
    if (n == 0) {
        strlcpy(name, "English", (size_t)len);
        return;
    }
    char path[sizeof(LANG_DIR) + DIR_ENTRY_SIZE + 1];
    const char *line = NULL;
    FILE *fh = language_file(n, path, sizeof(path)) ? fopen(path, "rb") : NULL;
    if (fh) {
        if (fgets(tempstring, sizeof(tempstring), fh)) {
            line = tempstring;
            // Skips a UTF-8 byte order mark. The tests stop at the first mismatch, so a shorter
            // line is not read past its terminator.
            if ((u8)line[0] == 0xEF && (u8)line[1] == 0xBB && (u8)line[2] == 0xBF) line += 3;
            size_t end = strlen(line);
            while (end && (line[end - 1] == '\n' || line[end - 1] == '\r'))
                end--;
            // The name may start 3 bytes into tempstring: a mark, "Deutsch" and a newline give end
            // = 7, and the terminator goes to index 10.
            tempstring[line - tempstring + end] = '\0';
            if (line[0] == '\0' || line[0] == ':') line = NULL;
        }
        fclose(fh);
    }
    strlcpy(name, line ? line : _tr("Unknown"), (size_t)len);
}

static int row_cb(int absrow, int relrow, int y, void *data) {
    (void)data;
    struct LabelDesc desc = Display.font[FONT_DEFAULT];
    desc.style = LABEL_LISTBOX;
    if (absrow < lang_count) {
        language_name(absrow, gui->name[relrow], sizeof(gui->name[relrow]));
        GUI_CreateLabelBox(&gui->label[relrow], LANG_LIST_X, (u16)y, LANG_ROW_W, LANG_ROW_HEIGHT,
                           &desc, NULL, select_cb, gui->name[relrow]);
        gui->row[relrow] = (u8)absrow; // the label's data is its text
    } else {
        gui->name[relrow][0] = '\0';
        GUI_CreateLabelBox(&gui->label[relrow], LANG_LIST_X, (u16)y, LANG_ROW_W, LANG_ROW_HEIGHT,
                           &desc, NULL, NULL, gui->name[relrow]);
    }
    return 1;
}

static void select_cb(guiObject_t *obj, s8 press_type, const void *data) {
    (void)data;
    if (press_type != -1) return;
    // The label's data is its text, so the row is found by the address of the pressed label.
    for (int i = 0; i < LANG_SHOWN_ROWS; i++) {
        if (obj != &gui->label[i].header) continue;
        CONFIG_ReadLang(gui->row[i]);
        PAGE_Pop();
        return;
    }
}
