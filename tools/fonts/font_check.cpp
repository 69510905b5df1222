// font_check MEDIA_DIR THEME NAME...: puts the generated fonts and the shipped theme into a
// simulated file system, reads the theme, and has every font and every text style draw and
// measure the whole character set. Any console line, a style without a font or a wrong
// measure fails the check.

#include "target/sim/sim.h"
#include "config/display.h"
#include "screen/320x240x16/lcd_string.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A failed check only adds to this count and the run goes on, so one run reports every problem it
// reaches; main turns a nonzero count into exit status 1.
int failures = 0;

void check(bool ok, const std::string &what) {
    if (ok) return;
    fprintf(stderr, "font_check: %s\n", what.c_str());
    failures++;
}

// An unreadable file is recorded as a failure and yields an empty string, so the caller still
// writes a file, only an empty one.
std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    check(in.good(), "cannot read " + path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes one to three bytes, which covers code points up to U+FFFF; a larger one would need a
// fourth byte. U+20AC becomes E2 82 AC.
void put_utf8(std::string &s, uint32_t c) {
    if (c < 0x80) {
        s += (char)c;
    } else if (c < 0x800) {
        s += (char)(0xC0 | c >> 6);
        s += (char)(0x80 | (c & 0x3F));
    } else {
        s += (char)(0xE0 | c >> 12);
        s += (char)(0x80 | ((c >> 6) & 0x3F));
        s += (char)(0x80 | (c & 0x3F));
    }
}

// Every character the fonts are made for, in lines of 32.
std::string character_set() {
    std::string text;
    int n = 0;
    // The count n runs on across ranges, so a line may mix two of them. The ranges add up to 335
    // characters: ten full lines and a last one of 15 without a line break. They repeat kRanges in
    // fontconv.cpp, and a range changed in one place must be changed in the other.
    auto add = [&](uint32_t first, uint32_t last) {
        for (uint32_t c = first; c <= last; c++) {
            put_utf8(text, c);
            if (++n % 32 == 0) text += '\n';
        }
    };
    add(0x20, 0x7E);
    add(0xA0, 0x17F);
    add(0x2013, 0x2014);
    add(0x2018, 0x201A);
    add(0x201C, 0x201E);
    add(0x2022, 0x2022);
    add(0x2026, 0x2026);
    add(0x20AC, 0x20AC);
    add(0x2190, 0x2193);
    add(0xFFFD, 0xFFFD);
    return text;
}

void check_font(const std::string &what, u8 idx, const std::string &text) {
    LCD_SetFont(idx);
    check(LCD_GetFont() == idx, what + ": the font did not open");
    u16 w, h, char_h;
    LCD_GetCharDimensions('A', &w, &char_h);
    check(w > 0 && char_h > 0, what + ": no size for A");
    size_t lines = std::count(text.begin(), text.end(), '\n');
    LCD_GetStringDimensions((const u8 *)text.c_str(), &w, &h);
    // Each line break adds one character height and 2 pixels of spacing. With ten breaks and a
    // height of 12 the text must measure 12 + 10 * 14 = 152.
    check(w > 0 && h == char_h + lines * (char_h + 2), what + ": wrong measure of the text");
    // The counter runs on between fonts, so only its growth during this one print tells whether
    // the font drew.
    u32 before = sim::PixelsDrawn();
    LCD_SetFontColor(0xFFFF);
    LCD_PrintStringXY(0, 0, text.c_str());
    check(sim::PixelsDrawn() > before, what + ": nothing drawn");
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: font_check MEDIA_DIR THEME NAME...\n");
        return 2;
    }
    // The simulated host changes the working directory.
    const std::string media = std::filesystem::absolute(argv[1]);
    const std::string theme = std::filesystem::absolute(argv[2]);
    sim::Reset();
    sim::MakeFileSystem();
    for (int i = 3; i < argc; i++) {
        std::string file = std::string(argv[i]) + ".fon";
        sim::WriteFile("media/" + file, slurp(media + "/" + file));
    }
    sim::WriteFile("media/config.ini", slurp(theme));
    FS_Mount(NULL, NULL);
    // Messages from the setup are dropped here; anything printed from now on fails the check at
    // the end.
    sim::ClearConsole();

    check(CONFIG_ReadDisplay() == 0, "the theme has a bad line");
    for (int i = 0; i < NUM_LABEL_STYLES; i++)
        check(Display.font[i].font != 0, "text style " + std::to_string(i) + " has no font");
    check(Display.keyboard.font != 0 && Display.listbox.font != 0, "keyboard or list without font");

    std::string text = character_set();
    for (int i = 0; i < NUM_LABEL_STYLES; i++)
        check_font("style " + std::to_string(i), Display.font[i].font, text);
    check_font("keyboard", Display.keyboard.font, text);
    check_font("listbox", (u8)Display.listbox.font, text);
    for (int i = 3; i < argc; i++) {
        // Index 0 means that no font was found or opened. It is reported once and not passed on to
        // check_font, where it would only cause further failures.
        u8 idx = FONT_GetFromString(argv[i]);
        check(idx != 0, std::string(argv[i]) + ": no room in the font table");
        if (idx) check_font(argv[i], idx, text);
    }
    // Taken before the closing reset, and after every font has been drawn, so that messages from
    // drawing count as well.
    std::string console = sim::Console();
    check(console.empty(), "console: " + console);
    sim::Reset();
    if (failures) return 1;
    printf("font_check: %d fonts and the theme are fine\n", argc - 3);
    return 0;
}
