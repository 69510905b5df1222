/*
 * Builds the model setup page from two tables, rows for the labels and controls for the selectors
 * and buttons, and edits Model directly through their callbacks. A value callback both changes its
 * setting and returns the text to show, while a press callback opens a sub-page, a file list or
 * the keyboard. Settings depend on one another, so a new type or protocol also adjusts the mixer
 * mode, channels, power and the selectors that can be pressed. The keyboard takes the whole
 * screen, and its done callbacks rebuild the page with PAGE_ModelInit. mp holds what must outlast
 * a callback: the texts being edited, the last mixer mode and the last chosen power.
 */
#include "pages/320x240x16/model_page.h"
#include "pages/320x240x16/pages.h"
#include "config/display.h"
#include "config/language.h"
#include "config/model.h"
#include "config/tx.h"
#include "inputs.h"
#include "mixer.h"
#include "mixer_standard.h"
#include "remap_channels.h"
#include "screen/320x240x16/lcd_string.h"
#include "target.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#define FILE_CHOICES   4 // load, copy to, template, reset
// Choices below this number index file_lists and open a list; this one acts at once.
#define FILE_RESET     3
#define NUM_PPM_MODES  4
#define MODEL_TYPES    3
#define NAME_MAX_LEN   22 // what a model file keeps of a name
#define ID_MAX         999999
// num_ppmin packs two values: the mode in the top two bits and a count in the low six. Mode 2 with
// a count of 8 is 2 * 64 + 8 = 136.
#define PPM_MODE_SHIFT 6
#define PPM_COUNT_MASK 0x3F

// Static prototypes
static void create_control(const struct control *c, u16 y);
static void update_press_states(void);
static void show_header(void);
static const char *label_cb(guiObject_t *obj, const void *data);
static const char *shorten_to_button(guiObject_t *obj, const char *text);
static const char *file_cb(guiObject_t *obj, int dir, void *data);
static void file_press_cb(guiObject_t *obj, void *data);
static const char *mixermode_cb(guiObject_t *obj, int dir, void *data);
static const char *name_text_cb(guiObject_t *obj, const void *data);
static void name_press_cb(guiObject_t *obj, const void *data);
static void name_done_cb(guiObject_t *obj, void *data);
static const char *icon_text_cb(guiObject_t *obj, const void *data);
static void icon_press_cb(guiObject_t *obj, const void *data);
static const char *type_cb(guiObject_t *obj, int dir, void *data);
static void type_press_cb(guiObject_t *obj, void *data);
static const char *ppmin_cb(guiObject_t *obj, int dir, void *data);
static void ppmin_press_cb(guiObject_t *obj, void *data);
static void set_ppm_mode(int mode);
static const char *protocol_cb(guiObject_t *obj, int dir, void *data);
static void protocol_press_cb(guiObject_t *obj, void *data);
static void change_protocol(enum Protocols protocol);
static const char *channels_cb(guiObject_t *obj, int dir, void *data);
static const char *power_cb(guiObject_t *obj, int dir, void *data);
static const char *fixedid_text_cb(guiObject_t *obj, const void *data);
static void fixedid_press_cb(guiObject_t *obj, const void *data);
static void fixedid_done_cb(guiObject_t *obj, void *data);
static const char *bind_text_cb(guiObject_t *obj, const void *data);
static void bind_press_cb(guiObject_t *obj, const void *data);
static void open_keyboard(enum KeyboardType type, char *text, s32 max, keyboardCallback_t done);

static struct modelpage_obj *const gui = &gui_objs.u.modelpage;
static struct model_page *const mp = &pagemem.u.model_page;
static int callback_result; // the keyboard: 1 accepted, 0 cancelled
// Protocol names are built here too. Its users return a pointer to it, so a text lasts until the
// next of these callbacks runs.
static char value_text[16]; // selector texts that are numbers

static const char *const file_names[FILE_CHOICES] = {"Load...", "Copy To...", "Template..",
                                                     "Reset"};
