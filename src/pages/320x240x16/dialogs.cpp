#include "pages/320x240x16/dialogs.h"
#include "inputs.h"
#include "mixer.h"
#include "timer.h"
#include "config/display.h"
#include "config/language.h"
#include "config/model.h"
#include "pages/320x240x16/pages.h"
#include "protocol/protocol.h"
#include "screen/320x240x16/lcd_string.h"

#include <string.h>

#define DIALOG_X        10
#define DIALOG_Y        42
#define DIALOG_WIDTH    300
#define DIALOG_HEIGHT   188
#define DIALOG_MARGIN   10 // the widget's indent of title and message, kept on the right too
#define TEXT_WIDTH      (DIALOG_WIDTH - 2 * DIALOG_MARGIN)
#define TITLE_LEN       64
#define SAFETY_MAX_ROWS 5
#define STDMIXER_FILE   "heli_std.ini"
#define ELLIPSIS        "..."

// What the open dialog of this module is. The safety and binding calls only take their own
// dialog for theirs, so they never rewrite or close a warning or a question.
enum dialog_kind {
    DLG_NONE,
    DLG_SAFETY,
    DLG_BINDING,
    DLG_WARNING, // the message is in tempstring
    DLG_LOWBATT,
    DLG_MODULE,
    DLG_STDMIXER,
    DLG_PERMTIMER,
};

// Static prototypes
static guiObject_t *open_dialog(void);
static int can_open(void);
static void open_with(enum dialog_kind new_kind, const char *new_title, enum DialogType type,
                      dialogCallback_t callback);
static u32 compose(void);
static const char *text_cb(guiObject_t *obj, void *data);
static u64 safety_check(void);
static void safety_text(void);
static void binding_text(void);
static void module_text(void);
static void fit_text(char *text);
static void fit_title(const char *src);
static void safety_ok_cb(u8 state, void *data);
static void forget_cb(u8 state, void *data);
static void invalid_stdmixer_cb(u8 state, void *data);
static void reset_permtimer_cb(u8 state, void *data);

static const s8 safeval[4] = {0, -100, 0, 100};

static guiObject_t *dialog;
static enum dialog_kind kind;
static u32 dialogcrc;
static u64 safety_enabled = ~0ULL;
static char shown_title[TITLE_LEN];
static const char **missing_modules;
static guiObject_t *question_obj; // redrawn after a confirmed reset
static unsigned question_timer;

void PAGE_ShowSafetyDialog(void) {
    guiObject_t *obj = open_dialog();
    if (!obj) {
        if (!can_open()) return;
        tempstring[0] = '\0';
        dialogcrc = 0;
        open_with(DLG_SAFETY, _tr("Safety"), dtOk, safety_ok_cb);
        return;
    }
    if (kind != DLG_SAFETY) return;
    if (!safety_check()) {
        DialogClose(obj, 0);
        return;
    }
    u32 crc = compose();
    if (crc != dialogcrc) {
        dialogcrc = crc;
        _GUI_Redraw(obj);
    }
}

void PAGE_ShowBindingDialog(u8 update) {
    guiObject_t *obj = open_dialog();
    if (obj) {
        if (kind != DLG_BINDING) return;
        u32 crc = compose();
        if (crc != dialogcrc) {
            dialogcrc = crc;
            _GUI_Redraw(obj);
        }
    } else if (!update && can_open()) {
        open_with(DLG_BINDING, Model.name[0] ? Model.name : _tr("Binding"), dtOk, forget_cb);
    }
}

void PAGE_CloseBindingDialog(void) {
    guiObject_t *obj = open_dialog();
    if (obj && kind == DLG_BINDING) DialogClose(obj, 0);
}

void PAGE_ShowWarning(const char *title, const char *str) {
    if (!can_open()) return;
    if (str != tempstring) tempstring_cpy(str ? str : "");
    open_with(DLG_WARNING, title ? _tr(title) : "", dtOk, forget_cb);
}

void PAGE_ShowLowBattDialog(void) {
    if (!can_open()) return;
    open_with(DLG_LOWBATT, _tr("Low Battery"), dtOk, forget_cb);
}

void PAGE_ShowModuleDialog(const char **missing) {
    if (!can_open()) return;
    missing_modules = missing;
    open_with(DLG_MODULE, _tr("Module Error"), dtOk, forget_cb);
}

void PAGE_ShowInvalidStandardMixerDialog(void *guiObj) {
    if (!can_open()) return;
    question_obj = (guiObject_t *)guiObj;
    open_with(DLG_STDMIXER, _tr("Standard Mixer"), dtOkCancel, invalid_stdmixer_cb);
}

