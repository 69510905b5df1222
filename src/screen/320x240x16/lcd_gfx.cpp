/*
 * Draws lines, rectangles, circles, triangles and 16-bit bitmaps in the display's streaming
 * window, clipped to the screen. Shapes take one of two routes: fill_area clips a rectangle and
 * opens, fills and closes a window of its own, while outlines call open_screen, place single
 * pixels with put_pixel and end with LCD_DrawStop. The two routes are not nested: fill_area is not
 * called while a shape has the screen open. Bitmaps are opened through the file cache, checked by
 * read_bmp_header, tested against the requested window and then streamed row by row by
 * draw_bmp_rows.
 */
#include "screen/320x240x16/lcd_gfx.h"
#include "screen/320x240x16/filecache.h"

#include <limits.h>

// 14 + 40 + 16 = 70 bytes. Full header reads ask for all of them, so a shorter file is refused
// even when it has no masks.
#define BMP_HEADER_SIZE     70 // file header, information header and the four colour masks
#define BMP_DIMENSIONS_SIZE 26 // up to the end of the height field
// Must be at least LCD_WIDTH: draw_bmp_rows puts up to a screen width of pixels in buffers of this
// size and checks only against the screen.
#define IMAGE_ROW_PIXELS    480
#define BMP_MAX_DIMENSION   0xFFFF

#define ARGB1555_OPAQUE 0x8000

enum bmp_result {
    BMP_OK,
    BMP_READ_ISSUE,
    BMP_BAD_FORMAT,
    BMP_BAD_MASKS,
};

// Filled in by read_bmp_header; complete only when that returns BMP_OK.
struct bmp_info {
    // Position in the file of the first stored row, which is the bottom row of the picture unless
    // top_down is set.
    u32 data_offset;
    s32 width;
    s32 height; // always positive; top_down tells how the rows are stored
    u8 top_down;
    u8 transparent;
};

// Colour masks (red, green, blue, alpha) of the bit-field layouts we accept.
struct bmp_masks {
    // The file stores 32-bit masks; only their low 16 bits are read and compared with these.
    u16 red, green, blue, alpha;
};
static const struct bmp_masks argb1555_masks = {0x7C00, 0x03E0, 0x001F, 0x8000};
static const struct bmp_masks rgb565_masks = {0xF800, 0x07E0, 0x001F, 0};

static void put_pixel(int x, int y, unsigned color);
static void fill_area(int x, int y, int w, int h, unsigned color);
static void open_screen(void);
static void _calcCircleHelper(struct circle *c);
static void start_circle(struct circle *c, int r);
static void drawCircleHelper(int x0, int y0, int r, unsigned int cornername, unsigned int color);
static void fillCircleHelper(int x0, int y0, int r, unsigned int cornername, int delta,
                             unsigned int color);
static void dashed_line(int x, int y, int len, int space, int vertical, unsigned color);
static int fill_triangle_row(int y, s64 a, s64 b, unsigned color);
static u16 rd16(const u8 *p);
static u32 rd32(const u8 *p);
static int masks_are(const u8 *hdr, const struct bmp_masks *m, int check_alpha);
static enum bmp_result read_bmp_header(struct fcache_file *fh, struct bmp_info *bmp);
static void draw_bmp_rows(struct fcache_file *fh, const struct bmp_info *bmp, int x, int y, int w,
                          int h, int x_off, int y_off);

/* Lines and rectangles */

void LCD_DrawFastHLine(u16 x, u16 y, u16 w, u16 color) {
    fill_area(x, y, w, 1, color);
}

// Coordinates are signed here, so a line may start above the screen: y = -3 with h = 10 still
// shows its 7 pixels on rows 0 to 6.
void LCD_DrawFastVLine(int16_t x, int16_t y, int16_t h, uint16_t color) {
    fill_area(x, y, 1, h, color);
}

void LCD_DrawDashedHLine(int16_t x, int16_t y, int16_t w, int16_t space, uint16_t color) {
    dashed_line(x, y, w, space, 0, color);
}

