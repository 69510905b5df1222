// fontconv: renders an outline font with FreeType into a transmitter font file (.fon), one
// bit per pixel, hinted for monochrome output so that small sizes stay crisp.
//
//   fontconv SOURCE.ttf PIXELS OUTPUT.fon       write the font
//   fontconv SOURCE.ttf PIXELS --show TEXT      print the glyphs of TEXT as text art
//
// File layout (little-endian): the height; the code-point ranges (first, last) ended by
// (0, 0); one 24-bit offset per character in range order plus one closing offset; the glyph
// bitmaps, column by column, each column (height - 1) / 8 + 1 bytes with bit 0 the top row.
// The first range holds only U+FFFD, so that a character the font lacks shows as that glyph.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Range {
    uint16_t first, last;
};

const Range kRanges[] = {
    {0xFFFD, 0xFFFD}, // replacement character: drawn for anything outside the ranges
    {0x0020, 0x007E}, // ASCII
    {0x00A0, 0x017F}, // Latin-1 Supplement and Latin Extended-A
    {0x2013, 0x2014}, // en and em dash
    {0x2018, 0x201A}, // single quotes
    {0x201C, 0x201E}, // double quotes
    {0x2022, 0x2022}, // bullet
    {0x2026, 0x2026}, // ellipsis
    {0x20AC, 0x20AC}, // euro sign
    {0x2190, 0x2193}, // arrows
};

const unsigned kGlyphBytes = 80; // the firmware's glyph buffer
const unsigned kMaxOffset = 1u << 24;

// One rendered glyph: its ink as a bit grid, placed relative to the pen on the baseline.
struct Glyph {
    uint32_t code = 0;
    int left = 0, top = 0; // ink's left column from the pen, ink's top row above the baseline
    int width = 0, rows = 0;
    int advance = 0;
    std::vector<bool> ink;
};

// A glyph as it goes into the file.
struct Cell {
    uint32_t code = 0;
    unsigned width = 0;
    std::vector<uint8_t> bytes;
};

[[noreturn]] void fail(const std::string &what) {
    fprintf(stderr, "fontconv: %s\n", what.c_str());
    exit(1);
}

std::vector<uint32_t> code_points() {
    std::vector<uint32_t> codes;
    for (const Range &r : kRanges)
        for (uint32_t c = r.first; c <= r.last; c++)
            codes.push_back(c);
    return codes;
}

Glyph render(FT_Face face, uint32_t code) {
    FT_UInt index = FT_Get_Char_Index(face, code);
    if (index == 0) fprintf(stderr, "fontconv: U+%04X is not in the font, its box is used\n", code);
    if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO))
        fail("cannot render U+" + std::to_string(code));
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap &bm = slot->bitmap;
    if (bm.rows && bm.pixel_mode != FT_PIXEL_MODE_MONO) fail("FreeType gave no 1-bit bitmap");
    Glyph g;
    g.code = code;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = (int)bm.width;
    g.rows = (int)bm.rows;
    g.advance = (int)((slot->advance.x + 32) >> 6);
    g.ink.resize((size_t)g.width * g.rows);
    for (int y = 0; y < g.rows; y++) {
        const uint8_t *line = bm.buffer + (ptrdiff_t)y * bm.pitch;
        for (int x = 0; x < g.width; x++)
            g.ink[(size_t)y * g.width + x] = line[x / 8] & (0x80 >> (x % 8));
    }
    return g;
}

// Lays a glyph into the font's cell: the pen at column 0 (or further right when ink reaches
// left of the pen), the baseline at row `top`. The width leaves out the one pixel of spacing
// the firmware adds after every character.
Cell lay_out(const Glyph &g, int top, unsigned height) {
    const unsigned col_bytes = (height - 1) / 8 + 1;
    const int shift = std::max(0, -g.left);
    const int ink_right = g.width ? g.left + shift + g.width : 0;
    int width = std::max({g.advance - 1 + shift, ink_right, 1});
    const unsigned max_columns = kGlyphBytes / col_bytes;
    if ((unsigned)width > max_columns) {
        if ((unsigned)ink_right > max_columns)
            fail("U+" + std::to_string(g.code) + " is wider than " + std::to_string(max_columns) +
                 " columns: choose a smaller size");
        width = (int)max_columns; // only the spacing after the ink is given up
    }
    Cell cell;
    cell.code = g.code;
    cell.width = (unsigned)width;
    cell.bytes.assign((size_t)width * col_bytes, 0);
    for (int y = 0; y < g.rows; y++) {
        int row = top - g.top + y;
        if (row < 0 || row >= (int)height) continue;
        for (int x = 0; x < g.width; x++) {
            if (!g.ink[(size_t)y * g.width + x]) continue;
            int col = g.left + shift + x;
            cell.bytes[(size_t)col * col_bytes + row / 8] |= (uint8_t)(1 << (row % 8));
        }
    }
    return cell;
}