static const char *const type_names[MODEL_TYPES] = {"Helicopter", "Airplane", "Multirotor"};
static const char *const ppm_names[NUM_PPM_MODES] = {"None", "Channel", "Stick", "Extend"};
// In the order of the first three file_names, as both are indexed by file_state.
static const enum loadSaveType file_lists[FILE_RESET] = {LOAD_MODEL, SAVE_MODEL, LOAD_TEMPLATE};

// The rows of the page: a label at x 8 and its controls, created in this order so that the
// buttons walk through them from top to bottom.
static const struct {
    u16 y;
    const char *label;
} rows[MODELPAGE_ROWS] = {
    {44, "File"},        {64, "Mixer GUI"}, {84, "Model name"},
    {104, "Model type"}, {128, "PPM In"},   {148, "Protocol"},
    {168, "# Channels"}, {192, "Tx power"}, {212, "Fixed ID"},
};

// A value selector (96 wide) or a button on a row.
struct control {
    // An index into rows, which supplies the y position.
    u8 row;
    u16 x;
    // Either select or button is set, and create_control tests select to tell which. Pointers to
    // members let the table stay constant while the objects themselves live in gui.
    guiTextSelect_t modelpage_obj::*select;
    textselSelectCallback_t select_press; // none: pressing it does nothing
    textselValueCallback_t value;
    guiButton_t modelpage_obj::*button;
    enum ButtonType type;
    buttonStrCallback_t text;
    buttonCallback_cb button_press;
};

// Fills in the fields of one kind of control and leaves those of the other kind NULL; the
// ButtonType of a selector is a placeholder that create_control doesn't read.
#define SELECTOR(row, member, press, value)                                                        \
    { row, MODELPAGE_CTRL_X, &modelpage_obj::member, press, value, NULL, BUTTON_96x16, NULL, NULL }
#define BUTTON(row, x, member, type, text, press)                                                  \
    { row, x, NULL, NULL, NULL, &modelpage_obj::member, type, text, press }

// Two controls may share a row, as the name and icon buttons do. They are created in table order,
// so the left one is listed first.
static const struct control controls[] = {
    SELECTOR(MODELPAGE_FILE, file, file_press_cb, file_cb),
    SELECTOR(MODELPAGE_MIXER, mixer, NULL, mixermode_cb),
    BUTTON(MODELPAGE_NAME, MODELPAGE_CTRL_X, name, BUTTON_96x16, name_text_cb, name_press_cb),
    BUTTON(MODELPAGE_NAME, MODELPAGE_CTRL2_X, icon, BUTTON_64x16, icon_text_cb, icon_press_cb),
    SELECTOR(MODELPAGE_TYPE, type, type_press_cb, type_cb),
    SELECTOR(MODELPAGE_PPMIN, ppmin, ppmin_press_cb, ppmin_cb),
    SELECTOR(MODELPAGE_PROTOCOL, protocol, protocol_press_cb, protocol_cb),
    SELECTOR(MODELPAGE_CHANNELS, channels, NULL, channels_cb),
    SELECTOR(MODELPAGE_POWER, power, NULL, power_cb),
    BUTTON(MODELPAGE_FIXEDID, MODELPAGE_CTRL_X, fixed_id, BUTTON_96x16, fixedid_text_cb,
           fixedid_press_cb),
    BUTTON(MODELPAGE_FIXEDID, MODELPAGE_CTRL2_X, bind, BUTTON_64x16, bind_text_cb, bind_press_cb),
};

