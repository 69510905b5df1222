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

// While no font file is open (no theme, or none of its fonts could be read) texts are drawn in
// this font of our own, so that the transmitter stays usable: ASCII 32 to 126, five columns of
// seven rows each, bit 0 the top row. Every other character is drawn as a question mark.
#define BUILTIN_FIRST   32
#define BUILTIN_LAST    126
#define BUILTIN_WIDTH   5
#define BUILTIN_HEIGHT  7
#define BUILTIN_UNKNOWN '?'
static const u8 builtin_glyphs[BUILTIN_LAST - BUILTIN_FIRST + 1][BUILTIN_WIDTH] = {
    {0x00, 0x00, 0x00, 0x00, 0x00}, // space
    {0x00, 0x00, 0x5F, 0x00, 0x00}, // '!'
    {0x00, 0x03, 0x00, 0x03, 0x00}, // '"'
    {0x22, 0x7F, 0x22, 0x7F, 0x22}, // '#'
    {0x24, 0x2A, 0x7F, 0x2A, 0x12}, // '$'
    {0x23, 0x13, 0x08, 0x64, 0x62}, // '%'
    {0x36, 0x49, 0x55, 0x22, 0x50}, // '&'
    {0x00, 0x00, 0x03, 0x00, 0x00}, // '''
    {0x00, 0x1C, 0x22, 0x41, 0x00}, // '('
    {0x00, 0x41, 0x22, 0x1C, 0x00}, // ')'
    {0x14, 0x08, 0x3E, 0x08, 0x14}, // '*'
    {0x08, 0x08, 0x3E, 0x08, 0x08}, // '+'
    {0x00, 0x40, 0x30, 0x00, 0x00}, // ','
    {0x08, 0x08, 0x08, 0x08, 0x08}, // '-'
    {0x00, 0x60, 0x60, 0x00, 0x00}, // '.'
    {0x20, 0x10, 0x08, 0x04, 0x02}, // '/'
    {0x3E, 0x51, 0x49, 0x45, 0x3E}, // '0'
    {0x00, 0x42, 0x7F, 0x40, 0x00}, // '1'
    {0x42, 0x61, 0x51, 0x49, 0x46}, // '2'
    {0x21, 0x41, 0x45, 0x4B, 0x31}, // '3'
    {0x18, 0x14, 0x12, 0x7F, 0x10}, // '4'
    {0x27, 0x45, 0x45, 0x45, 0x39}, // '5'
    {0x3C, 0x4A, 0x49, 0x49, 0x30}, // '6'
    {0x01, 0x71, 0x09, 0x05, 0x03}, // '7'
    {0x36, 0x49, 0x49, 0x49, 0x36}, // '8'
    {0x06, 0x49, 0x49, 0x29, 0x1E}, // '9'
    {0x00, 0x36, 0x36, 0x00, 0x00}, // ':'
    {0x00, 0x56, 0x36, 0x00, 0x00}, // ';'
    {0x08, 0x14, 0x22, 0x41, 0x00}, // '<'
    {0x14, 0x14, 0x14, 0x14, 0x14}, // '='
    {0x00, 0x41, 0x22, 0x14, 0x08}, // '>'
    {0x02, 0x01, 0x51, 0x09, 0x06}, // '?'
    {0x32, 0x49, 0x79, 0x41, 0x3E}, // '@'
    {0x7E, 0x09, 0x09, 0x09, 0x7E}, // 'A'
    {0x7F, 0x49, 0x49, 0x49, 0x36}, // 'B'
    {0x3E, 0x41, 0x41, 0x41, 0x22}, // 'C'
    {0x7F, 0x41, 0x41, 0x22, 0x1C}, // 'D'
    {0x7F, 0x49, 0x49, 0x49, 0x41}, // 'E'
    {0x7F, 0x09, 0x09, 0x09, 0x01}, // 'F'
    {0x3E, 0x41, 0x49, 0x49, 0x7A}, // 'G'
    {0x7F, 0x08, 0x08, 0x08, 0x7F}, // 'H'
    {0x00, 0x41, 0x7F, 0x41, 0x00}, // 'I'
    {0x20, 0x40, 0x41, 0x3F, 0x01}, // 'J'
    {0x7F, 0x08, 0x14, 0x22, 0x41}, // 'K'
    {0x7F, 0x40, 0x40, 0x40, 0x40}, // 'L'
    {0x7F, 0x02, 0x0C, 0x02, 0x7F}, // 'M'
    {0x7F, 0x04, 0x08, 0x10, 0x7F}, // 'N'
    {0x3E, 0x41, 0x41, 0x41, 0x3E}, // 'O'
    {0x7F, 0x09, 0x09, 0x09, 0x06}, // 'P'
    {0x3E, 0x41, 0x51, 0x21, 0x5E}, // 'Q'
    {0x7F, 0x09, 0x19, 0x29, 0x46}, // 'R'
    {0x46, 0x49, 0x49, 0x49, 0x31}, // 'S'
    {0x01, 0x01, 0x7F, 0x01, 0x01}, // 'T'
    {0x3F, 0x40, 0x40, 0x40, 0x3F}, // 'U'
    {0x1F, 0x20, 0x40, 0x20, 0x1F}, // 'V'
    {0x3F, 0x40, 0x38, 0x40, 0x3F}, // 'W'
    {0x63, 0x14, 0x08, 0x14, 0x63}, // 'X'
    {0x03, 0x04, 0x78, 0x04, 0x03}, // 'Y'
    {0x61, 0x51, 0x49, 0x45, 0x43}, // 'Z'
    {0x00, 0x7F, 0x41, 0x41, 0x00}, // '['
    {0x02, 0x04, 0x08, 0x10, 0x20}, // '\\'
    {0x00, 0x41, 0x41, 0x7F, 0x00}, // ']'
    {0x04, 0x02, 0x01, 0x02, 0x04}, // '^'
    {0x40, 0x40, 0x40, 0x40, 0x40}, // '_'
    {0x00, 0x01, 0x02, 0x00, 0x00}, // '`'
    {0x20, 0x54, 0x54, 0x54, 0x78}, // 'a'
    {0x7F, 0x48, 0x44, 0x44, 0x38}, // 'b'
    {0x38, 0x44, 0x44, 0x44, 0x20}, // 'c'
    {0x38, 0x44, 0x44, 0x48, 0x7F}, // 'd'
    {0x38, 0x54, 0x54, 0x54, 0x18}, // 'e'
    {0x08, 0x7E, 0x09, 0x01, 0x02}, // 'f'
    {0x0C, 0x52, 0x52, 0x52, 0x3E}, // 'g'
    {0x7F, 0x08, 0x04, 0x04, 0x78}, // 'h'
    {0x00, 0x44, 0x7D, 0x40, 0x00}, // 'i'
    {0x20, 0x40, 0x44, 0x3D, 0x00}, // 'j'
    {0x7F, 0x10, 0x28, 0x44, 0x00}, // 'k'
    {0x00, 0x41, 0x7F, 0x40, 0x00}, // 'l'
    {0x7C, 0x04, 0x18, 0x04, 0x78}, // 'm'
    {0x7C, 0x08, 0x04, 0x04, 0x78}, // 'n'
    {0x38, 0x44, 0x44, 0x44, 0x38}, // 'o'
    {0x7C, 0x14, 0x14, 0x14, 0x08}, // 'p'
    {0x08, 0x14, 0x14, 0x18, 0x7C}, // 'q'
    {0x7C, 0x08, 0x04, 0x04, 0x08}, // 'r'
    {0x48, 0x54, 0x54, 0x54, 0x20}, // 's'
    {0x04, 0x3F, 0x44, 0x40, 0x20}, // 't'
    {0x3C, 0x40, 0x40, 0x20, 0x7C}, // 'u'
    {0x1C, 0x20, 0x40, 0x20, 0x1C}, // 'v'
    {0x3C, 0x40, 0x30, 0x40, 0x3C}, // 'w'
    {0x44, 0x28, 0x10, 0x28, 0x44}, // 'x'
    {0x0C, 0x50, 0x50, 0x50, 0x3C}, // 'y'
    {0x44, 0x64, 0x54, 0x4C, 0x44}, // 'z'
    {0x00, 0x08, 0x36, 0x41, 0x00}, // '{'
    {0x00, 0x00, 0x7F, 0x00, 0x00}, // '|'
    {0x00, 0x41, 0x36, 0x08, 0x00}, // '}'
    {0x08, 0x04, 0x08, 0x10, 0x08}, // '~'

};

