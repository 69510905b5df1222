#include "screen/320x240x16/lcd_string.h"
#include "screen/320x240x16/filecache.h"

#include <string.h>
#include <strings.h>

#define GLYPH_BYTES  80
#define MAX_RANGES   20
#define UNKNOWN_CHAR 0xFFFD // stands for a byte that can't start a UTF-8 sequence
#define LINE_GAP     2

struct font_def {
    u8 idx;
    u8 open;
    struct fcache_file file;
    u8 font[GLYPH_BYTES];
    u8 height;
    u16 range[2 * (MAX_RANGES + 1)]; // pairs (first, last), ended by (0, 0)
};

struct font_str {
    struct font_def font;
    unsigned int x_start;
    unsigned int x;
    unsigned int y;
    u16 color;
};

static char FontNames[NUM_FONTS][FONT_NAME_LEN];
static struct font_str cur_str;

static u8 open_font(unsigned int idx);
static void close_font(void);
static int get_char_range(u32 c, u32 *begin, u32 *end);
static u8 char_offset(u32 c, u8 *width);
static u8 get_width(u32 c);
static u8 draw_glyph(unsigned int x, unsigned int y, u32 c);
static const char *next_char(const char *str, u32 *c);

u8 FONT_GetFromString(const char *value) {
    // A name is a file in media/: nothing empty and nothing that leaves the folder.
    if (!value[0] || strchr(value, '/') || strchr(value, '\\')) {
        tfp_printf("Unknown font: %s\n", value);
        return 0;
    }
    char name[FONT_NAME_LEN];
    strlcpy(name, value, sizeof(name));
    for (unsigned i = 0; i < NUM_FONTS; i++) {
        if (FontNames[i][0] && strcasecmp(FontNames[i], name) == 0) return (u8)(i + 1);
    }
    for (unsigned i = 0; i < NUM_FONTS; i++) {
        if (!FontNames[i][0]) {
            memcpy(FontNames[i], name, sizeof(name));
            return (u8)(i + 1);
        }
    }
    tfp_printf("Unknown font: %s\n", value);
    return 0;
}

void FONT_Reset(void) {
    close_font();
    memset(&cur_str, 0, sizeof(cur_str));
    memset(FontNames, 0, sizeof(FontNames));
}

u8 LCD_SetFont(unsigned int idx) {
    u8 previous = cur_str.font.idx;
    if (idx == previous) return previous;
    if (!open_font(idx)) open_font(previous);
    return previous;
}

u8 LCD_GetFont(void) {
    return cur_str.font.idx;
}

void LCD_SetFontColor(u16 color) {
    cur_str.color = color;
}

void LCD_SetXY(unsigned int x, unsigned int y) {
    cur_str.x_start = x;
    cur_str.x = x;
    cur_str.y = y;
}

void LCD_PrintChar(u32 c) {
    if (!cur_str.font.open) return;
    if (c == '\n') {
        cur_str.x = cur_str.x_start;
        cur_str.y += cur_str.font.height + LINE_GAP;
        return;
    }
    cur_str.x += draw_glyph(cur_str.x, cur_str.y, c) + 1u;
}

void LCD_PrintCharXY(unsigned int x, unsigned int y, u32 c) {
    if (cur_str.font.open) draw_glyph(x, y, c);
}

void LCD_PrintString(const char *str) {
    u32 c;
    while (*str) {
        str = next_char(str, &c);
        if (!c) break;
        LCD_PrintChar(c);
    }
}

void LCD_PrintStringXY(unsigned int x, unsigned int y, const char *str) {
    LCD_SetXY(x, y);
    LCD_PrintString(str);
}

void LCD_GetCharDimensions(u32 c, u16 *width, u16 *height) {
    if (!cur_str.font.open) {
        *width = *height = 0;
        return;
    }
    *width = get_width(c);
    *height = cur_str.font.height;
}

void LCD_GetStringDimensions(const u8 *str, u16 *width, u16 *height) {
    *width = *height = 0;
    if (!cur_str.font.open) return;
    u32 line_height = cur_str.font.height;
    u32 widest = 0, line = 0, total_height = line_height;
    const char *p = (const char *)str;
    u32 c;
    while (*p) {
        p = next_char(p, &c);
        if (!c) break;
        if (c == '\n') {
            total_height += line_height + LINE_GAP;
            line = 0;
        } else {
            line += get_width(c) + 1u;
            if (line > widest) widest = line;
        }
        // Texts come from files: keep the sums clear of overflow.
        if (total_height > 0xFFFF || widest > 0xFFFF) break;
    }
    *width = (u16)(widest > 0xFFFF ? 0xFFFF : widest);
    *height = (u16)(total_height > 0xFFFF ? 0xFFFF : total_height);
}

