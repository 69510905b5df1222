/*
 * Draws the shipped pictures from geometric shapes and encodes the USB symbol as a fixed-size
 * block of run bytes. MakePictures walks the manifest, finds the drawing function with the same
 * path, runs it and compares the canvas size with the manifest, ending the program on a mismatch.
 * The drawing functions each return a new canvas and share no changing state; within one, later
 * fills lie over earlier ones, so their order matters. The USB symbol takes a separate path: it is
 * drawn in white on black, reduced to one bit per pixel, turned into runs by MakeUsbLogo and
 * printed as C source by UsbLogoSource.
 */
#include "pictures.h"

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <map>

namespace img {

using namespace palette;

namespace {

constexpr float kPi = 3.14159265358979f;

// The header is a gradient but a picture carries a single matte, so one blend of the two end
// colours stands for the whole band. MakePictures picks this one for drawings marked on_header and
// body_matte for the others.
Color header_matte() {
    return mix(rgb(kHeaderTop), rgb(kHeaderBottom), 0.5f);
}
Color body_matte() {
    return mix(rgb(kBodyTop), rgb(kBodyBottom), 0.2f);
}

// An outline of the given width along the inside of a rounded rectangle.
Shape Frame(float x0, float y0, float x1, float y1, float r, float width) {
    // The inner corner radius shrinks by the outline width so that the line stays equally thick
    // around the corners. The battery's Frame(2, 4, 40, 18, 3, 2) cuts out a rectangle from (4, 6)
    // to (38, 16) with radius 1. A radius no larger than the width gives square inner corners
    // instead of a negative radius.
    return Minus(RoundRect(x0, y0, x1, y1, r), RoundRect(x0 + width, y0 + width, x1 - width,
                                                         y1 - width, r > width ? r - width : 0));
}

// A cog of `teeth` teeth around (cx, cy).
Shape Cog(float cx, float cy, float r_body, float r_tip, float r_hole, int teeth, float half) {
    Shape s = Disc(cx, cy, r_body);
    for (int k = 0; k < teeth; k++) {
        // Teeth are spread evenly over the full circle, the first pointing right; 8 teeth stand 45
        // degrees apart.
        float a = 2 * kPi * k / teeth;
        float dx = std::cos(a), dy = std::sin(a);
        // This is the tooth's direction turned by a right angle and scaled to half the tooth's
        // width, so adding and subtracting it gives the two sides.
        float nx = -dy * half, ny = dx * half;
        // Each tooth starts one pixel inside the body, because its straight base would otherwise
        // leave slivers against the round edge. The factor 0.8 narrows the tip: with half = 2.2 a
        // tooth is 4.4 wide at the base and 3.52 at the tip.
        float r0 = r_body - 1;
        s = Union(s, Polygon({{cx + dx * r0 + nx, cy + dy * r0 + ny},
                              {cx + dx * r_tip + nx * 0.8f, cy + dy * r_tip + ny * 0.8f},
                              {cx + dx * r_tip - nx * 0.8f, cy + dy * r_tip - ny * 0.8f},
                              {cx + dx * r0 - nx, cy + dy * r0 - ny}}));
    }
    return Minus(s, Disc(cx, cy, r_hole));
}

/* Background and splash */

Canvas background() {
    Canvas c(320, 240);
    c.fill_vgradient(Rect(0, 0, 320, 31), rgb(kHeaderTop), rgb(kHeaderBottom));
    // Row 31 separates the header, rows 0 to 30, from the body, which starts at row 32.
    // Canvas::rect takes a position and a size here, unlike the Rect shape, which takes two
    // opposite corners.
    c.rect(0, 31, 320, 1, mix(rgb(kHeaderBottom), rgb(kAccent), 0.45f));
    c.fill_vgradient(Rect(0, 32, 320, 240), rgb(kBodyTop), rgb(kBodyBottom));
    return c;
}

// The letters of the word mark, as strokes in a 36-pixel-high box.
struct Letter {
    float width;
    std::function<Shape(float x, float y)> shape;
};

// In all the letter functions x and y place the centre line of the strokes, not their outer edge,
// so a 6-pixel stroke reaches 3 pixels beyond the box. The widths in splash() are measured the
// same way.
Shape letter_t(float x, float y) {
    return Union(Segment(x, y, x + 26, y, 6), Segment(x + 13, y, x + 13, y + 36, 6));
}
Shape letter_a(float x, float y) {
    return Union(Path({{x, y + 36}, {x + 14, y}, {x + 28, y + 36}}, 6),
                 Segment(x + 6, y + 24, x + 22, y + 24, 5));
}
Shape letter_v(float x, float y) {
    return Path({{x, y}, {x + 14, y + 36}, {x + 28, y}}, 6);
}
Shape letter_r(float x, float y) {
    // The arc's radii 12.5 and 6.5 give a 6-pixel stroke whose middle runs at radius 9.5. Centred
    // at y + 9.5, it meets the horizontal strokes at y and y + 19 exactly; moving either bar means
    // changing the arc as well.
    Shape bowl = Union(
        Path({{x, y + 19}, {x, y}, {x + 14, y}}, 6),
        Union(Arc(x + 14, y + 9.5f, 12.5f, 6.5f, -90, 90), Segment(x + 14, y + 19, x, y + 19, 6)));
    return Union(Union(bowl, Segment(x, y, x, y + 36, 6)),
                 Segment(x + 12, y + 19, x + 24, y + 36, 6));
}
// The single stroke has no horizontal extent between centre lines, which is why its entry in the
// widths table of splash() is 0 and the gaps on both sides are large.
Shape letter_i(float x, float y) {
    return Segment(x, y, x, y + 36, 6);
}
Shape letter_n(float x, float y) {
    return Path({{x, y + 36}, {x, y}, {x + 24, y + 36}, {x + 24, y}}, 6);
}

Canvas splash() {
    const int w = 256, h = 140;
    Canvas c(w, h);
    // A transmitter: body, screen, two sticks and the aerial.
    c.fill(Segment(160, 22, 172, 4, 3), rgb(kInk));
    // The tip sits on the right end of the aerial drawn just before it, so it has to be filled
    // second.
    c.fill(Disc(172.5f, 4, 3), rgb(kAccent));
    c.fill(RoundRect(84, 20, 172, 76, 12), rgb(kBorder));
    c.fill_vgradient(RoundRect(85.5f, 21.5f, 170.5f, 74.5f, 10.5f), rgb(kSurfaceTop),
                     rgb(kSurfaceBottom));
    c.fill(RoundRect(114, 27, 142, 41, 2), rgb(kAccent));
    c.fill(RoundRect(115.5f, 28.5f, 140.5f, 39.5f, 1), rgb(kAccentDeep));
    c.fill(Rect(118, 31, 130, 32.5f), rgb(kAccent));
    c.fill(Rect(118, 35, 136, 36.5f), rgb(kAccentDim));
    // The two sticks mirror each other about the picture's middle, x = 128: the left knob leans 3
    // pixels to the left and the right one 3 pixels to the right, both 7 pixels above the centre
    // of their gimbal.
    for (float cx : {104.0f, 152.0f}) {
        c.fill(Disc(cx, 54, 12), rgb(kField));
        c.fill(Ring(cx, 54, 12, 10.5f), rgb(kBorder));
        c.fill(Segment(cx, 54, cx + (cx < 128 ? -3 : 3), 47, 3), rgb(kMuted));
        c.fill(Disc(cx + (cx < 128 ? -3 : 3), 47, 3.5f), rgb(kAccent));
    }
    // The word mark.
    const std::function<Shape(float, float)> letters[] = {letter_t, letter_a, letter_v,
                                                          letter_r, letter_i, letter_n};
    // The entries run parallel to letters and gaps; a changed letter shape needs its new
    // centre-line width here, or the following letters and the centring go wrong.
    const float widths[] = {26, 28, 28, 24, 0, 24};
    // Space after each letter; diagonal neighbours sit closer.
    const float gaps[] = {5, 7, 12, 13, 13, 0};
    // The widths add up to 130 and the gaps to 50, so the word is 180 wide and starts at x = (256
    // - 180) / 2 = 38. The last gap is 0 because trailing space would push the word off centre.
    float total = 0;
    for (int i = 0; i < 6; i++)
        total += widths[i] + gaps[i];
    float x = (w - total) / 2, y = 90;
    for (int i = 0; i < 6; i++) {
        c.fill(letters[i](x, y), rgb(kInk));
        x += widths[i] + gaps[i];
    }
    // The underline goes 3 pixels past the word on each side, half a stroke, to line up with the
    // outer edges of the letters: from 35 to 221.
    c.fill(RoundRect((w - total) / 2 - 3, 134, (w + total) / 2 + 3, 137, 1.5f), rgb(kAccent));
    return c;
}

/* Buttons and value selectors */

Canvas button(int w, int h, bool menu) {
    // Both looks share one canvas of twice the button's height, state 0 on top and state 1, the
    // pressed look, starting at row h.
    Canvas c(w, 2 * h);
    for (int state = 0; state < 2; state++) {
        float y0 = (float)(state * h);
        float r = h >= 24 ? 5 : 4;
        if (state == 0) {
            c.fill(RoundRect(0, y0, w, y0 + h, r), rgb(kBorder));
            // The face is inset by one pixel with a radius one smaller, so what remains visible of
            // the fill beneath is an even one-pixel border.
            c.fill_vgradient(RoundRect(1, y0 + 1, w - 1, y0 + h - 1, r - 1), rgb(kSurfaceTop),
                             rgb(kSurfaceBottom));
            // The light line under the top border stops short of the rounded corners by the
            // radius, since it would stick out of the curve otherwise.
            c.fill(Rect(r, y0 + 1, w - r, y0 + 2), rgb(0xFFFFFF, 0.07f));
        } else {
            c.fill(RoundRect(0, y0, w, y0 + h, r), rgb(kAccent));
            c.fill_vgradient(RoundRect(1, y0 + 1, w - 1, y0 + h - 1, r - 1), rgb(kAccentDim),
                             rgb(kAccentDeep));
        }
        if (menu) {
            // The chevron is placed from the right edge and the middle of the current state, so it
            // follows any button size. At 280 x 24 the normal one runs from (265, 8) over (269,
            // 12) to (265, 16).
            float cy = y0 + h / 2.0f;
            c.fill(Path({{w - 15.0f, cy - 4}, {w - 11.0f, cy}, {w - 15.0f, cy + 4}}, 2),
                   rgb(state ? kInk : kMuted));
        }
    }
    return c;
}

// There is a single look with no pressed copy below, so the canvas is 16 high; pressable only
// selects the colours.
Canvas spin(int w, bool pressable) {
    Canvas c(w, 16);
    if (pressable) {
        c.fill(RoundRect(0, 0, w, 16, 3), rgb(kAccentDim));
        c.fill_vgradient(RoundRect(1, 1, w - 1, 15, 2), rgb(kSurfaceTop), rgb(kSurfaceBottom));
    } else {
        c.fill(RoundRect(0, 0, w, 16, 3), mix(rgb(kBorder), rgb(kField), 0.3f));
        c.fill(RoundRect(1, 1, w - 1, 15, 2), rgb(kField));
    }
    return c;
}

Canvas arrows16() {
    Canvas c(64, 32);
    // Chevrons of up, down, right and left in a 16 x 16 cell.
    const std::vector<Point> chevrons[4] = {
        {{4.5f, 9.8f}, {8, 6.3f}, {11.5f, 9.8f}},
        {{4.5f, 6.2f}, {8, 9.7f}, {11.5f, 6.2f}},
        {{6.3f, 4.5f}, {9.8f, 8}, {6.3f, 11.5f}},
        {{9.7f, 4.5f}, {6.2f, 8}, {9.7f, 11.5f}},
    };
    // The direction selects the column and the state the row, so the order of the chevron table is
    // the order in the bitmap. The pressed right arrow, dir 2 and state 1, has its cell at (32,
    // 16), and its point (9.8, 8) moves to (41.8, 24).
    for (int dir = 0; dir < 4; dir++) {
        for (int state = 0; state < 2; state++) {
            float ox = dir * 16.0f, oy = state * 16.0f;
            std::vector<Point> pts;
            for (Point p : chevrons[dir])
                pts.push_back({p.x + ox, p.y + oy});
            if (state == 0) {
                c.fill(RoundRect(ox, oy, ox + 16, oy + 16, 3.5f), rgb(kBorder));
                c.fill_vgradient(RoundRect(ox + 1, oy + 1, ox + 15, oy + 15, 2.5f),
                                 rgb(kSurfaceTop), rgb(kSurfaceBottom));
                c.fill(Path(pts, 2.2f), rgb(kAccent));
            } else {
                c.fill(RoundRect(ox, oy, ox + 16, oy + 16, 3.5f), rgb(kAccent));
                c.fill(Path(pts, 2.2f), rgb(kDark));
            }
        }
    }
    return c;
}

/* Header icons */

// Draws a glyph into a 32 x 31 cell in its main and highlight colours.
using Glyph = std::function<void(Canvas &, Color fg, Color hi)>;

// Glyphs use fixed coordinates within one cell and know nothing of an offset, so each state is
// drawn on its own 32 x 31 canvas and then pasted, the pressed one at row 31.
Canvas header_icon(const Glyph &glyph) {
    Canvas c(32, 62);
    Canvas normal(32, 31), pressed(32, 31);
    glyph(normal, rgb(kInk), rgb(kAccent));
    // The plate must be filled before the glyph, or it would cover it. Both glyph colours are dark
    // in this state, because an accent-coloured highlight would vanish on the accent-coloured
    // plate.
    pressed.fill(RoundRect(1, 1, 31, 30, 7), rgb(kAccent));
    glyph(pressed, rgb(kDark), rgb(kDark));
    c.paste(normal, 0, 0);
    c.paste(pressed, 0, 31);
    return c;
}

void glyph_exit(Canvas &c, Color fg, Color hi) {
    c.fill(Ring(16, 15.5f, 11.5f, 9.5f), fg);
    c.fill(Segment(21, 15.5f, 11, 15.5f, 2.5f), hi);
    c.fill(Path({{15, 10.5f}, {10.5f, 15.5f}, {15, 20.5f}}, 2.5f), hi);
}

void glyph_options(Canvas &c, Color fg, Color hi) {
    c.fill(Segment(8.5f, 9.5f, 23.5f, 9.5f, 3), fg);
    c.fill(Segment(8.5f, 15.5f, 23.5f, 15.5f, 3), hi);
    c.fill(Segment(8.5f, 21.5f, 23.5f, 21.5f, 3), fg);
}

// The highlight parameter is left unnamed because this glyph has one colour; it must still be
// there for the function to fit the Glyph type.
void glyph_prevpage(Canvas &c, Color fg, Color) {
    c.fill(Path({{19, 7.5f}, {11, 15.5f}, {19, 23.5f}}, 3.5f), fg);
}

void glyph_nextpage(Canvas &c, Color fg, Color) {
    c.fill(Path({{13, 7.5f}, {21, 15.5f}, {13, 23.5f}}, 3.5f), fg);
}

void glyph_chantest(Canvas &c, Color fg, Color hi) {
    // These are the y positions of the bar tops, so a smaller number is a taller bar; all stand on
    // y = 25. The bars are 3.4 wide at steps of 4.6, and the last ends at 5.5 + 18.4 + 3.4 = 27.3,
    // just within the base line's end at 28.
    const float tops[] = {15, 9, 18, 6, 12};
    for (int i = 0; i < 5; i++) {
        float x = 5.5f + i * 4.6f;
        c.fill(RoundRect(x, tops[i], x + 3.4f, 25, 1), hi);
    }
    c.fill(Rect(4, 26, 28, 27.5f), fg);
}

void glyph_plane_small(Canvas &c, Color fg, Color) {
    c.fill(Segment(16, 5, 16, 26, 3.5f), fg);
    c.fill(Polygon({{14.5f, 12},
                    {17.5f, 12},
                    {29, 17},
                    {29, 19.5f},
                    {17.5f, 17.5f},
                    {14.5f, 17.5f},
                    {3, 19.5f},
                    {3, 17}}),
           fg);
    c.fill(Polygon({{14.8f, 22.5f}, {17.2f, 22.5f}, {22, 25}, {22, 26.5f}, {10, 26.5f}, {10, 25}}),
           fg);
}

void glyph_order(Canvas &c, Color fg, Color hi) {
    c.fill(Segment(11, 9, 11, 24, 2.5f), fg);
    c.fill(Path({{6.5f, 13.5f}, {11, 8.5f}, {15.5f, 13.5f}}, 2.5f), fg);
    c.fill(Segment(21, 7, 21, 22, 2.5f), hi);
    c.fill(Path({{16.5f, 17.5f}, {21, 22.5f}, {25.5f, 17.5f}}, 2.5f), hi);
}

void glyph_layout_add(Canvas &c, Color fg, Color hi) {
    // Only the frame takes the main colour; the plus sign inside is built from two equal strokes
    // crossing at the frame's centre, (16, 15.5).
    c.fill(Frame(5.5f, 5, 26.5f, 26, 4, 2), fg);
    c.fill(Segment(16, 10.5f, 16, 20.5f, 2.6f), hi);
    c.fill(Segment(11, 15.5f, 21, 15.5f, 2.6f), hi);
}

void glyph_layout_cfg(Canvas &c, Color fg, Color) {
    c.fill(Cog(16, 15.5f, 8, 11.5f, 3.5f, 8, 2.2f), fg);
}

/* Battery and transmit power */

Canvas battery() {
    Canvas c(48, 22);
    c.fill(Frame(2, 4, 40, 18, 3, 2), rgb(kInk));
    c.fill(RoundRect(40, 8, 44, 14, 1), rgb(kInk));
    for (int i = 0; i < 4; i++) {
        // The four cells start at 6, 14, 22 and 30 and leave gaps of 1.5. The last ends at 36.5,
        // clear of the outline's inner edge at 38.
        float x = 6 + i * 8.0f;
        c.fill(RoundRect(x, 8, x + 6.5f, 14, 1), rgb(kAccent));
    }
    return c;
}

Canvas txpower() {
    Canvas c(384, 24);
    for (int level = 0; level < 8; level++) {
        // Every level draws a full aerial and all eight bars in its own 48-pixel cell; levels
        // differ only in how many bars are lit.
        float ox = level * 48.0f;
        c.fill(Segment(ox + 7, 8, ox + 7, 21, 2), rgb(kInk));
        c.fill(Path({{ox + 3, 4}, {ox + 7, 9}, {ox + 11, 4}}, 2), rgb(kInk));
        for (int i = 0; i < 8; i++) {
            // Bars grow upward from y = 21 by 2 pixels a step, from 3 to 17 high. The comparison
            // below includes the level itself, so level 0 lights one bar and level 7 lights all
            // eight. The last bar ends 46 pixels into the cell, inside its 48.
            float x = ox + 15 + 4 * i, h = 3 + 2.0f * i;
            c.fill(RoundRect(x, 21 - h, x + 3, 21, 0.8f),
                   i <= level ? rgb(kAccent) : rgb(0x334055));
        }
    }
    return c;
}

/* Toggle icons */

using Icon = std::function<void(Canvas &)>;

Canvas strip(const std::vector<Icon> &icons, size_t expected) {
    // The count is checked before anything is drawn, so an icon added to a list without raising
    // its TOGGLE count in the manifest ends the program with both numbers instead of giving a
    // strip of another width.
    if (icons.size() != expected) {
        fprintf(stderr, "icon strip has %zu icons, the manifest says %zu\n", icons.size(),
                expected);
        exit(1);
    }
    Canvas c(32 * (int)icons.size(), 31);
    for (size_t i = 0; i < icons.size(); i++) {
        // Each icon gets a fresh cell, so it can use coordinates from 0 and starts without
        // anything left over from its neighbour. An icon that draws nothing leaves its cell as
        // created.
        Canvas cell(32, 31);
        icons[i](cell);
        c.paste(cell, 32 * (int)i, 0);
    }
    return c;
}

void power(Canvas &c, Color col) {
    // Arc angles have 90 at the top. Running from 120 to 420 sweeps 300 degrees and leaves a gap
    // between 60 and 120, where the vertical stroke passes; the end lies above 360 so that the
    // range can cross zero.
    c.fill(Arc(16, 16.5f, 10, 7.5f, 120, 420), col);
    c.fill(Segment(16, 5.5f, 16, 15, 2.6f), col);
}

void lock(Canvas &c, bool closed) {
    Color col = closed ? rgb(kAccent) : rgb(kMuted);
    float top = closed ? 12 : 7.5f;
    // The shackle's radii match its legs: 16 - 6.2 = 9.8 and 16 - 3.8 = 12.2 are the left leg's
    // edges, and the right leg mirrors them. Change the radii and the legs together, or steps
    // appear at the joints.
    c.fill(Arc(16, top, 6.2f, 3.8f, 0, 180), col);
    c.fill(Rect(19.8f, top, 22.2f, 15), col);
    // The left leg shows the state. Closed, it runs to 15 and so into the body, which begins at
    // 14; open, the shackle is raised to 7.5 and this leg ends at 10, hanging free, while the
    // right one still reaches the body.
    c.fill(Rect(9.8f, top, 12.2f, closed ? 15 : top + 2.5f), col);
    c.fill(RoundRect(8.5f, 14, 23.5f, 27, 2), col);
    c.fill(Disc(16, 19.5f, 2), rgb(kDark));
    c.fill(Rect(15.2f, 19.5f, 16.8f, 23.5f), rgb(kDark));
}

void wheel(Canvas &c, float cx, float cy) {
    c.fill(Ring(cx, cy, 6.5f, 3.5f), rgb(kInk));
    c.fill(Disc(cx, cy, 1.6f), rgb(kInk));
}

// Landing gear under the fuselage, with an arrow for the way it went.
void gear_down(Canvas &c) {
    c.fill(Rect(3, 4, 29, 6), rgb(kMuted));
    // The strut ends at 15, exactly the top of the tyre: wheel centre 21.5 minus outer radius 6.5.
    // gear_up leaves the strut out and moves the wheel up against the fuselage bar.
    c.fill(Segment(12, 6, 12, 15, 3), rgb(kInk));
    wheel(c, 12, 21.5f);
    c.fill(Segment(25, 10, 25, 25, 2.4f), rgb(kAccent));
    c.fill(Path({{21.5f, 21.5f}, {25, 25.5f}, {28.5f, 21.5f}}, 2.4f), rgb(kAccent));
}

void gear_up(Canvas &c) {
    c.fill(Rect(3, 4, 29, 6), rgb(kMuted));
    wheel(c, 12, 13);
    c.fill(Segment(25, 11, 25, 26, 2.4f), rgb(kAccent));
    c.fill(Path({{21.5f, 14.5f}, {25, 10.5f}, {28.5f, 14.5f}}, 2.4f), rgb(kAccent));
}

void flap(Canvas &c, float deg) {
    // A wing section, nose to the left, with its flap hinged behind the trailing edge.
    c.fill(Polygon({{2.5f, 15},
                    {3.5f, 12.4f},
                    {6.5f, 10.6f},
                    {11, 10},
                    {16, 11.2f},
                    {21.5f, 13.6f},
                    {21.5f, 15.6f},
                    {16, 16.2f},
                    {10, 16.6f},
                    {5, 16.6f},
                    {3, 16}}),
           rgb(kInk));
    // The canvas y axis points down, so a positive angle lowers the flap, the opposite sense to
    // the Arc angles. At 50 degrees the 6-pixel stroke ends near (27.4, 19.2); at 0 it continues
    // straight behind the wing.
    float a = deg * kPi / 180;
    c.fill(Segment(23.5f, 14.6f, 23.5f + 6 * std::cos(a), 14.6f + 6 * std::sin(a), 2.8f),
           rgb(kAccent));
    c.fill(Rect(2, 22, 30, 23), rgb(kMuted, 0.6f));
}

void bulb(Canvas &c, bool on) {
    Color col = on ? rgb(kAccent) : rgb(kMuted);
    if (on) {
        c.fill(Disc(16, 12.5f, 6.5f), col);
        for (int k = 0; k < 5; k++) {
            // The five rays stand at 198, 234, 270, 306 and 342 degrees. With y pointing down the
            // sines are negative, so they fan out over the top half; the middle one runs from (16,
            // 3.5) to (16, 0.5), near the cell's upper edge.
            float a = kPi * (1.1f + 0.2f * k);
            c.fill(Segment(16 + 9 * std::cos(a), 12.5f + 9 * std::sin(a), 16 + 12 * std::cos(a),
                           12.5f + 12 * std::sin(a), 2),
                   col);
        }
    } else {
        c.fill(Ring(16, 12.5f, 6.5f, 4.5f), col);
    }
    c.fill(Rect(12.5f, 20, 19.5f, 22), rgb(kInk));
    c.fill(Rect(12.5f, 23, 19.5f, 25), rgb(kInk));
    c.fill(RoundRect(14, 26, 18, 28, 1), rgb(kInk));
}

void propeller(Canvas &c, bool on) {
    Color col = on ? rgb(kAccent) : rgb(kMuted);
    c.fill(Path({{5.5f, 21}, {26.5f, 10}}, 4.5f), col);
    c.fill(Disc(16, 15.5f, 3.5f), rgb(kInk));
    if (on) {
        // The two motion arcs are the same 50-degree piece half a turn apart, one for each blade.
        c.fill(Arc(16, 15.5f, 14, 12, 35, 85), rgb(kInk));
        c.fill(Arc(16, 15.5f, 14, 12, 215, 265), rgb(kInk));
    }
}

void stopwatch(Canvas &c) {
    c.fill(Ring(16, 17.5f, 10, 7.8f), rgb(kInk));
    c.fill(RoundRect(13.5f, 3, 18.5f, 6, 1), rgb(kInk));
    c.fill(Rect(15, 5, 17, 8), rgb(kInk));
    c.fill(Segment(16, 17.5f, 16, 11.5f, 2.2f), rgb(kAccent));
    c.fill(Segment(16, 17.5f, 20, 17.5f, 2.2f), rgb(kAccent));
}

void camera(Canvas &c) {
    c.fill(RoundRect(4.5f, 10, 27.5f, 26, 3), rgb(kInk));
    c.fill(RoundRect(11, 6.5f, 20, 11, 1.5f), rgb(kInk));
    c.fill(Disc(16, 18, 5.5f), rgb(kDark));
    c.fill(Disc(16, 18, 3.5f), rgb(kAccent));
}

void record(Canvas &c) {
    c.fill(Ring(16, 15.5f, 11, 9), rgb(kInk));
    c.fill(Disc(16, 15.5f, 6), rgb(kAccent));
}

void home(Canvas &c) {
    Shape house =
        Polygon({{16, 4.5f}, {28, 15.5f}, {25, 15.5f}, {25, 27}, {7, 27}, {7, 15.5f}, {4, 15.5f}});
    // The doorway is cut out of the house and then filled by the same rectangle in another colour.
    // Both rectangles have to change together, or a transparent gap or an overlap appears.
    c.fill(Minus(house, Rect(13.5f, 19, 18.5f, 27)), rgb(kInk));
    c.fill(Rect(13.5f, 19, 18.5f, 27), rgb(kAccent));
}

void bell(Canvas &c, bool muted) {
    Color col = muted ? rgb(kMuted) : rgb(kInk);
    c.fill(
        Union(Ellipse(16, 13.5f, 7, 7.5f), Polygon({{9, 13.5f}, {23, 13.5f}, {25, 22}, {7, 22}})),
        col);
    c.fill(RoundRect(5.5f, 21, 26.5f, 23.5f, 1), col);
    c.fill(Disc(16, 25.5f, 2.3f), muted ? col : rgb(kAccent));
    c.fill(RoundRect(14.5f, 4, 17.5f, 7, 1), col);
    // The stroke comes last so that it crosses the finished bell, in the ink colour because the
    // muted bell itself is grey.
    if (muted) c.fill(Segment(6, 5, 26, 27, 2.6f), rgb(kInk));
}

void check(Canvas &c) {
    c.fill(Path({{7.5f, 16}, {13.5f, 22}, {24.5f, 9}}, 3.6f), rgb(kAccent));
}

void cross(Canvas &c) {
    c.fill(Segment(9, 8.5f, 23, 22.5f, 3.6f), rgb(kInk));
    c.fill(Segment(23, 8.5f, 9, 22.5f, 3.6f), rgb(kInk));
}

// A toggle switch seen from the side: -1 lever up, 0 centred, 1 down.
void lever(Canvas &c, int pos) {
    c.fill(RoundRect(9, 13, 23, 19, 2), rgb(kMuted));
    // A centred lever points at the viewer, so it is only a knob seen from its end and the shaft
    // below is skipped.
    if (pos == 0) {
        c.fill(Disc(16, 16, 4.5f), rgb(kAccent));
        c.fill(Disc(16, 16, 2), rgb(kInk));
        return;
    }
    // Only the sign of pos counts from here on. The ends at 5 and 27 lie 11 pixels above and below
    // the pivot at 16, which keeps both positions equally long.
    float ty = pos < 0 ? 5 : 27;
    c.fill(Segment(16, 16, 20, ty, 3), rgb(kAccent));
    c.fill(Disc(20, ty, 3.3f), rgb(kInk));
}

void arrow(Canvas &c, int dir) { // 0 up, 1 down, 2 right, 3 left
    static const std::vector<Point> heads[4] = {
        {{16, 4}, {25, 14}, {7, 14}},
        {{16, 27}, {25, 17}, {7, 17}},
        {{27.5f, 15.5f}, {17.5f, 24.5f}, {17.5f, 6.5f}},
        {{4.5f, 15.5f}, {14.5f, 24.5f}, {14.5f, 6.5f}},
    };
    // Each shaft runs a little way into its head so that no seam shows: the up arrow's head has
    // its base at y = 14 and its shaft starts at 13. Both tables are indexed by dir, which must be
    // 0 to 3, and must keep the same order.
    static const float shafts[4][4] = {
        {16, 13, 16, 27}, {16, 4, 16, 18}, {4, 15.5f, 19, 15.5f}, {28, 15.5f, 13, 15.5f}};
    c.fill(Polygon(heads[dir]), rgb(kAccent));
    c.fill(Segment(shafts[dir][0], shafts[dir][1], shafts[dir][2], shafts[dir][3], 4),
           rgb(kAccent));
}

void label(Canvas &c, const std::string &text) {
    c.fill(RoundRect(1, 3, 31, 28, 5), rgb(kBorder));
    c.fill(RoundRect(2, 4, 30, 27, 4), rgb(0x1A2130));
    // The text box is given as a position and a size, not as two corners like the plates above: 3
    // + 25 = 28 is the plate's lower edge.
    TextCentred(c, 1, 3, 31, 25, text, rgb(kAccent));
}

void digit_disc(Canvas &c, const std::string &text) {
    c.fill(Ring(16, 15.5f, 13.5f, 11.5f), rgb(kAccent));
    TextCentred(c, 1, 1, 31, 30, text, rgb(kInk), 2);
}

void letter_square(Canvas &c, const std::string &text) {
    c.fill(Frame(3, 2.5f, 29, 28.5f, 5, 2), rgb(kAccent));
    TextCentred(c, 1, 1, 31, 30, text, rgb(kInk), 2);
}

void dots(Canvas &c, int count, int active) {
    for (int i = 0; i < count; i++) {
        // Subtracting half of count - 1 centres the row on x = 16 at steps of 9: two dots sit at
        // 11.5 and 20.5, three at 7, 16 and 25.
        float x = 16 + (i - (count - 1) / 2.0f) * 9;
        if (i == active)
            c.fill(Disc(x, 15.5f, 3.6f), rgb(kAccent));
        else
            c.fill(Ring(x, 15.5f, 3.6f, 2.2f), rgb(kMuted));
    }
}

Canvas toggle0() {
    // An icon's position in this list is its position in the strip, so inserting or removing one
    // in the middle renumbers all that follow.
    std::vector<Icon> icons = {
        [](Canvas &) {}, // no icon
        [](Canvas &c) { power(c, rgb(kMuted)); },
        [](Canvas &c) { power(c, rgb(kAccent)); },
        [](Canvas &c) { lock(c, true); },
        [](Canvas &c) { lock(c, false); },
        gear_down,
        gear_up,
        [](Canvas &c) { flap(c, 0); },
        [](Canvas &c) { flap(c, 25); },
        [](Canvas &c) { flap(c, 50); },
        [](Canvas &c) { bulb(c, false); },
        [](Canvas &c) { bulb(c, true); },
        [](Canvas &c) { propeller(c, false); },
        [](Canvas &c) { propeller(c, true); },
        stopwatch,
        camera,
        record,
        home,
        [](Canvas &c) { bell(c, false); },
        [](Canvas &c) { bell(c, true); },
        check,
        cross,
        [](Canvas &c) { lever(c, -1); },
        [](Canvas &c) { lever(c, 0); },
        [](Canvas &c) { lever(c, 1); },
        [](Canvas &c) { arrow(c, 0); },
        [](Canvas &c) { arrow(c, 1); },
    };
    return strip(icons, TOGGLE0_ICONS);
}

Canvas toggle1() {
    static const char *const texts[] = {
        "FM0",  "FM1", "FM2",  "DR0",  "DR1", "MIX0", "MIX1", "MIX2", "GEAR", "HOLD",
        "IDLE", "THR", "ON",   "OFF",  "AUX", "NORM", "3D",   "ACRO", "ANGL", "HORI",
        "GPS",  "RTH", "LAND", "BEEP", "HI",  "MID",  "LO",   "SW1",  "SW2",  "SW3",
    };
    std::vector<Icon> icons;
    // The pointer is captured by value because the icons run later, inside strip(), when the loop
    // variable is gone. The texts are string literals and outlive the lambdas.
    for (const char *t : texts)
        icons.push_back([t](Canvas &c) { label(c, t); });
    return strip(icons, TOGGLE1_ICONS);
}

Canvas toggle2() {
    std::vector<Icon> icons;
    // Ten digits and then the letters A to F give 16 icons, with the value 0 to 15 equal to the
    // position. The character is copied into each lambda, as the loop variable changes before
    // strip() draws.
    for (char d = '0'; d <= '9'; d++)
        icons.push_back([d](Canvas &c) { digit_disc(c, std::string(1, d)); });
    for (char l = 'A'; l <= 'F'; l++)
        icons.push_back([l](Canvas &c) { letter_square(c, std::string(1, l)); });
    return strip(icons, TOGGLE2_ICONS);
}

Canvas toggle3() {
    std::vector<Icon> icons = {
        [](Canvas &c) { dots(c, 2, 0); },
        [](Canvas &c) { dots(c, 2, 1); },
        [](Canvas &c) { dots(c, 3, 0); },
        [](Canvas &c) { dots(c, 3, 1); },
        [](Canvas &c) { dots(c, 3, 2); },
        [](Canvas &c) { arrow(c, 2); },
        [](Canvas &c) { arrow(c, 3); },
        [](Canvas &c) {
            c.fill(Segment(16, 8, 16, 23, 4), rgb(kAccent));
            c.fill(Segment(8.5f, 15.5f, 23.5f, 15.5f, 4), rgb(kAccent));
        },
        [](Canvas &c) { c.fill(Segment(8.5f, 15.5f, 23.5f, 15.5f, 4), rgb(kAccent)); },
        [](Canvas &c) {
            c.fill(Ring(16, 15.5f, 11, 9), rgb(kInk));
            c.fill(Disc(16, 15.5f, 3), rgb(kAccent));
        },
        [](Canvas &c) { c.fill(Disc(16, 15.5f, 7), rgb(kAccent)); },
        [](Canvas &c) { c.fill(Ring(16, 15.5f, 7, 5), rgb(kMuted)); },
    };
    return strip(icons, TOGGLE3_ICONS);
}

/* Model icons */

Canvas badge(bool muted) {
    // The shared plate under the model pictures; callers paint on the returned canvas. muted
    // changes only the one-pixel border, since the inner gradient is the same for both.
    Canvas c(96, 96);
    c.fill(RoundRect(0, 0, 96, 96, 14), rgb(muted ? 0x2A3344 : 0x2C3850));
    c.fill_vgradient(RoundRect(1, 1, 95, 95, 13), rgb(0x1C2434), rgb(0x121823));
    return c;
}

Canvas plane() {
    Canvas c = badge(false);
    Color body = rgb(kAccent);
    c.fill(Polygon({{44, 36}, {52, 36}, {90, 50}, {90, 57}, {52, 53}, {44, 53}, {6, 57}, {6, 50}}),
           body);
    c.fill(
        Polygon({{45, 70}, {51, 70}, {67, 77}, {67, 82}, {51, 81}, {45, 81}, {29, 82}, {29, 77}}),
        body);
    c.fill(Segment(48, 16, 48, 84, 11), body);
    c.fill(Ellipse(48, 29, 3.2f, 7), rgb(kDark));
    c.fill(Segment(48, 14, 48, 9, 3), rgb(kInk));
    c.fill(Segment(37, 9, 59, 9, 2.5f), rgb(kInk));
    // Light from the upper left.
    c.fill(Intersect(Segment(48, 16, 48, 84, 11), Rect(42, 0, 45.5f, 96)), rgb(0xFFFFFF, 0.25f));
    return c;
}

Canvas heli() {
    Canvas c = badge(false);
    Color body = rgb(kAccent);
    c.fill(Polygon({{42, 45}, {42, 56}, {14, 51.5f}, {14, 48.5f}}), body);
    c.fill(Polygon({{8, 37}, {14, 37}, {17, 50}, {11, 52}}), body);
    c.fill(Segment(11, 38, 11, 58, 2), rgb(kInk));
    c.fill(Ellipse(58, 51, 21, 14), body);
    // Clipping the window to the same ellipse as the cabin makes its outer edge follow the hull.
    // The light band two fills below works the same way, so all three ellipses must be kept equal.
    c.fill(Intersect(Ellipse(58, 51, 21, 14), Polygon({{62, 36}, {80, 36}, {80, 52}, {66, 52}})),
           rgb(kDark));
    c.fill(Intersect(Ellipse(58, 51, 21, 14), Rect(37, 38, 96, 42)), rgb(0xFFFFFF, 0.25f));
    c.fill(Segment(56, 37, 56, 29, 3.5f), rgb(kInk));
    c.fill(Segment(12, 27.5f, 92, 27.5f, 3), rgb(kInk));
    c.fill(Disc(56, 27.5f, 3.5f), rgb(kInk));
    c.fill(Segment(46, 63, 43, 72, 2.6f), rgb(kInk));
    c.fill(Segment(68, 63, 71, 72, 2.6f), rgb(kInk));
    c.fill(Path({{36, 72}, {78, 72}, {83, 67}}, 3), rgb(kInk));
    return c;
}

Canvas multi() {
    Canvas c = badge(false);
    // The arms go first so that their ends, near (26, 26) and its mirror points, disappear under
    // the motors and their crossing under the body.
    c.fill(Segment(26, 26, 70, 70, 6), rgb(kAccentDim));
    c.fill(Segment(70, 26, 26, 70, 6), rgb(kAccentDim));
    for (float x : {24.0f, 72.0f}) {
        for (float y : {24.0f, 72.0f}) {
            // A faint tint fills the rotor circle, then the rim, blade and hub go on top; the tint
            // lets the arm beneath show through.
            c.fill(Disc(x, y, 15), rgb(kAccent, 0.18f));
            c.fill(Ring(x, y, 15, 13), rgb(kAccent));
            c.fill(Segment(x - 10, y + 3, x + 10, y - 3, 3), rgb(kInk, 0.85f));
            c.fill(Disc(x, y, 4), rgb(kInk));
        }
    }
    c.fill(RoundRect(37, 37, 59, 59, 6), rgb(kAccent));
    c.fill(Polygon({{48, 40}, {53, 47}, {43, 47}}), rgb(kDark));
    return c;
}

Canvas noicon() {
    Canvas c = badge(true);
    Color col = rgb(kMuted);
    c.fill(Frame(22, 18, 74, 62, 4, 2), col);
    c.fill(Polygon({{25, 59}, {39, 41}, {49, 53}, {57, 45}, {71, 59}}), col);
    c.fill(Disc(62, 30, 5), col);
    // The strike goes over the finished frame and scene, slightly see-through so that they stay
    // recognisable.
    c.fill(Segment(18, 66, 78, 14, 2.5f), rgb(kInk, 0.8f));
    TextCentred(c, 0, 70, 96, 16, "NO ICON", col);
    return c;
}

} // namespace

std::vector<Picture> MakePictures() {
    // One drawing and the way it is to be stored: path is the key that must match the manifest
    // exactly, on_header selects the matte, and dither is passed on unchanged in the Picture.
    struct Maker {
        const char *path;
        std::function<Canvas()> make;
        bool on_header;
        bool dither;
    };
    // These two lists belong together by index: glyph i is written to file i. The loop below runs
    // over the glyphs, so a new glyph needs its file name at the same place.
    std::vector<Glyph> header_glyphs = {glyph_exit,     glyph_options,    glyph_prevpage,
                                        glyph_nextpage, glyph_chantest,   glyph_plane_small,
                                        glyph_order,    glyph_layout_add, glyph_layout_cfg};
    const char *header_files[] = {"media/exit.bmp",     "media/options.bmp",  "media/prevpage.bmp",
                                  "media/nextpage.bmp", "media/chansico.bmp", "media/modelico.bmp",
                                  "media/orderico.bmp", "media/lay_add.bmp",  "media/lay_cfg.bmp"};
    std::vector<Maker> makers = {
        {"media/backgrnd.bmp", background, false, true},
        {"media/splash.bmp", splash, false, false},
        {"media/noicon.bmp", noicon, false, false},
        {"modelico/heli.bmp", heli, false, false},
        {"modelico/plane.bmp", plane, false, false},
        {"modelico/multi.bmp", multi, false, false},
        {"media/btn_menu.bmp", [] { return button(280, 24, true); }, false, false},
        {"media/btn96_24.bmp", [] { return button(96, 24, false); }, false, false},
        {"media/btn48_24.bmp", [] { return button(48, 24, false); }, false, false},
        {"media/btn96_16.bmp", [] { return button(96, 16, false); }, false, false},
        {"media/btn64_16.bmp", [] { return button(64, 16, false); }, false, false},
        {"media/btn48_16.bmp", [] { return button(48, 16, false); }, false, false},
        {"media/btn32_16.bmp", [] { return button(32, 16, false); }, false, false},
        {"media/spin192.bmp", [] { return spin(192, false); }, false, false},
        {"media/spin96.bmp", [] { return spin(96, false); }, false, false},
        {"media/spin64.bmp", [] { return spin(64, false); }, false, false},
        {"media/spin32.bmp", [] { return spin(32, false); }, false, false},
        {"media/spinp96.bmp", [] { return spin(96, true); }, false, false},
        {"media/spinp64.bmp", [] { return spin(64, true); }, false, false},
        {"media/spinp32.bmp", [] { return spin(32, true); }, false, false},
        {"media/arrows16.bmp", arrows16, false, false},
        {"media/bat.bmp", battery, true, false},
        {"media/txpower.bmp", txpower, true, false},
        {"media/toggle0.bmp", toggle0, false, false},
        {"media/toggle1.bmp", toggle1, false, false},
        {"media/toggle2.bmp", toggle2, false, false},
        {"media/toggle3.bmp", toggle3, false, false},
    };
    for (size_t i = 0; i < header_glyphs.size(); i++) {
        // The lambda owns a copy of the glyph, because it is called after this loop variable has
        // gone out of scope.
        Glyph g = header_glyphs[i];
        makers.push_back({header_files[i], [g] { return header_icon(g); }, true, false});
    }
    std::vector<Picture> out;
    // Going through the manifest rather than the makers puts the result in manifest order and
    // exposes an entry that nobody draws. Found pointers stay valid because makers no longer grows
    // from here on.
    for (const PictureSize &size : kPictures) {
        const Maker *found = nullptr;
        for (const Maker &m : makers)
            if (std::string(m.path) == size.path) found = &m;
        if (!found) {
            fprintf(stderr, "no drawing for %s\n", size.path);
            exit(1);
        }
        Canvas canvas = found->make();
        // The pages rely on the manifest's sizes, so a drawing that differs by even one pixel
        // stops the whole run instead of being scaled or cropped.
        if (canvas.width() != size.width || canvas.height() != size.height) {
            fprintf(stderr, "%s is %d x %d, the manifest says %d x %d\n", size.path, canvas.width(),
                    canvas.height(), size.width, size.height);
            exit(1);
        }
        // size refers to the manifest's own static element, not to a copy in the loop, so its
        // address remains usable after this function returns.
        out.push_back(Picture{&size, canvas, found->on_header ? header_matte() : body_matte(),
                              found->dither});
    }
    // Every manifest entry has found a drawing by now, so unequal counts reveal a drawing that no
    // entry asked for, such as one whose manifest line was removed.
    if (out.size() != makers.size()) {
        fprintf(stderr, "%zu drawings for %zu pictures\n", makers.size(), out.size());
        exit(1);
    }
    return out;
}

/* The USB picture */

namespace {

// The USB symbol lying on its side: a disc at the root, the shaft ending in an arrow head, a
// branch up to a ring and a branch down to a square.
std::vector<bool> usb_pixels() {
    Canvas c(USB_LOGO_WIDTH, USB_LOGO_HEIGHT, rgb(0x000000));
    Color white = rgb(0xFFFFFF);
    const float cy = 67;
    // The pieces overlap on purpose to form one connected figure: both branches start on the
    // shaft's centre line at y = 67, inside its 10-pixel thickness, and the lower one runs 2
    // pixels into the square.
    c.fill(Disc(38, cy, 19), white);
    c.fill(Rect(38, cy - 5, 240, cy + 5), white);
    c.fill(Polygon({{236, cy - 23}, {288, cy}, {236, cy + 23}}), white);
    c.fill(Path({{96, cy}, {134, 27}, {180, 27}}, 10), white);
    c.fill(Ring(196, 27, 15, 7), white);
    c.fill(Path({{128, cy}, {166, 107}, {204, 107}}, 10), white);
    c.fill(Rect(202, 94, 228, 120), white);
    // Pixels are collected row by row from the top left, the order in which the runs are counted.
    // Only black and white are mixed, so red alone tells the brightness; a blended edge pixel
    // counts as white from one half upward.
    std::vector<bool> px;
    for (int y = 0; y < USB_LOGO_HEIGHT; y++)
        for (int x = 0; x < USB_LOGO_WIDTH; x++)
            px.push_back(c.at(x, y).r >= 0.5f);
    return px;
}

} // namespace

// Returns an empty vector when the picture can't be expressed in exactly USB_LOGO_RUN_BYTES runs;
// the caller has to test for that.
std::vector<uint8_t> MakeUsbLogo() {
    std::vector<bool> px = usb_pixels();
    // Runs of at most 127 pixels over the whole picture; rows wrap by the window's width.
    std::vector<int> runs; // +n white, -n black
    for (size_t i = 0; i < px.size();) {
        size_t j = i;
        // The limit comes from the output byte, which keeps 7 bits for the length and one for the
        // colour. A stretch of 300 equal pixels becomes 127, 127 and 46. Since j always advances
        // at least once, no run is empty and the outer loop ends.
        while (j < px.size() && px[j] == px[i] && j - i < 127)
            j++;
        runs.push_back(px[i] ? (int)(j - i) : -(int)(j - i));
        i = j;
    }
    if (runs.size() > USB_LOGO_RUN_BYTES) {
        fprintf(stderr, "the USB picture needs %zu runs, more than %d\n", runs.size(),
                USB_LOGO_RUN_BYTES);
        return {};
    }
    // The block has a fixed size: split the longest runs until it is filled.
    while (runs.size() < USB_LOGO_RUN_BYTES) {
        size_t longest = 0;
        // The strict comparison keeps the first of several equally long runs, which makes the
        // output the same every time.
        for (size_t i = 1; i < runs.size(); i++)
            if (std::abs(runs[i]) > std::abs(runs[longest])) longest = i;
        int n = runs[longest], sign = n < 0 ? -1 : 1, len = std::abs(n);
        // If even the longest run is a single pixel, nothing can be split any more and the block
        // can't be filled.
        if (len < 2) return {};
        // The first part takes the odd pixel: -127 becomes -64 followed by -63. The sign is put
        // back on both parts so that they keep their colour.
        runs[longest] = sign * (len - len / 2);
        runs.insert(runs.begin() + (long)longest + 1, sign * (len / 2));
    }
    // The block opens with width, height and run count, two bytes each with the high byte first. A
    // width of 300 gives 0x01, 0x2c and 622 runs give 0x02, 0x6e.
    std::vector<uint8_t> out = {USB_LOGO_WIDTH >> 8,     USB_LOGO_WIDTH & 0xFF,
                                USB_LOGO_HEIGHT >> 8,    USB_LOGO_HEIGHT & 0xFF,
                                USB_LOGO_RUN_BYTES >> 8, USB_LOGO_RUN_BYTES & 0xFF};
    // White sets the top bit and black leaves it clear, with the length below it: +64 becomes 0xc0
    // and -63 becomes 0x3f. This works only because no length exceeds 127.
    for (int r : runs)
        out.push_back((uint8_t)((r > 0 ? 0x80 : 0) | std::abs(r)));
    return out;
}

std::string UsbLogoSource(const std::vector<uint8_t> &logo) {
    // The size and run count in this heading are plain text, not taken from the data, so they have
    // to be edited when the USB_LOGO constants change.
    std::string s = "// The USB symbol, 300 x 134 pixels in 622 runs; made by tools/images\n"
                    "// (tavrin-images --usb-logo), not edited by hand.\n"
                    "// clang-format off\n"
                    "static const u8 usb_logo[] = {\n";
    char buf[16];
    for (size_t i = 0; i < logo.size(); i++) {
        // Twelve bytes go on a line; three spaces here and the one in the format make the indent
        // of four. A line ends after its twelfth byte or after the last one, so a short final line
        // is closed too: 628 bytes give 52 full lines and one of 4.
        if (i % 12 == 0) s += "   ";
        snprintf(buf, sizeof(buf), " 0x%02x,", logo[i]);
        s += buf;
        if (i % 12 == 11 || i + 1 == logo.size()) s += "\n";
    }
    s += "};\n// clang-format on\n";
    return s;
}

} // namespace img
