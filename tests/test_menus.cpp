// The three menus of the running firmware: what they list in each mixer mode, that every entry
// opens its page and comes back (exit icon and EXIT), scrolling, and the remembered rows.

#include "page_fixture.h"
#include "config/model.h"

namespace {
using namespace page_test;

// One menu opened in one mixer mode, with the rows it must list. The tests that loop over kMenus
// take both the expected list and the label for failures and screenshots from here.
struct MenuCase {
    const char *name;
    enum PageID menu;
    enum MixerMode mode;
    // Page ids in display order, so the index is the row number: in the standard model menu,
    // entries[12] is 21.
    std::vector<int> entries;
};

// The ids are plain numbers, so renumbering PageID means updating these lists. Switching the model
// menu from advanced to standard drops 9 and 23 and adds 10 to 20: 7 - 2 + 11 = 16 rows, the case
// here that needs scrolling.
const MenuCase kMenus[] = {
    {"main menu, advanced", PAGEID_MENU, MIXER_ADVANCED, {4, 5, 6, 7}},
    {"main menu, standard", PAGEID_MENU, MIXER_STANDARD, {4, 5, 6, 7}},
    {"model menu, advanced", PAGEID_MODELMNU, MIXER_ADVANCED, {8, 9, 21, 22, 23, 24, 25}},
    {"model menu, standard",
     PAGEID_MODELMNU,
     MIXER_STANDARD,
     {8, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 24, 25}},
    {"transmitter menu, advanced", PAGEID_TXMENU, MIXER_ADVANCED, {26, 27, 28, 29, 30, 31, 32}},
    {"transmitter menu, standard", PAGEID_TXMENU, MIXER_STANDARD, {26, 27, 28, 29, 30, 31, 32}},
};

class Menus : public PageTest {
  protected:
    // The pages of every row, read by walking the whole list down with the DOWN button; the
    // walk ends back on the first row.
    std::vector<int> WalkRows(const MenuCase &c) {
        std::vector<int> seen;
        // Menus reopen at their remembered row, so the walk has to be put on the first row
        // explicitly.
        SelectMenuRow(0);
        for (size_t i = 0; i < c.entries.size(); i++) {
            int row = SelectedMenuRow();
            EXPECT_EQ(row, (int)i) << c.name;
            // The name and number objects belong to visible positions, not to list rows. With row
            // 6 at the top of the window, row 12 is drawn by object 6.
            int shown = row - GUI_ScrollableCurrentRow(&gui_objs.u.menu.scrollable);
            EXPECT_STREQ(gui_objs.u.menu.number[shown], std::to_string(i + 1).append(".").c_str());
            EXPECT_EQ(ButtonText(&gui_objs.u.menu.name[shown]), PAGE_GetName(SelectedMenuPage()));
            seen.push_back(SelectedMenuPage());
            Press(DOWN);
        }
        // One DOWN was pressed per expected entry, so a list with more or fewer rows than expected
        // would not be back on row 0 here.
        EXPECT_EQ(SelectedMenuRow(), 0) << c.name << ": down on the last row wraps";
        return seen;
    }
};

TEST_F(Menus, ListTheirPagesInTableOrderForTheMixerMode) {
    BootToMain();
    for (const MenuCase &c : kMenus) {
        Model.mixer_mode = c.mode;
        OpenMenu(c.menu);
        EXPECT_GT(TitlePixels(), 0) << c.name;
        EXPECT_EQ(gui_objs.u.menu.scrollable.item_count, c.entries.size()) << c.name;
        // Seven rows fit; a longer list shows its scroll bar.
        EXPECT_EQ(!OBJ_IS_HIDDEN(&gui_objs.u.menu.scrollable.scrollbar.header),
                  c.entries.size() > 7)
            << c.name;
        // The walk ends on row 0, so the screenshot taken after it shows the top of the list.
        EXPECT_EQ(WalkRows(c), c.entries) << c.name;
        Shot(std::string("menus/") + c.name);
        LongPress(EXIT);
        ASSERT_EQ(PAGE_GetID(), PAGEID_MAIN) << c.name;
    }
}

TEST_F(Menus, EveryEntryOpensAndClosesWithTheExitIconAndWithExit) {
    BootToMain();
    for (const MenuCase &c : kMenus) {
        Model.mixer_mode = c.mode;
        OpenMenu(c.menu);
        for (size_t row = 0; row < c.entries.size(); row++) {
            int page = c.entries[row];
            SCOPED_TRACE(std::string(c.name) + ": " + PAGE_GetName(page));
            // Needed again on each pass, and again after the touch below, because a touch leaves
            // no row selected for ENTER to open.
            SelectMenuRow((int)row);
            Press(ENTER);
            // A fatal check, since the tap that follows would otherwise land on some other page
            // and blur the cause of the failure.
            ASSERT_EQ(PAGE_GetID(), page);
            EXPECT_EQ(PAGE_GetCurrentID(), page);
            EXPECT_GT(TitlePixels(), 0);
            Tap(16, 15); // the exit icon
            ASSERT_EQ(PAGE_GetID(), c.menu);
            EXPECT_EQ(SelectedMenuRow(), -1) << "nothing is selected after a touch";

            SelectMenuRow((int)row);
            Press(ENTER);
            ASSERT_EQ(PAGE_GetID(), page);
            Press(EXIT);
            ASSERT_EQ(PAGE_GetID(), c.menu);
            EXPECT_EQ(SelectedMenuRow(), (int)row) << "EXIT comes back to the row it left";
        }
        LongPress(EXIT);
        ASSERT_EQ(PAGE_GetID(), PAGEID_MAIN);
    }
}

TEST_F(Menus, TouchingAButtonOpensItsPage) {
    BootToMain();
    // The mixer mode is not set here, as the transmitter menu lists the same pages in both modes.
    OpenMenu(PAGEID_TXMENU);
    Tap(160, MENU_LIST_Y + 2 * MENU_ROW_HEIGHT + 12); // the third row
    EXPECT_EQ(PAGE_GetID(), PAGEID_TELEMMON);
    Tap(16, 15);
    EXPECT_EQ(PAGE_GetID(), PAGEID_TXMENU);
}

TEST_F(Menus, EachMenuReopensAtItsOwnLastRow) {
    BootToMain();
    // Row 12 exists only in the standard list; the advanced one ends at row 6.
    Model.mixer_mode = MIXER_STANDARD;
    OpenMenu(PAGEID_MODELMNU);
    SelectMenuRow(12); // scrolled: seven rows are shown
    EXPECT_GT(GUI_ScrollableCurrentRow(&gui_objs.u.menu.scrollable), 0);
    Shot("menus/model menu, standard, scrolled");
    Press(ENTER);
    ASSERT_EQ(PAGE_GetID(), PAGEID_TIMER);
    // Leaves from the opened page rather than from the menu, so the row must survive without a
    // step back through the menu.
    LongPress(EXIT);
    ASSERT_EQ(PAGE_GetID(), PAGEID_MAIN);

    OpenMenu(PAGEID_TXMENU);
    // A different row in a second menu: if both menus shared one remembered row, the model menu
    // would reopen at 3 instead of 12.
    SelectMenuRow(3);
    LongPress(EXIT);

    OpenMenu(PAGEID_MODELMNU);
    EXPECT_EQ(SelectedMenuRow(), 12);
    EXPECT_EQ(SelectedMenuPage(), PAGEID_TIMER);
    LongPress(EXIT);
    OpenMenu(PAGEID_TXMENU);
    EXPECT_EQ(SelectedMenuRow(), 3);
}

TEST_F(Menus, ExitGoesBackOneLevelAndALongExitToTheMainPage) {
    BootToMain();
    OpenMenu(PAGEID_MODELMNU);
    SelectMenuRow(0);
    Press(ENTER);
    ASSERT_EQ(PAGE_GetID(), PAGEID_MODEL);
    Press(EXIT);
    EXPECT_EQ(PAGE_GetID(), PAGEID_MODELMNU);
    Press(EXIT);
    EXPECT_EQ(PAGE_GetID(), PAGEID_MENU);
    Press(EXIT);
    EXPECT_EQ(PAGE_GetID(), PAGEID_MAIN);

    OpenMenu(PAGEID_MODELMNU);
    // No row is selected first; this relies on the menu reopening at row 0, where the first part
    // of the test left it.
    Press(ENTER);
    ASSERT_EQ(PAGE_GetID(), PAGEID_MODEL);
    LongPress(EXIT);
    EXPECT_EQ(PAGE_GetID(), PAGEID_MAIN);
    EXPECT_EQ(PAGE_GetCurrentID(), PAGEID_MAIN);

    // A long touch on the exit icon does the same.
    OpenMenu(PAGEID_MODELMNU);
    Press(ENTER);
    ASSERT_EQ(PAGE_GetID(), PAGEID_MODEL);
    Tap(16, 15, 800);
    EXPECT_EQ(PAGE_GetID(), PAGEID_MAIN);
    // The main page is the last level, so a further EXIT must leave it showing.
    Press(EXIT);
    EXPECT_EQ(PAGE_GetID(), PAGEID_MAIN);
}

TEST_F(Menus, StandardModeChangesTheModelMenu) {
    BootToMain();
    Model.mixer_mode = MIXER_ADVANCED;
    OpenMenu(PAGEID_MODELMNU);
    EXPECT_EQ(gui_objs.u.menu.scrollable.item_count, 7);
    SelectMenuRow(1);
    EXPECT_EQ(SelectedMenuPage(), PAGEID_MIXER);
    LongPress(EXIT);
    Model.mixer_mode = MIXER_STANDARD;
    OpenMenu(PAGEID_MODELMNU);
    EXPECT_EQ(gui_objs.u.menu.scrollable.item_count, 16);
    // The same row leads to different pages: row 1 is page 9 in advanced mode and page 10 in
    // standard mode.
    SelectMenuRow(1);
    EXPECT_EQ(SelectedMenuPage(), PAGEID_REVERSE);
}

// Every text the page manager, the menus and the language, USB and splash pages show.
const char *const kShownTexts[] = {
    "Ok",
    "Cancel",
    "Telemetry",
    "is turned off",
    "is not supported",
    "Unknown",
    "Tavrin FW version:",
    "USB Filesystem is currently ",
    "On",
    "Off",
    "Press 'Ent' to turn USB Filesystem",
};

TEST_F(Menus, EveryTextIsInEveryShippedTranslation) {
    BootToMain();
    std::vector<std::string> texts(std::begin(kShownTexts), std::end(kShownTexts));
    for (int page = 0; page < PAGEID_LAST; page++) {
        if (pages[page].pageName) texts.push_back(pages[page].pageName);
    }
    std::vector<std::string> files = LanguageFiles();
    // Shipping another language means raising this count, and the one in the next test, which also
    // includes English.
    ASSERT_EQ(files.size(), 3u);
    for (const std::string &file : files) {
        // The added newline lets an entry on the very first line match the search pattern too.
        std::string text = "\n" + sim::ReadFile("language/" + file);
        for (const std::string &english : texts) {
            // The newlines on both sides force a whole-line match, so "On" is not found inside a
            // longer text that starts with it.
            size_t at = text.find("\n:" + english + "\n");
            ASSERT_NE(at, std::string::npos) << file << " lacks " << english;
            // Skips the newline, the colon, the text and its closing newline. For "Off" found at
            // 100, the translation starts at 100 + 3 + 3 = 106.
            size_t start = at + english.size() + 3;
            std::string translation = text.substr(start, text.find('\n', start) - start);
            EXPECT_FALSE(translation.empty()) << file << ": " << english;
            // A colon here means the next entry follows directly, so the translation line is
            // missing.
            EXPECT_NE(translation[0], ':') << file << ": " << english;
            // Texts that are put together keep their spacing.
            EXPECT_EQ(english.back() == ' ', translation.back() == ' ') << file << ": " << english;
        }
    }
}

// The texts of the menus and of the pages they open, in every shipped language, measured in
// the theme's fonts against the boxes they are drawn in.
TEST_F(Menus, TextsFitTheirBoxesInEveryLanguage) {
    BootToMain();
    std::vector<std::string> languages = {"English"};
    for (const std::string &file : LanguageFiles()) {
        std::string text = sim::ReadFile("language/" + file);
        // The first line of a language file is the name that LanguageIndex looks up.
        languages.push_back(text.substr(0, text.find('\n')));
    }
    ASSERT_EQ(languages.size(), 4u);
    const int menu_text_room = 280 - 2 * 20; // the arrow at the right end of the button
    for (const std::string &language : languages) {
        SCOPED_TRACE(language);
        CONFIG_ReadLang((u8)LanguageIndex(language));
        ASSERT_EQ(Transmitter.language, LanguageIndex(language));
        for (int page = 0; page < PAGEID_LAST; page++) {
            // Read after the language is loaded, so that the translated name is the one measured.
            const char *name = PAGE_GetName(page);
            // Titles are measured from x = 40 and must end at least 2 pixels before the right
            // edge.
            EXPECT_LE(40 + TextWidth(FONT_TITLE, name), LCD_WIDTH - 2) << name;
            if (PAGE_GetClass(page)) {
                EXPECT_LE(TextWidth(FONT_BUTTON, name), menu_text_room) << name;
            }
        }
        EXPECT_LE(TextWidth(FONT_BUTTON, _tr("Ok")), 48 - 6);
        EXPECT_LE(TextWidth(FONT_BUTTON, _tr("Cancel")), 96 - 6);

        for (const MenuCase &c : kMenus) {
            Model.mixer_mode = c.mode;
            OpenMenu(c.menu);
            Shot("language " + language + "/" + c.name);
            LongPress(EXIT);
        }
        Model.mixer_mode = MIXER_ADVANCED;
        OpenMenu(PAGEID_MODELMNU);
        SelectMenuRow(0);
        Press(ENTER);
        ASSERT_EQ(PAGE_GetID(), PAGEID_MODEL);
        Shot("language " + language + "/page not built yet");
        LongPress(EXIT);
    }
}

} // namespace