static u8 open_font(unsigned int idx) {
    close_font();
    if (idx == 0) return 1;
    if (idx > NUM_FONTS) return 0;
    char path[sizeof("media/.fon") + FONT_NAME_LEN];
    tfp_snprintf(path, sizeof(path), "media/%s.fon", FontNames[idx - 1]);
    struct font_def *font = &cur_str.font;
    struct fcache_file *fh = &font->file;
    if (!FCACHE_Open(path, fh)) {
        tfp_printf("Couldn't open font file: %s\n", path);
        return 0;
    }
    // A font without rows can't be drawn: it counts as one whose height could not be read.
    if (FCACHE_Read(fh, 0, &font->height, 1) != 1 || font->height == 0) {
        tfp_printf("Failed to read height from font\n");
        FCACHE_Close(fh);
        return 0;
    }
    for (unsigned i = 0;; i++) {
        u8 pair[4];
        if (i > MAX_RANGES || FCACHE_Read(fh, 1 + 4 * i, pair, 4) != 4) {
            tfp_printf("Failed to parse font range table\n");
            FCACHE_Close(fh);
            return 0;
        }
        font->range[2 * i] = (u16)(pair[0] | pair[1] << 8);
        font->range[2 * i + 1] = (u16)(pair[2] | pair[3] << 8);
        if (!font->range[2 * i] && !font->range[2 * i + 1]) break;
    }
    font->open = 1;
    font->idx = (u8)idx;
    return 1;
}

static void close_font(void) {
    if (cur_str.font.open) FCACHE_Close(&cur_str.font.file);
    cur_str.font.open = 0;
    cur_str.font.idx = 0;
}

static unsigned column_bytes(void) {
    return (cur_str.font.height - 1u) / 8 + 1;
}

// Reads the file offsets of the glyph of c and of the glyph after it. A code point in no
// range gets the font's first glyph.
static int get_char_range(u32 c, u32 *begin, u32 *end) {
    const u16 *range = cur_str.font.range;
    u32 before = 0, index = 0, ranges = 0;
    int found = 0;
    for (; range[0] || range[1]; range += 2, ranges++) {
        if (found) continue;
        if (c >= range[0] && c <= range[1]) {
            index = before + c - range[0];
            found = 1;
        } else if (range[1] >= range[0]) {
            before += range[1] - range[0] + 1u;
        }
    }
    u8 pair[6];
    u32 pos = 1 + 4 * (ranges + 1) + 3 * index;
    if (FCACHE_Read(&cur_str.font.file, pos, pair, 6) != 6) {
        *begin = *end = 0;
        return 0;
    }
    *begin = pair[0] | pair[1] << 8 | (u32)pair[2] << 16;
    *end = pair[3] | pair[4] << 8 | (u32)pair[5] << 16;
    return 1;
}

static u8 width_of(u32 begin, u32 end) {
    if (end <= begin) return 0;
    u32 width = (end - begin) / column_bytes();
    return (u8)(width > 0xFF ? 0xFF : width);
}

// Loads the glyph of c into the glyph buffer; returns the number of columns loaded and gives
// the glyph's full width in *width.
static u8 char_offset(u32 c, u8 *width) {
    u32 begin, end;
    get_char_range(c, &begin, &end);
    *width = width_of(begin, end);
    unsigned b = column_bytes();
    unsigned columns = *width;
    if (columns * b > GLYPH_BYTES) {
        tfp_printf("Character '%04d' is larger than allowed size\n", (int)c);
        columns = GLYPH_BYTES / b;
    }
    // Bytes missing from a short file stay clear.
    memset(cur_str.font.font, 0, sizeof(cur_str.font.font));
    if (columns) FCACHE_Read(&cur_str.font.file, begin, cur_str.font.font, columns * b);
    return (u8)columns;
}

static u8 get_width(u32 c) {
    u32 begin, end;
    get_char_range(c, &begin, &end);
    return width_of(begin, end);
}

// Draws the glyph of c with its top-left corner at (x, y); returns its full width.
static u8 draw_glyph(unsigned int x, unsigned int y, u32 c) {
    u8 width;
    unsigned columns = char_offset(c, &width);
    if (!width) {
        tfp_printf("Could not locate character U-%04x\n", (unsigned)c);
        return 0;
    }
    // Pixels off the screen are left out here, so that no coordinate wraps in the driver.
    if (x >= LCD_WIDTH || y >= LCD_HEIGHT) return width;
    unsigned height = cur_str.font.height;
    if (columns > LCD_WIDTH - x) columns = LCD_WIDTH - x;
    if (height > LCD_HEIGHT - y) height = LCD_HEIGHT - y;
    unsigned b = column_bytes();
    LCD_DrawStart(x, y, x + columns - 1, y + height - 1, DRAW_NWSE);
    for (unsigned col = 0; col < columns; col++) {
        const u8 *bits = &cur_str.font.font[col * b];
        for (unsigned row = 0; row < height; row++) {
            if (bits[row / 8] & (1 << (row % 8))) LCD_DrawPixelXY(x + col, y + row, cur_str.color);
        }
    }
    LCD_DrawStop();
    return width;
}

// The next code point of a text, 0 at its end. A byte that can't start a UTF-8 sequence
// stands for itself as an unknown character, and the text goes on after it.
static const char *next_char(const char *str, u32 *c) {
    const char *next = utf8_to_u32(str, c);
    if (next) return next;
    *c = UNKNOWN_CHAR;
    return str + 1;
}
