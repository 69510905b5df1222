/*
 * Drives the screen's text output with font files built byte by byte: a file is written to the
 * simulated file system, selected by name and drawn, and the outcome is read back as pixels,
 * measured sizes and console lines. FONT_GetFromString turns a name into an index and LCD_SetFont
 * opens the file behind it, so a bad header shows up at selection and a bad glyph at printing. The
 * font table and the selected font outlive a call, so the fixture resets them around a test. The
 * last tests feed cut and random files through one shared helper.
 */
#include "sim_fixture.h"
#include "screen/320x240x16/lcd_string.h"

#include <stdlib.h>
#include <string>
#include <utility>
#include <vector>

namespace {

// Height 8, one byte per column. Ranges 'A'-'B' and U+00E9.
//   A: 3 columns 7E 09 7E     B: 2 columns FF 81     e-acute: 1 column 05
const unsigned char kSmallFont[] = {
    0x08,                                                          // height
    0x41, 0x00, 0x42, 0x00, 0xE9, 0x00, 0xE9, 0x00, 0,    0, 0, 0, // ranges, then (0, 0)
    0x19, 0x00, 0x00, 0x1C, 0x00, 0x00, 0x1E, 0x00, 0x00,          // offsets of A, B, e-acute
    0x1F, 0x00, 0x00,                                              // end of the last glyph
    0x7E, 0x09, 0x7E, 0xFF, 0x81, 0x05,                            // bitmaps
};

// These repeat the bitmap bytes of kSmallFont, so a change to the font's glyphs must be made here
// too.
const std::vector<u8> kGlyphA = {0x7E, 0x09, 0x7E};
const std::vector<u8> kGlyphB = {0xFF, 0x81};

// Colours go in as 5-6-5 values but are read back with 8 bits per channel: the five blue bits
// 0x1F, shifted up by 3, become 0xF8.
const u32 kRed = 0xF80000; // 0xF800 as the screen image holds it
const u32 kBlue = 0x0000F8;

typedef std::pair<u16, u16> Range;

// A font file from its height, ranges and the bytes of each glyph, in range order.
std::string make_font(u8 height, const std::vector<Range> &ranges,
                      const std::vector<std::vector<u8>> &glyphs) {
    // The first byte is the height. The bytes per column follow from it: 8 rows take one byte, 12
    // or 16 rows take two.
    std::string f(1, (char)height);
    // Appends the low n bytes of v, lowest first: put(0x1C, 3) gives 1C 00 00.
    auto put = [&f](u32 v, int n) {
        for (int i = 0; i < n; i++)
            f += (char)(v >> (8 * i));
    };
    for (const Range &r : ranges) {
        put(r.first, 2);
        put(r.second, 2);
    }
    // Four zero bytes form the range (0, 0) that ends the range table.
    put(0, 4);
    // Glyph data starts after the offset table, which has one entry more than there are glyphs.
    // For the layout of kSmallFont that is 13 + 3 * (3 + 1) = 25, the 0x19 of its first entry.
    u32 offset = (u32)(f.size() + 3 * (glyphs.size() + 1));
    for (const auto &g : glyphs) {
        put(offset, 3);
        offset += (u32)g.size();
    }
    // The extra entry marks the end of the last glyph. A glyph's length is the next offset minus
    // its own, so without this one the last glyph would have no width.
    put(offset, 3);
    for (const auto &g : glyphs)
        f.append(g.begin(), g.end());
    return f;
}

// Bitmap of a solid or striped glyph: columns(5, 2, 0xFF) is ten bytes, five full columns of a
// font 9 to 16 rows high.
std::vector<u8> columns(size_t count, size_t bytes_per_column, u8 fill) {
    return std::vector<u8>(count * bytes_per_column, fill);
}

// Gives each test an empty font table and a mounted file system holding small.fon. No font is
// selected yet, so a test that skips select() draws with the built-in one.
class LcdString : public SimTest {
  protected:
    void SetUp() override {
        SimTest::SetUp();
        FONT_Reset();
        sim::MakeFileSystem();
        sim::WriteFile("media/small.fon",
                       std::string((const char *)kSmallFont, sizeof(kSmallFont)));
        FS_Mount(NULL, NULL);
        // Drops whatever the mount printed, so that tests can compare the whole console text with
        // what they caused themselves.
        sim::ClearConsole();
    }
    void TearDown() override {
        // Done before the base class takes the simulation down, so that neither names nor a
        // selected font reach the next test.
        FONT_Reset();
        SimTest::TearDown();
    }
    // Returns the index of the named font, not the previous index that LCD_SetFont itself returns.
    u8 select(const char *name) {
        u8 idx = FONT_GetFromString(name);
        LCD_SetFont(idx);
        return idx;
    }
    static void fill(unsigned x, unsigned y, unsigned w, unsigned h, u16 color) {
        // The far corner is inclusive, hence the - 1. The loop then sends exactly w * h pixels,
        // which fills the window once.
        LCD_DrawStart(x, y, x + w - 1, y + h - 1, DRAW_NWSE);
        for (unsigned i = 0; i < w * h; i++)
            LCD_DrawPixel(color);
        LCD_DrawStop();
    }
    // Every pixel of a glyph's box: set bits in `ink`, clear bits left as `paper`.
    static void expect_glyph(int x, int y, const std::vector<u8> &cols, u32 ink, u32 paper) {
        // Bit 0 of a column byte is the top row: 0x09 sets rows 0 and 3, 0x7E sets rows 1 to 6.
        // One byte per column means this fits 8-row fonts only.
        for (size_t c = 0; c < cols.size(); c++)
            for (int row = 0; row < 8; row++)
                EXPECT_EQ(sim::Pixel(x + (int)c, y + row), (cols[c] >> row) & 1 ? ink : paper)
                    << "column " << c << " row " << row;
    }
    static u16 width_of(const char *text) {
        u16 w, h;
        LCD_GetStringDimensions((const u8 *)text, &w, &h);
        return w;
    }
};

// The blue ground shows that clear bits are not painted. A covers x 10 to 12 and B covers 14 and
// 15, with one untouched column after each.
TEST_F(LcdString, DrawsSetBitsInTheTextColourAndLeavesTheRest) {
    select("small");
    fill(0, 0, 40, 20, 0x001F);
    LCD_SetFontColor(0xF800);
    LCD_PrintStringXY(10, 5, "AB");
    expect_glyph(10, 5, kGlyphA, kRed, kBlue);
    EXPECT_EQ(sim::Pixel(13, 5), kBlue); // the spacing column
    expect_glyph(14, 5, kGlyphB, kRed, kBlue);
    EXPECT_EQ(sim::Pixel(16, 5), kBlue);
    EXPECT_EQ(sim::Console(), "");
}

TEST_F(LcdString, NewlineReturnsToTheStartOfTheLineBelow) {
    select("small");
    LCD_SetFontColor(0xF800);
    LCD_PrintStringXY(20, 30, "B\nA");
    expect_glyph(20, 30, kGlyphB, kRed, 0);
    // The next line starts a font height plus a gap of 2 lower, at y = 40, and at the x given to
    // the call rather than at 0.
    expect_glyph(20, 30 + 8 + 2, kGlyphA, kRed, 0);
    // The cursor went on after the A.
    LCD_PrintChar('B');
    // A began at x = 20, is 3 wide and is followed by 1 column of spacing, so the next character
    // lands at 24.
    expect_glyph(24, 40, kGlyphB, kRed, 0);
}

// Printing at a position of its own must not disturb a text in progress: the B still goes to (50,
// 50), where LCD_SetXY left the cursor.
TEST_F(LcdString, PrintCharXYLeavesTheCursor) {
    select("small");
    LCD_SetFontColor(0xF800);
    LCD_SetXY(50, 50);
    LCD_PrintCharXY(5, 5, 'A');
    LCD_PrintChar('B');
    expect_glyph(5, 5, kGlyphA, kRed, 0);
    expect_glyph(50, 50, kGlyphB, kRed, 0);
}

TEST_F(LcdString, DecodesUtf8) {
    select("small");
    LCD_SetFontColor(0xF800);
    // C3 A9 decodes to U+00E9. The literal is split because a hex escape takes as many hex digits
    // as follow, and would swallow the A.
    LCD_PrintStringXY(0, 0,
                      "\xC3\xA9"
                      "A");
    expect_glyph(0, 0, {0x05}, kRed, 0);
    // The accented letter is one column wide, so A starts at 1 + 1 = 2.
    expect_glyph(2, 0, kGlyphA, kRed, 0);
}

TEST_F(LcdString, CodePointOutsideEveryRangeIsTheFirstGlyph) {
    select("small");
    LCD_SetFontColor(0xF800);
    // One code point between the font's two ranges and three above them, up to the largest 31-bit
    // value. All have to end at the first glyph without a lookup outside the tables.
    for (u32 c : {(u32)'Z', (u32)0x100, (u32)0x20AC, (u32)0x7FFFFFFF}) {
        // Wipes the A of the previous round, which would otherwise let a round that draws nothing
        // pass.
        fill(0, 0, 10, 10, 0);
        LCD_PrintCharXY(0, 0, c);
        expect_glyph(0, 0, kGlyphA, kRed, 0);
        u16 w, h;
        LCD_GetCharDimensions(c, &w, &h);
        EXPECT_EQ(w, 3) << c;
        EXPECT_EQ(h, 8);
    }
    EXPECT_EQ(width_of("Z"), width_of("A"));
}

// The cut texts stop inside sequences of two, three, four and six bytes. The decoder must notice
// the terminator where it expects a continuation byte and end the text there.
TEST_F(LcdString, TextCutInsideASequenceEndsThere) {
    select("small");
    LCD_SetFontColor(0xF800);
    // The buffer ends at the terminator, so reading past it is caught by the sanitizers.
    for (const char *cut : {"A\xC3", "A\xE2\x82", "A\xF0\x9F\x98", "A\xFC\x80\x80\x80\x80"}) {
        fill(0, 0, 10, 10, 0);
        size_t n = strlen(cut) + 1;
        char *text = (char *)malloc(n);
        memcpy(text, cut, n);
        LCD_PrintStringXY(0, 0, text);
        // Only the A counts: 3 columns and 1 of spacing.
        EXPECT_EQ(width_of(text), 4) << cut;
        free(text);
        expect_glyph(0, 0, kGlyphA, kRed, 0);
        // A second character would start at x = 4. If the cut sequence were drawn as an unknown
        // character, the first glyph's 0x7E column would set this pixel in row 1.
        EXPECT_EQ(sim::Pixel(4, 1), 0u) << "nothing after the A";
        EXPECT_EQ(sim::Console(), "");
    }
}

// A stray continuation byte (80) and a byte that UTF-8 does not use (FF) use up one byte each, so
// the B after them still appears in its normal place.
TEST_F(LcdString, ByteThatCannotStartASequenceIsAnUnknownCharacter) {
    select("small");
    LCD_SetFontColor(0xF800);
    LCD_PrintStringXY(0, 0,
                      "\x80"
                      "B");
    expect_glyph(0, 0, kGlyphA, kRed, 0); // the font has no U+FFFD: its first glyph
    expect_glyph(4, 0, kGlyphB, kRed, 0);
    EXPECT_EQ(width_of("\xFF"
                       "B"),
              width_of("AB"));
}

TEST_F(LcdString, MeasuresLinesAndCharacters) {
    // Height 12: two bytes per column. A 5, B 4, C as wide as each case asks.
    struct Case {
        size_t c_width;
        u16 width;
    } cases[] = {
        {12, 13}, // C's line is the wider: 12 + 1
        {3, 11},  // the A B line: 5 + 1 + 4 + 1
        {10, 11}, // equal
    };
    for (const Case &c : cases) {
        // The file is rewritten under the same name, so the font has to be forgotten first for
        // select() to open the new contents.
        FONT_Reset();
        sim::WriteFile("media/twelve.fon", make_font(12, {{'A', 'C'}},
                                                     {columns(5, 2, 0xFF), columns(4, 2, 0xFF),
                                                      columns(c.c_width, 2, 0xFF)}));
        select("twelve");
        u16 w, h;
        LCD_GetStringDimensions((const u8 *)"AB\nC", &w, &h);
        EXPECT_EQ(w, c.width) << c.c_width;
        // Two lines of 12 rows and the gap of 2 between them.
        EXPECT_EQ(h, 26);
        LCD_GetStringDimensions((const u8 *)"", &w, &h);
        EXPECT_EQ(w, 0);
        // An empty text still has the height of one line.
        EXPECT_EQ(h, 12);
        LCD_GetStringDimensions((const u8 *)"\n\n", &w, &h);
        // Two newlines make three lines, each further one adding 12 + 2 rows: 40 in all.
        EXPECT_EQ(h, 12 + 2 * 14);
        LCD_GetCharDimensions('B', &w, &h);
        // A single character is measured without its spacing column, unlike a string.
        EXPECT_EQ(w, 4);
        EXPECT_EQ(h, 12);
    }
    EXPECT_EQ(sim::Console(), "");
}

// Names are given indexes from 1 up in order of first use, and without touching a file: none of
// these exists until LongFont.fon is written. The longer name opens that file because just its
// first eight characters count.
TEST_F(LcdString, FontNamesIgnoreCaseAndAreCutToEightCharacters) {
    u8 a = FONT_GetFromString("LongFontName");
    EXPECT_EQ(a, 1);
    EXPECT_EQ(FONT_GetFromString("longfontname"), a);
    EXPECT_EQ(FONT_GetFromString("LONGFONT"), a);
    EXPECT_EQ(FONT_GetFromString("other"), 2);
    sim::WriteFile("media/LongFont.fon", std::string((const char *)kSmallFont, sizeof(kSmallFont)));
    LCD_SetFont(a);
    EXPECT_EQ(LCD_GetFont(), a);
    EXPECT_EQ(sim::Console(), "");
}

TEST_F(LcdString, EleventhNameIsUnknown) {
    // Fills the table to its last slot. Index 0 is left out since it stands for no font.
    for (int i = 1; i <= NUM_FONTS; i++)
        EXPECT_EQ(FONT_GetFromString(("font" + std::to_string(i)).c_str()), i);
    EXPECT_EQ(sim::Console(), "");
    EXPECT_EQ(FONT_GetFromString("font11"), 0);
    EXPECT_EQ(sim::Console(), "Unknown font: font11\n");
    EXPECT_EQ(FONT_GetFromString("FONT3"), 3); // known names still resolve
}

TEST_F(LcdString, NamesThatCannotBeFilesAreRefused) {
    for (const char *bad : {"", "../tx", "a/b", "a\\b"}) {
        sim::ClearConsole();
        EXPECT_EQ(FONT_GetFromString(bad), 0) << bad;
        EXPECT_EQ(sim::Console(), std::string("Unknown font: ") + bad + "\n");
    }
    EXPECT_EQ(FONT_GetFromString("small"), 1); // no slot was taken
}

// Opening happens in LCD_SetFont. When it fails, the font selected before stays in use, both for
// LCD_GetFont and for drawing.
TEST_F(LcdString, MissingFileKeepsThePreviousFont) {
    u8 small = select("small");
    u8 missing = FONT_GetFromString("missing");
    EXPECT_EQ(LCD_SetFont(missing), small);
    EXPECT_EQ(LCD_GetFont(), small);
    EXPECT_EQ(sim::Console(), "Couldn't open font file: media/missing.fon\n");
    LCD_SetFontColor(0xF800);
    LCD_PrintStringXY(0, 0, "A");
    expect_glyph(0, 0, kGlyphA, kRed, 0);
}

TEST_F(LcdString, SetFontReturnsThePreviousIndex) {
    sim::WriteFile("media/second.fon", std::string((const char *)kSmallFont, sizeof(kSmallFont)));
    u8 small = FONT_GetFromString("small");
    u8 second = FONT_GetFromString("second");
    // Nothing was selected before, so the previous index is 0. Passing 0 further down deselects
    // the font again.
    EXPECT_EQ(LCD_SetFont(small), 0);
    EXPECT_EQ(LCD_SetFont(small), small);
    EXPECT_EQ(LCD_SetFont(second), small);
    EXPECT_EQ(LCD_SetFont(0), second);
    EXPECT_EQ(LCD_GetFont(), 0);
    // Indexes past the table change nothing.
    LCD_SetFont(small);
    EXPECT_EQ(LCD_SetFont(NUM_FONTS + 1), small);
    EXPECT_EQ(LCD_SetFont(1000), small);
    EXPECT_EQ(LCD_GetFont(), small);
}

// No font file open (no theme, or its fonts unreadable): the built-in 5 x 7 font draws, so the
// screen never loses its texts. Its letter A, drawn by hand:
TEST_F(LcdString, WithoutAFontTheBuiltInFontDraws) {
    // Rows from top to bottom, columns from left to right, so a[row][col] maps directly to a
    // screen offset.
    const char *const a[7] = {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"};
    LCD_SetFontColor(0xF800);
    LCD_PrintStringXY(10, 20, "AB\nA");
    for (int row = 0; row < 7; row++)
        for (int col = 0; col < 5; col++) {
            u32 want = a[row][col] == '#' ? kRed : 0u;
            EXPECT_EQ(sim::Pixel(10 + col, 20 + row), want) << col << "," << row;
            // The second line starts at the same x, 7 rows and a gap of 2 further down.
            EXPECT_EQ(sim::Pixel(10 + col, 29 + row), want) << col << "," << row;
        }
    // Row 3 is the crossbar, where all five columns of the A are set, so a glyph drawn one column
    // too wide would show here.
    EXPECT_EQ(sim::Pixel(15, 23), 0u); // the spacing column
    EXPECT_NE(sim::Pixel(16, 20), 0u); // B starts after it
    // Non-zero start values make an output that is never written visible.
    u16 w = 1, h = 1;
    LCD_GetStringDimensions((const u8 *)"AB\nA", &w, &h);
    // The wider line is AB: 2 * (5 + 1) = 12. The height is 7 + 2 + 7 = 16.
    EXPECT_EQ(w, 12);
    EXPECT_EQ(h, 16);
    LCD_GetCharDimensions('A', &w, &h);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 7);
    // Outside ASCII: a question mark, the same as for '?'.
    LCD_PrintStringXY(100, 100, "\xC3\xA9");
    LCD_PrintStringXY(110, 100, "?");
    for (int row = 0; row < 7; row++)
        for (int col = 0; col < 5; col++)
            EXPECT_EQ(sim::Pixel(100 + col, 100 + row), sim::Pixel(110 + col, 100 + row));
    EXPECT_EQ(sim::Console(), "");
}

// 45 columns of 2 bytes are 90 bytes against a buffer of 80, so columns 0 to 39 are drawn and 40
// to 44 are lost. The cursor still advances by the full 45 + 1, which puts B at 46.
TEST_F(LcdString, OverLongGlyphIsCutAndReportedOnEachUse) {
    // Height 16: 2 bytes per column, 40 columns fit the glyph buffer.
    std::vector<u8> wide = columns(45, 2, 0xFF);
    sim::WriteFile("media/wide.fon", make_font(16, {{'A', 'B'}}, {wide, columns(1, 2, 0xFF)}));
    select("wide");
    LCD_SetFontColor(0xF800);
    LCD_PrintStringXY(0, 0, "AB");
    EXPECT_EQ(sim::Pixel(39, 15), kRed);
    EXPECT_EQ(sim::Pixel(40, 0), 0u);
    EXPECT_EQ(sim::Pixel(44, 0), 0u);
    EXPECT_EQ(sim::Pixel(46, 0), kRed) << "B follows the full width";
    LCD_PrintCharXY(100, 100, 'A');
    // The message gives the character code in decimal, 65 for A, and appears once for each of the
    // two draws.
    EXPECT_EQ(sim::Console(), "Character '0065' is larger than allowed size\n"
                              "Character '0065' is larger than allowed size\n");
    sim::ClearConsole();
    // A takes 45 + 1 and B takes 1 + 1, so the measured width agrees with where the text is drawn.
    EXPECT_EQ(width_of("AB"), 46 + 2);
    EXPECT_EQ(sim::Console(), "") << "measuring reads no glyph";

    // Exactly the buffer's 80 bytes is allowed.
    FONT_Reset();
    sim::WriteFile("media/full.fon", make_font(16, {{'A', 'A'}}, {columns(40, 2, 0xFF)}));
    select("full");
    LCD_SetFontColor(0xF800);
    LCD_PrintCharXY(0, 20, 'A');
    EXPECT_EQ(sim::Pixel(39, 35), kRed);
    EXPECT_EQ(sim::Console(), "");
}

TEST_F(LcdString, ZeroWidthGlyphIsReportedAndSkipped) {
    // A's begin and end offsets are equal, which gives it no columns.
    sim::WriteFile("media/gap.fon", make_font(8, {{'A', 'B'}}, {{}, kGlyphB}));
    select("gap");
    LCD_SetFontColor(0xF800);
    LCD_PrintStringXY(0, 0, "AB");
    EXPECT_EQ(sim::Console(), "Could not locate character U-0041\n");
    // The missing glyph still advances the cursor by its spacing column, so B starts at x = 1.
    expect_glyph(1, 0, kGlyphB, kRed, 0);
}

TEST_F(LcdString, GlyphsReachingOffTheScreenDrawOnlyTheirVisiblePart) {
    select("small");
    LCD_SetFontColor(0xF800);
    LCD_PrintCharXY(318, 236, 'A'); // two columns and four rows are on the screen
    // Both pixels belong to the visible corner: row 1 of the 0x7E column and row 0 of the 0x09
    // column.
    EXPECT_EQ(sim::Pixel(318, 237), kRed);
    EXPECT_EQ(sim::Pixel(319, 236), kRed);
    // Far off the screen: no coordinate may wrap back onto it.
    LCD_PrintCharXY(65536 + 10, 10, 'B');
    LCD_PrintCharXY(10, 65536 + 10, 'B');
    // Each B advances by 3, so the third one starts at 65536. A cursor that wraps would put it at
    // x = 0, inside the rows scanned below.
    LCD_SetXY(65530, 0);
    LCD_PrintString("BBBB");
    for (int x = 0; x < LCD_WIDTH; x++)
        for (int y = 0; y < 20; y++)
            ASSERT_EQ(sim::Pixel(x, y), 0u) << x << "," << y;
}

// A font file broken in one way, and the console line it gives (empty: none).
struct BrokenFont {
    const char *what;
    std::string bytes;
    const char *open_message;  // when selecting it
    // Null means the font is refused at selection. An empty text means it opens but prints no
    // message and no pixel.
    const char *print_message; // when printing "A" with it, if it opened
};

std::string small_font() {
    return std::string((const char *)kSmallFont, sizeof(kSmallFont));
}

// Rewrites the first two offset entries, which start at byte 13, after the height and 12 bytes of
// ranges. The second is both the end of A and the start of B.
std::string with_offsets(u32 begin, u32 end) {
    std::string f = small_font();
    for (int i = 0; i < 3; i++) {
        f[13 + i] = (char)(begin >> (8 * i));
        f[16 + i] = (char)(end >> (8 * i));
    }
    return f;
}

TEST_F(LcdString, BrokenFontsAreRefusedOrDrawNothing) {
    std::string ranges21;
    // 21 ranges and no (0, 0) to end them. The length is passed explicitly because each range
    // contains zero bytes.
    for (int i = 0; i < 21; i++)
        ranges21 += std::string("\x41\x00\x41\x00", 4);
    const BrokenFont cases[] = {
        {"empty file", "", "Failed to read height from font\n", nullptr},
        {"height 0", small_font().replace(0, 1, 1, '\0'), "Failed to read height from font\n",
         nullptr},
        {"height only", "\x08", "Failed to parse font range table\n", nullptr},
        {"range cut", std::string("\x08\x41\x00\x42", 4), "Failed to parse font range table\n",
         nullptr},
        {"no end of ranges", "\x08" + ranges21, "Failed to parse font range table\n", nullptr},
        {"no offsets", small_font().substr(0, 13), "", "Could not locate character U-0041\n"},
        {"offsets cut", small_font().substr(0, 17), "", "Could not locate character U-0041\n"},
        {"end before begin", with_offsets(0x1C, 0x19), "", "Could not locate character U-0041\n"},
        {"bitmap past the end", with_offsets(0xFFFFF0, 0xFFFFF3), "", ""},
        {"huge glyph", with_offsets(0, 0xFFFFFF), "",
         "Character '0065' is larger than allowed size\n"},
    };
    for (const BrokenFont &c : cases) {
        SCOPED_TRACE(c.what);
        FONT_Reset();
        sim::ClearConsole();
        sim::WriteFile("media/broken.fon", c.bytes);
        u8 idx = select("broken");
        EXPECT_EQ(sim::Console(), c.open_message);
        // A refused file leaves index 0, as nothing was selected after the reset.
        EXPECT_EQ(LCD_GetFont(), c.print_message ? idx : 0);
        sim::ClearConsole();
        u32 drawn = sim::PixelsDrawn();
        LCD_SetFontColor(0xF800);
        LCD_PrintStringXY(0, 0, "A");
        u16 w, h;
        // Measuring must not print: the console compared below may hold the line from the one A
        // printed above, and nothing for the two measured here.
        LCD_GetStringDimensions((const u8 *)"A\nA", &w, &h);
        if (c.print_message) {
            EXPECT_EQ(sim::Console(), c.print_message);
        }
        if (!c.print_message) {
            EXPECT_GT(sim::PixelsDrawn(), drawn); // refused: the built-in font stands in
        } else if (!*c.print_message) {
            EXPECT_EQ(sim::PixelsDrawn(), drawn);
        }
    }
}

// Console lines a font can give.
bool known_lines(const std::string &console) {
    static const char *const prefixes[] = {
        "Failed to read height from font\n",
        "Failed to parse font range table\n",
        "Could not locate character U-",
        "Character '",
    };
    size_t pos = 0;
    while (pos < console.size()) {
        size_t end = console.find('\n', pos);
        if (end == std::string::npos) return false;
        // The newline stays in the line, since two of the prefixes include it and so have to match
        // their line completely.
        std::string line = console.substr(pos, end + 1 - pos);
        bool ok = false;
        for (const char *p : prefixes)
            ok = ok || line.rfind(p, 0) == 0;
        if (!ok) return false;
        pos = end + 1;
    }
    return true;
}

// Writes the bytes as a font, then selects, prints and measures with it. The text starts near the
// lower right corner so that clipping is exercised as well, and includes a two-byte character, a
// newline, a stray byte and a character outside the usual ranges.
void exercise(const std::string &bytes) {
    FONT_Reset();
    sim::ClearConsole();
    sim::WriteFile("media/f.fon", bytes);
    LCD_SetFont(FONT_GetFromString("f"));
    LCD_SetFontColor(0xFFFF);
    LCD_PrintStringXY(300, 230, "AB\xC3\xA9\n\x80Z");
    u16 w, h;
    LCD_GetStringDimensions((const u8 *)"AB\xC3\xA9\nZ", &w, &h);
    EXPECT_TRUE(known_lines(sim::Console())) << sim::Console();
}

TEST_F(LcdString, FontCutAtEveryLengthIsSafe) {
    std::string full = make_font(12, {{'A', 'B'}, {0xE9, 0xE9}},
                                 {columns(3, 2, 0x5A), columns(2, 2, 0xA5), columns(1, 2, 1)});
    // The full font is 37 bytes: 13 of height and ranges, 12 of offsets, 12 of bitmaps. The loop
    // covers all lengths from the empty file to the complete one, so each field gets cut at each
    // of its bytes.
    for (size_t n = 0; n <= full.size(); n++) {
        SCOPED_TRACE(n);
        exercise(full.substr(0, n));
    }
}

TEST_F(LcdString, RandomBytesAreSafe) {
    // A fixed seed gives the same files on each run, so a failing round can be repeated.
    u32 seed = 12345;
    for (int i = 0; i < 300; i++) {
        std::string bytes(1 + rand32_r(&seed, 0) % 200, '\0');
        for (char &b : bytes)
            b = (char)rand32_r(&seed, 0);
        // Odd rounds get even heights from 2 to 40: round 1 gives 2, round 39 gives 40 and round
        // 41 starts again at 2.
        if (i % 2) bytes[0] = (char)(1 + i % 40); // a plausible height, so that more is read
        exercise(bytes);
    }
}

} // namespace
