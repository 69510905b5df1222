/*
 * Fills the global Display from the theme file by matching sections and keys against constant
 * tables. CONFIG_ReadDisplay resets the fonts and Display, then has the INI reader call
 * ini_handler for the key lines. The handler takes the first matching row of sections, finds the
 * key in that row's table, and store converts the text and writes it at the record's address plus
 * the key's offset. Values are written as they are read, so a later line overrides an earlier one
 * for the same field.
 */
#include "config/display.h"
#include "config/language.h"
#include "screen/320x240x16/lcd_string.h"

#include <stdlib.h>
#include <string.h>
#include <strings.h>

#define THEME_FILE         "media/config.ini"
#define STYLE_PREFIX       "font"
// Only the position counts: in "font-title" the style name is read from index 5, "title", and the
// character at index 4 is not checked.
#define STYLE_NAME_AT      5 // "font", one separator character, then the style name
#define BUILTIN_FONT       7
#define BUILTIN_FONT_COLOR 0xFFFF

// How a key's value is stored.
enum theme_kind {
    THEME_COLOR,     // u16 RGB565 from RRGGBB
    THEME_FONT,      // u8 font index from a font name
    THEME_FONT16,    // u16 font index from a font name
    THEME_U8,        // u8 decimal
    THEME_FLAG,      // a bit of Display.flags: nonzero sets, 0 clears
    THEME_BOX,       // enum LabelType from a box name
    THEME_BAR_COLOR, // the three bar colours of a disp_bargraph at once
    THEME_IGNORE,    // accepted, nothing stored
};

// One row of a section's key table. The field at offset must have the type that kind stands for,
// because store casts the address without any check.
struct theme_key {
    const char *name;
    u8 kind;
    u16 offset; // of the field, from the section's record
    u8 flag;    // THEME_FLAG: the bit, 0 for the section's own bit
};

// How a section name from the file is compared, in each case without regard to case. Under
// MATCH_PREFIX a section called "listbox2" also selects the listbox row.
enum section_match {
    MATCH_STYLE,  // "font" + separator + a style name
    MATCH_PREFIX, // the section name starts with the name
    MATCH_EXACT,
};

// General and select have base 0 because their keys hold offsets from the start of Display. The
// other rows point at a struct inside Display, and their keys hold offsets within that struct.
struct theme_section {
    const char *name;
    u8 match;
    u16 base; // offset of the section's record inside Display
    const struct theme_key *keys;
    u8 num_keys;
    u8 report_unknown; // unknown keys print "Could not handle"; else they are ignored
    u8 flag;           // the bit a THEME_FLAG key with flag 0 stands for
};

struct box_name {
    const char *name;
    enum LabelType type;
};

#define DISPLAY_FIELD(field) ((u16)offsetof(struct display_settings, field))

// The order must follow enum FontVal: the index found here is used directly as the index into
// Display.font.
static const char *const FONT_VAL[NUM_LABEL_STYLES] = {
    "default",    "modelname",   "title",       "bigbox",     "smallbox",  "battery",
    "batt_alarm", "tiny",        "micro",       "bold",       "narrow",    "small",
    "bigboxneg",  "smallboxneg", "dialogtitle", "dialogbody", "normalbox", "normalboxneg",
    "section",    "textsel",     "button",
};

static const struct box_name box_names[] = {
    {"none", LABEL_NO_BOX},
    {"center", LABEL_CENTER},
    {"fill", LABEL_FILL},
    {"outline", LABEL_BOX},
};

// Offsets within a single LabelDesc; ini_handler first moves the record to the style that the
// section names.
static const struct theme_key style_keys[] = {
    {"font", THEME_FONT, offsetof(struct LabelDesc, font), 0},
    {"font_color", THEME_COLOR, offsetof(struct LabelDesc, font_color), 0},
    {"bg_color", THEME_COLOR, offsetof(struct LabelDesc, fill_color), 0},
    {"outline_color", THEME_COLOR, offsetof(struct LabelDesc, outline_color), 0},
    {"box_type", THEME_BOX, offsetof(struct LabelDesc, style), 0},
};