void PAGE_ShowResetPermTimerDialog(void *guiHeader, void *data) {
    if (!can_open()) return;
    question_obj = (guiObject_t *)guiHeader;
    question_timer = (unsigned)(uintptr_t)data;
    open_with(DLG_PERMTIMER, _tr("Reset Permanent Timer?"), dtOkCancel, reset_permtimer_cb);
}

int PAGE_DialogVisible(void) {
    return open_dialog() != NULL;
}

// The dialog of this module, or none. Removing every object of a page removes an open dialog
// without its callback: it is then forgotten here.
static guiObject_t *open_dialog(void) {
    if (dialog && !OBJ_IS_USED(dialog)) {
        dialog = NULL;
        kind = DLG_NONE;
    }
    return dialog;
}

// The toolkit runs one dialog at a time; a page's own dialog is left alone.
static int can_open(void) {
    if (open_dialog()) return 0;
    guiObject_t *modal = GUI_IsModal();
    return !(modal && modal->Type == Dialog);
}

static void open_with(enum dialog_kind new_kind, const char *new_title, enum DialogType type,
                      dialogCallback_t callback) {
    kind = new_kind;
    fit_title(new_title);
    dialog = GUI_CreateDialog(&gui_objs.dialog.dialog, DIALOG_X, DIALOG_Y, DIALOG_WIDTH,
                              DIALOG_HEIGHT, shown_title, text_cb, callback, type, NULL);
}

// The message of the open dialog into tempstring, fitted to the dialog's width; its checksum.
// It is composed again at every drawing, since tempstring is shared with the pages.
static u32 compose(void) {
    switch (kind) {
    case DLG_SAFETY:
        safety_text();
        break;
    case DLG_BINDING:
        binding_text();
        break;
    case DLG_LOWBATT:
        tempstring_cpy(_tr("Critical battery level detected.\nSettings have been saved.\nAny "
                           "future configuration settings\nwill NOT be saved.\n\nChange "
                           "batteries now!"));
        break;
    case DLG_MODULE:
        module_text();
        break;
    case DLG_STDMIXER:
        tempstring_cpy(_tr("Model needs to be reset\nin order to switch to the standard mixer"));
        break;
    case DLG_PERMTIMER:
        tfp_snprintf(tempstring, sizeof(tempstring),
                     _tr("Do you really want\nto reset the\n permanent timer %d?"),
                     (int)question_timer + 1);
        break;
    case DLG_WARNING:
    case DLG_NONE:
        break;
    }
    fit_text(tempstring);
    return Crc(tempstring, (u32)strlen(tempstring));
}

static const char *text_cb(guiObject_t *obj, void *data) {
    (void)obj;
    (void)data;
    dialogcrc = compose();
    return tempstring;
}

static u64 safety_check(void) {
    return PROTOCOL_CheckSafe() & safety_enabled;
}

static void append(const char *str) {
    size_t len = strlen(tempstring);
    strlcpy(tempstring + len, str, sizeof(tempstring) - len);
}

// One line per unsafe source, at most SAFETY_MAX_ROWS.
static void safety_text(void) {
    u64 unsafe = safety_check();
    tempstring[0] = '\0';
    int rows = 0;
    for (int i = 0; i < NUM_SAFETY && rows < SAFETY_MAX_ROWS; i++) {
        if (!((unsafe >> i) & 1)) continue;
        // Zero-based source index: the inputs, then the output channels.
        int idx = i == 0 ? PROTOCOL_MapChannel(INP_THROTTLE, NUM_TX_INPUTS + 2) : i - 1;
        s32 value = idx < NUM_TX_INPUTS
                        ? MIXER_GetInputs()[idx + 1]
                        : MIXER_GetChannel((unsigned)(idx - NUM_TX_INPUTS), APPLY_SAFETY);
        char name[32];
        char line[80];
        append(INPUT_SourceName(name, sizeof(name), (unsigned)idx + 1));
        tfp_snprintf(line, sizeof(line), _tr(" is %d%%, safe value = %d%%\n"), (int)(value / 100),
                     safeval[Model.safety[i] & 3]);
        append(line);
        rows++;
    }
}

static void binding_text(void) {
    tempstring_cpy(_tr("Binding is in progress...\nMake sure model is on!\n\nPressing OK will NOT "
                       "cancel binding procedure\nbut will allow full control of Tx."));
    u32 left = PROTOCOL_Binding();
    if (left == 0 || left == PROTO_BIND_FOREVER) return;
    char line[80];
    tfp_snprintf(line, sizeof(line), _tr("\n\nBinding will end in %d seconds..."),
                 (int)(left / 1000));
    if (strlen(tempstring) + strlen(line) < sizeof(tempstring)) append(line);
}