void LCD_DrawDashedVLine(int16_t x, int16_t y, int16_t h, int16_t space, uint16_t color) {
    dashed_line(x, y, h, space, 1, color);
}

void LCD_DrawRect(u16 x, u16 y, u16 w, u16 h, u16 color) {
    // With h = 0 the two vertical sides would draw nothing, but the horizontal ones have a fixed
    // thickness of 1 and would still appear, one of them at y - 1; w = 0 does the same to the
    // vertical sides.
    if (w == 0 || h == 0) return;
    fill_area(x, y, w, 1, color);
    fill_area(x, y + h - 1, w, 1, color);
    fill_area(x, y, 1, h, color);
    fill_area(x + w - 1, y, 1, h, color);
}

void LCD_FillRect(u16 x, u16 y, u16 w, u16 h, u16 color) {
    fill_area(x, y, w, h, color);
}

// Bresenham's line: one pixel per step along the longer axis, with err deciding when the other
// coordinate moves. From (0, 0) to (4, 2), dx = 4, dy = 2 and err starts at 2, which gives y = 0,
// 0, 1, 1, 2. Equal end points give a single pixel.
void LCD_DrawLine(u16 x0, u16 y0, u16 x1, u16 y1, u16 color) {
    int ax = x0, ay = y0, bx = x1, by = y1;
    int steep = (by > ay ? by - ay : ay - by) > (bx > ax ? bx - ax : ax - bx);
    int t;
    // A steep line is mirrored so that the loop still runs along its longer axis; otherwise it
    // would have holes. The loop swaps the coordinates back when it places a pixel.
    if (steep) {
        t = ax, ax = ay, ay = t;
        t = bx, bx = by, by = t;
    }
    // The loop only counts upward, so the end with the smaller coordinate must come first.
    if (ax > bx) {
        t = ax, ax = bx, bx = t;
        t = ay, ay = by, by = t;
    }
    int dx = bx - ax;
    int dy = by > ay ? by - ay : ay - by;
    int err = dx / 2;
    int ystep = ay < by ? 1 : -1;
    open_screen();
    for (int px = ax, py = ay; px <= bx; px++) {
        if (steep)
            put_pixel(py, px, color);
        else
            put_pixel(px, py, color);
        err -= dy;
        if (err < 0) {
            py += ystep;
            err += dx;
        }
    }
    LCD_DrawStop();
}

/* Circles and rounded rectangles */

void LCD_DrawCircle(u16 x0, u16 y0, u16 r, u16 color) {
    struct circle c;
    start_circle(&c, r);
    open_screen();
    // The walk takes a step before its first pixels are placed, so the four points on the axes are
    // drawn here.
    put_pixel(x0, y0 + r, color);
    put_pixel(x0, y0 - r, color);
    put_pixel(x0 + r, y0, color);
    put_pixel(x0 - r, y0, color);
    // The walk covers one eighth of the circle, from the vertical axis to the diagonal; the eight
    // mirrored pixels complete it.
    while (c.x < c.y) {
        _calcCircleHelper(&c);
        put_pixel(x0 + c.x, y0 + c.y, color);
        put_pixel(x0 - c.x, y0 + c.y, color);
        put_pixel(x0 + c.x, y0 - c.y, color);
        put_pixel(x0 - c.x, y0 - c.y, color);
        put_pixel(x0 + c.y, y0 + c.x, color);
        put_pixel(x0 - c.y, y0 + c.x, color);
        put_pixel(x0 + c.y, y0 - c.x, color);
        put_pixel(x0 - c.y, y0 - c.x, color);
    }
    LCD_DrawStop();
}

void LCD_FillCircle(u16 x0, u16 y0, u16 r, u16 color) {
    // The column through the centre, 2 * r + 1 pixels high; the helper then adds columns to both
    // sides of it.
    fill_area(x0, y0 - r, 1, 2 * r + 1, color);
    fillCircleHelper(x0, y0, r, 3, 0, color);
}

