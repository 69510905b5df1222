/*
 * Shows a scrolling list of models, templates, icons or layouts and carries out the chosen entry.
 * PAGE_LoadSaveInit stores the list type in mp->menu_type, and counting, row texts, preview and
 * final action then branch on it. Rows are made on demand by row_cb, which notes in gui->row which
 * entry a label shows so that the callbacks can find it again. Selections pass through notify_cb,
 * which keeps list_selected and the preview up to date, and presses end in apply, which does the
 * work and leaves the page.
 */
#include "pages/320x240x16/model_loadsave.h"
#include "pages/320x240x16/model_page.h"
#include "pages/320x240x16/pages.h"
#include "config/display.h"
#include "config/ini.h"
#include "config/language.h"
#include "config/model.h"
#include "config/tx.h"
#include "mixer.h"
#include "protocol/protocol.h"
#include "screen/320x240x16/lcd_gfx.h"
#include "target.h"

#include <stdint.h>
#include <string.h>
#include <strings.h>

#define LIST_X         8
#define LIST_Y         40
#define LIST_W         200
#define ROW_W          184
#define PREVIEW_X      212
#define PREVIEW_Y      88
#define OK_X           272
#define OK_Y           4
#define PATH_LEN       40
#define DIR_ENTRY_SIZE 13 // what FS_ReadDir writes at most
#define NAME_LEN       24
#define NOICON_FILE    "media/noicon.bmp"
#define ICON_DIR       "modelico"
#define TEMPLATE_DIR   "template"
#define LAYOUT_DIR     "layout"
#define DEFAULT_LAYOUT "default.ini"

// What the reader of a file's name or icon collects.
struct file_info {
    char name[NAME_LEN];
    // The operand of sizeof is not evaluated, so the null pointer is not read. The buffer follows
    // the size of Model.icon.
    char icon[sizeof(((struct Model *)0)->icon)];
    enum ModelType type;
    u8 want_icon; // read on past the name for the icon and type
};

// Static prototypes
static int is_preview_mode(void);
static int count_rows(void);
static int count_models(void);
static int count_files(const char *dir, const char *ext);
static int find_file(const char *dir, const char *ext, int index, char *name);
static int file_index(const char *dir, const char *ext, const char *name);
static int info_handler(void *user, const char *section, const char *name, const char *value);
static int read_info(const char *path, struct file_info *info);
static void model_path(char *path, int model);
static void model_row_text(char *text, int row, int model);
static void row_text(char *text, int row);
static int row_cb(int absrow, int relrow, int y, void *data);
static int row_of(guiObject_t *obj);
static void select_cb(guiObject_t *obj, s8 press_type, const void *data);
static void notify_cb(guiObject_t *obj);
static void change_icon(int row);
static void ok_cb(guiObject_t *obj, const void *data);
static void apply(int row);
static void load_model(int model);

static struct modelload_obj *const gui = &gui_objs.u.modelload;
static struct model_page *const mp = &pagemem.u.model_page;
// The row that the Ok button applies. A u8 is enough because count_rows caps the list at 255 rows,
// so the highest index is 254.
static u8 list_selected;

// Indexed by menu_type, so the order must match the values of enum loadSaveType.
static const char *const titles[] = {"Load Model", "Save Model as...", "Load Model Template",
                                     "Select Icon", "Load Layout"};

