/*
 * Turns shapes described as point tests into anti-aliased pixels and writes the result as a 16-bit
 * BMP. Each shape builder returns a predicate with a bounding box, and the combining ones capture
 * whole shapes by value, so results can be nested freely. A canvas walks the part of the box that
 * lies on it, measures how much of a pixel the predicate accepts and passes that fraction to
 * blend(), which fills, rectangles, text and pastes share. Colours stay in floating point with
 * straight alpha until WriteBmp flattens them onto the matte and rounds them to 16 bits.
 */
#include "raster.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace img {

namespace {

// Gives 16 samples a pixel, so coverage moves in steps of 1/16; the cost of a fill grows with the
// square of this.
constexpr int kSamples = 4; // per axis
constexpr float kPi = 3.14159265358979f;

// Projects the point onto the line and clamps t to the ends, which is what makes strokes
// round-ended. For (0,0)-(10,0) and the point (13,4), t = 1.3 becomes 1 and the distance is 5. A
// segment of zero length keeps t = 0 and gives the distance to its point; Path relies on that for
// a single dot.
float dist_to_segment(float px, float py, float x0, float y0, float x1, float y1) {
    float dx = x1 - x0, dy = y1 - y0;
    float len2 = dx * dx + dy * dy;
    float t = len2 > 0 ? ((px - x0) * dx + (py - y0) * dy) / len2 : 0;
    t = std::clamp(t, 0.0f, 1.0f);
    float ex = x0 + t * dx - px, ey = y0 + t * dy - py;
    return std::sqrt(ex * ex + ey * ey);
}

// The 5 x 7 font: '#' is a set pixel.
struct Glyph {
    char ch;
    // Top row first. Every string needs five characters, because Text reads columns 0 to 4 without
    // checking the length.
    const char *rows[7];
};

// Holds capitals only, and the lookup compares characters exactly, so lower-case text finds no
// glyph. The order of entries is free.
const Glyph kFont[] = {
    {' ', {".....", ".....", ".....", ".....", ".....", ".....", "....."}},
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'J', {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"####.", "....#", "....#", ".###.", "....#", "....#", "####."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
    {'-', {".....", ".....", ".....", "#####", ".....", ".....", "....."}},
    {'+', {".....", "..#..", "..#..", "#####", "..#..", "..#..", "....."}},
    {'/', {"....#", "....#", "...#.", "..#..", ".#...", "#....", "#...."}},
    {'.', {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."}},
    {':', {".....", ".##..", ".##..", ".....", ".##..", ".##..", "....."}},
    {'%', {"##..#", "##..#", "...#.", "..#..", ".#...", "#..##", "#..##"}},
    {'?', {".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.."}},
    {'!', {"..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.."}},
};

const Glyph *find_glyph(char ch) {
    for (const Glyph &g : kFont)
        if (g.ch == ch) return &g;
    return nullptr;
}

} // namespace

// Bits above the low 24 are ignored. The red byte 0x2B becomes 43/255, about 0.169.
Color rgb(uint32_t hex, float alpha) {
    return Color{((hex >> 16) & 0xFF) / 255.0f, ((hex >> 8) & 0xFF) / 255.0f, (hex & 0xFF) / 255.0f,
                 alpha};
}

// Interpolates alpha as well and does not clamp t; callers keep it within 0..1.
Color mix(Color a, Color b, float t) {
    return Color{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
                 a.a + (b.a - a.a) * t};
}

// Half-open on the right and bottom, so two rectangles sharing an edge never both claim the same
// sample.
Shape Rect(float x0, float y0, float x1, float y1) {
    return Shape{[=](float x, float y) { return x >= x0 && x < x1 && y >= y0 && y < y1; }, x0, y0,
                 x1, y1};
}

// Measures the distance to the nearest point of the rectangle inset by r, which is zero away from
// the corners. In a 10 x 10 box with r = 3, (1,1) is nearest to (3,3): 8 <= 9, inside; (0.5,0.5)
// gives 12.5, outside. r must not exceed half the shorter side, or std::clamp gets its bounds
// reversed.
Shape RoundRect(float x0, float y0, float x1, float y1, float r) {
    return Shape{[=](float x, float y) {
                     if (x < x0 || x >= x1 || y < y0 || y >= y1) return false;
                     float cx = std::clamp(x, x0 + r, x1 - r);
                     float cy = std::clamp(y, y0 + r, y1 - r);
                     return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
                 },
                 x0, y0, x1, y1};
}

Shape Disc(float cx, float cy, float r) {
    return Ellipse(cx, cy, r, r);
}

Shape Ellipse(float cx, float cy, float rx, float ry) {
    return Shape{[=](float x, float y) {
                     float u = (x - cx) / rx, v = (y - cy) / ry;
                     return u * u + v * v <= 1.0f;
                 },
                 cx - rx, cy - ry, cx + rx, cy + ry};
}

// The inner disc includes its own border, so points exactly at r_in are cut away.
Shape Ring(float cx, float cy, float r_out, float r_in) {
    return Minus(Disc(cx, cy, r_out), Disc(cx, cy, r_in));
}

// Uses the even-odd rule: a point is inside when a ray to its right crosses an odd number of
// edges, so areas that overlap twice become holes. The outline closes itself. With no points the
// loop never runs and the box stays inverted, so nothing is painted.
Shape Polygon(std::vector<Point> pts) {
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (const Point &p : pts) {
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
    return Shape{[pts](float x, float y) {
                     bool in = false;
                     for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
                         const Point &a = pts[i], &b = pts[j];
                         // Treating one end as strict and the other as not counts a vertex shared
                         // by two edges correctly. It also skips horizontal edges, so the division
                         // never sees b.y - a.y = 0.
                         if ((a.y > y) != (b.y > y) &&
                             x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x)
                             in = !in;
                     }
                     return in;
                 },
                 x0, y0, x1, y1};
}

Shape Segment(float x0, float y0, float x1, float y1, float width) {
    return Path({{x0, y0}, {x1, y1}}, width);
}

// The box grows by half the width because round ends and joints reach that far. All segments form
// one predicate, so a translucent stroke is not painted twice where they meet.
Shape Path(std::vector<Point> pts, float width) {
    float h = width / 2;
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (const Point &p : pts) {
        x0 = std::min(x0, p.x - h), y0 = std::min(y0, p.y - h);
        x1 = std::max(x1, p.x + h), y1 = std::max(y1, p.y + h);
    }
    return Shape{
        [pts, h](float x, float y) {
            for (size_t i = 0; i + 1 < pts.size(); i++)
                if (dist_to_segment(x, y, pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y) <= h)
                    return true;
            // A single point becomes a dot as wide as the stroke; an empty list covers nothing.
            return pts.size() == 1 &&
                   dist_to_segment(x, y, pts[0].x, pts[0].y, pts[0].x, pts[0].y) <= h;
        },
        x0, y0, x1, y1};
}

Shape Arc(float cx, float cy, float r_out, float r_in, float from_deg, float to_deg) {
    Shape ring = Ring(cx, cy, r_out, r_in);
    return Shape{[=](float x, float y) {
                     if (!ring.inside(x, y)) return false;
                     // Canvas y grows downwards, so cy - y makes angles run counter-clockwise on
                     // screen.
                     float deg = std::atan2(cy - y, x - cx) * 180.0f / kPi;
                     if (deg < 0) deg += 360.0f;
                     float lo = std::fmod(from_deg + 360.0f, 360.0f);
                     float span = to_deg - from_deg;
                     // Measuring from the start angle lets an arc cross 0 degrees. From -30 to 30,
                     // lo is 330 and span 60: 10 degrees gives d = 40, inside, and 40 gives 70,
                     // outside. to_deg must not be below from_deg, or the negative span covers
                     // nothing.
                     float d = std::fmod(deg - lo + 720.0f, 360.0f);
                     return d <= span;
                 },
                 ring.x0, ring.y0, ring.x1, ring.y1};
}

// Overlaps are painted once, unlike two separate fills, which matters for translucent colours.
Shape Union(Shape a, Shape b) {
    return Shape{[a, b](float x, float y) { return a.inside(x, y) || b.inside(x, y); },
                 std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1),
                 std::max(a.y1, b.y1)};
}

// Cutting cannot enlarge a, so its box still bounds the result, though perhaps loosely.
Shape Minus(Shape a, Shape b) {
    return Shape{[a, b](float x, float y) { return a.inside(x, y) && !b.inside(x, y); }, a.x0, a.y0,
                 a.x1, a.y1};
}

// Disjoint boxes give an inverted box; the predicate rejects whatever few pixels a fill may still
// visit.
Shape Intersect(Shape a, Shape b) {
    return Shape{[a, b](float x, float y) { return a.inside(x, y) && b.inside(x, y); },
                 std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1),
                 std::min(a.y1, b.y1)};
}

// Moves the queried point back by the offset while the box moves forward.
Shape Translate(Shape s, float dx, float dy) {
    return Shape{[s, dx, dy](float x, float y) { return s.inside(x - dx, y - dy); }, s.x0 + dx,
                 s.y0 + dy, s.x1 + dx, s.y1 + dy};
}

Canvas::Canvas(int w, int h, Color fill) : w_(w), h_(h), px_((size_t)w * h, fill) {}

// Replaces the pixel, alpha included, instead of blending; positions off the canvas are ignored.
void Canvas::set(int x, int y, Color c) {
    if (x >= 0 && x < w_ && y >= 0 && y < h_) px_[(size_t)y * w_ + x] = c;
}

// Source-over compositing, with coverage scaling the paint's alpha. Opaque white at cover 0.5 over
// an empty pixel gives alpha 0.5 and still pure white, so edges do not darken.
void Canvas::blend(int x, int y, Color c, float cover) {
    if (x < 0 || x >= w_ || y < 0 || y >= h_ || cover <= 0) return;
    Color &d = px_[(size_t)y * w_ + x];
    float a = c.a * cover;
    float out_a = a + d.a * (1 - a);
    // Both layers are fully transparent here, and the division below would be by zero.
    if (out_a <= 0) {
        d = Color{0, 0, 0, 0};
        return;
    }
    d.r = (c.r * a + d.r * d.a * (1 - a)) / out_a;
    d.g = (c.g * a + d.g * d.a * (1 - a)) / out_a;
    d.b = (c.b * a + d.b * d.a * (1 - a)) / out_a;
    // Must come last: the three channels above need the old alpha.
    d.a = out_a;
}

// Samples sit at offsets 0.125, 0.375, 0.625 and 0.875. A vertical edge through the middle of a
// pixel takes two of four columns: 8/16 = 0.5.
static float coverage(const Shape &s, int x, int y) {
    int hits = 0;
    for (int j = 0; j < kSamples; j++)
        for (int i = 0; i < kSamples; i++)
            if (s.inside(x + (i + 0.5f) / kSamples, y + (j + 0.5f) / kSamples)) hits++;
    return (float)hits / (kSamples * kSamples);
}

// Only pixels touching the box are visited, so a box smaller than its shape would crop it. The
// inclusive upper bound may reach one pixel too far, where coverage is 0 and blend() does nothing.
void Canvas::fill(const Shape &s, Color c) {
    int xa = std::max(0, (int)std::floor(s.x0)), ya = std::max(0, (int)std::floor(s.y0));
    int xb = std::min(w_ - 1, (int)std::ceil(s.x1)), yb = std::min(h_ - 1, (int)std::ceil(s.y1));
    for (int y = ya; y <= yb; y++)
        for (int x = xa; x <= xb; x++)
            blend(x, y, c, coverage(s, x, y));
}

void Canvas::fill_vgradient(const Shape &s, Color top, Color bottom) {
    int xa = std::max(0, (int)std::floor(s.x0)), ya = std::max(0, (int)std::floor(s.y0));
    int xb = std::min(w_ - 1, (int)std::ceil(s.x1)), yb = std::min(h_ - 1, (int)std::ceil(s.y1));
    // The minus one lets the last row reach the bottom colour: for y from 0 to 10 the span is 9,
    // and row 9 gives t = 1. The minimum of 1 avoids dividing by zero for very flat shapes.
    float span = std::max(1.0f, s.y1 - s.y0 - 1);
    for (int y = ya; y <= yb; y++) {
        // Rounding the box outwards can put a row above or below it, hence the clamp.
        Color c = mix(top, bottom, std::clamp((y - s.y0) / span, 0.0f, 1.0f));
        for (int x = xa; x <= xb; x++)
            blend(x, y, c, coverage(s, x, y));
    }
}

void Canvas::rect(int x, int y, int w, int h, Color c) {
    for (int j = y; j < y + h; j++)
        for (int i = x; i < x + w; i++)
            blend(i, j, c, 1);
}

// The source's own alpha applies, so its transparent pixels leave this canvas as it was.
void Canvas::paste(const Canvas &src, int x, int y) {
    for (int j = 0; j < src.height(); j++)
        for (int i = 0; i < src.width(); i++)
            blend(x + i, y + j, src.at(i, j), 1);
}

// Each character advances 6 pixels, less the gap after the last: three characters at scale 2 take
// (18 - 1) * 2 = 34.
int TextWidth(const std::string &text, int scale) {
    return text.empty() ? 0 : ((int)text.size() * 6 - 1) * scale;
}

void Text(Canvas &c, int x, int y, const std::string &text, Color color, int scale) {
    for (size_t n = 0; n < text.size(); n++) {
        const Glyph *g = find_glyph(text[n]);
        // A missing glyph still uses up its cell, so later characters stay in place and TextWidth
        // remains right.
        if (!g) {
            fprintf(stderr, "no glyph for '%c'\n", text[n]);
            continue;
        }
        for (int row = 0; row < 7; row++)
            for (int col = 0; col < 5; col++)
                if (g->rows[row][col] == '#')
                    c.rect(x + ((int)n * 6 + col) * scale, y + row * scale, scale, scale, color);
    }
}

// Text larger than the box gets a negative offset and overhangs it; nothing clips it to the box.
void TextCentred(Canvas &c, int x, int y, int w, int h, const std::string &text, Color color,
                 int scale) {
    Text(c, x + (w - TextWidth(text, scale)) / 2, y + (h - 7 * scale) / 2, text, color, scale);
}

// Rounds to the nearest level, with bias counted in levels: 0.5 of 31 gives 16, but 15 with a bias
// of -0.47. Exact 0 and 1 are unmoved by the dither.
static int channel(float v, int max, float bias = 0) {
    return std::clamp((int)std::floor(v * max + 0.5f + bias), 0, max);
}

// Thresholds of the 4 x 4 ordered dither, centred on 0.
static float dither_bias(int x, int y) {
    static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    // The pattern repeats every 4 pixels. Values run from -0.46875 to 0.46875 and average 0, so
    // dithering keeps the mean brightness.
    return (bayer[y & 3][x & 3] + 0.5f) / 16.0f - 0.5f;
}

static uint16_t to565(Color c, float bias) {
    return (uint16_t)(channel(c.r, 31, bias) << 11 | channel(c.g, 63, bias) << 5 |
                      channel(c.b, 31, bias));
}

// Bit 15 marks the pixel opaque, which keeps opaque black (0x8000) apart from a transparent 0.
static uint16_t to1555(Color c, float bias) {
    return (uint16_t)(0x8000 | channel(c.r, 31, bias) << 10 | channel(c.g, 31, bias) << 5 |
                      channel(c.b, 31, bias));
}

uint16_t To565(Color c) {
    return to565(c, 0);
}

// Stores the low byte first whatever the host's byte order, as BMP requires; b must already be
// large enough.
static void put16(std::vector<uint8_t> &b, size_t at, uint32_t v) {
    b[at] = (uint8_t)v;
    b[at + 1] = (uint8_t)(v >> 8);
}

static void put32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

bool WriteBmp(const std::string &path, const Canvas &c, bool transparent, Color matte,
              bool dither) {
    // Pixels with less coverage than this are left out; the rest keep their smooth edge by
    // being blended into the matte.
    const float kOpaqueFrom = 0.4f;
    // 70 is 14 bytes of file header, 40 of information header and 16 of masks. Rows are padded to
    // 4 bytes: width 3 needs 6 and takes 8.
    const size_t header = 70, stride = ((size_t)c.width() * 2 + 3) & ~(size_t)3;
    std::vector<uint8_t> b(header + stride * c.height(), 0);
    b[0] = 'B', b[1] = 'M';
    put32(b, 2, (uint32_t)b.size());
    put32(b, 10, header);
    put32(b, 14, 40); // information header; the four colour masks follow it
    put32(b, 18, (uint32_t)c.width());
    // A positive height declares bottom-up rows and must agree with the row order used below.
    put32(b, 22, (uint32_t)c.height());
    put16(b, 26, 1);
    put16(b, 28, 16);
    // Compression type 3 means bit fields: readers take the channel layout from the masks.
    put32(b, 30, 3);
    put32(b, 34, (uint32_t)(stride * c.height()));
    put32(b, 38, 2835); // 72 dpi
    put32(b, 42, 2835);
    // These masks must match the bit layouts of to1555 and to565.
    if (transparent) {
        put32(b, 54, 0x7C00), put32(b, 58, 0x03E0), put32(b, 62, 0x001F), put32(b, 66, 0x8000);
    } else {
        put32(b, 54, 0xF800), put32(b, 58, 0x07E0), put32(b, 62, 0x001F), put32(b, 66, 0);
    }
    for (int y = 0; y < c.height(); y++) {
        size_t row = header + stride * (size_t)(c.height() - 1 - y);
        for (int x = 0; x < c.width(); x++) {
            Color p = c.at(x, y);
            // Lays the colour over the matte in proportion to its alpha; the 16-bit value keeps no
            // partial alpha.
            Color flat = mix(matte, Color{p.r, p.g, p.b, 1}, p.a);
            float bias = dither ? dither_bias(x, y) : 0;
            uint16_t v;
            // The cut uses the original alpha: 7/16 = 0.4375 is kept, 6/16 = 0.375 becomes 0.
            if (transparent)
                v = p.a < kOpaqueFrom ? 0 : to1555(flat, bias);
            else
                v = to565(flat, bias);
            put16(b, row + 2 * (size_t)x, v);
        }
    }
    FILE *fh = fopen(path.c_str(), "wb");
    if (!fh) return false;
    bool ok = fwrite(b.data(), 1, b.size(), fh) == b.size();
    // fclose comes first so that it runs even after a short write, and its result counts because
    // buffered data may fail only then.
    return fclose(fh) == 0 && ok;
}

} // namespace img