void LCD_DrawRoundRect(u16 x, u16 y, u16 w, u16 h, u16 r, u16 color) {
    // Copied to int so that wi - 2 * ri can go negative when the radius is too large; fill_area
    // then leaves that edge out. With w = 20 and r = 4 the top edge is 12 pixels, from x + 4 to x
    // + 15, and the arcs are centred on those two columns.
    int xi = x, yi = y, wi = w, hi = h, ri = r;
    fill_area(xi + ri, yi, wi - 2 * ri, 1, color);
    fill_area(xi + ri, yi + hi - 1, wi - 2 * ri, 1, color);
    fill_area(xi, yi + ri, 1, hi - 2 * ri, color);
    fill_area(xi + wi - 1, yi + ri, 1, hi - 2 * ri, color);
    drawCircleHelper(xi + ri, yi + ri, ri, 1, color);
    drawCircleHelper(xi + wi - ri - 1, yi + ri, ri, 2, color);
    drawCircleHelper(xi + wi - ri - 1, yi + hi - ri - 1, ri, 4, color);
    drawCircleHelper(xi + ri, yi + hi - ri - 1, ri, 8, color);
}

void LCD_FillRoundRect(u16 x, u16 y, u16 w, u16 h, u16 r, u16 color) {
    int xi = x, yi = y, wi = w, hi = h, ri = r;
    // The full-height middle block. The columns left and right of it start on the upper arcs and
    // are stretched down to the lower ones: with h = 20 and r = 4 the stretch is 11, so a column
    // with c.y = 4 is 2 * 4 + 1 + 11 = 20 high.
    fill_area(xi + ri, yi, wi - 2 * ri, hi, color);
    fillCircleHelper(xi + wi - ri - 1, yi + ri, ri, 1, hi - 2 * ri - 1, color);
    fillCircleHelper(xi + ri, yi + ri, ri, 2, hi - 2 * ri - 1, color);
}

/* Triangles */

void LCD_DrawTriangle(u16 x0, u16 y0, u16 x1, u16 y1, u16 x2, u16 y2, u16 color) {
    LCD_DrawLine(x0, y0, x1, y1, color);
    LCD_DrawLine(x1, y1, x2, y2, color);
    LCD_DrawLine(x2, y2, x0, y0, color);
}

// Fills row by row from the top corner down. One end of a row follows the long edge from corner 0
// to corner 2, the other follows edge 0-1 and then edge 1-2; fill_triangle_row puts the ends in
// order.
void LCD_FillTriangle(u16 x0, u16 y0, u16 x1, u16 y1, u16 x2, u16 y2, u16 color) {
    int px[3] = {x0, x1, x2};
    int py[3] = {y0, y1, y2};
    // Sort by y; only strictly greater corners move, so ties keep their order.
    static const u8 pairs[3][2] = {{0, 1}, {1, 2}, {0, 1}};
    // Three compare-and-swap steps sort three values: 30, 20, 10 becomes 20, 30, 10, then 20, 10,
    // 30, then 10, 20, 30. The x values must move along with their y.
    for (unsigned k = 0; k < ARRAY_SIZE(pairs); k++) {
        int i = pairs[k][0], j = pairs[k][1];
        if (py[i] > py[j]) {
            int t = py[i];
            py[i] = py[j], py[j] = t;
            t = px[i];
            px[i] = px[j], px[j] = t;
        }
    }
    // All corners lie on one row, so the edge divisions below would divide by zero. The row spans
    // the smallest to the largest x.
    if (py[0] == py[2]) {
        int a = px[0], b = px[0];
        for (int i = 1; i < 3; i++) {
            if (px[i] < a) a = px[i];
            if (px[i] > b) b = px[i];
        }
        fill_triangle_row(py[0], a, b, color);
        return;
    }
    // Products of two 16-bit spans do not fit an int.
    s64 dx01 = px[1] - px[0], dy01 = py[1] - py[0];
    s64 dx02 = px[2] - px[0], dy02 = py[2] - py[0];
    s64 dx12 = px[2] - px[1], dy12 = py[2] - py[1];
    // The middle row belongs to the second loop, except with a flat bottom, where dy12 is 0 and
    // the second loop must not run. With a flat top, last is above the first row, so the first
    // loop is skipped and dy01 = 0 is never a divisor.
    int last = py[1] == py[2] ? py[1] : py[1] - 1;
    s64 sa = 0, sb = 0;
    int yy = py[0];
    for (; yy <= last; yy++) {
        // sa and sb hold dx times the rows done so far and are divided afresh on each row, so
        // rounding errors don't add up.
        s64 a = px[0] + sa / dy01;
        s64 b = px[0] + sb / dy02;
        sa += dx01;
        sb += dx02;
        // Rows only go down, so once one is below the screen the rest are too.
        if (!fill_triangle_row(yy, a, b, color)) return;
    }
    // Continues at the row where the first loop stopped, with a now on edge 1-2 and b still on the
    // long edge.
    for (; yy <= py[2]; yy++) {
        s64 a = px[1] + dx12 * (yy - py[1]) / dy12;
        s64 b = px[0] + dx02 * (yy - py[0]) / dy02;
        if (!fill_triangle_row(yy, a, b, color)) return;
    }
}