// Also called by the keyboard's done callbacks to bring the page back, so it must work from any
// state of the screen.
void PAGE_ModelInit(int page) {
    (void)page;
    mp->last_mixermode = (u8)Model.mixer_mode;
    // Remembered for change_protocol, which overwrites Model.tx_power for protocols without a
    // power amplifier.
    mp->last_txpower = (u8)Model.tx_power;
    // The layout list uses the same field for its number of files, so the File selector is put
    // back to its first choice here.
    mp->file_state = 0;
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    show_header();

    for (int row = 0; row < MODELPAGE_ROWS; row++) {
        GUI_CreateLabelBox(&gui->label[row], MODELPAGE_LABEL_X, rows[row].y, 0, 0,
                           &Display.font[FONT_DEFAULT], label_cb, NULL, rows[row].label);
        // The table is searched again for each row, which puts a row's controls directly after its
        // label in the creation order.
        for (unsigned i = 0; i < ARRAY_SIZE(controls); i++) {
            if (controls[i].row == row) create_control(&controls[i], rows[row].y);
        }
    }
    // Has to follow the loop, because it changes selectors that must exist by then.
    update_press_states();
}

// A standard-mixer reset confirmed in its dialog takes the header away and changes the mode
// behind the page's back: the header comes back once the dialog is gone.
void PAGE_ModelEvent(void) {
    // While the keyboard is up the page's objects are gone, and a header drawn now would land on
    // top of it.
    if (PAGE_GetModal() || PAGE_DialogVisible()) return;
    // The missing exit icon is the sign that the header was taken away. The mode is compared as
    // well, since it can change while the header stays.
    if (Model.mixer_mode != mp->last_mixermode || !OBJ_IS_USED(&gui_objs.page.exitico.header)) {
        mp->last_mixermode = (u8)Model.mixer_mode;
        show_header();
    }
}

// Writes into str, at most len bytes, and returns it. The range is tested first because the later
// branches index ProtocolNames. A "*" marks a protocol whose module isn't there, and that test
// comes before the one for the radio, so a name gets one mark at most.
const char *MODELPAGE_ProtocolText(char *str, int len, unsigned protocol) {
    if (protocol == PROTOCOL_NONE || protocol >= PROTOCOL_COUNT) {
        strlcpy(str, _tr("None"), (size_t)len);
    } else if (!PROTOCOL_HasModule((int)protocol)) {
        tfp_snprintf(str, len, "*%s", ProtocolNames[protocol]);
    } else if (!PROTOCOL_HasRadio((enum Protocols)protocol)) {
        // This firmware does not send this protocol yet (the console says so when it starts).
        tfp_snprintf(str, len, "!%s", ProtocolNames[protocol]);
    } else {
        strlcpy(str, ProtocolNames[protocol], (size_t)len);
    }
    return str;
}

// The member pointer is applied to gui here, which turns a table entry into the actual object.
static void create_control(const struct control *c, u16 y) {
    if (c->select)
        GUI_CreateTextSelect(&(gui->*c->select), c->x, y, TEXTSELECT_96, c->select_press, c->value,
                             NULL);
    else
        GUI_CreateButton(&(gui->*c->button), c->x, y, c->type, c->text, 0, c->button_press, NULL);
}

// Pressing is enabled where there is a sub-page to open. These conditions match the tests in the
// press callbacks, so both must be changed together.
static void update_press_states(void) {
    GUI_TextSelectEnablePress(&gui->type, Model.type == MODELTYPE_HELI);
    GUI_TextSelectEnablePress(&gui->ppmin, MODELPAGE_PPM_MODE(Model.num_ppmin) != PPM_IN_OFF);
    GUI_TextSelectEnablePress(&gui->protocol, PROTOCOL_GetOptions() != NULL);
}

static void show_header(void) {
    // Removing first lets this be called with or without a header on the screen.
    PAGE_RemoveHeader();
    PAGE_ShowHeader(PAGE_GetName(PAGEID_MODEL));
}

static const char *label_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    // The table keeps the untranslated text; it is translated when the label asks for its string.
    return _tr((const char *)data);
}

