#ifndef TESTS_PAGE_FIXTURE_H
#define TESTS_PAGE_FIXTURE_H

// The whole firmware booted on the simulated host with the shipped file system as the build
// stages it (theme, fonts, pictures, translations, models), driven by buttons and touch.
//
// Set TAVRIN_SCREENSHOT_DIR to a directory to keep a picture of each screen a test names.

#include "sim_fixture.h"
#include "buttons.h"
#include "config/language.h"
#include "config/display.h"
#include "gui/gui.h"
#include "protocol/protocol.h"
#include "pages/320x240x16/pages.h"
#include "screen/320x240x16/lcd_string.h"
#include "target/common/emu/screenshot.h"

#include <algorithm>
#include <dirent.h>
#include <filesystem>
#include <stdint.h>
#include <stdlib.h>
#include <strings.h>
#include <string>
#include <vector>

namespace page_test {

const u32 LEFT = CHAN_ButtonMask(BUT_LEFT);
const u32 RIGHT = CHAN_ButtonMask(BUT_RIGHT);
const u32 UP = CHAN_ButtonMask(BUT_UP);
const u32 DOWN = CHAN_ButtonMask(BUT_DOWN);
const u32 ENTER = CHAN_ButtonMask(BUT_ENTER);
const u32 EXIT = CHAN_ButtonMask(BUT_EXIT);

// Throttle down and every switch in position 0: nothing for the safety check to object to.
inline void SafeControls() {
    sim::SetInput(3, CHAN_MIN_VALUE);
}

inline u32 Rgb(u16 c) {
    return (u32)((c >> 8) & 0xF8) << 16 | (u32)((c >> 3) & 0xFC) << 8 | ((c << 3) & 0xF8);
}

// The pixels of colour c in a rectangle of the screen.
inline int Count(int x, int y, int w, int h, u16 c) {
    int n = 0;
    for (int j = y; j < y + h; j++)
        for (int i = x; i < x + w; i++)
            n += sim::Pixel(i, j) == Rgb(c);
    return n;
}

// A 16-bit bitmap of the file system as RGB888, with the transparent pixels of an ARGB1555
// file marked.
struct Picture {
    int w = 0, h = 0;
    std::vector<u32> rgb;
    std::vector<bool> opaque;
};

inline Picture LoadPicture(const std::string &bytes) {
    Picture p;
    auto u16at = [&](size_t at) { return (u32)(u8)bytes[at] | (u32)(u8)bytes[at + 1] << 8; };
    auto u32at = [&](size_t at) { return u16at(at) | u16at(at + 2) << 16; };
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') return p;
    u32 offset = u32at(10);
    s32 w = (s32)u32at(18), h = (s32)u32at(22);
    bool argb = u32at(30) == 3 && u32at(54) == 0x7C00; // the red mask of ARGB1555
    bool top_down = h < 0;
    p.w = w;
    p.h = top_down ? -h : h;
    size_t stride = ((size_t)w * 2 + 3) & ~(size_t)3;
    p.rgb.resize((size_t)p.w * p.h);
    p.opaque.resize((size_t)p.w * p.h);
    for (int y = 0; y < p.h; y++) {
        size_t row = offset + stride * (size_t)(top_down ? y : p.h - 1 - y);
        for (int x = 0; x < p.w; x++) {
            u32 v = u16at(row + 2 * (size_t)x);
            u16 c = argb ? (u16)(((v & 0x7FE0) << 1) | (v & 0x1F)) : (u16)v;
            p.rgb[(size_t)y * p.w + x] = Rgb(c);
            p.opaque[(size_t)y * p.w + x] = !argb || (v & 0x8000);
        }
    }
    return p;
}

// Whether the screen at (x, y) shows the w x h window at (x_off, y_off) of a picture.
inline bool ShowsPicture(int x, int y, const Picture &p, int x_off, int y_off, int w, int h) {
    if (p.w == 0) return false;
    for (int j = 0; j < h; j++) {
        for (int i = 0; i < w; i++) {
            size_t at = (size_t)(y_off + j) * p.w + x_off + i;
            if (p.opaque[at] && sim::Pixel(x + i, y + j) != p.rgb[at]) return false;
        }
    }
    return true;
}

// The pixels of the header's title text.
inline int TitlePixels() {
    return Count(40, 8, LCD_WIDTH - 40, 24, Display.font[FONT_TITLE].font_color);
}

// The width of a text (its widest line) in the font of a theme style.
inline int TextWidth(int style, const char *text) {
    u8 old = LCD_SetFont(Display.font[style].font);
    u16 w = 0, h = 0;
    LCD_GetStringDimensions((const u8 *)text, &w, &h);
    LCD_SetFont(old);
    return w;
}

// The row of the shown menu that holds the selection, -1 for none.
inline int SelectedMenuRow() {
    struct menu_obj *m = &gui_objs.u.menu;
    for (int i = 0; i < MENU_SHOWN_ROWS; i++) {
        if (OBJ_IS_USED(&m->name[i].header) && GUI_GetSelected() == &m->name[i].header)
            return GUI_ScrollableCurrentRow(&m->scrollable) + i;
    }
    return -1;
}

// The text of a menu button.
inline std::string ButtonText(guiButton_t *b) {
    return b->strCallback ? b->strCallback(&b->header, b->cb_data) : "";
}

inline std::filesystem::path StagedFileSystem() {
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
    return exe.parent_path().parent_path() / "filesystem" / "zarn8";
}

class PageTest : public SimTest {
  protected:
    void SetUp() override {
        SimTest::SetUp();
        root = sim::MakeFileSystem();
        std::filesystem::path staged = StagedFileSystem();
        ASSERT_TRUE(std::filesystem::exists(staged / "media" / "config.ini"))
            << "build the filesystem target first: " << staged;
        std::filesystem::copy(staged, root,
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        SafeControls();
    }
    void TearDown() override {
        if (sim::Running()) {
            sim::PowerOff();
            sim::Advance(1000);
        }
        CONFIG_ReadLang(0);
        SimTest::TearDown();
    }

    // Boots and waits until the splash page has given way to the main page.
    void BootToMain(const std::string &tx_ini = "splash_delay=1\n") {
        sim::WriteFile("tx.ini", tx_ini);
        sim::Boot(1000);
        ASSERT_TRUE(sim::Running());
        for (int i = 0; i < 50 && PAGE_GetID() != PAGEID_MAIN; i++) {
            // A protocol that binds until a receiver answers (Hubsan): OK on its dialog.
            if (GUI_IsModal() && PROTOCOL_Binding() == PROTO_BIND_FOREVER) {
                sim::SetButtons(1u << (BUT_ENTER - 1));
                sim::Advance(50);
                sim::SetButtons(0);
            }
            sim::Advance(100);
        }
        ASSERT_EQ(PAGE_GetID(), PAGEID_MAIN);
        sim::Advance(200);
    }
    // A press and release of the buttons, then time for the page to redraw.
    void Press(u32 buttons, u32 hold_ms = 50) {
        sim::SetButtons(buttons);
        sim::Advance(hold_ms);
        sim::SetButtons(0);
        sim::Advance(250);
    }
    void LongPress(u32 buttons) { Press(buttons, 800); }
    void Tap(int x, int y, u32 hold_ms = 50) {
        sim::Touch(x, y);
        sim::Advance(hold_ms);
        sim::Release();
        sim::Advance(250);
    }
    // Opens the main menu from the main page, then the menu in the given row of it.
    void OpenMenu(enum PageID menu) {
        ASSERT_EQ(PAGE_GetID(), PAGEID_MAIN);
        Press(ENTER);
        ASSERT_EQ(PAGE_GetID(), PAGEID_MENU);
        if (menu == PAGEID_MENU) return;
        SelectMenuRow(menu == PAGEID_MODELMNU ? 0 : 1);
        Press(ENTER);
        ASSERT_EQ(PAGE_GetID(), menu);
    }
    // Moves the selection of the shown menu to a row with up and down.
    void SelectMenuRow(int row) {
        if (SelectedMenuRow() < 0) Press(DOWN);
        for (int i = 0; i < 40 && SelectedMenuRow() != row; i++)
            Press(SelectedMenuRow() < row ? DOWN : UP);
        ASSERT_EQ(SelectedMenuRow(), row);
    }
    // The page the selected menu button opens, -1 when no button is selected.
    int SelectedMenuPage() {
        guiObject_t *obj = GUI_GetSelected();
        if (!obj || obj->Type != Button || !OBJ_IS_SCROLLABLE(obj)) return -1;
        return (int)(intptr_t)((guiButton_t *)obj)->cb_data;
    }
    // The index Transmitter.language gives the translation whose first line is name; 0: none.
    int LanguageIndex(const std::string &name) {
        int n = 0;
        for (const std::string &file : LanguageFiles()) {
            n++;
            std::string text = sim::ReadFile("language/" + file);
            if (text.substr(0, text.find('\n')) == name) return n;
        }
        return 0;
    }
    // The "lang" files in the order the folder lists them: by name.
    std::vector<std::string> LanguageFiles() {
        std::vector<std::string> names;
        DIR *dir = opendir((root + "/language").c_str());
        if (!dir) return names;
        while (struct dirent *e = readdir(dir)) {
            if (strncasecmp(e->d_name, "lang", 4) == 0) names.push_back(e->d_name);
        }
        closedir(dir);
        std::sort(names.begin(), names.end());
        return names;
    }
    void Shot(const std::string &name) {
        const char *dir = getenv("TAVRIN_SCREENSHOT_DIR");
        if (!dir) return;
        std::vector<uint8_t> rgb(LCD_WIDTH * LCD_HEIGHT * 3);
        for (int y = 0; y < LCD_HEIGHT; y++) {
            for (int x = 0; x < LCD_WIDTH; x++) {
                u32 p = sim::Pixel(x, y);
                uint8_t *px = &rgb[(y * LCD_WIDTH + x) * 3];
                px[0] = (uint8_t)(p >> 16);
                px[1] = (uint8_t)(p >> 8);
                px[2] = (uint8_t)p;
            }
        }
        std::string sub = std::string(dir) + "/" + name;
        std::filesystem::create_directories(sub);
        char path[512];
        EMU_SaveScreenshot(sub.c_str(), rgb.data(), path, sizeof(path));
    }

    std::string root;
};

} // namespace page_test

#endif