/* Bitmap files */

// Reads the first len bytes of a file into hdr: how many there were, or -1 when it can't be
// opened.
static int read_start(const char *file, u8 *hdr, u32 len) {
    struct fcache_file fh;
    if (!FCACHE_Open(file, &fh)) return -1;
    u32 got = FCACHE_Read(&fh, 0, hdr, len);
    FCACHE_Close(&fh);
    return (int)got;
}

// Returns 1 only for a bit-field file whose four masks are those of ARGB1555. A file that can't be
// opened gives 0 silently; a short one or one without the BM mark gives 0 with a message.
u8 LCD_ImageIsTransparent(const char *file) {
    u8 hdr[BMP_HEADER_SIZE];
    int got = read_start(file, hdr, sizeof(hdr));
    if (got < 0) return 0;
    // The length is tested first, so bytes that were never read into hdr are not looked at.
    if (got != (int)sizeof(hdr) || hdr[0] != 'B' || hdr[1] != 'M') {
        tfp_printf("DEBUG: LCD_ImageIsTransparent: Buffer read issue?\n");
        return 0;
    }
    return rd32(hdr + 30) == 3 && rd16(hdr + 54) == argb1555_masks.red &&
           rd16(hdr + 58) == argb1555_masks.green && rd16(hdr + 62) == argb1555_masks.blue &&
           rd16(hdr + 66) == argb1555_masks.alpha;
}

// Reads just the size fields and doesn't check the pixel format, so success doesn't mean that the
// file can be drawn. Either pointer may be NULL; when 0 is returned, neither value is written.
u8 LCD_ImageDimensions(const char *file, u16 *w, u16 *h) {
    u8 hdr[BMP_DIMENSIONS_SIZE];
    int got = read_start(file, hdr, sizeof(hdr));
    if (got < 0) return 0;
    if (got != (int)sizeof(hdr) || hdr[0] != 'B' || hdr[1] != 'M') {
        tfp_printf("DEBUG: LCD_ImageDimensions: Buffer read issue?\n");
        return 0;
    }
    u32 height = rd32(hdr + 22);
    // Negated as unsigned, which is defined for every value: 0xFFFFFF10, that is -240, becomes
    // 240.
    if (height & 0x80000000u) height = 0u - height; // rows stored top row first
    if (w) *w = (u16)rd32(hdr + 18);
    if (h) *h = (u16)height;
    return 1;
}

