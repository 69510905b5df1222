// The splash page at start-up, the language selection and the USB page of the running
// firmware.

#include "page_fixture.h"
#include "protocol/protocol.h"
#include "test_gui_fixture.h"
#include "config/model.h"

#include <string.h>

namespace {
using namespace page_test;

// The complete text of the page with the file system off, version line included. It differs from
// kOnText only in the state and in what the next press of ENTER will do.
const char *const kOffText = "Tavrin FW version:\nemu_zarn8-176841d\n\nUSB Filesystem is currently "
                             "... Off\nPress 'Ent' to turn USB Filesystem On";
const char *const kOnText = "Tavrin FW version:\nemu_zarn8-176841d\n\nUSB Filesystem is currently "
                            "... On\nPress 'Ent' to turn USB Filesystem Off";

// Where the pixels of a colour are on the screen.
struct Extent {
    // The box starts inside out, so the first pixel found sets all four edges. x1 stays at -1 when
    // there is none, which is what empty tests.
    int x0 = LCD_WIDTH, y0 = LCD_HEIGHT, x1 = -1, y1 = -1;
    bool empty() const { return x1 < 0; }
};

// Scans the whole screen, so the box spans every pixel of that colour wherever it is; it describes
// one item only if nothing else is drawn in the same colour. The edges are inclusive: a width is
// x1 - x0 + 1.
Extent Find(u16 c) {
    Extent e;
    for (int y = 0; y < LCD_HEIGHT; y++) {
        for (int x = 0; x < LCD_WIDTH; x++) {
            if (sim::Pixel(x, y) != Rgb(c)) continue;
            e.x0 = std::min(e.x0, x);
            e.y0 = std::min(e.y0, y);
            e.x1 = std::max(e.x1, x);
            e.y1 = std::max(e.y1, y);
        }
    }
    return e;
}

// A checksum of a rectangle of the screen.
u32 Screen(int x, int y, int w, int h) {
    // Multiplying by 31 before each pixel makes the order count, so the same pixels in other
    // places give another sum. The sum wraps in 32 bits, which does no harm because sums are only
    // compared with each other.
    u32 sum = 0;
    for (int j = y; j < y + h; j++)
        for (int i = x; i < x + w; i++)
            sum = sum * 31 + sim::Pixel(i, j);
    return sum;
}

// Full green in 16-bit RGB 5-6-5, the colour that Find looks for to measure the picture.
u16 solid_green(int, int, void *) {
    return 0x07E0;
}

// The transmitter's own defaults, not the shipped settings.
class Splash : public PageTest {
  protected:
    void SetUp() override {
        PageTest::SetUp();
        // Must follow PageTest::SetUp, which prepares the folder, and come before sim::Boot, which
        // reads the settings.
        std::filesystem::remove(root + "/tx.ini");
    }
};

TEST_F(Splash, ShowsPictureAndVersionForTheDelayThenTheMainPage) {
    sim::Boot(200); // no tx.ini: the delay is 35 tenths
    ASSERT_EQ(PAGE_GetID(), PAGEID_SPLASH);
    Picture splash = LoadPicture(sim::ReadFile(SPLASH_FILE));
    ASSERT_EQ(splash.w, 256);
    ASSERT_EQ(splash.h, 140);
    // The picture is centred: (320 - 256) / 2 = 32 and (240 - 140) / 2 = 50. The version starts 5
    // below it, at 50 + 140 + 5 = 195. The checks allow a few pixels, since a glyph need not fill
    // its cell.
    EXPECT_TRUE(ShowsPicture(32, 50, splash, 0, 0, 256, 140));
    Extent version = Find(Display.font[FONT_TINY].font_color);
    ASSERT_FALSE(version.empty());
    EXPECT_GE(version.x0, 32);
    EXPECT_LE(version.x0, 36);
    EXPECT_GE(version.y0, 195);
    EXPECT_LE(version.y1, 195 + 16);
    EXPECT_EQ(TitlePixels(), 0) << "no header";
    Shot("splash");

    // Boot already ran 200, so this looks at 3550 and the next step at 3800, one on each side of
    // the end of the delay.
    sim::Advance(3350); // the first tick after start-up plus 3.5 s
    EXPECT_EQ(PAGE_GetID(), PAGEID_SPLASH);
    sim::Advance(250);
    EXPECT_EQ(PAGE_GetID(), PAGEID_MAIN);
    EXPECT_FALSE(ShowsPicture(32, 50, splash, 0, 0, 256, 140));
}

TEST_F(Splash, NoDelayShowsTheMainPageStraightAway) {
    sim::WriteFile("tx.ini", "splash_delay=0\n");
    sim::Boot(150);
    EXPECT_EQ(PAGE_GetID(), PAGEID_MAIN);
    EXPECT_FALSE(ShowsPicture(32, 50, LoadPicture(sim::ReadFile(SPLASH_FILE)), 0, 0, 256, 140));
    // Shows that the main page takes buttons at once, with no press lost to a splash page.
    Press(ENTER);
    EXPECT_EQ(PAGE_GetID(), PAGEID_MENU);
}

TEST_F(Splash, AnyButtonOrATouchEndsItEarly) {
    const struct {
        const char *what;
        // 0 stands for the touch case, which takes the other branch below.
        u32 buttons;
    } cases[] = {
        {"enter", ENTER},
        {"exit", EXIT},
        {"a trim button", CHAN_ButtonMask(BUT_TRIM_LV_POS)},
        {"a touch", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture has already set up the first case. Later ones need a fresh simulation,
        // because a boot can be tested only from a transmitter that is not yet running.
        if (&c != cases) {
            TearDown();
            SetUp();
        }
        sim::Boot(500);
        ASSERT_EQ(PAGE_GetID(), PAGEID_SPLASH);
        if (c.buttons) {
            // At 620 after the start the 3.5 s delay is far from over, so the change of page can
            // come only from the input.
            sim::SetButtons(c.buttons);
            sim::Advance(120);
            EXPECT_EQ(PAGE_GetID(), PAGEID_MAIN);
            sim::SetButtons(0);
        } else {
            sim::Touch(160, 120);
            sim::Advance(120);
            EXPECT_EQ(PAGE_GetID(), PAGEID_MAIN);
            sim::Release();
        }
        // The release belongs to the splash page: the main page does not act on it.
        sim::Advance(300);
        EXPECT_EQ(PAGE_GetID(), PAGEID_MAIN);
        EXPECT_EQ(PAGE_GetCurrentID(), PAGEID_MAIN);
        // A new press must still work after the old one was ignored.
        Press(ENTER);
        EXPECT_EQ(PAGE_GetID(), PAGEID_MENU);
    }
}

TEST_F(Splash, PicturePlacesTheVersionAndOnlyFittingPicturesAreShown) {
    // The sizes lie on both sides of the limits: 309 wide and 219 high is still shown, while 310
    // wide or 220 high is not. The label is placed from the picture's size even when the picture
    // is left out: for 310 x 40 it starts at (320 - 310) / 2 = 5 and at 100 + 40 + 5 = 145. For
    // 400 wide the left edge would be -40 and is held at 0.
    const struct {
        int w, h;    // 0: no picture
        bool shown;  // the picture appears centred
        int label_x; // where the version starts
        int label_y; // -1: at the bottom of the screen
    } cases[] = {
        {256, 140, true, 32, 195}, {309, 219, true, 5, -1},  {310, 40, false, 5, 145},
        {200, 220, false, 60, -1}, {400, 40, false, 0, 145},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        if (&c != cases) {
            TearDown();
            SetUp();
        }
        // Written after SetUp has restored the files and before the boot that loads the picture.
        sim::WriteFile(SPLASH_FILE, gui_test::Bmp(c.w, c.h, false, solid_green, nullptr));
        sim::Boot(500);
        ASSERT_EQ(PAGE_GetID(), PAGEID_SPLASH);
        Extent picture = Find(0x07E0);
        EXPECT_EQ(!picture.empty(), c.shown);
        if (c.shown) {
            EXPECT_EQ(picture.x0, (LCD_WIDTH - c.w) / 2);
            EXPECT_EQ(picture.y0, (LCD_HEIGHT - c.h) / 2);
            EXPECT_EQ(picture.x1 - picture.x0 + 1, c.w);
            EXPECT_EQ(picture.y1 - picture.y0 + 1, c.h);
        }
        Extent version = Find(Display.font[FONT_TINY].font_color);
        ASSERT_FALSE(version.empty());
        EXPECT_GE(version.x0, c.label_x);
        EXPECT_LE(version.x0, c.label_x + 4);
        if (c.label_y >= 0) {
            EXPECT_GE(version.y0, c.label_y);
            EXPECT_LE(version.y0, c.label_y + 6);
        } else {
            // For 309 x 219 the label would start at 10 + 219 + 5 = 234, too low for its height,
            // so it has to move up to stay visible.
            EXPECT_LE(version.y1, LCD_HEIGHT - 1);
            EXPECT_GE(version.y0, LCD_HEIGHT - 16) << "kept on the screen";
        }
    }
}

TEST_F(Splash, WithoutAPictureTheVersionIsCentred) {
    std::filesystem::remove(root + "/" SPLASH_FILE);
    sim::Boot(500);
    ASSERT_EQ(PAGE_GetID(), PAGEID_SPLASH);
    Extent version = Find(Display.font[FONT_TINY].font_color);
    ASSERT_FALSE(version.empty());
    // The middle of the drawn pixels may be 3 off, because the first and last glyphs do not fill
    // their cells evenly.
    EXPECT_LE(std::abs((version.x0 + version.x1) / 2 - LCD_WIDTH / 2), 3);
}

class LanguagePage : public PageTest {
  protected:
    void OpenLanguagePage() {
        // The second argument is 0, and the page goes on top of the one shown now, so leaving it
        // returns there.
        PAGE_PushByID(PAGEID_LANGUAGE, 0); // as the transmitter configuration does
        sim::Advance(300);
        ASSERT_EQ(PAGE_GetID(), PAGEID_LANGUAGE);
    }
    // The texts of the shown rows and whether each can be chosen.
    std::vector<std::string> Rows(std::vector<bool> *choosable = nullptr) {
        // Reads the labels the page has built, so only rows on the screen are returned. Rows
        // without a language come back as empty strings and are reported as not choosable.
        std::vector<std::string> rows;
        struct lang_obj *l = &gui_objs.u.lang;
        for (int i = 0; i < GUI_ScrollableVisibleRows(&l->scrollable); i++) {
            rows.push_back((const char *)l->label[i].cb_data);
            if (choosable) choosable->push_back(OBJ_IS_SELECTABLE(&l->label[i].header));
        }
        return rows;
    }
    // The position in the whole list, not on the screen: the first visible row plus the label's
    // index. It is -1 when the selected object is not one of the labels.
    int SelectedRow() {
        struct lang_obj *l = &gui_objs.u.lang;
        for (int i = 0; i < LANG_SHOWN_ROWS; i++) {
            if (GUI_GetSelected() == &l->label[i].header)
                return GUI_ScrollableCurrentRow(&l->scrollable) + i;
        }
        return -1;
    }
    // Replaces the whole folder, so no shipped translation is left to shift the rows. Called with
    // an empty list it leaves an empty folder.
    void Languages(const std::vector<std::pair<std::string, std::string>> &files) {
        std::filesystem::remove_all(root + "/language");
        std::filesystem::create_directory(root + "/language");
        for (const auto &f : files)
            sim::WriteFile("language/" + f.first, f.second);
    }
};

TEST_F(LanguagePage, ListsEnglishAndTheShippedTranslations) {
    BootToMain();
    OpenMenu(PAGEID_MENU);
    OpenLanguagePage();
    std::vector<std::string> expected = {"English"};
    for (const std::string &file : LanguageFiles()) {
        std::string text = sim::ReadFile("language/" + file);
        expected.push_back(text.substr(0, text.find('\n')));
    }
    // English plus three shipped files. This stops the test early if a translation is added,
    // before the fixed row counts below give confusing failures.
    ASSERT_EQ(expected.size(), 4u);
    expected.resize(8); // filled with empty rows
    std::vector<bool> choosable;
    EXPECT_EQ(Rows(&choosable), expected);
    EXPECT_EQ(choosable, std::vector<bool>({true, true, true, true, false, false, false, false}));
    EXPECT_EQ(SelectedRow(), 0);
    EXPECT_TRUE(OBJ_IS_HIDDEN(&gui_objs.u.lang.scrollable.scrollbar.header));
    // The selected row is filled in the list's selection colour, the others are not.
    EXPECT_GT(Count(60, 40, 184, 24, Display.listbox.fg_color), 184 * 24 / 2);
    EXPECT_EQ(Count(60, 64, 184, 24 * 7, Display.listbox.fg_color), 0);
    EXPECT_GT(TitlePixels(), 0);
}

TEST_F(LanguagePage, ChoosingALanguageSwitchesTheTextsAndGoesBack) {
    BootToMain();
    OpenMenu(PAGEID_MENU);
    SelectMenuRow(0);
    // Taken with row 0 selected. The highlight is part of the sum, so row 0 is selected again
    // before the final comparison with this value.
    u32 english = Screen(20, MENU_LIST_Y, 280, 4 * MENU_ROW_HEIGHT);
    std::vector<std::string> files = LanguageFiles();
    ASSERT_EQ(files.size(), 3u);
    for (int n = 1; n <= 3; n++) {
        std::string text = sim::ReadFile("language/" + files[n - 1]);
        std::string name = text.substr(0, text.find('\n'));
        SCOPED_TRACE(name);
        // The translation is the line after its English key. The search text is 13 characters
        // long, both newlines included, so at + 13 is where the translation starts.
        size_t at = text.find("\n:Model menu\n");
        ASSERT_NE(at, std::string::npos);
        std::string model_menu = text.substr(at + 13, text.find('\n', at + 13) - at - 13);

        OpenLanguagePage();
        // The page opens on the current language, so the way to row n depends on the round before;
        // the loop presses towards it from either side.
        while (SelectedRow() != n)
            Press(SelectedRow() < n ? DOWN : UP);
        Press(ENTER);
        EXPECT_EQ(Transmitter.language, n);
        ASSERT_EQ(PAGE_GetID(), PAGEID_MENU) << "back on the page it was opened from";
        EXPECT_EQ(ButtonText(&gui_objs.u.menu.name[0]), model_menu);
        EXPECT_NE(Screen(20, MENU_LIST_Y, 280, 4 * MENU_ROW_HEIGHT), english);

        OpenLanguagePage();
        EXPECT_EQ(SelectedRow(), n) << "the current language is selected";
        Press(EXIT);
    }
    // Back to English by touch.
    OpenLanguagePage();
    // Rows are 24 high and start at 40, so adding 12 aims at the middle of the first one.
    Tap(150, 40 + 12);
    EXPECT_EQ(Transmitter.language, 0);
    ASSERT_EQ(PAGE_GetID(), PAGEID_MENU);
    EXPECT_EQ(ButtonText(&gui_objs.u.menu.name[0]), "Model menu");
    SelectMenuRow(0);
    EXPECT_EQ(Screen(20, MENU_LIST_Y, 280, 4 * MENU_ROW_HEIGHT), english);
    // An empty row does nothing.
    OpenLanguagePage();
    // The middle of the seventh row, which is empty with four languages in the list.
    Tap(150, 40 + 6 * 24 + 12);
    EXPECT_EQ(PAGE_GetID(), PAGEID_LANGUAGE);
    EXPECT_EQ(Transmitter.language, 0);
}

TEST_F(LanguagePage, NamesComeFromTheFirstLineOfEachFile) {
    // The first line is the name unless it is empty or starts with a colon, which marks a
    // translation pair; such files are listed as Unknown. The file name has to start with lang. in
    // upper or lower case, so readme.txt is left out.
    const struct {
        const char *what;
        std::vector<std::pair<std::string, std::string>> files;
        std::vector<std::string> rows;
    } cases[] = {
        {"a name line", {{"lang.xx", "Klingon\n:Exit\nQapla\n"}}, {"English", "Klingon"}},
        {"a byte-order mark and CR LF",
         {{"Lang.bom", "\xEF\xBB\xBFNorsk\r\n:Exit\r\nAvslutt\r\n"}},
         {"English", "Norsk"}},
        {"a pair first", {{"LANG.PAIR", ":Exit\nQuitter\n"}}, {"English", "Unknown"}},
        {"an empty file", {{"lang.nil", ""}}, {"English", "Unknown"}},
        {"an empty first line", {{"lang.blank", "\n:Exit\nX\n"}}, {"English", "Unknown"}},
        {"no name before the end", {{"lang.eof", "Suomi"}}, {"English", "Suomi"}},
        {"other files",
         {{"readme.txt", "Text\n"}, {"lang.it", "Italiano\n"}},
         {"English", "Italiano"}},
        {"no translations", {}, {"English"}},
    };
    BootToMain();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The transmitter is booted only once, so this relies on the page reading the folder again
        // each time it opens.
        Languages(c.files);
        OpenLanguagePage();
        std::vector<std::string> expected = c.rows;
        std::vector<bool> choosable_expected(expected.size(), true);
        // Padded to the eight rows the page shows; the added rows are empty and cannot be chosen.
        expected.resize(8);
        choosable_expected.resize(8, false);
        std::vector<bool> choosable;
        EXPECT_EQ(Rows(&choosable), expected);
        EXPECT_EQ(choosable, choosable_expected);
        Press(EXIT);
    }
    // Without the folder.
    std::filesystem::remove_all(root + "/language");
    OpenLanguagePage();
    // A missing folder is treated like an empty one: English is still offered.
    EXPECT_EQ(Rows(), std::vector<std::string>({"English", "", "", "", "", "", "", ""}));
    Press(EXIT);
}

TEST_F(LanguagePage, ManyTranslationsScroll) {
    BootToMain();
    std::vector<std::pair<std::string, std::string>> files;
    for (int i = 0; i < 10; i++)
        files.push_back({"lang.l" + std::to_string(i), "Language " + std::to_string(i) + "\n"});
    Languages(files);
    OpenLanguagePage();
    // Ten files and English make 11 items for 8 visible rows, so the list has to scroll.
    EXPECT_EQ(gui_objs.u.lang.scrollable.item_count, 11);
    EXPECT_FALSE(OBJ_IS_HIDDEN(&gui_objs.u.lang.scrollable.scrollbar.header));
    for (int i = 0; i < 10; i++)
        Press(DOWN);
    EXPECT_EQ(SelectedRow(), 10);
    // Row 10 cannot be on the screen while row 0 is at the top, so the first visible row must have
    // moved.
    EXPECT_GT(GUI_ScrollableCurrentRow(&gui_objs.u.lang.scrollable), 0);
    Press(ENTER);
    EXPECT_EQ(Transmitter.language, 10);
    // A language the transmitter uses is shown scrolled into view when the page opens.
    OpenLanguagePage();
    EXPECT_EQ(SelectedRow(), 10);
    Press(EXIT);
}

class UsbPage : public PageTest {
  protected:
    std::string Text() {
        guiLabel_t *msg = &gui_objs.u.usb.msg;
        // Calls the label's own callback with its own data, which gives the text the page would
        // draw now. TextFor passes a chosen state instead, so both texts can be checked without
        // handing over the file system.
        return msg->strCallback(&msg->header, msg->cb_data);
    }
    // The text of the state on (1) or off (0), whichever the page shows.
    std::string TextFor(int on) {
        guiLabel_t *msg = &gui_objs.u.usb.msg;
        return msg->strCallback(&msg->header, (const void *)(intptr_t)on);
    }
    void Open() {
        OpenMenu(PAGEID_MENU);
        // Row 2 of the main menu opens the USB page.
        SelectMenuRow(2);
        Press(ENTER);
        ASSERT_EQ(PAGE_GetID(), PAGEID_USB);
    }
};

TEST_F(UsbPage, EnterHandsTheFileSystemOverUntilTheNextPressAndRelease) {
    BootToMain();
    Open();
    EXPECT_EQ(Text(), kOffText);
    EXPECT_STREQ((const char *)gui_objs.u.usb.headline.cb_data, USB_PAGE_WEBSITE);
    // The reference for two later checks: the screen must differ while the host has the file
    // system and be the same again afterwards.
    u32 off_screen = Screen(34, 120, 252, 120);
    // Changed in memory only, so finding the name in the file later shows that the hand-over saved
    // the model.
    strcpy(Model.name, "Changed");
    sim::ClearConsole();

    // Press and release are separate steps because the hand-over happens on the release. Each step
    // is checked through the console lines printed so far.
    sim::SetButtons(ENTER);
    sim::Advance(100);
    EXPECT_EQ(sim::Console(), "") << "the press alone does nothing";
    sim::SetButtons(0);
    sim::Advance(300);
    // Now the firmware waits for ENTER; the file system belongs to the host. (The waits print
    // "Released" as "Releaseed".)
    EXPECT_EQ(sim::Console(), "Wait Release\nReleaseed\nWait Press\n");
    EXPECT_EQ(Text(), kOnText);
    EXPECT_NE(Screen(34, 120, 252, 120), off_screen) << "the screen shows the hand-over";
    Shot("usb/English on");
    EXPECT_NE(sim::ReadFile("models/model1.ini").find("name=Changed\n"), std::string::npos)
        << "the changed model was saved first";
    // The firmware waits inside the page for ENTER, so this tap must have no effect even after
    // 2000 more.
    Tap(16, 15);
    sim::Advance(2000);
    EXPECT_EQ(PAGE_GetID(), PAGEID_USB) << "nothing else runs meanwhile";

    // The host changes the model file.
    std::string file = sim::ReadFile("models/model1.ini");
    file.replace(file.find("name=Changed"), strlen("name=Changed"), "name=From host");
    // Written while the host owns the file system. The new name can reach Model only if the
    // firmware loads the model again after the second press.
    sim::WriteFile("models/model1.ini", file);

    sim::SetButtons(ENTER);
    sim::Advance(100);
    EXPECT_EQ(sim::Console(), "Wait Release\nReleaseed\nWait Press\nPressed\nWait Release\n");
    sim::SetButtons(0);
    sim::Advance(300);
    // The model's protocol starts again, saying so if it sends nothing.
    std::string restart = PROTOCOL_HasRadio(Model.protocol)
                              ? ""
                              : std::string(ProtocolNames[Model.protocol]) +
                                    ": radio side not built, nothing is sent\n";
    // The console was not cleared in between, so this is the complete order of both waits, with
    // the protocol's message last if there is one.
    EXPECT_EQ(sim::Console(),
              "Wait Release\nReleaseed\nWait Press\nPressed\nWait Release\nReleaseed\n" + restart);
    EXPECT_STREQ(Model.name, "From host");
    EXPECT_EQ(Text(), kOffText);
    EXPECT_EQ(Screen(34, 120, 252, 120), off_screen);

    Press(EXIT);
    EXPECT_EQ(PAGE_GetID(), PAGEID_MENU);
    sim::ClearConsole();
    // Uses ENTER once more on another page, to show that the waiting loop has let go of the button
    // and prints nothing more.
    SelectMenuRow(0);
    Press(ENTER);
    EXPECT_EQ(PAGE_GetID(), PAGEID_MODELMNU);
    EXPECT_EQ(sim::Console(), "") << "ENTER belongs to the pages again";
}

// The language and USB pages in every shipped language: their texts fit their boxes.
TEST_F(UsbPage, LanguageAndUsbPagesInEveryLanguage) {
    BootToMain();
    std::vector<std::string> languages = {"English"};
    for (const std::string &file : LanguageFiles()) {
        std::string text = sim::ReadFile("language/" + file);
        languages.push_back(text.substr(0, text.find('\n')));
    }
    // The language names are measured against the 184 wide row less 4 for its edges, with one font
    // for all of them, before any language is loaded.
    for (const std::string &language : languages)
        EXPECT_LE(TextWidth(FONT_DEFAULT, language.c_str()), 184 - 4) << language;
    for (const std::string &language : languages) {
        SCOPED_TRACE(language);
        // Loads the language directly and before Open, so the page is built with its texts.
        CONFIG_ReadLang((u8)LanguageIndex(language));
        Open();
        // Both states are measured, since a translation may fit when off and be too wide when on.
        for (int on = 0; on <= 1; on++) {
            std::string text = TextFor(on);
            size_t start = 0;
            for (;;) {
                size_t end = text.find('\n', start);
                // Splits the text at each newline and measures line by line. The last line has no
                // newline; end is npos there, which substr takes as the rest of the text, and the
                // loop ends after measuring it.
                std::string line = text.substr(start, end == std::string::npos ? end : end - start);
                EXPECT_LE(TextWidth(FONT_DEFAULT, line.c_str()), 252 - 4) << line;
                if (end == std::string::npos) break;
                start = end + 1;
            }
        }
        Shot("usb/" + language);
        PAGE_PushByID(PAGEID_LANGUAGE, 0);
        sim::Advance(300);
        Shot("language page/" + language);
        // The language page was pushed on top of the USB page, so a long press is used to leave
        // them before the next language calls Open.
        LongPress(EXIT);
    }
}

} // namespace