// Shortens a text that is wider than its button: the last letters before the end give way to
// two dots, again and again, never splitting a character of several bytes.
static const char *shorten_to_button(guiObject_t *obj, const char *text) {
    guiButton_t *button = (guiButton_t *)obj;
    // fixedid_text_cb passes tempstring itself, and copying a string onto itself must be avoided.
    if (text != tempstring) strlcpy(tempstring, text, sizeof(tempstring));
    // The width depends on the font, so it is measured in the button's own one. The previous font
    // is restored before returning.
    u8 old_font = LCD_SetFont(button->desc.font);
    u16 w = 0, h = 0;
    LCD_GetStringDimensions((const u8 *)tempstring, &w, &h);
    // Leaves two pixels of the button's width free. "Model name" becomes "Model n.." in the first
    // pass and, if still too wide, "Model.." in the second.
    while (w + 2 > obj->box.width) {
        int n = (int)strlen(tempstring);
        // From the second pass on the text ends in two dots. Leaving one out of the count makes
        // the new dots replace the old ones and take away two more letters.
        if (n > 0 && tempstring[n - 1] == '.') n--;
        // Too short to cut further. Without this exit a very narrow button would keep the loop
        // running.
        if (n < 3) break;
        int cut = n - 3;
        // In UTF-8 the bytes after the first of a character have the form 10xxxxxx. Stepping back
        // over them puts the cut on the first byte, so the character goes as a whole.
        while (cut > 0 && ((u8)tempstring[cut] & 0xC0) == 0x80)
            cut--;
        tempstring[cut] = '.';
        tempstring[cut + 1] = '.';
        tempstring[cut + 2] = '\0';
        LCD_GetStringDimensions((const u8 *)tempstring, &w, &h);
    }
    LCD_SetFont(old_font);
    return tempstring;
}

static const char *file_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    (void)data;
    // Turning the selector just remembers the choice; nothing is loaded or reset until it is
    // pressed.
    mp->file_state =
        (u8)GUI_TextSelectHelper(mp->file_state, 0, FILE_CHOICES - 1, (s8)dir, 1, 1, NULL);
    return _tr(file_names[mp->file_state]);
}

static void file_press_cb(guiObject_t *obj, void *data) {
    (void)obj;
    (void)data;
    if (mp->file_state < FILE_RESET) {
        PAGE_PushByID(PAGEID_LOADSAVE, file_lists[mp->file_state]);
        return;
    }
    CONFIG_ResetModel();
    // The reset is written out at once. The lines below then bring the remembered power and the
    // selectors in line with the new values, since the type, trainer mode and protocol may all
    // differ.
    CONFIG_SaveModelIfNeeded();
    mp->last_txpower = (u8)Model.tx_power;
    update_press_states();
    GUI_RedrawAllObjects();
}

static const char *mixermode_cb(guiObject_t *obj, int dir, void *data) {
    (void)data;
    u8 changed = 0;
    int mode = GUI_TextSelectHelper(Model.mixer_mode, MIXER_ADVANCED, MIXER_STANDARD, (s8)dir, 1, 1,
                                    &changed);
    if (changed) {
        if (mode == MIXER_ADVANCED) {
            // Going to the advanced mixer needs no check.
            Model.mixer_mode = MIXER_ADVANCED;
        } else if (Model.type == MODELTYPE_HELI) {
            // The standard mixer is accepted for a helicopter whose model passes the validation;
            // otherwise a dialog is shown and the mode stays. For the other types the change is
            // ignored.
            if (STDMIXER_ValidateTraditionModel()) {
                Model.mixer_mode = MIXER_STANDARD;
                STDMIXER_SetChannelOrderByProtocol();
                STDMIXER_SaveSwitches();
            } else {
                PAGE_ShowInvalidStandardMixerDialog(obj);
            }
        }
        // Model.mixer_mode is compared, not the requested mode, so a refused change doesn't
        // rebuild the header. Updating last_mixermode here also keeps PAGE_ModelEvent from doing
        // it a second time.
        if (Model.mixer_mode != mp->last_mixermode) {
            mp->last_mixermode = (u8)Model.mixer_mode;
            show_header();
        }
    }
    // Taken from the model, so after a refused change the selector shows the old mode again.
    return STDMIXER_ModeName(Model.mixer_mode);
}