void LCD_DrawWindowedImageFromFile(u16 x, u16 y, const char *file, s16 w, s16 h, u16 x_off,
                                   u16 y_off) {
    if (w == 0 || h == 0) return;
    struct fcache_file file_data, *fh = &file_data;
    if (!FCACHE_Open(file, fh)) {
        tfp_printf("DEBUG: LCD_DrawWindowedImageFromFile: Image not found: %s\n", file ? file : "");
        // A missing image leaves a black box of the requested size. With a negative w or h the
        // size is unknown, so nothing is drawn.
        if (w > 0 && h > 0) LCD_FillRect(x, y, (u16)w, (u16)h, 0);
        return;
    }
    struct bmp_info bmp;
    // From here on the file is open, and every way out has to close it.
    switch (read_bmp_header(fh, &bmp)) {
    case BMP_OK:
        break;
    case BMP_READ_ISSUE:
        FCACHE_Close(fh);
        tfp_printf("DEBUG: LCD_DrawWindowedImageFromFile: Buffer read issue?\n");
        return;
    case BMP_BAD_FORMAT:
        FCACHE_Close(fh);
        tfp_printf("DEBUG: LCD_DrawWindowedImageFromFile: BMP Format not correct\n");
        return;
    case BMP_BAD_MASKS:
        FCACHE_Close(fh);
        tfp_printf("DEBUG: LCD_DrawWindowedImageFromFile: BMP Format not correct second check\n");
        return;
    }
    int win_w = w < 0 ? bmp.width : w;
    int win_h = h < 0 ? bmp.height : h;
    // A negative size stands for the whole image and is not reduced by the offset: for an image
    // 100 wide, w = -1 with x_off = 10 asks for 110 and is refused.
    if (win_w + x_off > bmp.width || win_h + y_off > bmp.height) {
        tfp_printf("DEBUG: LCD_DrawWindowedImageFromFile (%s): Dimensions asked for are out of "
                   "bounds\n",
                   file);
        tfp_printf("size: (%d x %d) bounds(%d x %d)\n", (int)bmp.width, (int)bmp.height,
                   win_w + x_off, win_h + y_off);
        FCACHE_Close(fh);
        return;
    }
    draw_bmp_rows(fh, &bmp, x, y, win_w, win_h, x_off, y_off);
    FCACHE_Close(fh);
}

void LCD_DrawImageFromFile(u16 x, u16 y, const char *file) {
    LCD_DrawWindowedImageFromFile(x, y, file, -1, -1, 0, 0);
}

/* Static functions */

static void put_pixel(int x, int y, unsigned color) {
    // The test is made on signed values, before the casts would turn -1 into a huge coordinate.
    // The caller must have opened the screen.
    if (x >= 0 && x < LCD_WIDTH && y >= 0 && y < LCD_HEIGHT)
        LCD_DrawPixelXY((unsigned)x, (unsigned)y, color);
}

// Streams the on-screen part of a rectangle; an empty or negative size draws nothing.
static void fill_area(int x, int y, int w, int h, unsigned color) {
    if (w <= 0 || h <= 0) return;
    // The far corner is inclusive and must be worked out before x and y are clipped, or the
    // rectangle would shift instead of being cut: x = -5 with w = 10 gives x1 = 4 and leaves
    // columns 0 to 4.
    int x1 = x + w - 1, y1 = y + h - 1;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    if (x1 > LCD_WIDTH - 1) x1 = LCD_WIDTH - 1;
    if (y1 > LCD_HEIGHT - 1) y1 = LCD_HEIGHT - 1;
    if (x > x1 || y > y1) return;
    LCD_DrawStart((unsigned)x, (unsigned)y, (unsigned)x1, (unsigned)y1, DRAW_NWSE);
    // The count has to match the window just opened, since the pixels carry no positions.
    LCD_FillPixels(color, (unsigned)((x1 - x + 1) * (y1 - y + 1)));
    LCD_DrawStop();
}

// Shapes placed pixel by pixel open the whole screen; each pixel sets its own position.
static void open_screen(void) {
    LCD_DrawStart(0, 0, LCD_WIDTH - 1, LCD_HEIGHT - 1, DRAW_NWSE);
}

