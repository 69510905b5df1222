/*
 * Checks how the display reader turns the text of media/config.ini into the global Display
 * structure, with RGB565 colours and font numbers. Theme text goes through read_theme, which
 * replaces the file in a simulated file system and runs CONFIG_ReadDisplay. The tests then compare
 * the return value, the fields of Display and the text on the simulated console. Console text
 * piles up over several reads, so a test that reads more than once clears it before an exact
 * comparison.
 */
#include "sim_fixture.h"
#include "config/display.h"
#include "screen/320x240x16/lcd_string.h"

#include <fstream>
#include <sstream>
#include <string>

namespace {

// Entry i has to be the section name of style number i, because the tests pair kStyleNames[i] with
// Display.font[i].
const char *const kStyleNames[NUM_LABEL_STYLES] = {
    "default",    "modelname",   "title",       "bigbox",     "smallbox",  "battery",
    "batt_alarm", "tiny",        "micro",       "bold",       "narrow",    "small",
    "bigboxneg",  "smallboxneg", "dialogtitle", "dialogbody", "normalbox", "normalboxneg",
    "section",    "textsel",     "button",
};

class DisplayConfig : public SimTest {
  protected:
    void SetUp() override {
        SimTest::SetUp();
        // The file system has to exist before it is mounted. The console is cleared last, so that
        // exact text comparisons do not see what the mounting printed.
        sim::MakeFileSystem();
        FS_Mount(NULL, NULL);
        sim::ClearConsole();
    }
    void TearDown() override {
        FONT_Reset();
        SimTest::TearDown();
    }
    // Replaces the whole file, so nothing of a theme read earlier in the same test remains in it,
    // and passes on the reader's result, which is 0 for an accepted file.
    static u8 read_theme(const std::string &text) {
        sim::WriteFile("media/config.ini", text);
        return CONFIG_ReadDisplay();
    }
};

// Each colour loses its low bits: 123456 gives red 0x12 >> 3 = 2, green 0x34 >> 2 = 13 and blue
// 0x56 >> 3 = 10, so 2 << 11 | 13 << 5 | 10 = 0x11AA. 070307 lies just below the first step of
// each colour and 080408 just on it.
TEST(DisplayColor, RrggbbBecomesRgb565) {
    const struct {
        const char *text;
        u16 color;
    } cases[] = {
        {"FF0000", 0xF800}, {"00FF00", 0x07E0}, {"0000FF", 0x001F}, {"FFFF00", 0xFFE0},
        {"ffffff", 0xFFFF}, {"000000", 0x0000}, {"123456", 0x11AA}, {"070307", 0x0000},
        {"080408", 0x0821}, {"", 0x0000},       {"zz", 0x0000},     {"-1", 0xFFFF},
    };
    for (const auto &c : cases)
        EXPECT_EQ(get_color(c.text), c.color) << c.text;
}

TEST_F(DisplayConfig, MissingFileLeavesTheBuiltInTheme) {
    // The pattern imitates leftovers of an earlier theme: the reader has to clear the structure
    // even when there is no file to read.
    memset(&Display, 0x55, sizeof(Display));
    EXPECT_EQ(CONFIG_ReadDisplay(), 255);
    struct display_settings expected;
    // Filled with memset because memcmp below compares padding bytes too, which setting the fields
    // one by one need not cover.
    memset(&expected, 0, sizeof(expected));
    expected.font[FONT_DEFAULT].font = 7;
    // Every text in the built-in colour, so that texts stay readable on the black screen.
    for (int i = 0; i < NUM_LABEL_STYLES; i++)
        expected.font[i].font_color = 0xFFFF;
    EXPECT_EQ(memcmp(&Display, &expected, sizeof(Display)), 0);
    EXPECT_EQ(sim::Console(),
              "No text styles in media/config.ini: texts are drawn in the built-in font\n");
}

TEST_F(DisplayConfig, StyleSectionsFillTheirStyle) {
    EXPECT_EQ(read_theme("[font:title]\n"
                         "font = sans12\n"
                         "font_color = FFFF00\n"
                         "bg_color = 0000FF\n"
                         "outline_color = FF0000\n"
                         "box_type = fill\n"
                         "something_else = 1\n"),
              0);
    const struct LabelDesc &title = Display.font[FONT_TITLE];
    EXPECT_EQ(title.font, FONT_GetFromString("sans12"));
    EXPECT_NE(title.font, 0);
    EXPECT_EQ(title.font_color, 0xFFE0);
    EXPECT_EQ(title.fill_color, 0x001F);
    EXPECT_EQ(title.outline_color, 0xF800);
    EXPECT_EQ(title.style, LABEL_FILL);
    // What the file leaves out keeps its default.
    EXPECT_EQ(Display.font[FONT_DEFAULT].font, 7);
    EXPECT_EQ(Display.font[FONT_DEFAULT].font_color, 0xFFFF);
    // Once a theme is read, a style it leaves out has colour 0, unlike the 0xFFFF each style gets
    // when the file is missing. The default style keeps 0xFFFF in both cases.
    EXPECT_EQ(Display.font[FONT_BIGBOX].font_color, 0);
    EXPECT_EQ(Display.font[FONT_BIGBOX].style, LABEL_NO_BOX);
    EXPECT_EQ(sim::Console(), "");
}

TEST_F(DisplayConfig, EveryStyleNameHasItsIndex) {
    std::string text;
    for (int i = 0; i < NUM_LABEL_STYLES; i++) {
        char color[8];
        // The shift cancels the >> 3 that blue goes through: for i = 20 the text is 0000A8, and
        // 0xA8 >> 3 = 21. Counting from 1 keeps each expected colour apart from the 0 of a style
        // that was not filled.
        snprintf(color, sizeof(color), "%06X", (i + 1) << 3); // blue = i + 1
        // Any separator after "font" will do, and case does not matter.
        text += std::string("[FONT") + ".-: _"[i % 5] + kStyleNames[i] + "]\nFont_Color=" + color +
                "\n";
    }
    EXPECT_EQ(read_theme(text), 0);
    for (int i = 0; i < NUM_LABEL_STYLES; i++)
        EXPECT_EQ(Display.font[i].font_color, i + 1) << kStyleNames[i];
    EXPECT_EQ(sim::Console(), "");
}

TEST_F(DisplayConfig, BoxTypes) {
    const struct {
        const char *value;
        enum LabelType style;
    } cases[] = {
        {"none", LABEL_NO_BOX},
        {"center", LABEL_CENTER},
        {"Fill", LABEL_FILL},
        {"outline", LABEL_BOX},
    };
    for (const auto &c : cases) {
        // The first box_type line sets fill, so that "none" has to undo a value and cannot pass
        // just because the field was cleared.
        read_theme(std::string("[font:bigbox]\nbox_type = fill\nbox_type = ") + c.value + "\n");
        EXPECT_EQ(Display.font[FONT_BIGBOX].style, c.style) << c.value;
    }
    sim::ClearConsole();
    // An unknown value is reported but leaves the style as the line before set it, and the file
    // still counts as accepted.
    EXPECT_EQ(read_theme("[font:bigbox]\nbox_type = center\nbox_type = round\n"), 0);
    EXPECT_EQ(Display.font[FONT_BIGBOX].style, LABEL_CENTER);
    EXPECT_EQ(sim::Console(), "Could not handle [font:bigbox] box_type=round\n");
}

// The result 4 is the line number of the first rejected key, not of its section header. Reading
// goes on after it: the second key of the bad section is reported too, and the title section
// behind it still takes effect.
TEST_F(DisplayConfig, UnknownStyleIsReportedForEachLine) {
    EXPECT_EQ(read_theme("[general]\n"
                         "line_height = 20\n"
                         "[font:nothing]\n"
                         "font = sans10\n"
                         "font_color = FFFFFF\n"
                         "[font:title]\n"
                         "font_color = FFFFFF\n"),
              4);
    EXPECT_EQ(sim::Console(), "Couldn't parse font: font:nothing\n"
                              "Couldn't parse font: font:nothing\n");
    EXPECT_EQ(Display.font[FONT_TITLE].font_color, 0xFFFF);
    EXPECT_EQ(FONT_GetFromString("sans10"), 1) << "the bad section registered no font";
}

// Unlike an unknown style, these lines leave the result at 0. A key before the first section has
// an empty section name, hence the []. Names have to match as a whole: xygraph2 is not xygraph,
// and [font] without a style name is no style section.
TEST_F(DisplayConfig, OtherSectionsAndKeysAreReportedAndAccepted) {
    EXPECT_EQ(read_theme("top = 1\n"
                         "[font]\n"
                         "font = x\n"
                         "[fontx]\n"
                         "a = b\n"
                         "[colors]\n"
                         "fg = 123456\n"
                         "[general]\n"
                         "wallpaper = none\n"
                         "[xygraph2]\n"
                         "bg_color = FFFFFF\n"),
              0);
    EXPECT_EQ(sim::Console(), "Could not handle [] top=1\n"
                              "Could not handle [font] font=x\n"
                              "Could not handle [fontx] a=b\n"
                              "Could not handle [colors] fg=123456\n"
                              "Could not handle [general] wallpaper=none\n"
                              "Could not handle [xygraph2] bg_color=FFFFFF\n");
    EXPECT_EQ(Display.xygraph.bg_color, 0);
}

TEST_F(DisplayConfig, GeneralSelectAndFlags) {
    EXPECT_EQ(read_theme("[General]\n"
                         "header_height = 32\n"
                         "HEADER_WIDGET_HEIGHT = 24\n"
                         "line_height = 300\n" // kept as a byte, as the reader does not check
                         "line_space = 2\n"
                         "bat_icon = 1\n"
                         "header_time = 1\n"
                         "[selection]\n"
                         "width = 3\n"
                         "color = 38B0FF\n"),
              0);
    EXPECT_EQ(Display.metrics.header_height, 32);
    EXPECT_EQ(Display.metrics.header_widget_height, 24);
    EXPECT_EQ(Display.metrics.line_height, 300 & 0xFF);
    EXPECT_EQ(Display.metrics.line_space, 2);
    // The key header_time is accepted without a message, yet sets no flag here.
    EXPECT_EQ(Display.flags, SHOW_BAT_ICON);
    EXPECT_EQ(Display.select_width, 3);
    EXPECT_EQ(Display.select_color, get_color("38B0FF"));
    EXPECT_EQ(sim::Console(), "");
    read_theme("[general]\nbat_icon = 1\nbat_icon = 0\n");
    EXPECT_EQ(Display.flags, 0);
}

TEST_F(DisplayConfig, BarGraphAndTrimColours) {
    EXPECT_EQ(read_theme("[bargraph]\n"
                         "fg_color = 00FF00\n"
                         "fg_color_neg = FF0000\n"
                         "bg_color = 0000FF\n"
                         "outline_color = FFFFFF\n"
                         "shadow = 1\n"
                         "[trim]\n"
                         "transparent = 1\n"
                         "fg_color_zero = FFFF00\n"),
              0);
    EXPECT_EQ(Display.bargraph.fg_color_pos, 0x07E0);
    // A plain fg_color fills both the positive and the zero colour, while fg_color_neg and, in the
    // trim section, fg_color_zero each set a single one.
    EXPECT_EQ(Display.bargraph.fg_color_zero, 0x07E0);
    EXPECT_EQ(Display.bargraph.fg_color_neg, 0xF800);
    EXPECT_EQ(Display.bargraph.bg_color, 0x001F);
    EXPECT_EQ(Display.bargraph.outline_color, 0xFFFF);
    EXPECT_EQ(Display.trim.fg_color_zero, 0xFFE0);
    EXPECT_EQ(Display.trim.fg_color_pos, 0);
    EXPECT_EQ(Display.flags, TRIM_TRANSPARENT);
    EXPECT_EQ(sim::Console(), "") << "unknown bar keys are ignored";
}

TEST_F(DisplayConfig, TransparencyFlagsAreSeparate) {
    read_theme("[bargraph]\ntransparent = 1\n[trim]\ntransparent = 1\n");
    EXPECT_EQ(Display.flags, BAR_TRANSPARENT | TRIM_TRANSPARENT);
    // The last section switches off its own bit only; the bar graph's bit in the same flags field
    // has to survive.
    read_theme("[bargraph]\ntransparent = 1\n[trim]\ntransparent = 1\n[trim]\ntransparent = 0\n");
    EXPECT_EQ(Display.flags, BAR_TRANSPARENT);
}

TEST_F(DisplayConfig, KeyboardListScrollbarAndGraph) {
    EXPECT_EQ(read_theme("[keyboard]\n"
                         "font = keys\n"
                         "bg_color = 000008\n"
                         "bg_key1 = 000010\n"
                         "fg_key1 = 000018\n"
                         "bg_key2 = 000020\n"
                         "fg_key2 = 000028\n"
                         "bg_key3 = 000030\n"
                         "fg_key3 = 000038\n"
                         "[listbox]\n"
                         "font = list\n"
                         "bg_color = 000040\n"
                         "fg_color = 000048\n"
                         "bg_select = 000050\n"
                         "fg_select = 000058\n"
                         "[scrollbar]\n"
                         "bg_color = 000060\n"
                         "fg_color = 000068\n"
                         "[xygraph]\n"
                         "bg_color = 000070\n"
                         "fg_color = 000078\n"
                         "axis_color = 000080\n"
                         "grid_color = 000088\n"
                         "point_color = 000090\n"
                         "outline_color = 000098\n"),
              0);
    EXPECT_EQ(sim::Console(), "");
    EXPECT_EQ(Display.keyboard.font, 1);
    EXPECT_EQ(Display.listbox.font, 2);
    // The n-th colour of the theme is n << 3, which becomes blue value n: 000098 is 152, and 152
    // >> 3 = 19. The fields stand here in theme order, so a colour stored in the wrong field shows
    // up as a wrong number.
    const u16 expected[] = {
        Display.keyboard.fill_color,   Display.keyboard.bg_key1,   Display.keyboard.fg_key1,
        Display.keyboard.bg_key2,      Display.keyboard.fg_key2,   Display.keyboard.bg_key3,
        Display.keyboard.fg_key3,      Display.listbox.bg_color,   Display.listbox.fg_color,
        Display.listbox.bg_select,     Display.listbox.fg_select,  Display.scrollbar.bg_color,
        Display.scrollbar.fg_color,    Display.xygraph.bg_color,   Display.xygraph.fg_color,
        Display.xygraph.axis_color,    Display.xygraph.grid_color, Display.xygraph.point_color,
        Display.xygraph.outline_color,
    };
    for (size_t i = 0; i < ARRAY_SIZE(expected); i++)
        EXPECT_EQ(expected[i], i + 1) << i;
    EXPECT_EQ(Display.listbox.bg_bar, 0);
    EXPECT_EQ(Display.listbox.fg_bar, 0);
}

TEST_F(DisplayConfig, FontNamesBeyondTheTableAreUnknown) {
    std::string text;
    // Numbers 1 to 10 go to f0 to f9 in order of appearance. f10 and f11 find no room and get 0
    // with one message each, while the result stays 0.
    for (int i = 0; i < 12; i++)
        text += "[font:" + std::string(kStyleNames[i]) + "]\nfont = f" + std::to_string(i) + "\n";
    EXPECT_EQ(read_theme(text), 0);
    EXPECT_EQ(Display.font[9].font, 10);
    EXPECT_EQ(Display.font[10].font, 0);
    EXPECT_EQ(Display.font[11].font, 0);
    EXPECT_EQ(sim::Console(), "Unknown font: f10\nUnknown font: f11\n");
}

TEST_F(DisplayConfig, ReadingAgainStartsAfresh) {
    const char *theme = "[font:default]\nfont = a\n[font:title]\nfont = b\n";
    // This theme registers a font of its own, so a and b would become 2 and 3 if numbering went on
    // from one read to the next.
    read_theme("[font:tiny]\nfont = other\n");
    read_theme(theme);
    EXPECT_EQ(Display.font[FONT_DEFAULT].font, 1);
    EXPECT_EQ(Display.font[FONT_TITLE].font, 2);
    EXPECT_EQ(Display.font[FONT_TINY].font, 0);
}

TEST_F(DisplayConfig, BrokenThemesAreSafe) {
    // A fixed seed gives the same 200 texts on each run. The pieces mix valid syntax with stray
    // non-ASCII bytes, a run of 250 characters and a number too large for 32 bits.
    u32 seed = 99;
    const std::string pieces[] = {
        "[",        "]",          "font:",       "title",
        "font",     "=",          "bg_color",    "FFFFFF",
        "\n",       "bargraph",   "transparent", " ",
        ";",        "\xC3",       "\xFF",        std::string(250, 'x'),
        "fg_color", "9999999999",
    };
    for (int i = 0; i < 200; i++) {
        std::string text;
        int n = (int)(rand32_r(&seed, 0) % 40);
        for (int k = 0; k < n; k++)
            text += pieces[rand32_r(&seed, 0) % ARRAY_SIZE(pieces)];
        read_theme(text);
        for (int s = 0; s < NUM_LABEL_STYLES; s++)
            ASSERT_LE(Display.font[s].font, NUM_FONTS);
    }
}

TEST_F(DisplayConfig, ShippedThemeLoadsCleanly) {
    // The theme is located from the path the compiler was given for this source, so that path must
    // still resolve from the directory the test runs in.
    std::string source = __FILE__;
    std::string path =
        source.substr(0, source.rfind('/')) + "/../filesystem/zarn8/media/config.ini";
    std::ifstream in(path);
    ASSERT_TRUE(in.good()) << path;
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(read_theme(text.str()), 0);
    EXPECT_EQ(sim::Console(), "");
    for (int i = 0; i < NUM_LABEL_STYLES; i++)
        EXPECT_NE(Display.font[i].font, 0) << kStyleNames[i];
    EXPECT_NE(Display.keyboard.font, 0);
    EXPECT_NE(Display.listbox.font, 0);
    // Light text on a dark background.
    EXPECT_GT(Display.font[FONT_DEFAULT].font_color, Display.font[FONT_DEFAULT].fill_color);
}

} // namespace