static void module_text(void) {
    tempstring_cpy(_tr("Missing Modules:\n"));
    if (!missing_modules) return;
    for (int i = 0; i < TX_MODULE_LAST; i++) {
        if (!missing_modules[i]) continue;
        append(missing_modules[i]);
        append("\n");
    }
}

// Width of the text from str to end in the selected font.
static u16 text_width(char *str, char *end) {
    char c = *end;
    *end = '\0';
    u16 w, h;
    LCD_GetStringDimensions((const u8 *)str, &w, &h);
    *end = c;
    return w;
}

// Breaks every line wider than the dialog at its last space that fits. The words carried over
// start the next line where they fit there and that line continues the same paragraph (is
// not empty), so a long line does not leave a short one behind; otherwise they get a line of
// their own.
static void fit_text(char *text) {
    u8 old_font = LCD_SetFont(Display.font[FONT_DIALOGBODY].font);
    char *line = text;
    while (*line) {
        char *end = strchr(line, '\n');
        if (!end) end = line + strlen(line);
        char *brk = NULL;
        if (text_width(line, end) > TEXT_WIDTH) {
            for (char *p = line + 1; p < end; p++) {
                if (*p != ' ') continue;
                if (brk && text_width(line, p) > TEXT_WIDTH) break;
                brk = p; // a single word too wide for the dialog still gets a line of its own
            }
        }
        if (!brk) {
            line = *end ? end + 1 : end;
            continue;
        }
        if (*end == '\n' && end[1] && end[1] != '\n') {
            char *next_end = strchr(end + 1, '\n');
            if (!next_end) next_end = end + strlen(end);
            *end = ' ';
            if (text_width(brk + 1, next_end) > TEXT_WIDTH) *end = '\n';
        }
        *brk = '\n';
        line = brk + 1;
    }
    LCD_SetFont(old_font);
}

// The title, shortened with an ellipsis where it would be wider than the dialog.
static void fit_title(const char *src) {
    strlcpy(shown_title, src, sizeof(shown_title));
    u8 old_font = LCD_SetFont(Display.font[FONT_DIALOGTITLE].font);
    size_t len = strlen(shown_title);
    u16 w, h;
    LCD_GetStringDimensions((const u8 *)shown_title, &w, &h);
    while (w > TEXT_WIDTH && len > 0) {
        do {
            len--; // whole UTF-8 characters only
        } while (len > 0 && ((u8)shown_title[len] & 0xC0) == 0x80);
        shown_title[len] = '\0';
        if (len + sizeof(ELLIPSIS) > sizeof(shown_title)) continue;
        memcpy(shown_title + len, ELLIPSIS, sizeof(ELLIPSIS));
        LCD_GetStringDimensions((const u8 *)shown_title, &w, &h);
    }
    LCD_SetFont(old_font);
}

// Ok, or the dialog closed because every source became safe.
static void safety_ok_cb(u8 state, void *data) {
    forget_cb(state, data);
    u64 unsafe = safety_check();
    for (int i = 0, rows = 0; i < NUM_SAFETY && rows < SAFETY_MAX_ROWS; i++) {
        if (!((unsafe >> i) & 1)) continue;
        safety_enabled &= ~(1ULL << i);
        rows++;
    }
    if (!safety_check()) {
        PROTOCOL_Init(1);
        safety_enabled = ~0ULL;
    }
}

static void forget_cb(u8 state, void *data) {
    (void)state;
    (void)data;
    dialog = NULL;
    kind = DLG_NONE;
}

static void question_done(void) {
    if (question_obj && OBJ_IS_USED(question_obj)) _GUI_Redraw(question_obj);
    question_obj = NULL;
}

static void invalid_stdmixer_cb(u8 state, void *data) {
    forget_cb(state, data);
    if (state) {
        PAGE_RemoveHeader();
        memset(Model.mixers, 0, sizeof(Model.mixers));
        for (int i = 0; i < NUM_OUT_CHANNELS; i++) {
            memset(&Model.limits[i], 0, sizeof(Model.limits[i]));
            MIXER_SetDefaultLimit(&Model.limits[i]);
        }
        CONFIG_ReadTemplate(STDMIXER_FILE);
        question_done();
    }
    question_obj = NULL;
}

static void reset_permtimer_cb(u8 state, void *data) {
    forget_cb(state, data);
    if (state && question_timer < NUM_TIMERS) {
        Model.timer[question_timer].val = 0;
        TIMER_Init();
        question_done();
    }
    question_obj = NULL;
}