// f is the midpoint test for the next step, ddF_x is kept at 2 * x + 1 and ddF_y at -2 * y, so
// that the walk needs only additions.
static void start_circle(struct circle *c, int r) {
    c->f = 1 - r;
    c->ddF_x = 1;
    c->ddF_y = -2 * r;
    c->x = 0;
    c->y = r;
}

// Moves one column on, and one row inward when f shows that the midpoint is not inside the circle.
// With r = 3, f starts at -2; the steps give (1, 3) with f = 1, then (2, 2) with f = 2, where x <
// y ends the walk.
static void _calcCircleHelper(struct circle *c) {
    if (c->f >= 0) {
        c->y--;
        c->ddF_y += 2;
        c->f += c->ddF_y;
    }
    c->x++;
    c->ddF_x += 2;
    c->f += c->ddF_x;
}

// Draws quarter arcs chosen by bits: 1 top left, 2 top right, 4 bottom right, 8 bottom left. The
// points on the axes are left out; the straight edges of the rounded rectangle cover them.
static void drawCircleHelper(int x0, int y0, int r, unsigned int cornername, unsigned int color) {
    struct circle c;
    start_circle(&c, r);
    open_screen();
    while (c.x < c.y) {
        _calcCircleHelper(&c);
        if (cornername & 1) {
            put_pixel(x0 - c.y, y0 - c.x, color);
            put_pixel(x0 - c.x, y0 - c.y, color);
        }
        if (cornername & 2) {
            put_pixel(x0 + c.x, y0 - c.y, color);
            put_pixel(x0 + c.y, y0 - c.x, color);
        }
        if (cornername & 4) {
            put_pixel(x0 + c.x, y0 + c.y, color);
            put_pixel(x0 + c.y, y0 + c.x, color);
        }
        if (cornername & 8) {
            put_pixel(x0 - c.y, y0 + c.x, color);
            put_pixel(x0 - c.x, y0 + c.y, color);
        }
    }
    LCD_DrawStop();
}

// Fills half discs with vertical columns, stretched downward by delta. The bits differ from those
// of drawCircleHelper: here 1 is the right half and 2 the left half.
static void fillCircleHelper(int x0, int y0, int r, unsigned int cornername, int delta,
                             unsigned int color) {
    struct circle c;
    start_circle(&c, r);
    while (c.x < c.y) {
        _calcCircleHelper(&c);
        if (cornername & 1) {
            fill_area(x0 + c.x, y0 - c.y, 1, 2 * c.y + 1 + delta, color);
            // The same point mirrored at the diagonal, which fills the outer columns that c.x
            // doesn't reach.
            fill_area(x0 + c.y, y0 - c.x, 1, 2 * c.x + 1 + delta, color);
        }
        if (cornername & 2) {
            fill_area(x0 - c.x, y0 - c.y, 1, 2 * c.y + 1 + delta, color);
            fill_area(x0 - c.y, y0 - c.x, 1, 2 * c.x + 1 + delta, color);
        }
    }
}

// A spacing below 1 has no gaps: the line is drawn solid.
static void dashed_line(int x, int y, int len, int space, int vertical, unsigned color) {
    if (len <= 0) return;
    // Also keeps a spacing of 0 away from the division in the loop below.
    if (space <= 0) {
        if (vertical)
            fill_area(x, y, 1, len, color);
        else
            fill_area(x, y, len, 1, color);
        return;
    }
    int x1 = vertical ? x : x + len - 1;
    int y1 = vertical ? y + len - 1 : y;
    if (x1 < 0 || y1 < 0 || x >= LCD_WIDTH || y >= LCD_HEIGHT) return;
    open_screen();
    for (int i = 0; i < len; i++) {
        // i counts from the line's real start, even off the screen, so clipping doesn't shift the
        // pattern. With space = 3, pixels 0 to 2 are a gap, 3 to 5 a dash and 6 to 8 a gap again.
        if ((i / space) % 2 == 0) continue;
        if (vertical)
            put_pixel(x, y + i, color);
        else
            put_pixel(x + i, y, color);
    }
    LCD_DrawStop();
}

