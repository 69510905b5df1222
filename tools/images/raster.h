#ifndef TOOLS_IMAGES_RASTER_H
#define TOOLS_IMAGES_RASTER_H

// A small anti-aliased rasteriser for the pictures we ship, and the 16-bit BMP writer.
// Shapes are given in pixel coordinates (pixel (i, j) covers [i, i+1) x [j, j+1)); each pixel
// is covered by sampling it on a 4 x 4 grid.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace img {

struct Color {
    float r, g, b, a; // 0..1, straight alpha
};

// 0xRRGGBB, with an optional opacity.
Color rgb(uint32_t hex, float alpha = 1.0f);
Color mix(Color a, Color b, float t); // a + (b - a) * t

struct Point {
    float x, y;
};

// A region: tells whether a point lies inside; the box bounds it.
struct Shape {
    std::function<bool(float, float)> inside;
    float x0, y0, x1, y1;
};

Shape Rect(float x0, float y0, float x1, float y1);
Shape RoundRect(float x0, float y0, float x1, float y1, float r);
Shape Disc(float cx, float cy, float r);
Shape Ellipse(float cx, float cy, float rx, float ry);
Shape Ring(float cx, float cy, float r_out, float r_in);
Shape Polygon(std::vector<Point> pts);
// A stroke of the given width with round ends.
Shape Segment(float x0, float y0, float x1, float y1, float width);
// A round-ended stroke along a polyline.
Shape Path(std::vector<Point> pts, float width);
// An arc of a ring between two angles (degrees, 0 = right, counter-clockwise on screen).
Shape Arc(float cx, float cy, float r_out, float r_in, float from_deg, float to_deg);
Shape Union(Shape a, Shape b);
Shape Minus(Shape a, Shape b);
Shape Intersect(Shape a, Shape b);
Shape Translate(Shape s, float dx, float dy);

class Canvas {
  public:
    Canvas(int w, int h, Color fill = Color{0, 0, 0, 0});
    int width() const { return w_; }
    int height() const { return h_; }
    Color at(int x, int y) const { return px_[y * w_ + x]; }
    void set(int x, int y, Color c);
    // Paints c over the canvas where the shape covers it.
    void fill(const Shape &s, Color c);
    // Paints a colour that runs from top to bottom of the shape's box.
    void fill_vgradient(const Shape &s, Color top, Color bottom);
    // Crisp pixels: a vertical gradient over a rectangle, or one colour.
    void rect(int x, int y, int w, int h, Color c);
    // Another canvas painted over this one at (x, y).
    void paste(const Canvas &src, int x, int y);

  private:
    int w_, h_;
    std::vector<Color> px_;
    void blend(int x, int y, Color c, float cover);
};

// Text in the 5 x 7 pixel font, each font pixel drawn as scale x scale pixels.
int TextWidth(const std::string &text, int scale = 1);
void Text(Canvas &c, int x, int y, const std::string &text, Color color, int scale = 1);
// Centred in the box (x, y, w, h).
void TextCentred(Canvas &c, int x, int y, int w, int h, const std::string &text, Color color,
                 int scale = 1);

// RGB565 of a colour, rounded.
uint16_t To565(Color c);

// Writes the canvas as a bottom-up 16-bit BMP with bit fields: RGB565 when opaque, else
// ARGB1555 in which pixels below half coverage are transparent and edge pixels are blended
// into `matte`, the colour the picture is expected to be drawn on. Dithering spreads the
// rounding to 16 bits over a 4 x 4 pattern, so that soft gradients show no bands.
bool WriteBmp(const std::string &path, const Canvas &c, bool transparent, Color matte,
              bool dither = false);

} // namespace img

#endif