// bat_icon carries its own bit, so the section's flag is not consulted. header_time is listed so
// that themes which set it do not cause a "Could not handle" message.
static const struct theme_key general_keys[] = {
    {"bat_icon", THEME_FLAG, 0, SHOW_BAT_ICON},
    {"header_time", THEME_IGNORE, 0, 0},
    {"header_height", THEME_U8, DISPLAY_FIELD(metrics.header_height), 0},
    {"header_widget_height", THEME_U8, DISPLAY_FIELD(metrics.header_widget_height), 0},
    {"line_height", THEME_U8, DISPLAY_FIELD(metrics.line_height), 0},
    {"line_space", THEME_U8, DISPLAY_FIELD(metrics.line_space), 0},
};

static const struct theme_key select_keys[] = {
    {"width", THEME_U8, DISPLAY_FIELD(select_width), 0},
    {"color", THEME_COLOR, DISPLAY_FIELD(select_color), 0},
};

static const struct theme_key keyboard_keys[] = {
    {"font", THEME_FONT, offsetof(struct disp_keyboard, font), 0},
    {"bg_key1", THEME_COLOR, offsetof(struct disp_keyboard, bg_key1), 0},
    {"fg_key1", THEME_COLOR, offsetof(struct disp_keyboard, fg_key1), 0},
    {"bg_key2", THEME_COLOR, offsetof(struct disp_keyboard, bg_key2), 0},
    {"fg_key2", THEME_COLOR, offsetof(struct disp_keyboard, fg_key2), 0},
    {"bg_key3", THEME_COLOR, offsetof(struct disp_keyboard, bg_key3), 0},
    {"fg_key3", THEME_COLOR, offsetof(struct disp_keyboard, fg_key3), 0},
    {"bg_color", THEME_COLOR, offsetof(struct disp_keyboard, fill_color), 0},
};

// The listbox font field is a u16, unlike the u8 font of styles and keyboard, hence THEME_FONT16.
static const struct theme_key listbox_keys[] = {
    {"font", THEME_FONT16, offsetof(struct disp_listbox, font), 0},
    {"bg_color", THEME_COLOR, offsetof(struct disp_listbox, bg_color), 0},
    {"fg_color", THEME_COLOR, offsetof(struct disp_listbox, fg_color), 0},
    {"bg_select", THEME_COLOR, offsetof(struct disp_listbox, bg_select), 0},
    {"fg_select", THEME_COLOR, offsetof(struct disp_listbox, fg_select), 0},
};

static const struct theme_key scrollbar_keys[] = {
    {"bg_color", THEME_COLOR, offsetof(struct disp_scrollbar, bg_color), 0},
    {"fg_color", THEME_COLOR, offsetof(struct disp_scrollbar, fg_color), 0},
};

static const struct theme_key xygraph_keys[] = {
    {"bg_color", THEME_COLOR, offsetof(struct disp_xygraph, bg_color), 0},
    {"fg_color", THEME_COLOR, offsetof(struct disp_xygraph, fg_color), 0},
    {"axis_color", THEME_COLOR, offsetof(struct disp_xygraph, axis_color), 0},
    {"grid_color", THEME_COLOR, offsetof(struct disp_xygraph, grid_color), 0},
    {"point_color", THEME_COLOR, offsetof(struct disp_xygraph, point_color), 0},
    {"outline_color", THEME_COLOR, offsetof(struct disp_xygraph, outline_color), 0},
};

// Shared by bargraph and trim, the same struct at two bases. The flag of "transparent" is 0 so
// that each section supplies its own bit. As fg_color writes three fields, a theme must put it
// before fg_color_pos, fg_color_neg and fg_color_zero, or it overwrites them.
static const struct theme_key bargraph_keys[] = {
    {"transparent", THEME_FLAG, 0, 0},
    {"fg_color", THEME_BAR_COLOR, 0, 0},
    {"bg_color", THEME_COLOR, offsetof(struct disp_bargraph, bg_color), 0},
    {"fg_color_pos", THEME_COLOR, offsetof(struct disp_bargraph, fg_color_pos), 0},
    {"fg_color_neg", THEME_COLOR, offsetof(struct disp_bargraph, fg_color_neg), 0},
    {"fg_color_zero", THEME_COLOR, offsetof(struct disp_bargraph, fg_color_zero), 0},
    {"outline_color", THEME_COLOR, offsetof(struct disp_bargraph, outline_color), 0},
};

