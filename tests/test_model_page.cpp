// The model setup page, its sub-pages and the file list, on the whole firmware booted with the
// shipped file system and driven by buttons and touch.
//
// What a box of the screen shows is checked by drawing the expected thing (a label with the
// expected text, a selector or button of the expected size and text) over it: the box is
// unchanged exactly when it already showed that.

#include "page_fixture.h"
#include "inputs.h"
#include "mixer.h"
#include "config/model.h"
#include "config/tx.h"
#include "gui/button.h"
#include "gui/label.h"
#include "gui/textsel.h"
#include "pages/320x240x16/model_config.h"
#include "pages/320x240x16/model_loadsave.h"
#include "pages/320x240x16/model_page.h"
#include "protocol/protocol.h"
#include "screen/320x240x16/lcd_gfx.h"
#include "target.h"

#include <functional>
#include <map>
#include <set>

using namespace page_test;

namespace {

namespace fs = std::filesystem;

const int kPlainModel = 4; // ZARN, an airplane, the default layout
const int kFrskyModel = 1; // "Trainer Plane", FrSky X
const int kHeliModel = 2;  // "Heli 450", standard mixer mode

struct Box {
    int x, y, w, h;
};

std::vector<u32> Grab(const Box &b) {
    std::vector<u32> pixels;
    for (int y = b.y; y < b.y + b.h; y++)
        for (int x = b.x; x < b.x + b.w; x++)
            pixels.push_back(sim::Pixel(x, y));
    return pixels;
}

void Restore(const Box &b, const std::vector<u32> &pixels) {
    LCD_DrawStart(b.x, b.y, b.x + b.w - 1, b.y + b.h - 1, DRAW_NWSE);
    for (u32 p : pixels)
        LCD_DrawPixel((u16)((p >> 8 & 0xF800) | (p >> 5 & 0x07E0) | (p >> 3 & 0x001F)));
    LCD_DrawStop();
}

// The frame the selected object is drawn with, when the object at b holds the selection.
void DrawSelectionFrame(const Box &b) {
    guiObject_t *sel = GUI_GetSelected();
    if (!sel || sel->box.x != b.x || sel->box.y != b.y || sel->box.width != b.w ||
        sel->box.height != b.h)
        return;
    for (int i = 0; i < Display.select_width && 2 * i < b.w && 2 * i < b.h; i++)
        LCD_DrawRect((u16)(b.x + i), (u16)(b.y + i), (u16)(b.w - 2 * i), (u16)(b.h - 2 * i),
                     Display.select_color);
}

testing::AssertionResult DrawsLike(const Box &b, const std::function<void()> &draw,
                                   const std::string &what) {
    std::vector<u32> before = Grab(b);
    draw();
    DrawSelectionFrame(b);
    std::vector<u32> after = Grab(b);
    int differ = 0;
    for (size_t i = 0; i < before.size(); i++)
        differ += before[i] != after[i];
    Restore(b, before);
    if (differ == 0) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "(" << b.x << ", " << b.y << ") " << b.w << " x " << b.h
                                       << " is not " << what << ": " << differ << " pixels differ";
}

// A label of the default style whose box starts at (x, y) and shows text.
testing::AssertionResult ShowsLabel(int x, int y, const std::string &text) {
    int w = TextWidth(FONT_DEFAULT, text.c_str());
    u8 old = LCD_SetFont(Display.font[FONT_DEFAULT].font);
    u16 tw = 0, th = 0;
    LCD_GetStringDimensions((const u8 *)text.c_str(), &tw, &th);
    LCD_SetFont(old);
    Box b = {x, y, w, th};
    return DrawsLike(
        b,
        [&] {
            GUI_DrawLabelHelper((u16)x, (u16)y, (u16)w, th, text.c_str(),
                                &Display.font[FONT_DEFAULT], 0);
        },
        "\"" + text + "\"");
}

const char *fixed_text;
const char *FixedText(guiObject_t *, int, void *) {
    return fixed_text;
}
const char *FixedButtonText(guiObject_t *, const void *) {
    return fixed_text;
}

// A value selector at (x, y), 96 x 16 with two arrows, showing text; press: its centre picture
// is the one of a selector that can be pressed.
testing::AssertionResult ShowsSelector(int x, int y, const std::string &text, bool press) {
    Box b = {x, y, 96, 16};
    return DrawsLike(
        b,
        [&] {
            GUI_DrawBackground((u16)x, (u16)y, 96, 16);
            guiTextSelect_t sel = {};
            guiObject_t *head = gui_set_object_list(NULL);
            GUI_CreateTextSelect(&sel, (u16)x, (u16)y, TEXTSELECT_96, NULL, FixedText, NULL);
            GUI_TextSelectEnablePress(&sel, press);
            fixed_text = text.c_str();
            GUI_DrawTextSelect(&sel.header);
            gui_set_object_list(head);
        },
        "a selector showing \"" + text + "\"");
}

// A button at (x, y) of the given type showing text.
testing::AssertionResult ShowsButton(int x, int y, enum ButtonType type, const std::string &text) {
    Box b = {x, y, GUI_ButtonWidth(type), GUI_ButtonHeight(type)};
    return DrawsLike(
        b,
        [&] {
            guiButton_t button = {};
            guiObject_t *head = gui_set_object_list(NULL);
            fixed_text = text.c_str();
            GUI_CreateButton(&button, (u16)x, (u16)y, type, FixedButtonText, 0, NULL, NULL);
            GUI_DrawButton(&button.header);
            gui_set_object_list(head);
        },
        "a button showing \"" + text + "\"");
}

std::string Format(const char *format, int n) {
    char text[64];
    snprintf(text, sizeof(text), format, n);
    return text;
}

std::map<std::string, std::string> ModelFiles() {
    std::map<std::string, std::string> files;
    for (int n = 1; n <= 12; n++) {
        std::string path = "models/model" + std::to_string(n) + ".ini";
        files[path] = sim::ReadFile(path);
    }
    return files;
}

class ModelPage : public PageTest {
  protected:
    // The dialog and page records outlive a test in this process: a dialog left open by the
    // previous test must not look open to the next boot.
    void SetUp() override {
        memset(&gui_objs, 0, sizeof(gui_objs));
        PageTest::SetUp();
    }
    void TearDown() override {
        for (int ms = 0; sim::Running() && GUI_IsModal() && ms < 15000; ms += 100)
            sim::Advance(100);
        PageTest::TearDown();
        memset(&gui_objs, 0, sizeof(gui_objs));
    }
    // Boots with model as the current model and waits until its protocol runs.
    void BootModel(int model, const std::string &extra = "") {
        sim::WriteFile("tx.ini",
                       "current_model=" + std::to_string(model) + "\nsplash_delay=0\n" + extra);
        sim::Boot(300);
        WaitForDialogs();
        ASSERT_TRUE(sim::Running());
        ASSERT_EQ(PAGE_GetID(), PAGEID_MAIN);
        ASSERT_EQ(CONFIG_GetCurrentModel(), model);
    }
    // A model without a fixed ID binds at every start, under a dialog.
    void WaitForDialogs() {
        for (int ms = 0; GUI_IsModal() && ms < 15000; ms += 100)
            sim::Advance(100);
        sim::Advance(200);
        ASSERT_EQ(GUI_IsModal(), nullptr);
    }
    void Restart() {
        sim::PowerOff();
        sim::Advance(2000);
        ASSERT_FALSE(sim::Running());
        sim::Boot(300);
        WaitForDialogs();
        ASSERT_EQ(PAGE_GetID(), PAGEID_MAIN);
    }
    // Whether the radio talks to its chip since the bus log was last cleared, waiting up to
    // 5 s for it (the simulated protocol timer counts its microseconds as milliseconds).
    bool RadioSent() {
        for (int i = 0; i < 50 && sim::BusTransactions(CYRF6936).empty(); i++)
            sim::Advance(100);
        return !sim::BusTransactions(CYRF6936).empty();
    }
    bool RadioSilent(u32 ms = 5000) {
        sim::ClearBusLog();
        sim::Advance(ms);
        return sim::BusTransactions(CYRF6936).empty();
    }
    void OpenModelPage() {
        PAGE_PushByID(PAGEID_MODEL, 0);
        sim::Advance(300);
        ASSERT_EQ(PAGE_GetID(), PAGEID_MODEL);
    }
    struct modelpage_obj *Gui() {
        return &gui_objs.u.modelpage;
    }
    struct model_page *State() {
        return &pagemem.u.model_page;
    }
    // Moves the selection to obj with down presses.
    void SelectWithButtons(guiObject_t *obj) {
        for (int i = 0; i < 30 && GUI_GetSelected() != obj; i++)
            Press(DOWN);
        ASSERT_EQ(GUI_GetSelected(), obj);
    }
    void TapObj(guiObject_t *obj) { Tap(obj->box.x + obj->box.width / 2, obj->box.y + 8); }
    // The right arrow of a selector.
    void TapRight(guiTextSelect_t *sel) {
        Tap(sel->header.box.x + sel->header.box.width - 8, sel->header.box.y + 8);
    }
    void TapLeft(guiTextSelect_t *sel) { Tap(sel->header.box.x + 8, sel->header.box.y + 8); }
    void TapCentre(guiTextSelect_t *sel) {
        Tap(sel->header.box.x + sel->header.box.width / 2, sel->header.box.y + 8);
    }
    std::string SelectorText(guiTextSelect_t *sel) {
        return sel->ValueCB(&sel->header, 0, sel->cb_data);
    }
    std::string ButtonText(guiButton_t *b) { return b->strCallback(&b->header, b->cb_data); }
    // Opens the file list through the "File" selector at position pos (0 load, 1 copy, 2
    // template).
    void OpenFileList(int pos) {
        for (int i = 0; i < 3; i++)
            TapLeft(&Gui()->file);
        for (int i = 0; i < pos; i++)
            TapRight(&Gui()->file);
        TapCentre(&Gui()->file);
        ASSERT_EQ(PAGE_GetID(), PAGEID_LOADSAVE);
    }
    struct modelload_obj *List() {
        return &gui_objs.u.modelload;
    }
    // The text of list row, which must be shown.
    std::string RowText(int row) {
        int rel = row - GUI_ScrollableCurrentRow(&List()->scrollable);
        if (rel < 0 || rel >= LOADSAVE_SHOWN_ROWS) return "(not shown)";
        return List()->text[rel];
    }
    // Selects a list row with up and down.
    void SelectRow(int row) {
        for (int i = 0; i < 300; i++) {
            int at = SelectedRow();
            if (at == row) return;
            Press(at < row ? DOWN : UP);
        }
        ASSERT_EQ(SelectedRow(), row);
    }
    int SelectedRow() {
        for (int i = 0; i < LOADSAVE_SHOWN_ROWS; i++) {
            if (GUI_GetSelected() == &List()->label[i].header) return List()->row[i];
        }
        return -1;
    }
    void TapRow(int row) {
        int rel = row - GUI_ScrollableCurrentRow(&List()->scrollable);
        Tap(100, 40 + 24 * rel + 12);
    }
    // Types a text on the letter keyboard by touch, then touches done.
    void TypeOnKeyboard(const std::string &text) {
        for (char c : text)
            TapKey(c);
        Tap(269 + 25, 186 + 26); // done
    }
    void TapKey(char c) {
        static const char *const rows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
        if (c == ' ') {
            Tap(50 + 109, 186 + 26);
            return;
        }
        for (int r = 0; r < 3; r++) {
            const char *at = strchr(rows[r], toupper((unsigned char)c));
            if (!at) continue;
            int n = (int)strlen(rows[r]);
            int k = (int)(at - rows[r]);
            bool caps = isupper((unsigned char)c);
            if (caps) Tap(22, 134 + 26);
            Tap((320 - n * 32) / 2 + 32 * k + 16, 30 + 52 * (r == 2 ? 2 : r) + 26);
            if (caps) Tap(22, 134 + 26);
            return;
        }
        FAIL() << "no key for " << c;
    }
    void TapDigit(int d) {
        static const char *const rows[] = {"123", "456", "789", "0"};
        for (int r = 0; r < 4; r++) {
            const char *at = strchr(rows[r], '0' + d);
            if (!at) continue;
            int n = r == 3 ? 1 : 3;
            int k = (int)(at - rows[r]);
            Tap((320 - n * 32) / 2 + 32 * k + 16, 30 + 52 * r + 26);
            return;
        }
    }
    void TapDone() { Tap(269 + 25, 186 + 26); }
};

// ---------------------------------------------------------------------------------------------
// Layout of the page and its sub-pages.

struct Row {
    int y;
    const char *label;
};

const Row kRows[] = {{44, "File"},        {64, "Mixer GUI"}, {84, "Model name"},
                     {104, "Model type"}, {128, "PPM In"},   {148, "Protocol"},
                     {168, "# Channels"}, {192, "Tx power"}, {212, "Fixed ID"}};

// Every text these pages show of their own, with the room it has: labels end before the
// controls at x 136, selector texts stay inside the 64-pixel centre of a selector.
const char *const kLabelTexts[] = {
    "File",     "Mixer GUI", "Model name",   "Model type", "PPM In",    "Protocol", "# Channels",
    "Tx power", "Fixed ID",  "SwashType",    "ELE Inv",    "AIL Inv",   "COL Inv",  "ELE Mix",
    "AIL Mix",  "COL Mix",   "Num Channels", "Trainer Sw", "Center PW", "Delta PW"};
const char *const kSelectorTexts[] = {
    "Load...",    "Copy To...", "Template..", "Reset",    "Helicopter", "Airplane",
    "Multirotor", "None",       "Channel",    "Stick",    "Extend",     "Default",
    "Normal",     "Inverted",   "Advanced",   "Standard", "Yes",        "No"};
const char *const kTitleTexts[] = {
    "Model setup",         "Helicopter",         "Airplane",   "Trainer Cfg (Channel)",
    "Trainer Cfg (Stick)", "PPMIn Cfg (Extend)", "Load Model", "Save Model as...",
    "Load Model Template", "Select Icon",        "Load Layout"};
const char *const kOtherTexts[] = {"Icon",         "Re-Init",    "Bind",       "PPM%d",
                                   "Ch%d",         " (unsaved)", "Delta Wing", "Heli Flybarless",
                                   "Heli Standard"};

TEST_F(ModelPage, EveryTextIsTranslatedAndFitsItsBoxInEveryLanguage) {
    BootModel(kPlainModel);
    std::vector<std::string> files = LanguageFiles();
    ASSERT_EQ(files.size(), 3u);
    std::vector<const char *> all;
    all.insert(all.end(), std::begin(kLabelTexts), std::end(kLabelTexts));
    all.insert(all.end(), std::begin(kSelectorTexts), std::end(kSelectorTexts));
    all.insert(all.end(), std::begin(kTitleTexts), std::end(kTitleTexts));
    all.insert(all.end(), std::begin(kOtherTexts), std::end(kOtherTexts));
    for (const std::string &file : files) {
        std::string text = "\n" + sim::ReadFile("language/" + file);
        for (const char *english : all) {
            size_t at = text.find(std::string("\n:") + english + "\n");
            EXPECT_NE(at, std::string::npos) << file << " lacks " << english;
        }
        CONFIG_ReadLang((u8)LanguageIndex(text.substr(1, text.find('\n', 1) - 1)));
        ASSERT_NE(Transmitter.language, 0) << file;
        for (const char *t : kLabelTexts)
            EXPECT_LE(8 + TextWidth(FONT_DEFAULT, _tr(t)), 136 - 4) << file << ": " << _tr(t);
        for (const char *t : kSelectorTexts)
            EXPECT_LE(TextWidth(FONT_TEXTSEL, _tr(t)), 64 - 2) << file << ": " << _tr(t);
        for (const char *t : kTitleTexts)
            EXPECT_LE(40 + TextWidth(FONT_TITLE, _tr(t)), LCD_WIDTH - 2) << file << ": " << _tr(t);
        EXPECT_LE(TextWidth(FONT_BUTTON, _tr("Icon")), 64 - 2) << file;
        EXPECT_LE(TextWidth(FONT_BUTTON, _tr("Re-Init")), 64 - 2) << file;
        EXPECT_LE(TextWidth(FONT_BUTTON, _tr("Bind")), 64 - 2) << file;
        // A model row with the longest name the file keeps, unsaved, still fits its row.
        std::string row = std::string("10: Trainer Plane") + _tr(" (unsaved)");
        EXPECT_LE(TextWidth(FONT_DEFAULT, row.c_str()), 184 - 4) << file;
    }
    CONFIG_ReadLang(0);
}

// The boxes of the page, by the coordinates of its layout, in English and German; and a
// picture of every page and sub-page in both.
TEST_F(ModelPage, PageAndSubPagesDrawAtTheirPlacesInEnglishAndGerman) {
    BootModel(kHeliModel);
    for (const char *language : {"English", "Deutsch"}) {
        SCOPED_TRACE(language);
        CONFIG_ReadLang((u8)LanguageIndex(language));
        ASSERT_EQ(std::string(language) == "English", Transmitter.language == 0);
        std::string dir = std::string("model pages ") + language + "/";
        // From the main screen through the model menu.
        OpenMenu(PAGEID_MODELMNU);
        SelectMenuRow(0);
        Press(ENTER);
        ASSERT_EQ(PAGE_GetID(), PAGEID_MODEL);
        sim::Advance(200);
        ASSERT_EQ(GUI_GetSelected(), nullptr);
        Shot(dir + "model setup");
        for (const Row &r : kRows)
            EXPECT_TRUE(ShowsLabel(8, r.y, _tr(r.label)));
        EXPECT_TRUE(ShowsSelector(136, 44, _tr("Load..."), true));
        EXPECT_TRUE(ShowsSelector(136, 64, _tr("Standard"), false));
        EXPECT_TRUE(ShowsButton(136, 84, BUTTON_96x16, "Heli 450"));
        EXPECT_TRUE(ShowsButton(236, 84, BUTTON_64x16, _tr("Icon")));
        EXPECT_TRUE(ShowsSelector(136, 104, _tr("Helicopter"), true));
        EXPECT_TRUE(ShowsSelector(136, 128, _tr("None"), false));
        EXPECT_TRUE(ShowsSelector(136, 148, "DSMX", true)); // DSMX has options
        EXPECT_TRUE(ShowsSelector(136, 168, "7", false));
        EXPECT_TRUE(ShowsSelector(136, 192, "150mW", false));
        EXPECT_TRUE(ShowsButton(136, 212, BUTTON_96x16, _tr("None")));
        EXPECT_TRUE(ShowsButton(236, 212, BUTTON_64x16,
                                PROTOCOL_AutoBindEnabled() ? _tr("Re-Init") : _tr("Bind")));

        // The swash plate: selectors one pixel above their labels.
        TapCentre(&Gui()->type);
        ASSERT_EQ(PAGE_GetID(), PAGEID_TYPECFG);
        Shot(dir + "swash");
        const Row swash[] = {{40, "SwashType"}, {68, "ELE Inv"},  {90, "AIL Inv"}, {112, "COL Inv"},
                             {140, "ELE Mix"},  {162, "AIL Mix"}, {184, "COL Mix"}};
        for (const Row &r : swash)
            EXPECT_TRUE(ShowsLabel(8, r.y, _tr(r.label)));
        EXPECT_TRUE(ShowsSelector(136, 39, "120", false)); // the model's swash type
        EXPECT_TRUE(ShowsSelector(136, 67, _tr("Normal"), true));
        EXPECT_TRUE(ShowsSelector(136, 139, "60", false));
        Press(EXIT);
        ASSERT_EQ(PAGE_GetID(), PAGEID_MODEL);

        // The protocol's options, 24 pixels apart, headed by its name.
        TapCentre(&Gui()->protocol);
        ASSERT_EQ(PAGE_GetID(), PAGEID_PROTOCFG);
        Shot(dir + "protocol options");
        EXPECT_STREQ((const char *)gui_objs.page.title.cb_data, "DSMX");
        EXPECT_GT(TitlePixels(), 0);
        const char *const *list = (const char *const *)PROTOCOL_GetOptions();
        for (int k = 0; k < 4; k++) {
            struct ProtoOption opt;
            if (!PROTOCOL_GetOption(list, k, &opt)) break;
            EXPECT_TRUE(ShowsLabel(8, 40 + 24 * k, _tr(opt.label))) << k;
            EXPECT_EQ(gui_objs.u.modelcfg.value[k].header.box.x, 136);
            EXPECT_EQ(gui_objs.u.modelcfg.value[k].header.box.y, 40 + 24 * k);
        }
        Press(EXIT);

        // The trainer page in its three modes.
        for (int step = 0; step < 3; step++) {
            TapRight(&Gui()->ppmin);
            TapCentre(&Gui()->ppmin);
            ASSERT_EQ(PAGE_GetID(), PAGEID_TRAINCFG);
            Shot(dir + "trainer " + std::to_string(step + 1));
            EXPECT_TRUE(ShowsLabel(8, 60, _tr("Center PW")));
            EXPECT_TRUE(ShowsSelector(136, 60, "1500", false));
            EXPECT_TRUE(ShowsLabel(8, 80, _tr("Delta PW")));
            EXPECT_TRUE(ShowsSelector(136, 80, "400", false));
            if (step < 2) {
                EXPECT_TRUE(ShowsLabel(8, 40, _tr("Trainer Sw")));
                EXPECT_TRUE(ShowsSelector(136, 40, _tr("None"), true));
                EXPECT_TRUE(ShowsLabel(8, 120, "PPM1"));
                EXPECT_TRUE(ShowsLabel(8, 180, "PPM4"));
                EXPECT_TRUE(ShowsLabel(164, 120, "PPM5"));
                EXPECT_TRUE(ShowsLabel(164, 180, "PPM8"));
                // Channel mode maps the first channels in order; stick mode the four sticks.
                EXPECT_TRUE(
                    ShowsSelector(60, 140, step == 0 ? Format(_tr("Ch%d"), 2) : _tr("ELE"), false));
                EXPECT_TRUE(ShowsSelector(216, 180, _tr("None"), false));
            } else {
                EXPECT_TRUE(ShowsLabel(8, 40, _tr("Num Channels")));
            }
            Press(EXIT);
            ASSERT_EQ(PAGE_GetID(), PAGEID_MODEL);
        }
        for (int step = 0; step < 3; step++)
            TapLeft(&Gui()->ppmin); // back to none
        EXPECT_EQ(Model.num_ppmin >> 6, PPM_IN_OFF);

        // The five file lists: the list at (8, 40), rows of 24; the preview and Ok in three.
        for (int type = LOAD_MODEL; type <= LOAD_LAYOUT; type++) {
            SCOPED_TRACE(type);
            PAGE_PushByID(PAGEID_LOADSAVE, type);
            sim::Advance(300);
            Shot(dir + "file list " + std::to_string(type));
            struct LabelDesc desc = Display.font[FONT_DEFAULT];
            desc.style = LABEL_LISTBOX;
            for (int r = 0; r < 8; r++) {
                std::string text = RowText(r);
                bool selected = GUI_GetSelected() == &List()->label[r].header;
                EXPECT_TRUE(DrawsLike(
                    {8, 40 + 24 * r, 184, 24},
                    [&] {
                        GUI_DrawLabelHelper(8, (u16)(40 + 24 * r), 184, 24, text.c_str(), &desc,
                                            selected);
                    },
                    "row " + std::to_string(r)));
            }
            bool preview = type == LOAD_MODEL || type == SAVE_MODEL || type == LOAD_ICON;
            EXPECT_EQ(OBJ_IS_USED(&List()->image.header) != 0, preview);
            if (preview) {
                Picture icon = LoadPicture(sim::ReadFile("modelico/heli.bmp"));
                EXPECT_TRUE(ShowsPicture(212, 88, icon, 0, 0, icon.w, icon.h));
                EXPECT_TRUE(ShowsButton(272, 4, BUTTON_48, _tr("Ok")));
            }
            PAGE_Pop();
            sim::Advance(300);
        }

        // Both keyboards take the whole screen and give the page back as it was.
        TapObj(&Gui()->name.header);
        Shot(dir + "name keyboard");
        EXPECT_EQ(GUI_IsModal(), &Gui()->keyboard.header);
        Press(EXIT);
        TapObj(&Gui()->fixed_id.header);
        Shot(dir + "fixed id keyboard");
        EXPECT_EQ(GUI_IsModal(), &Gui()->keyboard.header);
        Press(EXIT);
        EXPECT_EQ(PAGE_GetID(), PAGEID_MODEL);
        EXPECT_TRUE(ShowsButton(136, 84, BUTTON_96x16, "Heli 450"));
        LongPress(EXIT);
        ASSERT_EQ(PAGE_GetID(), PAGEID_MAIN);
    }
    CONFIG_ReadLang(0);
}

// Texts wider than their button lose their last letters to two dots, again and again.
TEST_F(ModelPage, LongNamesAreShortenedToTheirButton) {
    BootModel(kPlainModel);
    strcpy(Model.name, "WWWWWWWWWWWWWWWWWWWW");
    OpenModelPage();
    // While wider than the button less 2: of its length n (less one for a final dot), the
    // characters n - 3 and n - 2 become dots and the text ends at n - 1.
    std::string expected = Model.name;
    while (TextWidth(FONT_BUTTON, expected.c_str()) > 96 - 2) {
        size_t n = expected.size() - (expected.back() == '.');
        expected = expected.substr(0, n - 3) + "..";
    }
    std::string shown = ButtonText(&Gui()->name);
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(shown.substr(shown.size() - 2), "..");
    EXPECT_LT(shown.size(), 20u);
    EXPECT_TRUE(ShowsButton(136, 84, BUTTON_96x16, shown));
    // A name that fits is shown whole.
    strcpy(Model.name, "Glider");
    EXPECT_EQ(ButtonText(&Gui()->name), "Glider");
}

// ---------------------------------------------------------------------------------------------
// The model setup page's controls.

// Model 1 runs FrSky X, which puts nothing on the bus yet; the default model runs ZARN.
TEST_F(ModelPage, ResetReplacesTheModelByTheDefaultOneSavesItAndLeavesTheRadioStopped) {
    BootModel(kFrskyModel);
    auto before = ModelFiles();
    OpenModelPage();
    for (int i = 0; i < 3; i++)
        TapRight(&Gui()->file);
    EXPECT_EQ(SelectorText(&Gui()->file), "Reset");
    TapCentre(&Gui()->file);
    EXPECT_EQ(PAGE_GetID(), PAGEID_MODEL);
    EXPECT_EQ(CONFIG_GetCurrentModel(), kFrskyModel);
    EXPECT_STREQ(Model.name, "Model1");
    EXPECT_EQ(Model.protocol, PROTOCOL_ZARN);
    // Saved at once: the default model under this model's number.
    std::string saved = sim::ReadFile("models/model1.ini");
    EXPECT_EQ(saved.substr(0, saved.find('\n')), "name=Model1");
    EXPECT_NE(saved.find("protocol=ZARN"), std::string::npos);
    EXPECT_EQ(saved.find("FrskyX"), std::string::npos);
    for (auto &[path, text] : before) {
        if (path != "models/model1.ini") {
            EXPECT_EQ(sim::ReadFile(path), text) << path;
        }
    }
    EXPECT_TRUE(ShowsButton(136, 84, BUTTON_96x16, "Model1"));
    EXPECT_TRUE(ShowsSelector(136, 148, "ZARN", true));
    // The radio stays off until the bind button.
    EXPECT_TRUE(RadioSilent());
    sim::ClearBusLog();
    TapObj(&Gui()->bind.header);
    EXPECT_TRUE(RadioSent());
}

TEST_F(ModelPage, ProtocolTextMarksAProtocolWhoseModuleIsNotFitted) {
    BootModel(kPlainModel);
    char text[32];
    const struct {
        unsigned protocol;
        bool cyrf_fitted;
        const char *shown;
    } cases[] = {
        {PROTOCOL_NONE, true, "None"},   {PROTOCOL_ZARN, true, "ZARN"},
        {PROTOCOL_ZARN, false, "*ZARN"}, {PROTOCOL_PPM, false, "PPM"}, // PPM needs no module
        {PROTOCOL_DSMX, false, "*DSMX"}, {PROTOCOL_COUNT + 5, true, "None"},
    };
    u32 port = Transmitter.module_enable[CYRF6936].port;
    for (const auto &c : cases) {
        Transmitter.module_enable[CYRF6936].port = c.cyrf_fitted ? port : 0;
        EXPECT_STREQ(MODELPAGE_ProtocolText(text, sizeof(text), c.protocol), c.shown);
    }
    Transmitter.module_enable[CYRF6936].port = port;
    CONFIG_ReadLang((u8)LanguageIndex("Deutsch"));
    EXPECT_STREQ(MODELPAGE_ProtocolText(text, sizeof(text), PROTOCOL_NONE), _tr("None"));
    EXPECT_STRNE(_tr("None"), "None");
    CONFIG_ReadLang(0);
}

// ZARN's module has an amplifier; "None" has no module at all.
TEST_F(ModelPage, AProtocolWithoutAmplifierAndBackRestoresTheLastPower) {
    BootModel(kPlainModel);
    OpenModelPage();
    ASSERT_EQ(Model.tx_power, TXPOWER_150mW);
    for (int i = 0; i < 3; i++)
        TapLeft(&Gui()->power);
    EXPECT_EQ(Model.tx_power, TXPOWER_10mW);
    EXPECT_TRUE(ShowsSelector(136, 192, "10mW", false));
    TapLeft(&Gui()->protocol);
    EXPECT_EQ(Model.protocol, PROTOCOL_NONE);
    EXPECT_EQ(Model.tx_power, TXPOWER_150mW);
    EXPECT_TRUE(ShowsSelector(136, 148, "None", false));
    EXPECT_TRUE(ShowsSelector(136, 192, "Default", false));
    TapLeft(&Gui()->power); // no amplifier: nothing to change
    EXPECT_EQ(Model.tx_power, TXPOWER_150mW);
    TapRight(&Gui()->protocol);
    EXPECT_EQ(Model.protocol, PROTOCOL_ZARN);
    EXPECT_EQ(Model.tx_power, TXPOWER_10mW);
    EXPECT_TRUE(ShowsSelector(136, 192, "10mW", false));
    // A new protocol starts with its default channel count and no options set.
    EXPECT_EQ(Model.num_channels, PROTOCOL_DefaultNumChannels());
    for (int k = 0; k < NUM_PROTO_OPTS; k++)
        EXPECT_EQ(Model.proto_opts[k], 0);
    // ... and stopped.
    EXPECT_TRUE(RadioSilent());
}

TEST_F(ModelPage, StandardMixingOnlyForAHelicopterThatPassesTheCheck) {
    BootModel(kPlainModel);
    OpenModelPage();
    ASSERT_EQ(Model.type, MODELTYPE_PLANE);
    TapRight(&Gui()->mixer);
    EXPECT_EQ(Model.mixer_mode, MIXER_ADVANCED);
    EXPECT_FALSE(PAGE_DialogVisible());
    EXPECT_TRUE(ShowsSelector(136, 64, "Advanced", false));
    // A plane has no swash plate page to open.
    TapCentre(&Gui()->type);
    EXPECT_EQ(PAGE_GetID(), PAGEID_MODEL);
    TapLeft(&Gui()->type);
    ASSERT_EQ(Model.type, MODELTYPE_HELI);
    EXPECT_TRUE(ShowsSelector(136, 104, "Helicopter", true));
    TapRight(&Gui()->mixer);
    EXPECT_TRUE(PAGE_DialogVisible()) << "this plane's mixers are not a standard helicopter's";
    EXPECT_EQ(Model.mixer_mode, MIXER_ADVANCED);
    Press(EXIT); // cancelled: the mixing stays as it is
    EXPECT_FALSE(PAGE_DialogVisible());
    EXPECT_EQ(Model.mixer_mode, MIXER_ADVANCED);
    EXPECT_EQ(Model.mixers[0].src, INP_ELEVATOR);
    EXPECT_EQ(PAGE_GetID(), PAGEID_MODEL);
}

// Ok in the dialog resets the mixing to the standard helicopter's; the page gets its header
// back, which the reset took away.
TEST_F(ModelPage, ConfirmingTheStandardMixerResetSwitchesToStandard) {
    BootModel(kPlainModel);
    OpenModelPage();
    TapLeft(&Gui()->type);
    TapRight(&Gui()->mixer);
    ASSERT_TRUE(PAGE_DialogVisible());
    Tap(10 + (300 - 192) / 2 - 1 + 48, 42 + 188 - 24 - 3 + 12); // Ok, left of Cancel
    sim::Advance(300);
    WaitForDialogs(); // a running radio starts again after the reset, binding first
    EXPECT_FALSE(PAGE_DialogVisible());
    EXPECT_EQ(Model.mixer_mode, MIXER_STANDARD);
    EXPECT_EQ(PAGE_GetID(), PAGEID_MODEL);
    EXPECT_TRUE(OBJ_IS_USED(&gui_objs.page.exitico.header));
    EXPECT_GT(TitlePixels(), 0);
    EXPECT_TRUE(ShowsSelector(136, 64, "Standard", false));
}

TEST_F(ModelPage, AStandardHelicopterGoesBackToStandardAndAPlaneForcesAdvanced) {
    BootModel(kHeliModel);
    OpenModelPage();
    ASSERT_EQ(Model.mixer_mode, MIXER_STANDARD);
    TapLeft(&Gui()->mixer);
    EXPECT_EQ(Model.mixer_mode, MIXER_ADVANCED);
    TapRight(&Gui()->mixer);
    EXPECT_EQ(Model.mixer_mode, MIXER_STANDARD);
    EXPECT_FALSE(PAGE_DialogVisible());
    TapRight(&Gui()->type);
    EXPECT_EQ(Model.type, MODELTYPE_PLANE);
    EXPECT_EQ(Model.mixer_mode, MIXER_ADVANCED);
    EXPECT_TRUE(ShowsSelector(136, 64, "Advanced", false));
    EXPECT_TRUE(ShowsSelector(136, 104, "Airplane", false));
}

TEST_F(ModelPage, TrainerModesFillTheMap) {
    BootModel(kPlainModel);
    OpenModelPage();
    for (int i = 0; i < 12; i++)
        TapRight(&Gui()->channels);
    ASSERT_EQ(Model.num_channels, 12) << "ZARN carries 12 channels";
    EXPECT_TRUE(ShowsSelector(136, 168, "12", false));
    TapRight(&Gui()->ppmin);
    EXPECT_EQ(Model.num_ppmin >> 6, PPM_IN_TRAIN1);
    for (int i = 0; i < NUM_TRAINER_INPUTS; i++)
        EXPECT_EQ(Model.ppm_map[i], i);
    EXPECT_TRUE(ShowsSelector(136, 128, "Channel", true));
    TapRight(&Gui()->ppmin);
    EXPECT_EQ(Model.num_ppmin >> 6, PPM_IN_TRAIN2);
    const s8 sticks[NUM_TRAINER_INPUTS] = {1, 2, 3, 4, -1, -1, -1, -1};
    for (int i = 0; i < NUM_TRAINER_INPUTS; i++)
        EXPECT_EQ(Model.ppm_map[i], sticks[i]);
    // With fewer channels than trainer inputs only those are mapped.
    for (int i = 0; i < 2; i++)
        TapLeft(&Gui()->ppmin);
    for (int i = 0; i < 7; i++)
        TapLeft(&Gui()->channels);
    ASSERT_EQ(Model.num_channels, 5);
    TapRight(&Gui()->ppmin);
    const s8 five[NUM_TRAINER_INPUTS] = {0, 1, 2, 3, 4, -1, -1, -1};
    for (int i = 0; i < NUM_TRAINER_INPUTS; i++)
        EXPECT_EQ(Model.ppm_map[i], five[i]);
}

// The trainer page: a channel map entry beyond the channel count reads as none; stick mode
// steps through the inputs by their short names.
TEST_F(ModelPage, TrainerPageMapsChannelsAndSticks) {
    BootModel(kPlainModel);
    OpenModelPage();
    TapRight(&Gui()->ppmin);
    ASSERT_EQ(Model.num_channels, 8);
    Model.ppm_map[7] = 9;
    TapCentre(&Gui()->ppmin);
    ASSERT_EQ(PAGE_GetID(), PAGEID_TRAINCFG);
    EXPECT_EQ(Model.ppm_map[7], -1);
    EXPECT_TRUE(ShowsSelector(216, 180, "None", false));
    EXPECT_TRUE(ShowsSelector(60, 120, "Ch1", false));
    guiTextSelect_t *ppm1 = &gui_objs.u.modelcfg.value[3];
    TapRight(ppm1);
    EXPECT_EQ(Model.ppm_map[0], 1);
    TapLeft(ppm1);
    TapLeft(ppm1);
    EXPECT_EQ(Model.ppm_map[0], -1);
    TapLeft(ppm1); // none is the first
    EXPECT_EQ(Model.ppm_map[0], -1);
    // The centre pulse: steps of 10 within 1000..1800.
    guiTextSelect_t *center = &gui_objs.u.modelcfg.value[1];
    TapRight(center);
    EXPECT_EQ(Model.ppmin_centerpw, 1510);
    // Pressing the switch selector inverts the switch.
    guiTextSelect_t *sw = &gui_objs.u.modelcfg.value[0];
    TapRight(sw);
    EXPECT_EQ(Model.train_sw, INP_AILERON);
    TapCentre(sw);
    EXPECT_EQ(Model.train_sw, INP_AILERON | INPUT_SOURCE_INVERT);
    EXPECT_TRUE(ShowsSelector(136, 40, "!AIL", true));
    Press(EXIT);
    ASSERT_EQ(PAGE_GetID(), PAGEID_MODEL);

    TapRight(&Gui()->ppmin);
    TapCentre(&Gui()->ppmin);
    EXPECT_TRUE(ShowsSelector(60, 120, "AIL", false));
    EXPECT_TRUE(ShowsSelector(60, 180, "RUD", false));
    EXPECT_TRUE(ShowsSelector(216, 120, "None", false));
    TapRight(&gui_objs.u.modelcfg.value[3 + 4]);
    EXPECT_EQ(Model.ppm_map[4], 1);
    EXPECT_TRUE(ShowsSelector(216, 120, "AIL", false));
}

TEST_F(ModelPage, SwashPlateSettings) {
    BootModel(kHeliModel);
    OpenModelPage();
    TapCentre(&Gui()->type);
    ASSERT_EQ(PAGE_GetID(), PAGEID_TYPECFG);
    struct modelcfg_obj *cfg = &gui_objs.u.modelcfg;
    u8 inv = Model.swash_invert;
    TapCentre(&cfg->value[1]); // ELE Inv: pressing toggles
    EXPECT_EQ(Model.swash_invert, inv ^ 1);
    EXPECT_TRUE(ShowsSelector(136, 67, (inv & 1) ? "Normal" : "Inverted", true));
    TapRight(&cfg->value[3]); // COL Inv: so does an arrow
    EXPECT_EQ(Model.swash_invert, inv ^ 1 ^ 4);
    u8 mix[3] = {Model.swashmix[0], Model.swashmix[1], Model.swashmix[2]};
    TapLeft(&cfg->value[4]);  // ELE Mix
    TapRight(&cfg->value[5]); // AIL Mix
    EXPECT_EQ(Model.swashmix[1], mix[1] - 1);
    EXPECT_EQ(Model.swashmix[0], mix[0] + 1);
    EXPECT_EQ(Model.swashmix[2], mix[2]);
    // Holding an arrow steps by 5.
    u8 col = Model.swashmix[2];
    sim::Touch(136 + 96 - 8, 183 + 8);
    sim::Advance(1500);
    sim::Release();
    sim::Advance(200);
    EXPECT_GT(Model.swashmix[2], col);
    EXPECT_EQ((Model.swashmix[2] - col) % 5, 0);
    Press(EXIT);

    // Not a helicopter: only the header.
    Model.type = MODELTYPE_PLANE;
    PAGE_PushByID(PAGEID_TYPECFG, 0);
    sim::Advance(300);
    EXPECT_STREQ((const char *)gui_objs.page.title.cb_data, "Airplane");
    EXPECT_FALSE(OBJ_IS_USED(&cfg->label[0].header));
}

// FrSky X: a list (Hold, NoPulse, RX), a range 0..2000 with steps 1 and 10, and -127..127.
TEST_F(ModelPage, ProtocolOptionsStepByTheirRanges) {
    BootModel(kFrskyModel);
    OpenModelPage();
    // Marked "!" while this firmware does not send it yet.
    EXPECT_TRUE(
        ShowsSelector(136, 148, PROTOCOL_HasRadio(PROTOCOL_FRSKYX) ? "FrskyX" : "!FrskyX", true));
    TapCentre(&Gui()->protocol);
    ASSERT_EQ(PAGE_GetID(), PAGEID_PROTOCFG);
    struct modelcfg_obj *cfg = &gui_objs.u.modelcfg;
    EXPECT_TRUE(ShowsLabel(8, 40, "Failsafe"));
    EXPECT_TRUE(ShowsLabel(8, 64, "AD2GAIN"));
    EXPECT_TRUE(ShowsLabel(8, 88, "Freq-Fine"));
    EXPECT_FALSE(OBJ_IS_USED(&cfg->label[3].header));
    EXPECT_TRUE(ShowsSelector(136, 40, "Hold", false));
    TapRight(&cfg->value[0]);
    EXPECT_EQ(Model.proto_opts[0], 1);
    EXPECT_TRUE(ShowsSelector(136, 40, "NoPulse", false));
    TapRight(&cfg->value[0]);
    TapRight(&cfg->value[0]);
    EXPECT_EQ(Model.proto_opts[0], 2);
    ASSERT_EQ(Model.proto_opts[1], 100);
    TapRight(&cfg->value[1]);
    EXPECT_EQ(Model.proto_opts[1], 101);
    sim::Touch(136 + 8, 64 + 8);
    sim::Advance(1500);
    sim::Release();
    sim::Advance(200);
    EXPECT_LT(Model.proto_opts[1], 101 - 10) << "several long steps";
    EXPECT_EQ((101 - Model.proto_opts[1]) % 10, 0);
    TapLeft(&cfg->value[2]);
    EXPECT_EQ(Model.proto_opts[2], -1);
    EXPECT_TRUE(ShowsSelector(136, 88, "-1", false));
    Press(EXIT);
    // A stored list value beyond the list shows its last name.
    Model.proto_opts[0] = 7;
    TapCentre(&Gui()->protocol);
    EXPECT_TRUE(ShowsSelector(136, 40, "RX", false));
    EXPECT_EQ(Model.proto_opts[0], 7) << "not changed by looking";
}

TEST_F(ModelPage, FixedIdEntry) {
    BootModel(kPlainModel);
    auto before = ModelFiles();
    OpenModelPage();
    ASSERT_EQ(Model.fixed_id, 0u);
    EXPECT_TRUE(ShowsButton(136, 212, BUTTON_96x16, "None"));
    TapObj(&Gui()->fixed_id.header);
    ASSERT_EQ(GUI_IsModal(), &Gui()->keyboard.header);
    // The keyboard starts from the ID the protocol uses.
    u32 id = PROTOCOL_CurrentID();
    EXPECT_EQ(std::string(State()->fixed_id), id && id <= 999999 ? std::to_string(id) : "");
    TapDigit(5);
    Press(EXIT);
    EXPECT_EQ(PAGE_GetID(), PAGEID_MODEL);
    EXPECT_EQ(GUI_IsModal(), nullptr);
    EXPECT_EQ(Model.fixed_id, 0u) << "cancelled";
    EXPECT_FALSE(CONFIG_IsModelChanged());

    TapObj(&Gui()->fixed_id.header);
    for (int i = 0; i < 7; i++)
        Tap(275 + 22, 134 + 26); // delete
    EXPECT_EQ(std::string(State()->fixed_id), "");
    for (int i = 0; i < 7; i++)
        TapDigit(9);
    EXPECT_EQ(std::string(State()->fixed_id), "999999") << "a seventh digit is refused";
    TapDone();
    EXPECT_EQ(Model.fixed_id, 999999u);
    EXPECT_TRUE(ShowsButton(136, 212, BUTTON_96x16, "999999"));

    TapObj(&Gui()->fixed_id.header);
    EXPECT_EQ(std::string(State()->fixed_id), "999999");
    for (int i = 0; i < 6; i++)
        Tap(275 + 22, 134 + 26);
    TapDigit(0);
    TapDone();
    EXPECT_EQ(Model.fixed_id, 0u);
    EXPECT_TRUE(ShowsButton(136, 212, BUTTON_96x16, "None"));
    EXPECT_FALSE(CONFIG_IsModelChanged()) << "back where it was read";
    for (auto &[path, text] : before)
        EXPECT_EQ(sim::ReadFile(path), text) << path;
}

TEST_F(ModelPage, NameEntry) {
    BootModel(kFrskyModel);
    auto before = ModelFiles();
    OpenModelPage();
    // Cancelled: nothing changes.
    TapObj(&Gui()->name.header);
    ASSERT_EQ(std::string(State()->name), "Trainer Plane");
    TypeOnKeyboard(""); // nothing typed, but the keyboard is closed with exit below
    TapObj(&Gui()->name.header);
    TapKey('x');
    Press(EXIT);
    EXPECT_EQ(PAGE_GetID(), PAGEID_MODEL);
    EXPECT_STREQ(Model.name, "Trainer Plane");
    for (auto &[path, text] : before)
        EXPECT_EQ(sim::ReadFile(path), text) << path << ": nothing changed, nothing saved";

    // 23 letters: the file keeps 22, so the keyboard takes no more.
    TapObj(&Gui()->name.header);
    sim::Touch(275 + 22, 134 + 26); // hold delete: the text goes
    sim::Advance(1500);
    sim::Release();
    sim::Advance(200);
    ASSERT_EQ(std::string(State()->name), "");
    size_t notes = sim::Notes().size();
    const std::string letters = "abcdefghijklmnopqrstuvw";
    for (char c : letters)
        TapKey(c);
    EXPECT_GT(sim::Notes().size(), notes) << "the maximum-length sound";
    TapDone();
    EXPECT_EQ(std::string(Model.name), letters.substr(0, 22));
    std::string saved = sim::ReadFile("models/model1.ini");
    EXPECT_EQ(saved.substr(0, saved.find('\n')), "name=" + letters.substr(0, 22));

    // Empty: the name the model file would be read with.
    TapObj(&Gui()->name.header);
    sim::Touch(275 + 22, 134 + 26);
    sim::Advance(1500);
    sim::Release();
    sim::Advance(200);
    TapDone();
    EXPECT_STREQ(Model.name, "Model1");
    saved = sim::ReadFile("models/model1.ini");
    EXPECT_EQ(saved.substr(0, saved.find('\n')), "name=Model1");
    for (auto &[path, text] : before) {
        if (path != "models/model1.ini") {
            EXPECT_EQ(sim::ReadFile(path), text) << path;
        }
    }
}

TEST_F(ModelPage, ARenameSurvivesARestart) {
    BootModel(kPlainModel);
    OpenModelPage();
    TapObj(&Gui()->name.header);
    for (int i = 0; i < 6; i++)
        Tap(275 + 22, 134 + 26);
    TypeOnKeyboard("Glider");
    ASSERT_STREQ(Model.name, "Glider");
    LongPress(EXIT);
    ASSERT_EQ(PAGE_GetID(), PAGEID_MAIN);
    Restart();
    EXPECT_EQ(CONFIG_GetCurrentModel(), kPlainModel);
    EXPECT_STREQ(Model.name, "Glider");
    EXPECT_EQ(gui_objs.u.mainpage.name.strCallback(&gui_objs.u.mainpage.name.header, NULL),
              std::string("Glider"));
}

// ---------------------------------------------------------------------------------------------
// The file list.

// Model 1 (FrSky X) puts nothing on the bus yet; model 4 (ZARN) talks to the CYRF6936.
TEST_F(ModelPage, LoadingModelsThroughTheListRestartsTheirProtocols) {
    BootModel(kFrskyModel);
    auto before = ModelFiles();
    std::string tx_before = sim::ReadFile("tx.ini");
    EXPECT_TRUE(RadioSilent());
    EXPECT_EQ(Model.protocol, PROTOCOL_FRSKYX);

    // The model name on the main screen opens the list of models.
    Tap(96 + 64, 8 + 12);
    ASSERT_EQ(PAGE_GetID(), PAGEID_LOADSAVE);
    EXPECT_EQ(State()->menu_type, LOAD_MODEL);
    EXPECT_EQ(SelectedRow(), 0);
    EXPECT_EQ(RowText(0), "1: Trainer Plane");
    EXPECT_EQ(RowText(3), "4: Model4");
    SelectRow(3);
    Press(ENTER);
    ASSERT_EQ(PAGE_GetID(), PAGEID_MAIN);
    EXPECT_EQ(CONFIG_GetCurrentModel(), 4);
    EXPECT_STREQ(Model.name, "Model4");
    EXPECT_EQ(Model.protocol, PROTOCOL_ZARN);
    EXPECT_NE(sim::ReadFile("tx.ini").find("current_model=4"), std::string::npos);
    sim::ClearBusLog();
    EXPECT_TRUE(RadioSent()) << "ZARN runs";
    WaitForDialogs();

    Tap(96 + 64, 8 + 12);
    ASSERT_EQ(PAGE_GetID(), PAGEID_LOADSAVE);
    EXPECT_EQ(SelectedRow(), 3);
    SelectRow(0);
    Press(ENTER);
    ASSERT_EQ(PAGE_GetID(), PAGEID_MAIN);
    EXPECT_EQ(CONFIG_GetCurrentModel(), 1);
    EXPECT_EQ(Model.protocol, PROTOCOL_FRSKYX);
    WaitForDialogs();
    EXPECT_TRUE(RadioSilent()) << "ZARN stopped";
    for (auto &[path, text] : before)
        EXPECT_EQ(sim::ReadFile(path), text) << path << ": nothing was edited";
    EXPECT_NE(sim::ReadFile("tx.ini").find("current_model=1"), std::string::npos);
    (void)tx_before;
}

TEST_F(ModelPage, LoadingSavesTheEditedModelFirst) {
    BootModel(kPlainModel);
    OpenModelPage();
    TapLeft(&Gui()->channels);
    ASSERT_EQ(Model.num_channels, 7);
    OpenFileList(0);
    EXPECT_EQ(RowText(3), "4: Model4" + std::string(" (unsaved)"));
    SelectRow(1);
    Press(ENTER);
    EXPECT_EQ(PAGE_GetID(), PAGEID_MODEL);
    EXPECT_EQ(CONFIG_GetCurrentModel(), 2);
    EXPECT_NE(sim::ReadFile("models/model4.ini").find("num_channels=7\n"), std::string::npos);
}

// A damaged file has no name: its row says so, and loading it gives the cleared model.
TEST_F(ModelPage, ADamagedModelFileShowsNoneAndLoadsAsTheClearedModel) {
    std::string garbage;
    for (int i = 0; i < 3000; i++)
        garbage += (char)((i * 7919 + 13) % 256);
    sim::WriteFile("models/model3.ini", garbage);
    BootModel(kPlainModel);
    auto before = ModelFiles();
    OpenModelPage();
    OpenFileList(0);
    EXPECT_EQ(RowText(2), "3: NONE");
    SelectRow(2);
    Press(ENTER);
    EXPECT_EQ(PAGE_GetID(), PAGEID_MODEL);
    EXPECT_EQ(CONFIG_GetCurrentModel(), 3);
    EXPECT_STREQ(Model.name, "Model3");
    EXPECT_EQ(Model.mixer_mode, MIXER_ADVANCED);
    for (auto &[path, text] : before)
        EXPECT_EQ(sim::ReadFile(path), text) << path;
}

TEST_F(ModelPage, TheListEndsAtTheFirstMissingModel) {
    fs::remove(fs::path(root) / "models" / "model3.ini");
    BootModel(kFrskyModel);
    OpenModelPage();
    OpenFileList(0);
    EXPECT_EQ(State()->total_items, 2);
    EXPECT_EQ(RowText(0), "1: Trainer Plane");
    EXPECT_EQ(RowText(1), "2: Heli 450");
    EXPECT_EQ(RowText(2), "");
    EXPECT_EQ(GUI_ScrollableVisibleRows(&List()->scrollable), 8);
}

TEST_F(ModelPage, CopyToTheCurrentRowRewritesAndReloadsIt) {
    BootModel(kPlainModel);
    auto before = ModelFiles();
    OpenModelPage();
    TapLeft(&Gui()->channels);
    ASSERT_TRUE(CONFIG_IsModelChanged());
    OpenFileList(1);
    EXPECT_EQ(State()->menu_type, SAVE_MODEL);
    EXPECT_EQ(SelectedRow(), 3);
    TapRow(3); // a touch only selects
    EXPECT_EQ(PAGE_GetID(), PAGEID_LOADSAVE);
    Press(ENTER);
    EXPECT_EQ(PAGE_GetID(), PAGEID_MODEL);
    EXPECT_EQ(CONFIG_GetCurrentModel(), 4);
    EXPECT_FALSE(CONFIG_IsModelChanged()) << "read back";
    EXPECT_EQ(Model.num_channels, 7);
    EXPECT_NE(sim::ReadFile("models/model4.ini").find("num_channels=7\n"), std::string::npos);
    for (auto &[path, text] : before) {
        if (path != "models/model4.ini") {
            EXPECT_EQ(sim::ReadFile(path), text) << path;
        }
    }
}

TEST_F(ModelPage, CopyToAnotherRowMakesTheCopyCurrentAndLeavesTheOriginal) {
    BootModel(kPlainModel);
    auto before = ModelFiles();
    OpenModelPage();
    TapLeft(&Gui()->channels);
    OpenFileList(1);
    SelectRow(4);
    // Ok applies the selected row.
    Tap(272 + 24, 4 + 12);
    EXPECT_EQ(PAGE_GetID(), PAGEID_MODEL);
    EXPECT_EQ(CONFIG_GetCurrentModel(), 5);
    std::string copy = sim::ReadFile("models/model5.ini");
    EXPECT_EQ(copy.substr(0, copy.find('\n')), "name=Model4");
    EXPECT_NE(copy.find("num_channels=7\n"), std::string::npos);
    for (auto &[path, text] : before) {
        if (path != "models/model5.ini") {
            EXPECT_EQ(sim::ReadFile(path), text) << path;
        }
    }
}

// A copy that can't be written is not read back: the model in memory stays as edited.
TEST_F(ModelPage, AFailedCopyKeepsTheEditedModel) {
    BootModel(kPlainModel);
    auto before = ModelFiles();
    fs::create_directory(fs::path(root) / "models" / "model5.tmp");
    OpenModelPage();
    TapLeft(&Gui()->channels);
    OpenFileList(1);
    SelectRow(4);
    Press(ENTER);
    EXPECT_EQ(PAGE_GetID(), PAGEID_MODEL);
    EXPECT_EQ(CONFIG_GetCurrentModel(), kPlainModel);
    EXPECT_EQ(Model.num_channels, 7);
    EXPECT_STREQ(Model.name, "Model4");
    EXPECT_TRUE(CONFIG_IsModelChanged());
    for (auto &[path, text] : before)
        EXPECT_EQ(sim::ReadFile(path), text) << path;
}

TEST_F(ModelPage, CopyToPastTheLastModelDoesNothing) {
    for (int n = 5; n <= 10; n++)
        fs::remove(fs::path(root) / "models" / ("model" + std::to_string(n) + ".ini"));
    BootModel(kPlainModel);
    auto before = ModelFiles();
    OpenModelPage();
    TapLeft(&Gui()->channels);
    OpenFileList(1);
    EXPECT_EQ(State()->total_items, 4);
    TapRow(5);
    TapRow(7);
    EXPECT_EQ(PAGE_GetID(), PAGEID_LOADSAVE);
    EXPECT_LT(SelectedRow(), 4);
    SelectRow(3);
    Press(DOWN);
    EXPECT_LT(SelectedRow(), 4) << "no row past the last model";
    Press(EXIT);
    EXPECT_EQ(PAGE_GetID(), PAGEID_MODEL);
    EXPECT_FALSE(fs::exists(fs::path(root) / "models" / "model5.ini"));
    EXPECT_FALSE(fs::exists(fs::path(root) / "models" / "model6.ini"));
    for (auto &[path, text] : before)
        EXPECT_EQ(sim::ReadFile(path), text) << path;
    EXPECT_TRUE(CONFIG_IsModelChanged()) << "the edit is still there";
}

TEST_F(ModelPage, TouchingAnIconOnlyPreviewsItOkAppliesIt) {
    BootModel(kPlainModel);
    OpenModelPage();
    TapObj(&Gui()->icon.header);
    ASSERT_EQ(PAGE_GetID(), PAGEID_LOADSAVE);
    EXPECT_EQ(State()->menu_type, LOAD_ICON);
    EXPECT_EQ(RowText(0), "Default");
    EXPECT_EQ(RowText(1), "heli.bmp");
    EXPECT_EQ(RowText(2), "multi.bmp");
    EXPECT_EQ(RowText(3), "plane.bmp");
    EXPECT_EQ(SelectedRow(), 0);
    Picture plane = LoadPicture(sim::ReadFile("modelico/plane.bmp"));
    Picture heli = LoadPicture(sim::ReadFile("modelico/heli.bmp"));
    EXPECT_TRUE(ShowsPicture(212, 88, plane, 0, 0, plane.w, plane.h));
    TapRow(1);
    EXPECT_EQ(PAGE_GetID(), PAGEID_LOADSAVE);
    EXPECT_EQ(SelectedRow(), 1);
    EXPECT_TRUE(ShowsPicture(212, 88, heli, 0, 0, heli.w, heli.h));
    EXPECT_STREQ(Model.icon, "");
    Tap(272 + 24, 4 + 12);
    EXPECT_EQ(PAGE_GetID(), PAGEID_MODEL);
    EXPECT_STREQ(Model.icon, "modelico/heli.bmp");
    // The list opens on the model's icon; enter on "Default" clears it.
    TapObj(&Gui()->icon.header);
    EXPECT_EQ(SelectedRow(), 1);
    Press(UP);
    EXPECT_TRUE(ShowsPicture(212, 88, plane, 0, 0, plane.w, plane.h));
    Press(ENTER);
    EXPECT_EQ(PAGE_GetID(), PAGEID_MODEL);
    EXPECT_STREQ(Model.icon, "");
}

TEST_F(ModelPage, ModelRowsPreviewTheirIcons) {
    BootModel(kPlainModel);
    OpenModelPage();
    OpenFileList(0);
    Picture heli = LoadPicture(sim::ReadFile("modelico/heli.bmp"));
    Picture multi = LoadPicture(sim::ReadFile("modelico/multi.bmp"));
    TapRow(1); // Heli 450: a helicopter without an icon of its own
    EXPECT_TRUE(ShowsPicture(212, 88, heli, 0, 0, heli.w, heli.h));
    TapRow(2); // the quadcopter
    EXPECT_TRUE(ShowsPicture(212, 88, multi, 0, 0, multi.w, multi.h));
    EXPECT_EQ(CONFIG_GetCurrentModel(), kPlainModel) << "touching only selects";
    // A model whose icon file is missing shows the no-icon picture.
    sim::WriteFile("models/model5.ini", "name=Lost\nicon=gone.bmp\n");
    TapRow(4);
    Picture none = LoadPicture(sim::ReadFile("media/noicon.bmp"));
    EXPECT_TRUE(ShowsPicture(212, 88, none, 0, 0, none.w, none.h));
}

// Templates come in name order: elevon, heli, heli_std, multi, plane.
TEST_F(ModelPage, TemplatesAreListedByNameAndAppliedByTouch) {
    BootModel(kPlainModel);
    OpenModelPage();
    OpenFileList(2);
    EXPECT_EQ(State()->menu_type, LOAD_TEMPLATE);
    EXPECT_EQ(RowText(0), "1: Delta Wing");
    EXPECT_EQ(RowText(1), "2: Heli Flybarless");
    EXPECT_EQ(RowText(2), "3: Heli Standard");
    EXPECT_EQ(RowText(3), "4: Multirotor");
    EXPECT_EQ(RowText(4), "5: Airplane");
    EXPECT_FALSE(OBJ_IS_USED(&List()->image.header));
    TapRow(4);
    EXPECT_EQ(PAGE_GetID(), PAGEID_MODEL);
    // The airplane template: channel 1 an expo/dual-rate channel on the elevator.
    EXPECT_EQ(Model.templates[0], MIXERTEMPLATE_EXPO_DR);
    EXPECT_EQ(Model.mixers[0].src, INP_ELEVATOR);
    EXPECT_EQ(Model.mixers[0].dest, 0);
    EXPECT_STREQ(Model.name, "Model4") << "a template keeps the name";
}

TEST_F(ModelPage, LayoutsAndModelLayoutsLoadFromTheList) {
    BootModel(kPlainModel);
    PAGE_PushByID(PAGEID_LOADSAVE, LOAD_LAYOUT);
    sim::Advance(300);
    ASSERT_EQ(PAGE_GetID(), PAGEID_LOADSAVE);
    EXPECT_EQ(State()->file_state, 4);
    EXPECT_EQ(State()->total_items, 4 + 10);
    EXPECT_EQ(SelectedRow(), 1) << "bars, default, telem, timers";
    EXPECT_EQ(RowText(0), "1: NONE");
    EXPECT_EQ(RowText(4), "1: Trainer Plane(M)");
    EXPECT_EQ(RowText(7), "4: Model4(M)");
    EXPECT_FALSE(OBJ_IS_USED(&List()->image.header));
    TapRow(0); // bars.ini starts with a big box at (103, 40) showing timer 1
    EXPECT_EQ(PAGE_GetID(), PAGEID_MAIN);
    EXPECT_EQ(ELEM_X(Model.pagecfg2.elem[0]), 103);
    EXPECT_EQ(ELEM_Y(Model.pagecfg2.elem[0]), 40);
    EXPECT_EQ(ELEM_TYPE(Model.pagecfg2.elem[0]), ELEM_BIGBOX);
    EXPECT_EQ(ELEM_TYPE(Model.pagecfg2.elem[1]), ELEM_BAR);

    PAGE_PushByID(PAGEID_LOADSAVE, LOAD_LAYOUT);
    sim::Advance(300);
    TapRow(4); // model 1's layout: big boxes at (20, 40) and (187, 40)
    EXPECT_EQ(ELEM_X(Model.pagecfg2.elem[0]), 20);
    EXPECT_EQ(ELEM_X(Model.pagecfg2.elem[1]), 187);
    EXPECT_EQ(ELEM_TYPE(Model.pagecfg2.elem[2]), ELEM_TOGGLE);
    EXPECT_EQ(CONFIG_GetCurrentModel(), kPlainModel);
}

// ---------------------------------------------------------------------------------------------
// Directory listings.

class DirectoryListing : public SimTest {};

std::vector<std::string> Listing(const char *dir) {
    std::vector<std::string> names;
    char name[13];
    if (!FS_OpenDir(dir)) return names;
    while (FS_ReadDir(name))
        names.push_back(name);
    FS_CloseDir();
    return names;
}

TEST_F(DirectoryListing, ComesSortedByNameWhateverOrderTheFilesWereMadeIn) {
    fs::current_path(sim::MakeFileSystem());
    fs::create_directory("lst");
    for (const char *n : {"zeta.ini", "b.ini", "Alpha.ini", "a.ini", "b2.ini", "averylongname.ini"})
        sim::WriteFile(std::string("lst/") + n, "x");
    EXPECT_EQ(Listing("lst"), (std::vector<std::string>{"Alpha.ini", "a.ini", "averylongnam",
                                                        "b.ini", "b2.ini", "zeta.ini"}));
    EXPECT_TRUE(Listing("missing").empty());
    char name[13] = "untouched";
    EXPECT_EQ(FS_ReadDir(name), 0) << "closed";
}

TEST_F(DirectoryListing, AFolderWithTooManyEntriesKeepsTheFirstByName) {
    fs::current_path(sim::MakeFileSystem());
    fs::create_directory("many");
    for (int i = 299; i >= 0; i--) {
        char n[16];
        snprintf(n, sizeof(n), "f%03d.bmp", i);
        sim::WriteFile(std::string("many/") + n, "x");
    }
    std::vector<std::string> names = Listing("many");
    ASSERT_EQ(names.size(), 256u);
    EXPECT_EQ(names.front(), "f000.bmp");
    EXPECT_EQ(names.back(), "f255.bmp");
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
}

} // namespace