void put_le(std::vector<uint8_t> &out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; i++)
        out.push_back((uint8_t)(value >> (8 * i)));
}

std::vector<uint8_t> encode(unsigned height, const std::vector<Cell> &cells) {
    std::vector<uint8_t> out;
    out.push_back((uint8_t)height);
    for (const Range &r : kRanges) {
        put_le(out, r.first, 2);
        put_le(out, r.last, 2);
    }
    put_le(out, 0, 4);
    uint32_t offset = (uint32_t)(out.size() + 3 * (cells.size() + 1));
    for (const Cell &c : cells) {
        put_le(out, offset, 3);
        offset += (uint32_t)c.bytes.size();
    }
    if (offset >= kMaxOffset) fail("the font is too large for 24-bit offsets");
    put_le(out, offset, 3);
    for (const Cell &c : cells)
        out.insert(out.end(), c.bytes.begin(), c.bytes.end());
    return out;
}

// Decodes UTF-8 text given on the command line.
std::vector<uint32_t> decode(const char *s) {
    std::vector<uint32_t> codes;
    while (*s) {
        uint8_t b = (uint8_t)*s++;
        int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
        uint32_t c = extra ? b & (0x3F >> extra) : b;
        for (int i = 0; i < extra && *s; i++)
            c = c << 6 | ((uint8_t)*s++ & 0x3F);
        codes.push_back(c);
    }
    return codes;
}

void show(const std::vector<Cell> &cells, unsigned height, const char *text) {
    const unsigned col_bytes = (height - 1) / 8 + 1;
    std::vector<const Cell *> line;
    for (uint32_t c : decode(text)) {
        auto it =
            std::find_if(cells.begin(), cells.end(), [c](const Cell &x) { return x.code == c; });
        line.push_back(it == cells.end() ? &cells[0] : &*it);
    }
    for (unsigned row = 0; row < height; row++) {
        std::string out;
        for (const Cell *cell : line) {
            for (unsigned col = 0; col < cell->width; col++)
                out += cell->bytes[col * col_bytes + row / 8] & (1 << (row % 8)) ? '#' : '.';
            out += ' ';
        }
        printf("%s\n", out.c_str());
    }
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 4 && !(argc == 5 && strcmp(argv[3], "--show") == 0)) {
        fprintf(stderr, "usage: fontconv SOURCE.ttf PIXELS OUTPUT.fon\n"
                        "       fontconv SOURCE.ttf PIXELS --show TEXT\n");
        return 2;
    }
    int pixels = atoi(argv[2]);
    if (pixels < 4 || pixels > 64) fail("the size must be 4 to 64 pixels");

    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library)) fail("cannot start FreeType");
    if (FT_New_Face(library, argv[1], 0, &face)) fail(std::string("cannot read ") + argv[1]);
    if (FT_Set_Pixel_Sizes(face, 0, (FT_UInt)pixels)) fail("cannot set the size");

    std::vector<Glyph> glyphs;
    int top = 0, bottom = 0;
    for (uint32_t code : code_points()) {
        glyphs.push_back(render(face, code));
        const Glyph &g = glyphs.back();
        // The replacement glyph is taller than the text in some fonts: it may be clipped.
        if (!g.rows || code == kRanges[0].first) continue;
        top = std::max(top, g.top);
        bottom = std::max(bottom, g.rows - g.top);
    }
    unsigned height = (unsigned)(top + bottom);
    if (height < 1 || height > 255) fail("the glyphs give an unusable height");

    std::vector<Cell> cells;
    for (const Glyph &g : glyphs)
        cells.push_back(lay_out(g, top, height));

    if (argc == 5) {
        show(cells, height, argv[4]);
    } else {
        std::vector<uint8_t> data = encode(height, cells);
        FILE *out = fopen(argv[3], "wb");
        if (!out || fwrite(data.data(), 1, data.size(), out) != data.size() || fclose(out))
            fail(std::string("cannot write ") + argv[3]);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return 0;
}