// Expands to two initializers, so keys and num_keys must stay next to each other in theme_section.
#define KEYS(table) table, (u8)ARRAY_SIZE(table)

// Searched from the top, and the first match wins: a new prefix row must not be the beginning of a
// name further down.
static const struct theme_section sections[] = {
    {STYLE_PREFIX, MATCH_STYLE, DISPLAY_FIELD(font), KEYS(style_keys), 0, 0},
    {"general", MATCH_PREFIX, 0, KEYS(general_keys), 1, 0},
    {"select", MATCH_PREFIX, 0, KEYS(select_keys), 1, 0},
    {"keyboard", MATCH_PREFIX, DISPLAY_FIELD(keyboard), KEYS(keyboard_keys), 1, 0},
    {"listbox", MATCH_PREFIX, DISPLAY_FIELD(listbox), KEYS(listbox_keys), 1, 0},
    {"scrollbar", MATCH_PREFIX, DISPLAY_FIELD(scrollbar), KEYS(scrollbar_keys), 1, 0},
    {"xygraph", MATCH_EXACT, DISPLAY_FIELD(xygraph), KEYS(xygraph_keys), 1, 0},
    {"bargraph", MATCH_EXACT, DISPLAY_FIELD(bargraph), KEYS(bargraph_keys), 0, BAR_TRANSPARENT},
    {"trim", MATCH_EXACT, DISPLAY_FIELD(trim), KEYS(bargraph_keys), 0, TRIM_TRANSPARENT},
};

struct display_settings Display;

static int ini_handler(void *user, const char *section, const char *name, const char *value);
static int section_matches(const struct theme_section *s, const char *section);
static int find_style(const char *section);
static void store(const struct theme_section *s, const struct theme_key *key, u8 *record,
                  const char *section, const char *name, const char *value);
static void set_flag(u8 flag, const char *value);

// Set by ini_handler when a key arrives for a known text style; CONFIG_ReadDisplay clears it
// before parsing and reads it afterwards.
static u8 styles_read;

u8 CONFIG_ReadDisplay(void) {
    FONT_Reset();
    // Has to happen before parsing: whatever the theme leaves out keeps the zero written here,
    // which is black for a colour and off for a flag.
    memset(&Display, 0, sizeof(Display));
    Display.font[FONT_DEFAULT].font = BUILTIN_FONT;
    Display.font[FONT_DEFAULT].font_color = BUILTIN_FONT_COLOR;
    styles_read = 0;
    int result = CONFIG_IniParse(THEME_FILE, ini_handler, NULL);
    // Without a usable theme (none, or one that is broken and sets no text style) every text
    // would be black on the black screen: all are drawn in the built-in text colour instead,
    // so that the transmitter stays usable.
    if (result != 0 && !styles_read) {
        tfp_printf("No text styles in %s: texts are drawn in the built-in font\n", THEME_FILE);
        for (int i = 0; i < NUM_LABEL_STYLES; i++)
            Display.font[i].font_color = BUILTIN_FONT_COLOR;
    }
    // The cast turns the reader's -1 for a missing file into 255.
    return (u8)result;
}

// The shifts keep the top five bits of red, six of green and five of blue. For example FF8000
// gives r = 31, g = 32 and b = 0, which packs to 0xFC00.
u16 get_color(const char *value) {
    u32 color = (u32)strtol(value, NULL, 16);
    u32 r = (color >> 19) & 0x1F;
    u32 g = (color >> 10) & 0x3F;
    u32 b = (color >> 3) & 0x1F;
    return (u16)(r << 11 | g << 5 | b);
}

