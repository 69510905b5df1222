#ifndef CONFIG_DISPLAY_H
#define CONFIG_DISPLAY_H

// The display theme media/config.ini: fonts, colours and metrics of every text and widget.

#include "common.h"

enum LabelType {
    LABEL_NO_BOX,
    LABEL_CENTER,
    LABEL_FILL,
    LABEL_TRANSPARENT,
    LABEL_LEFT,
    LABEL_RIGHT,
    LABEL_BOX,
    LABEL_LISTBOX,
};

struct LabelDesc {
    u8 font;
    enum LabelType style;
    u16 font_color;
    u16 fill_color;
    u16 outline_color;
};

struct disp_keyboard {
    u16 fill_color;
    u16 fg_key1;
    u16 bg_key1;
    u16 fg_key2;
    u16 bg_key2;
    u16 fg_key3;
    u16 bg_key3;
    u8 font;
};

struct disp_listbox {
    u16 font;
    u16 bg_color;
    u16 fg_color;
    u16 bg_select;
    u16 fg_select;
    u16 bg_bar;
    u16 fg_bar;
};

struct disp_scrollbar {
    u16 bg_color;
    u16 fg_color;
};

struct disp_metrics {
    u8 header_height;
    u8 header_widget_height;
    u8 line_height;
    u8 line_space;
};

struct disp_bargraph {
    u16 bg_color;
    u16 fg_color_pos;
    u16 fg_color_neg;
    u16 fg_color_zero;
    u16 outline_color;
};

struct disp_xygraph {
    u16 bg_color;
    u16 fg_color;
    u16 grid_color;
    u16 axis_color;
    u16 point_color;
    u16 outline_color;
};

enum DispFlags {
    BAR_TRANSPARENT = 1,
    TRIM_TRANSPARENT = 2,
    SHOW_TIME = 64,
    SHOW_BAT_ICON = 128,
};

// The text styles, in the order of Display.font.
enum FontVal {
    FONT_DEFAULT,
    FONT_MODELNAME,
    FONT_TITLE,
    FONT_BIGBOX,
    FONT_SMALLBOX,
    FONT_BATTERY,
    FONT_BATT_ALARM,
    FONT_TINY,
    FONT_MICRO,
    FONT_BOLD,
    FONT_NARROW,
    FONT_SMALL,
    FONT_BIGBOXNEG,
    FONT_SMALLBOXNEG,
    FONT_DIALOGTITLE,
    FONT_DIALOGBODY,
    FONT_NORMALBOX,
    FONT_NORMALBOXNEG,
    FONT_SECTION,
    FONT_TEXTSEL,
    FONT_BUTTON,
    NUM_LABEL_STYLES
};

struct display_settings {
    struct LabelDesc font[NUM_LABEL_STYLES];
    struct disp_keyboard keyboard;
    struct disp_listbox listbox;
    struct disp_scrollbar scrollbar;
    struct disp_metrics metrics;
    struct disp_bargraph bargraph;
    struct disp_xygraph xygraph;
    struct disp_bargraph trim;
    u16 select_color;
    u8 select_width;
    u8 flags;
};

extern struct display_settings Display;

// Starts from the built-in theme (all black, the default style white in font 7), forgets the
// font names of any earlier theme, and reads media/config.ini over it. Returns the INI
// reader's result: 0, the first bad line, or 255 when the file is missing.
u8 CONFIG_ReadDisplay(void);
// An RRGGBB hexadecimal colour as RGB565.
u16 get_color(const char *value);

#endif