void PAGE_LoadSaveInit(int page) {
    // The unsigned cast turns a negative page into a huge number, so one comparison sends values
    // on both sides of the range to LOAD_MODEL.
    mp->menu_type = (u8)((unsigned)page <= LOAD_LAYOUT ? page : LOAD_MODEL);
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    // Needs menu_type set first. It also sets list_selected and, for layouts, mp->file_state,
    // which the code below and the row callbacks rely on.
    mp->total_items = (u16)count_rows();
    PAGE_ShowHeader(_tr(titles[mp->menu_type]));
    if (is_preview_mode()) {
        mp->modeltype = Model.type;
        // A starting value for the preview: in the icon list change_icon leaves iconstr alone when
        // it can't find the row's file.
        strlcpy(mp->iconstr, CONFIG_GetIcon(Model.type), sizeof(mp->iconstr));
        change_icon(list_selected);
        u16 w = 0, h = 0;
        LCD_ImageDimensions(mp->iconstr, &w, &h);
        GUI_CreateImage(&gui->image, PREVIEW_X, PREVIEW_Y, w, h, mp->iconstr);
        PAGE_CreateOkButton(OK_X, OK_Y, ok_cb);
    }
    // Short lists are padded to the 8 rows that fit (192 / 24), so the unused labels are drawn
    // blank. total_items keeps the real count, and row_cb gives the padding no press callback.
    int rows = mp->total_items > LOADSAVE_MIN_ROWS ? mp->total_items : LOADSAVE_MIN_ROWS;
    GUI_CreateScrollable(&gui->scrollable, LIST_X, LIST_Y, LIST_W, LOADSAVE_LIST_HEIGHT,
                         LOADSAVE_ROW_HEIGHT, (u8)rows, row_cb, NULL, NULL, NULL);
    guiObject_t *obj = GUI_ShowScrollableRowCol(&gui->scrollable, list_selected, 0);
    if (obj) GUI_SetSelected(obj);
    // The picture of the starting row was made above, so notices are needed just for later moves.
    if (is_preview_mode()) GUI_SelectionNotify(notify_cb);
}

// Templates and layouts have no preview and no Ok button, so there a touch applies the row
// directly.
static int is_preview_mode(void) {
    return mp->menu_type == LOAD_MODEL || mp->menu_type == SAVE_MODEL || mp->menu_type == LOAD_ICON;
}

// The rows of the list, and list_selected the one to start on.
static int count_rows(void) {
    int rows = 0;
    list_selected = 0;
    switch (mp->menu_type) {
    case LOAD_MODEL:
    case SAVE_MODEL:
        rows = count_models();
        // Models count from 1 and rows from 0: model 3 starts the list on row 2. A current model
        // outside the listed files leaves the start at row 0.
        if (CONFIG_GetCurrentModel() >= 1 && CONFIG_GetCurrentModel() <= rows)
            list_selected = (u8)(CONFIG_GetCurrentModel() - 1);
        break;
    case LOAD_TEMPLATE:
        rows = count_files(TEMPLATE_DIR, ".ini");
        break;
    case LOAD_ICON: {
        // Row 0 is the "Default" entry, so the icon files start at row 1. This shift returns as at
        // + 1 below and as row - 1 where a file is looked up.
        rows = 1 + count_files(ICON_DIR, ".bmp");
        size_t dir_len = strlen(ICON_DIR "/");
        // The stored icon includes its directory while the directory listing gives bare names, so
        // the prefix is checked here and skipped for the search.
        if (Model.icon[0] && strncmp(Model.icon, ICON_DIR "/", dir_len) == 0) {
            int at = file_index(ICON_DIR, ".bmp", Model.icon + dir_len);
            if (at >= 0) list_selected = (u8)(at + 1);
        }
        break;
    }
    case LOAD_LAYOUT: {
        int layouts = count_files(LAYOUT_DIR, ".ini");
        if (layouts > LOADSAVE_MAX_MODELS) layouts = LOADSAVE_MAX_MODELS;
        // In this list file_state holds the number of layout files, which is where the model rows
        // begin. With 3 layouts and 5 models, rows 0 to 2 are layouts and row 3 is model 1. The
        // clamp above makes it fit a u8.
        mp->file_state = (u8)layouts;
        rows = layouts + count_models();
        int at = file_index(LAYOUT_DIR, ".ini", DEFAULT_LAYOUT);
        if (at >= 0) list_selected = (u8)at;
        break;
    }
    }
    // Keeps row numbers and the row count passed to the scrollable within a u8.
    if (rows > LOADSAVE_MAX_MODELS) rows = LOADSAVE_MAX_MODELS;
    // Also covers an empty list, where the selection stays 0 and the callers compare it with
    // total_items before using it.
    if (list_selected >= rows) list_selected = 0;
    return rows;
}

// Model files count from 1 up to the first that is missing.
static int count_models(void) {
    char path[PATH_LEN];
    int count = 0;
    // A gap ends the list: with files 1, 2 and 4 the result is 2, and model 4 is not shown.
    while (count < LOADSAVE_MAX_MODELS) {
        model_path(path, count + 1);
        if (!fexists(path)) break;
        count++;
    }
    return count;
}