static u8 open_font(unsigned int idx);
static void close_font(void);
static int get_char_range(u32 c, u32 *begin, u32 *end);
static u8 char_offset(u32 c, u8 *width);
static u8 get_width(u32 c);
static u8 draw_glyph(unsigned int x, unsigned int y, u32 c);
static const char *next_char(const char *str, u32 *c);

static int builtin(void) {
    return !cur_str.font.open;
}

static unsigned font_height(void) {
    return builtin() ? BUILTIN_HEIGHT : cur_str.font.height;
}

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
    if (c == '\n') {
        cur_str.x = cur_str.x_start;
        cur_str.y += font_height() + LINE_GAP;
        return;
    }
    cur_str.x += draw_glyph(cur_str.x, cur_str.y, c) + 1u;
}

void LCD_PrintCharXY(unsigned int x, unsigned int y, u32 c) {
    draw_glyph(x, y, c);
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
    *width = get_width(c);
    *height = (u16)font_height();
}

void LCD_GetStringDimensions(const u8 *str, u16 *width, u16 *height) {
    *width = *height = 0;
    u32 line_height = font_height();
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
    if (builtin()) return BUILTIN_WIDTH;
    u32 begin, end;
    get_char_range(c, &begin, &end);
    return width_of(begin, end);
}

static u8 draw_builtin_glyph(unsigned int x, unsigned int y, u32 c) {
    if (c < BUILTIN_FIRST || c > BUILTIN_LAST) c = BUILTIN_UNKNOWN;
    if (x >= LCD_WIDTH || y >= LCD_HEIGHT) return BUILTIN_WIDTH;
    const u8 *glyph = builtin_glyphs[c - BUILTIN_FIRST];
    unsigned columns = BUILTIN_WIDTH < LCD_WIDTH - x ? BUILTIN_WIDTH : LCD_WIDTH - x;
    unsigned height = BUILTIN_HEIGHT < LCD_HEIGHT - y ? BUILTIN_HEIGHT : LCD_HEIGHT - y;
    LCD_DrawStart(x, y, x + columns - 1, y + height - 1, DRAW_NWSE);
    for (unsigned col = 0; col < columns; col++)
        for (unsigned row = 0; row < height; row++)
            if (glyph[col] & (1 << row)) LCD_DrawPixelXY(x + col, y + row, cur_str.color);
    LCD_DrawStop();
    return BUILTIN_WIDTH;
}

// Draws the glyph of c with its top-left corner at (x, y); returns its full width.
static u8 draw_glyph(unsigned int x, unsigned int y, u32 c) {
    if (builtin()) return draw_builtin_glyph(x, y, c);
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