static const char *name_text_cb(guiObject_t *obj, const void *data) {
    (void)data;
    return shorten_to_button(obj, Model.name);
}

static void name_press_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    (void)data;
    // The keyboard edits a copy, which leaves Model.name untouched if the entry is cancelled. A
    // longer name is cut to the keyboard's limit first.
    strlcpy(mp->name, Model.name, sizeof(mp->name));
    if (strlen(mp->name) > NAME_MAX_LEN) mp->name[NAME_MAX_LEN] = '\0';
    open_keyboard(KEYBOARD_ALPHA, mp->name, NAME_MAX_LEN, name_done_cb);
}

// An empty name becomes the one the model file would be read with.
static void name_done_cb(guiObject_t *obj, void *data) {
    (void)data;
    GUI_RemoveObj(obj);
    if (callback_result == 1) {
        // The size given to strlcpy includes the ending zero, hence the + 1 to keep 22 bytes of
        // text.
        if (mp->name[0])
            strlcpy(Model.name, mp->name, NAME_MAX_LEN + 1);
        else
            tfp_snprintf(Model.name, sizeof(Model.name), "Model%d", CONFIG_GetCurrentModel());
        // Saved right away, so that the model's file has the new name too.
        CONFIG_SaveModelIfNeeded();
    }
    // Needed after a cancel as well, because open_keyboard removed the page's objects and made the
    // screen modal.
    PAGE_ModelInit(0);
}

static const char *icon_text_cb(guiObject_t *obj, const void *data) {
    (void)data;
    return shorten_to_button(obj, _tr("Icon"));
}

static void icon_press_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    (void)data;
    PAGE_PushByID(PAGEID_LOADSAVE, LOAD_ICON);
}

static const char *type_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    (void)data;
    u8 changed = 0;
    // A type outside the table is shown as the first one, so type_names isn't read past its end.
    unsigned type = (unsigned)Model.type < MODEL_TYPES ? (unsigned)Model.type : 0;
    type = (unsigned)GUI_TextSelectHelper((s32)type, 0, MODEL_TYPES - 1, (s8)dir, 1, 1, &changed);
    if (changed) {
        Model.type = (enum ModelType)type;
        // Airplanes and multirotors can't use the standard mixer, so the mode falls back to
        // advanced. last_mixermode is left alone on purpose of the header: PAGE_ModelEvent sees
        // the difference and redraws it.
        if (Model.type != MODELTYPE_HELI && Model.mixer_mode != MIXER_ADVANCED) {
            Model.mixer_mode = MIXER_ADVANCED;
            _GUI_Redraw(&gui->mixer.header);
        }
        GUI_TextSelectEnablePress(&gui->type, Model.type == MODELTYPE_HELI);
    }
    return _tr(type_names[type]);
}

static void type_press_cb(guiObject_t *obj, void *data) {
    (void)obj;
    (void)data;
    if (Model.type == MODELTYPE_HELI) PAGE_PushByID(PAGEID_TYPECFG, 0);
}

static const char *ppmin_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    (void)data;
    u8 changed = 0;
    int mode = GUI_TextSelectHelper(MODELPAGE_PPM_MODE(Model.num_ppmin), 0, NUM_PPM_MODES - 1,
                                    (s8)dir, 1, 1, &changed);
    if (changed) {
        set_ppm_mode(mode);
        GUI_TextSelectEnablePress(&gui->ppmin, mode != PPM_IN_OFF);
    }
    return _tr(ppm_names[mode]);
}