// One row of a filled triangle; returns 0 once the rows have left the bottom of the screen.
static int fill_triangle_row(int y, s64 a, s64 b, unsigned color) {
    if (y >= LCD_HEIGHT) return 0;
    if (a > b) {
        s64 t = a;
        a = b, b = t;
    }
    // Off to one side only: a later row may still reach the screen, so the caller is told to go
    // on.
    if (b < 0 || a >= LCD_WIDTH) return 1;
    // Clipped while still 64 bits wide, so the casts to int below can't lose anything.
    if (a < 0) a = 0;
    if (b > LCD_WIDTH - 1) b = LCD_WIDTH - 1;
    fill_area((int)a, y, (int)(b - a + 1), 1, color);
    return 1;
}

// BMP values are little-endian. Reading byte by byte works at any address, which matters for rows
// used directly from the mapped file.
static u16 rd16(const u8 *p) {
    return (u16)(p[0] | (p[1] << 8));
}

// Each byte is widened before its shift; a top byte of 0x80 or more shifted by 24 would not fit an
// int.
static u32 rd32(const u8 *p) {
    return (u32)p[0] | ((u32)p[1] << 8) | ((u32)p[2] << 16) | ((u32)p[3] << 24);
}

// hdr must hold the full BMP_HEADER_SIZE bytes. Without check_alpha the alpha mask of the file may
// be anything.
static int masks_are(const u8 *hdr, const struct bmp_masks *m, int check_alpha) {
    return rd16(hdr + 54) == m->red && rd16(hdr + 58) == m->green && rd16(hdr + 62) == m->blue &&
           (!check_alpha || rd16(hdr + 66) == m->alpha);
}

static enum bmp_result read_bmp_header(struct fcache_file *fh, struct bmp_info *bmp) {
    u8 hdr[BMP_HEADER_SIZE];
    if (FCACHE_Read(fh, 0, hdr, sizeof(hdr)) != sizeof(hdr) || hdr[0] != 'B' || hdr[1] != 'M')
        return BMP_READ_ISSUE;
    u32 compression = rd32(hdr + 30);
    // Accepts one plane of 16 bits per pixel, either uncompressed (0) or with bit-field masks (3).
    // Only the latter has its masks checked.
    if (rd16(hdr + 26) != 1 || rd16(hdr + 28) != 16 || (compression != 0 && compression != 3))
        return BMP_BAD_FORMAT;
    bmp->transparent = 0;
    if (compression == 3) {
        if (masks_are(hdr, &argb1555_masks, 1))
            bmp->transparent = 1;
        else if (!masks_are(hdr, &rgb565_masks, 0))
            return BMP_BAD_MASKS;
    }
    // Sizes are 16-bit everywhere else in the firmware; larger or negative widths are not
    // images we can have made. A negative height marks rows stored top row first.
    s32 width = (s32)rd32(hdr + 18);
    s32 height = (s32)rd32(hdr + 22);
    // Taken from the sign, so it must come before the height is made positive.
    bmp->top_down = height < 0;
    // INT32_MIN has no positive counterpart in 32 bits; it becomes INT32_MAX, which the size limit
    // below refuses.
    if (height < 0) height = height == INT32_MIN ? INT32_MAX : -height;
    if (width < 0 || width > BMP_MAX_DIMENSION || height > BMP_MAX_DIMENSION) return BMP_BAD_FORMAT;
    bmp->width = width;
    bmp->height = height;
    bmp->data_offset = rd32(hdr + 10);
    return BMP_OK;
}