// ext must be four characters with its dot, such as ".ini". The length test keeps name + len - 4
// from pointing before the string, and upper case matches too.
static int has_extension(const char *name, const char *ext) {
    size_t len = strlen(name);
    return len >= 4 && strcasecmp(name + len - 4, ext) == 0;
}

// A directory that can't be opened counts as empty. It is closed just when the open succeeded, as
// in the two searches below.
static int count_files(const char *dir, const char *ext) {
    if (!FS_OpenDir(dir)) return 0;
    char name[DIR_ENTRY_SIZE];
    int count = 0;
    while (FS_ReadDir(name)) {
        if (has_extension(name, ext)) count++;
    }
    FS_CloseDir();
    return count;
}

// The index-th (from 0) file of dir with the extension, into name; 0 when there is none.
static int find_file(const char *dir, const char *ext, int index, char *name) {
    if (index < 0 || !FS_OpenDir(dir)) return 0;
    int count = 0, found = 0;
    while (!found && FS_ReadDir(name)) {
        // count moves on just for files with the extension, because && skips the right side
        // otherwise. For a.txt, b.ini, c.ini, index 1 gives c.ini. file_index counts the same way,
        // so the two agree on an index.
        if (has_extension(name, ext) && count++ == index) found = 1;
    }
    FS_CloseDir();
    return found;
}

// The index of the file called name among the files of dir with the extension, -1 if none.
static int file_index(const char *dir, const char *ext, const char *name) {
    if (!FS_OpenDir(dir)) return -1;
    char entry[DIR_ENTRY_SIZE];
    int count = 0, found = -1;
    while (found < 0 && FS_ReadDir(entry)) {
        if (!has_extension(entry, ext)) continue;
        if (strncasecmp(entry, name, DIR_ENTRY_SIZE) == 0) found = count;
        count++;
    }
    FS_CloseDir();
    return found;
}

// Returns 1 to go on reading and -1 once nothing more is wanted, which spares reading a whole
// model file for its name.
static int info_handler(void *user, const char *section, const char *name, const char *value) {
    struct file_info *info = (struct file_info *)user;
    if (section[0]) return -1; // what is read here comes before the first section
    // The first name that isn't empty wins; later ones fall through to the tests below and are
    // ignored.
    if (!info->name[0] && (strcasecmp(name, "name") == 0 || strcasecmp(name, "template") == 0)) {
        strlcpy(info->name, value, sizeof(info->name));
        if (!info->want_icon) return -1;
    } else if (info->want_icon && strcasecmp(name, "icon") == 0) {
        CONFIG_ParseIconName(info->icon, value);
    } else if (info->want_icon && strcasecmp(name, "type") == 0) {
        info->type = CONFIG_ParseModelType(value);
    }
    return 1;
}

// Reads the first top-level name (and with want_icon the icon and type); 0 when unreadable.
static int read_info(const char *path, struct file_info *info) {
    // The caller sets want_icon and may leave the rest uninitialised, so the flag is saved across
    // the memset. Even when the file can't be read, info then holds empty strings and the
    // helicopter type, which change_icon relies on.
    u8 want_icon = info->want_icon;
    memset(info, 0, sizeof(*info));
    info->want_icon = want_icon;
    info->type = MODELTYPE_HELI;
    return CONFIG_IniParse(path, info_handler, info) != -1;
}

// path must have room for PATH_LEN bytes. Model 7 gives "models/model7.ini".
static void model_path(char *path, int model) {
    tfp_snprintf(path, PATH_LEN, "models/model%d.ini", model);
}

static void model_row_text(char *text, int row, int model) {
    // The current model's name comes from memory, as its file may be older than what has been
    // edited.
    if (model == CONFIG_GetCurrentModel()) {
        tfp_snprintf(text, LOADSAVE_TEXT_LEN, "%d: %s%s", model, Model.name,
                     CONFIG_IsModelChanged() ? _tr(" (unsaved)") : "");
        return;
    }
    char path[PATH_LEN];
    struct file_info info;
    info.want_icon = 0;
    model_path(path, model);
    if (read_info(path, &info) && info.name[0])
        tfp_snprintf(text, LOADSAVE_TEXT_LEN, "%d: %s", model, info.name);
    else
        tfp_snprintf(text, LOADSAVE_TEXT_LEN, "%d: NONE", model);
    (void)row;
}