// Call it before changing num_ppmin, because the old mode is read from there. The input is started
// just when leaving the off mode, since changing between the other modes finds it already started.
static void set_ppm_mode(int mode) {
    int old = MODELPAGE_PPM_MODE(Model.num_ppmin);
    if (old == PPM_IN_OFF && mode != PPM_IN_OFF) PPMin_Start();
    if (mode == PPM_IN_OFF) PPMin_Stop();
    if (mode == PPM_IN_TRAIN1) {
        // Bytes of -1 read back as -1 in the s8 entries, which marks them as not mapped. The loop
        // then maps input to channel one to one, up to the smaller of the two counts: with 6
        // channels and 8 inputs, entries 0 to 5 get 0 to 5 and two stay -1.
        memset(Model.ppm_map, -1, sizeof(Model.ppm_map));
        int count =
            Model.num_channels < NUM_TRAINER_INPUTS ? Model.num_channels : NUM_TRAINER_INPUTS;
        for (int i = 0; i < count; i++)
            Model.ppm_map[i] = (s8)i;
    } else if (mode == PPM_IN_TRAIN2) {
        // The first four inputs stand for INP_AILERON and the three inputs after it, and the rest
        // stay unmapped. The "Extend" and off modes leave the map as it is.
        memset(Model.ppm_map, -1, sizeof(Model.ppm_map));
        for (int i = 0; i < 4; i++)
            Model.ppm_map[i] = (s8)(INP_AILERON + i);
    }
    // Replaces the mode bits and keeps the count. A count of 8 changed from mode 1 to mode 2 goes
    // from 72 to 136.
    Model.num_ppmin = (u8)((Model.num_ppmin & PPM_COUNT_MASK) | (mode << PPM_MODE_SHIFT));
}

static void ppmin_press_cb(guiObject_t *obj, void *data) {
    (void)obj;
    (void)data;
    if (MODELPAGE_PPM_MODE(Model.num_ppmin) != PPM_IN_OFF) PAGE_PushByID(PAGEID_TRAINCFG, 0);
}

static const char *protocol_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    (void)data;
    u8 changed = 0;
    // An unknown protocol is treated as number 0, which keeps the selector within its range.
    unsigned protocol = Model.protocol < PROTOCOL_COUNT ? (unsigned)Model.protocol : 0;
    protocol = (unsigned)GUI_TextSelectHelper((s32)protocol, 0, PROTOCOL_COUNT - 1, (s8)dir, 1, 1,
                                              &changed);
    if (changed) change_protocol((enum Protocols)protocol);
    return MODELPAGE_ProtocolText(value_text, sizeof(value_text), protocol);
}

// The new protocol stays stopped until it is bound or re-initialised.
static void change_protocol(enum Protocols protocol) {
    // Must be taken before Model.protocol changes, as RemapChannelsForProtocol needs the order the
    // channels had until now. It is NULL if the old protocol was out of range.
    const u8 *old_map = Model.protocol < PROTOCOL_COUNT ? ProtocolChannelMap[Model.protocol] : NULL;
    // Stops the old protocol while Model.protocol still names it. The new one is loaded next,
    // before its channel count and options are asked for.
    PROTOCOL_DeInit();
    Model.protocol = protocol;
    PROTOCOL_Load(1);
    Model.num_channels = (u8)PROTOCOL_DefaultNumChannels();
    // Protocols without an amplifier get a fixed value, but last_txpower keeps the user's choice.
    // Passing over such a protocol in the selector and on to one with an amplifier brings the
    // chosen power back.
    Model.tx_power =
        PROTOCOL_HasPowerAmp(Model.protocol) ? (enum TxPower)mp->last_txpower : TXPOWER_150mW;
    // The options belong to the old protocol, and the same places may mean something else in the
    // new one.
    memset(Model.proto_opts, 0, sizeof(Model.proto_opts));
    _GUI_Redraw(&gui->channels.header);
    _GUI_Redraw(&gui->power.header);
    // The standard mixer sets its channel order from the protocol, while an advanced model has its
    // existing channels moved from the old order to the new.
    if (Model.mixer_mode == MIXER_STANDARD)
        STDMIXER_SetChannelOrderByProtocol();
    else
        RemapChannelsForProtocol(old_map);
    // Its text depends on whether the new protocol binds by itself.
    _GUI_Redraw(&gui->bind.header);
    GUI_TextSelectEnablePress(&gui->protocol, PROTOCOL_GetOptions() != NULL);
}

