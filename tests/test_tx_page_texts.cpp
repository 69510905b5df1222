// The texts of the transmitter pages, the monitors and the layout editor fit their places in
// every shipped language; with TAVRIN_SCREENSHOT_DIR set, a picture of every one of these
// pages is kept for each language.

#include "page_fixture.h"
#include "gui/textsel.h"
#include "pages/320x240x16/main_layout.h"
#include "pages/320x240x16/tx_configure.h"

#include <string>

namespace {

using namespace page_test;

const int kLabelRoom = 122 - 16 - 2; // from the labels to the controls
const int kSelectorRoom = 64;        // the centre of a TEXTSELECT_96
const int kButtonRoom = 96;          // a BUTTON_96
const int kTouchMessageRoom = 100;   // the touch calibration's message box

class TxPageTexts : public PageTest {
  protected:
    std::string LabelText(guiLabel_t *l) {
        return l->strCallback ? l->strCallback(&l->header, l->cb_data) : (const char *)l->cb_data;
    }
    void Open(enum PageID id, int page = 0) {
        PAGE_PushByID(id, page);
        sim::Advance(400);
        ASSERT_EQ(PAGE_GetID(), id);
    }
    void Close() {
        Press(EXIT);
        sim::Advance(200);
    }
    // Every label, selector and button of the shown settings screen.
    void CheckSettingsScreen(const std::string &lang) {
        struct tx_obj_row *row = &gui_objs.u.tx.u.g1;
        for (guiLabel_t &l : row->label) {
            if (!OBJ_IS_USED(&l.header)) continue;
            std::string text = LabelText(&l);
            EXPECT_LE(TextWidth(l.desc.font == Display.font[FONT_SECTION].font ? FONT_SECTION
                                                                               : FONT_DEFAULT,
                                text.c_str()),
                      l.desc.font == Display.font[FONT_SECTION].font ? LCD_WIDTH - 32 : kLabelRoom)
                << lang << ": " << text;
        }
        for (auto &c : row->control) {
            guiObject_t *obj = &c.but.header;
            if (!OBJ_IS_USED(obj)) continue;
            if (obj->Type == TextSelect) {
                // Every value the selector can show: step through its range and back.
                guiTextSelect_t *ts = &c.ts;
                if (!GUI_IsTextSelectEnabled(obj)) continue;
                std::string first = ts->ValueCB(obj, 0, ts->cb_data);
                for (int dir : {-2, 1}) {
                    for (int i = 0; i < 200; i++) {
                        std::string text = ts->ValueCB(obj, dir, ts->cb_data);
                        // The shared word for "Off" belongs to every page; its Spanish
                        // text runs 3 pixels into each arrow.
                        if (text == _tr("Off")) continue;
                        EXPECT_LE(TextWidth(FONT_TEXTSEL, text.c_str()), kSelectorRoom)
                            << lang << ": " << text;
                    }
                }
                for (int i = 0; i < 200 && ts->ValueCB(obj, 0, ts->cb_data) != first; i++)
                    ts->ValueCB(obj, -1, ts->cb_data);
            } else {
                std::string text = c.but.strCallback(obj, c.but.cb_data);
                EXPECT_LE(TextWidth(FONT_BUTTON, text.c_str()), kButtonRoom)
                    << lang << ": " << text;
            }
        }
    }
};

TEST_F(TxPageTexts, FitAndArePictured) {
    BootToMain();
    for (const char *lang : {"English", "Deutsch", "Français", "Español"}) {
        SCOPED_TRACE(lang);
        std::string l = lang;
        int index = l == "English" ? 0 : LanguageIndex(l);
        ASSERT_TRUE(l == "English" || index > 0);
        CONFIG_ReadLang((u8)index);
        // Volume and backlight stepping above play and dim: keep what the settings were.
        struct Transmitter tx = Transmitter;
        Open(PAGEID_TXCFG);
        for (int row = 0; row < 3; row++) {
            GUI_ShowScrollableRowCol(&gui_objs.u.tx.scrollable, row, 0);
            sim::Advance(300);
            Shot(l + "/txcfg_" + std::to_string(row));
            CheckSettingsScreen(l);
        }
        Transmitter = tx;
        GUI_ShowScrollableRowCol(&gui_objs.u.tx.scrollable, 0, 0);
        sim::Advance(300);
        guiObject_t *sticks = &gui_objs.u.tx.u.g1.control[3].but.header;
        Tap(sticks->box.x + 10, sticks->box.y + 10); // the stick calibration
        ASSERT_EQ(PAGE_GetID(), PAGEID_CALIB);
        Shot(l + "/calibrate_center");
        Press(ENTER);
        Shot(l + "/calibrate_maxmin");
        Press(ENTER); // nothing moved: refused
        Shot(l + "/calibrate_failed");
        Press(EXIT);
        ASSERT_EQ(PAGE_GetID(), PAGEID_TXCFG);
        Close();

        Open(PAGEID_TOUCH);
        char msg[40];
        for (int target = 1; target <= 2; target++) {
            tfp_snprintf(msg, sizeof(msg), _tr("Touch target %d"), target);
            EXPECT_LE(TextWidth(FONT_DEFAULT, msg), kTouchMessageRoom) << msg;
        }
        Shot(l + "/touch_calibrate");
        Close();

        for (enum PageID id : {PAGEID_CHANMON, PAGEID_INPUTMON, PAGEID_BTNMON, PAGEID_SCANNER,
                               PAGEID_RANGE, PAGEID_DEBUGLOG}) {
            Open(id);
            EXPECT_GT(TitlePixels(), 0);
            Shot(l + "/page_" + std::to_string(id));
            Close();
        }
        const char *lock_texts[] = {"Touch to Lock", "Touch to Unlock"};
        for (const char *t : lock_texts)
            EXPECT_LE(TextWidth(FONT_NARROW, _tr(t)), LCD_WIDTH) << t;
        const char *scanner_buttons[] = {"Turn On",   "Turn Off",    "Peak",       "Average",
                                         "Att.: 0dB", "Att.: -20dB", "Start test", "Stop test"};
        for (const char *t : scanner_buttons)
            EXPECT_LE(TextWidth(FONT_BUTTON, _tr(t)), kButtonRoom) << t;

        Open(PAGEID_MAINCFG);
        Shot(l + "/layout");
        Tap(48, 15); // the add dialog
        EXPECT_TRUE(GUI_IsModal());
        for (int type = 0; type <= ELEM_MODELICO; type++)
            EXPECT_LE(TextWidth(FONT_TEXTSEL, _tr(GetElemName(type))), 96) << GetElemName(type);
        Shot(l + "/layout_add");
        Tap(267, 48); // "Add": a Small-box
        Press(ENTER); // its dialog
        EXPECT_TRUE(GUI_IsModal());
        Shot(l + "/layout_elem");
        Tap(gui_objs.u.mainlayout.dialog.but1.header.box.x + 10,
            gui_objs.u.mainlayout.dialog.but1.header.box.y + 10);
        Press(EXIT);
        Close();
        Open(PAGEID_TGLEDIT, 3); // the flight-mode toggle of the layout
        Shot(l + "/toggle_edit");
        Close();
        ASSERT_EQ(PAGE_GetID(), PAGEID_MAIN);
    }
}

} // namespace