// Draws the w x h window at (x_off, y_off), already checked to lie inside the image, at (x, y).
// Only the part on the screen is read and drawn, so the window never wraps the display's
// 16-bit cursor and a row never exceeds the row buffer.
static void draw_bmp_rows(struct fcache_file *fh, const struct bmp_info *bmp, int x, int y, int w,
                          int h, int x_off, int y_off) {
    // Static, so all calls share these buffers and one drawing must finish before another starts.
    static u8 row_buffer[IMAGE_ROW_PIXELS * 2];
    static u16 colors[IMAGE_ROW_PIXELS];
    if (w <= 0 || h <= 0 || x >= LCD_WIDTH || y >= LCD_HEIGHT) return;
    int shown_w = w < LCD_WIDTH - x ? w : LCD_WIDTH - x;
    int shown_h = h < LCD_HEIGHT - y ? h : LCD_HEIGHT - y; // rows 0..shown_h-1 of the window
    // Rows are padded to a multiple of 4 bytes: a width of 5 takes 10 bytes and is stored in 12.
    s64 stride = ((s64)bmp->width * 2 + 3) & ~(s64)3;
    // Rows are read in file order: bottom-up files from the window's bottom row upward.
    int first = bmp->top_down ? 0 : shown_h - 1;
    int step = bmp->top_down ? 1 : -1;
    // The direction must agree with the order in which rows are read, because opaque rows are
    // streamed without positions.
    LCD_DrawStart((unsigned)x, (unsigned)y, (unsigned)(x + shown_w - 1),
                  (unsigned)(y + shown_h - 1), bmp->top_down ? DRAW_NWSE : DRAW_SWNE);
    int row_had_gap = 0; // the previous row skipped a transparent pixel
    for (int n = 0, r = first; n < shown_h; n++, r += step) {
        // A bottom-up file counts its rows from the bottom: with height 100 and y_off 10, window
        // row 0 is file row 89.
        s64 file_row = bmp->top_down ? y_off + r : (s64)bmp->height - 1 - y_off - r;
        s64 pos = bmp->data_offset + file_row * stride + (s64)x_off * 2;
        u32 row_bytes = 2 * (u32)shown_w;
        // A damaged offset or a truncated file ends the drawing here or at the short read below;
        // rows already sent stay, and the window is still closed.
        if (pos > 0x7FFFFFFF) break;
        // A file held in memory is drawn from where it lies; one read otherwise.
        const u8 *row = FCACHE_Map(fh, (u32)pos, row_bytes);
        if (!row) {
            if (FCACHE_Read(fh, (u32)pos, row_buffer, row_bytes) != row_bytes) break;
            row = row_buffer;
        }
        if (!bmp->transparent) {
            for (int i = 0; i < shown_w; i++)
                colors[i] = rd16(row + 2 * i);
            LCD_DrawPixels(colors, (unsigned)shown_w);
            continue;
        }
        // A skipped pixel leaves the cursor behind, and placing a pixel moves the window's row
        // start, so after either the next opaque pixel is placed at its own position; the
        // opaque pixels that follow it go out as one run.
        int need_place = row_had_gap;
        row_had_gap = 0;
        int run = 0;
        // For a row of one clear, three opaque, one clear and one opaque pixel: the first opaque
        // one is placed, the next two go out as a run of 2 at the second gap, and the last is
        // placed.
        for (int i = 0; i < shown_w; i++) {
            u16 p = rd16(row + 2 * i);
            if (!(p & ARGB1555_OPAQUE)) {
                // The collected pixels lie left of this gap and must go out before the position
                // changes. The run may be empty, as with two gaps in a row.
                LCD_DrawPixels(colors, (unsigned)run);
                run = 0;
                need_place = 1;
                row_had_gap = 1;
                continue;
            }
            // Red and green move up one bit and blue stays, so the lowest of the six green bits is
            // 0: 0xFFFF becomes 0xFFDF.
            u16 color = (u16)(((p & 0x7FE0) << 1) | (p & 0x001F));
            if (need_place) {
                LCD_DrawPixelXY((unsigned)(x + i), (unsigned)(y + r), color);
                need_place = 0;
            } else {
                colors[run++] = color;
            }
        }
        // Sends what is left after the last gap; the next row reuses the buffer.
        LCD_DrawPixels(colors, (unsigned)run);
    }
    LCD_DrawStop();
}