static void protocol_press_cb(guiObject_t *obj, void *data) {
    (void)obj;
    (void)data;
    if (PROTOCOL_GetOptions()) PAGE_PushByID(PAGEID_PROTOCFG, 0);
}

static const char *channels_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    (void)data;
    // The upper limit follows the protocol. The result is stored on each call, also when the
    // selector wasn't turned.
    Model.num_channels = (u8)GUI_TextSelectHelper(Model.num_channels, 1, PROTOCOL_NumChannels(),
                                                  (s8)dir, 1, 1, NULL);
    tfp_snprintf(value_text, sizeof(value_text), "%d", Model.num_channels);
    return value_text;
}

static const char *power_cb(guiObject_t *obj, int dir, void *data) {
    (void)obj;
    (void)data;
    // Without an amplifier there is nothing to choose, so turning the selector has no effect and
    // the stored power stays.
    if (!PROTOCOL_HasPowerAmp(Model.protocol)) return _tr("Default");
    u8 changed = 0;
    unsigned power = Model.tx_power < TXPOWER_LAST ? (unsigned)Model.tx_power : TXPOWER_150mW;
    power =
        (unsigned)GUI_TextSelectHelper((s32)power, 0, TXPOWER_LAST - 1, (s8)dir, 1, 1, &changed);
    if (changed) {
        Model.tx_power = (enum TxPower)power;
        // Lets change_protocol restore this choice later.
        mp->last_txpower = (u8)power;
    }
    return _tr(RADIO_TX_POWER_VAL[power]);
}

static const char *fixedid_text_cb(guiObject_t *obj, const void *data) {
    (void)data;
    // Zero stands for no fixed ID, so it is shown as a word and not as a number.
    if (Model.fixed_id == 0) return shorten_to_button(obj, _tr("None"));
    tfp_snprintf(tempstring, sizeof(tempstring), "%u", (unsigned)Model.fixed_id);
    return shorten_to_button(obj, tempstring);
}

// The keyboard starts from the ID in use; one too long for the keyboard starts empty.
static void fixedid_press_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    (void)data;
    u32 id = Model.fixed_id ? Model.fixed_id : PROTOCOL_CurrentID();
    if (id == 0 || id > ID_MAX)
        mp->fixed_id[0] = '\0';
    else
        tfp_snprintf(mp->fixed_id, sizeof(mp->fixed_id), "%u", (unsigned)id);
    open_keyboard(KEYBOARD_NUM, mp->fixed_id, ID_MAX, fixedid_done_cb);
}

static void fixedid_done_cb(guiObject_t *obj, void *data) {
    (void)data;
    GUI_RemoveObj(obj);
    // An empty entry converts to 0, which is the way to remove the fixed ID. After a cancel the
    // old ID stays.
    if (callback_result == 1) Model.fixed_id = (u32)strtoul(mp->fixed_id, NULL, 10);
    PAGE_ModelInit(0);
}

static const char *bind_text_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    (void)data;
    return PROTOCOL_AutoBindEnabled() ? _tr("Re-Init") : _tr("Bind");
}

static void bind_press_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    (void)data;
    // The same test as in bind_text_cb, so the button does what its text says.
    if (PROTOCOL_AutoBindEnabled())
        PROTOCOL_Init(0);
    else
        PROTOCOL_Bind();
}

// text must stay valid until done is called, which is why callers pass buffers in mp and not local
// ones. max is the longest length for the letter keyboard and the highest value for the number
// keyboard, as the two callers show.
static void open_keyboard(enum KeyboardType type, char *text, s32 max, keyboardCallback_t done) {
    // Set before the objects go, so that PAGE_ModelEvent doesn't take the missing header for one
    // to restore. PAGE_ModelInit clears it again.
    PAGE_SetModal(1);
    PAGE_RemoveAllObjects();
    callback_result = 1;
    GUI_CreateKeyboard(&gui->keyboard, type, text, max, done, &callback_result);
}