static void row_text(char *text, int row) {
    char name[DIR_ENTRY_SIZE];
    char path[PATH_LEN];
    struct file_info info;
    info.want_icon = 0;
    switch (mp->menu_type) {
    case LOAD_MODEL:
    case SAVE_MODEL:
        model_row_text(text, row, row + 1);
        break;
    case LOAD_ICON:
        if (row == 0)
            strlcpy(text, _tr("Default"), LOADSAVE_TEXT_LEN);
        else if (find_file(ICON_DIR, ".bmp", row - 1, name))
            strlcpy(text, name, LOADSAVE_TEXT_LEN);
        else
            strlcpy(text, _tr("Unknown"), LOADSAVE_TEXT_LEN);
        break;
    case LOAD_TEMPLATE:
    case LOAD_LAYOUT: {
        int layout = mp->menu_type == LOAD_LAYOUT;
        // Rows past the layout files are models: with file_state 3, row 4 is model 4 - 3 + 1 = 2.
        // The "(M)" added below tells them from layouts, and it is cut short if the text has no
        // room.
        if (layout && row >= mp->file_state) {
            model_row_text(text, row, row - mp->file_state + 1);
            size_t len = strlen(text);
            strlcpy(text + len, "(M)", LOADSAVE_TEXT_LEN - len);
            break;
        }
        if (!find_file(layout ? LAYOUT_DIR : TEMPLATE_DIR, ".ini", row, name)) {
            strlcpy(text, _tr("Unknown"), LOADSAVE_TEXT_LEN);
            break;
        }
        tfp_snprintf(path, sizeof(path), "%s/%s", layout ? LAYOUT_DIR : TEMPLATE_DIR, name);
        // Template names are passed through the translation, while layout names are shown as the
        // file has them.
        if (read_info(path, &info) && info.name[0])
            tfp_snprintf(text, LOADSAVE_TEXT_LEN, "%d: %s", row + 1,
                         layout ? info.name : _tr(info.name));
        else
            tfp_snprintf(text, LOADSAVE_TEXT_LEN, "%d: NONE", row + 1);
        break;
    }
    }
}

static int row_cb(int absrow, int relrow, int y, void *data) {
    (void)data;
    // A copy, so that changing the style leaves the shared font description as it was.
    struct LabelDesc desc = Display.font[FONT_DEFAULT];
    desc.style = LABEL_LISTBOX;
    int used = absrow < mp->total_items;
    if (used)
        row_text(gui->text[relrow], absrow);
    else
        gui->text[relrow][0] = '\0';
    // relrow is the place on the screen and absrow the entry in the list. Labels are reused while
    // scrolling, so row_of needs this record to get from a label back to its entry.
    gui->row[relrow] = (u16)absrow;
    GUI_CreateLabelBox(&gui->label[relrow], LIST_X, (u16)y, ROW_W, LOADSAVE_ROW_HEIGHT, &desc, NULL,
                       used ? select_cb : NULL, gui->text[relrow]);
    return 1;
}

// Gives -1 for an object that isn't a list label, such as the Ok button.
static int row_of(guiObject_t *obj) {
    for (int i = 0; i < LOADSAVE_SHOWN_ROWS; i++) {
        if (obj == &gui->label[i].header && OBJ_IS_USED(obj)) return gui->row[i];
    }
    return -1;
}

// A touch in a list with a preview only selects; the selection notice shows the preview.
static void select_cb(guiObject_t *obj, s8 press_type, const void *data) {
    (void)data;
    // Press types other than -1 are ignored, so they can't apply a row.
    if (press_type != -1) return;
    int row = row_of(obj);
    if (row < 0 || row >= mp->total_items) return;
    if (is_preview_mode() && GUI_InTouch()) return;
    apply(row);
}