// Only an unknown style name returns 0 and so marks the line as bad. Other unknown sections and
// keys return 1, with or without a message, so they do not affect the result of
// CONFIG_ReadDisplay.
static int ini_handler(void *user, const char *section, const char *name, const char *value) {
    (void)user;
    for (unsigned i = 0; i < ARRAY_SIZE(sections); i++) {
        const struct theme_section *s = &sections[i];
        if (!section_matches(s, section)) continue;
        u8 *record = (u8 *)&Display + s->base;
        if (s->match == MATCH_STYLE) {
            int style = find_style(section);
            if (style < 0) {
                tfp_printf("Couldn't parse font: %s\n", section);
                return 0;
            }
            // The record is a byte pointer, so the index is scaled by hand: "title" is style 2 and
            // lies two LabelDesc into Display.font.
            record += style * sizeof(struct LabelDesc);
            styles_read = 1;
        }
        for (unsigned k = 0; k < s->num_keys; k++) {
            if (strcasecmp(name, s->keys[k].name) == 0) {
                store(s, &s->keys[k], record, section, name, value);
                return 1;
            }
        }
        // Leaving the loop leads to the message below, without trying the remaining sections.
        if (s->report_unknown) break;
        return 1;
    }
    tfp_printf("Could not handle [%s] %s=%s\n", section, name, value);
    return 1;
}

static int section_matches(const struct theme_section *s, const char *section) {
    switch (s->match) {
    case MATCH_STYLE:
        // The length test guarantees find_style at least one character to read after the
        // separator. A section named just "font" fails it and ends up reported as unhandled.
        return strlen(section) > STYLE_NAME_AT &&
               strncasecmp(section, s->name, strlen(s->name)) == 0;
    case MATCH_PREFIX:
        return strncasecmp(section, s->name, strlen(s->name)) == 0;
    default:
        return strcasecmp(section, s->name) == 0;
    }
}

// Call it only with a name that passed the MATCH_STYLE test, since it skips the first five
// characters unchecked. Returns -1 when the rest is not in FONT_VAL.
static int find_style(const char *section) {
    for (unsigned i = 0; i < NUM_LABEL_STYLES; i++) {
        if (strcasecmp(section + STYLE_NAME_AT, FONT_VAL[i]) == 0) return (int)i;
    }
    return -1;
}

// The record must already point at the right struct, for a text style at the right array element.
// The section and key names serve only for the message about an unknown box.
static void store(const struct theme_section *s, const struct theme_key *key, u8 *record,
                  const char *section, const char *name, const char *value) {
    u8 *field = record + key->offset;
    switch (key->kind) {
    case THEME_COLOR:
        *(u16 *)field = get_color(value);
        break;
    case THEME_FONT:
        *field = FONT_GetFromString(value);
        break;
    case THEME_FONT16:
        *(u16 *)field = FONT_GetFromString(value);
        break;
    // Only the low eight bits are kept, so 300 is stored as 44; text that does not start with a
    // number gives 0.
    case THEME_U8:
        *field = (u8)strtol(value, NULL, 10);
        break;
    case THEME_FLAG:
        // For "transparent" the key's flag is 0, so under [trim] this passes TRIM_TRANSPARENT and
        // under [bargraph] BAR_TRANSPARENT.
        set_flag(key->flag ? key->flag : s->flag, value);
        break;
    case THEME_BOX:
        for (unsigned i = 0; i < ARRAY_SIZE(box_names); i++) {
            if (strcasecmp(value, box_names[i].name) == 0) {
                *(enum LabelType *)field = box_names[i].type;
                return;
            }
        }
        // An unknown box keeps the style's box as it was.
        tfp_printf("Could not handle [%s] %s=%s\n", section, name, value);
        break;
    // Uses the record rather than field, because one value goes to three members.
    case THEME_BAR_COLOR: {
        struct disp_bargraph *bar = (struct disp_bargraph *)record;
        bar->fg_color_pos = bar->fg_color_neg = bar->fg_color_zero = get_color(value);
        break;
    }
    default:
        break;
    }
}

// Changes Display.flags itself, not the section's record, as all sections share that byte. The
// other bits survive: clearing TRIM_TRANSPARENT (2) in 0x83 leaves 0x81.
static void set_flag(u8 flag, const char *value) {
    if (strtol(value, NULL, 10))
        Display.flags |= flag;
    else
        Display.flags &= (u8)~flag;
}