static void notify_cb(guiObject_t *obj) {
    int row = row_of(obj);
    // Moving to the Ok button gives row -1 and returns here. list_selected and the preview then
    // stay on the last list row, which is the one ok_cb applies.
    if (row < 0 || row >= mp->total_items) return;
    list_selected = (u8)row;
    change_icon(row);
    u16 w = 0, h = 0;
    // When the size of the new picture can't be read, the old one stays on the screen.
    if (OBJ_IS_USED(&gui->image.header) && LCD_ImageDimensions(mp->iconstr, &w, &h))
        GUI_ReplaceImage(&gui->image, mp->iconstr, 0, 0);
}

static void change_icon(int row) {
    char name[DIR_ENTRY_SIZE];
    if (mp->menu_type == LOAD_ICON) {
        if (row == 0)
            strlcpy(mp->iconstr, CONFIG_GetIcon(Model.type), sizeof(mp->iconstr));
        else if (find_file(ICON_DIR, ".bmp", row - 1, name))
            tfp_snprintf(mp->iconstr, sizeof(mp->iconstr), ICON_DIR "/%s", name);
        return;
    }
    char path[PATH_LEN];
    struct file_info info;
    info.want_icon = 1;
    model_path(path, row + 1);
    read_info(path, &info);
    mp->modeltype = info.type;
    // The icon is looked for in order: the one in memory for the current model, the one in the
    // file, then the default of the model's type. The last line replaces a path whose file is
    // missing.
    if (row + 1 == CONFIG_GetCurrentModel() && Model.icon[0])
        strlcpy(mp->iconstr, Model.icon, sizeof(mp->iconstr));
    else if (info.icon[0])
        strlcpy(mp->iconstr, info.icon, sizeof(mp->iconstr));
    else
        strlcpy(mp->iconstr, CONFIG_GetIcon(info.type), sizeof(mp->iconstr));
    if (!fexists(mp->iconstr)) strlcpy(mp->iconstr, NOICON_FILE, sizeof(mp->iconstr));
}

static void ok_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    (void)data;
    // With an empty list there is nothing to apply, so Ok just goes back.
    if (list_selected < mp->total_items)
        apply(list_selected);
    else
        PAGE_Pop();
}

static void apply(int row) {
    char name[DIR_ENTRY_SIZE];
    char path[PATH_LEN];
    int number = row + 1;
    switch (mp->menu_type) {
    case LOAD_MODEL:
        load_model(number);
        break;
    case SAVE_MODEL:
        // Read back only what was written: a failed write must not replace the model in
        // memory by an older file.
        if (CONFIG_WriteModel((u8)number)) CONFIG_ReadModel((u8)number);
        break;
    case LOAD_TEMPLATE:
        if (find_file(TEMPLATE_DIR, ".ini", row, name)) CONFIG_ReadTemplate(name);
        break;
    case LOAD_ICON:
        // An empty icon means the default of the model's type, so row 0 clears it. Other rows take
        // the path that change_icon has already built for the selection.
        if (row == 0)
            Model.icon[0] = '\0';
        else
            strlcpy(Model.icon, mp->iconstr, sizeof(Model.icon));
        break;
    case LOAD_LAYOUT:
        if (row < mp->file_state) {
            if (!find_file(LAYOUT_DIR, ".ini", row, name)) break;
            tfp_snprintf(path, sizeof(path), LAYOUT_DIR "/%s", name);
        } else {
            model_path(path, row - mp->file_state + 1);
        }
        CONFIG_ReadLayout(path);
        break;
    }
    // Reached for every list type, also when the file wasn't found, so a choice closes the page in
    // any case.
    PAGE_Pop();
}

// The order matters: changes to the old model are saved before the read overwrites Model, and the
// old protocol is stopped while Model still describes it. The mixer is set up and run once before
// the protocol starts, so that it starts with channels of the new model. Choosing the current
// model does nothing, which keeps its unsaved changes.
static void load_model(int model) {
    if (model == CONFIG_GetCurrentModel()) return;
    CONFIG_SaveModelIfNeeded();
    PROTOCOL_DeInit();
    CONFIG_ReadModel((u8)model);
    CONFIG_SaveTxIfNeeded();
    MIXER_Init();
    MIXER_CalcChannels();
    PROTOCOL_Init(0);
}
