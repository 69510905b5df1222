// The page manager in the running firmware: the page table, the header with its exit icon,
// the page stack and its limit, quick pages, modal pages and dialogs, and the pages without
// their own button handler.

#include "page_fixture.h"
#include "config/model.h"
#include "gui/dialog.h"

namespace {
using namespace page_test;

// Indexed by page id, so the order must match the enum. A page without a name needs its "" here:
// an entry left off the end would be a null pointer, which the tests read through.
const char *const kTitles[PAGEID_LAST] = {
    "Main page",
    "Main menu",
    "Set permanent timer",
    "Touch Test",
    "Model menu",
    "Transmitter menu",
    "USB",
    "Debuglog",
    "Model setup",
    "Mixer",
    "Reverse",
    "D/R & Exp",
    "Subtrim",
    "Travel adjust",
    "Throttle curves",
    "Pitch curves",
    "Throttle hold",
    "Gyro sense",
    "Swash",
    "Fail-safe",
    "Switch assignment",
    "Timers",
    "Telemetry config",
    "Trims",
    "Datalog",
    "Main page config",
    "Transmitter config",
    "Channel monitor",
    "Telemetry monitor",
    "Range Test",
    "Input monitor",
    "Button monitor",
    "Scanner",
    "Welcome",
    "",
    "",
    "",
    "",
    "",
    "Select Language",
    "",
    "",
    "",
    "",
    "",
    "",
};

// Pages without a name in the table that show a title of their own.
bool names_itself(int page) {
    return page == PAGEID_LOADSAVE || page == PAGEID_PROTOCFG || page == PAGEID_TYPECFG ||
           page == PAGEID_TRAINCFG || page == PAGEID_TRIMEDIT;
}

// Editors that work on what the page opening them hands over; their own tests cover them.
bool opened_by_caller(int page) {
    return page == PAGEID_EDITLIMIT || page == PAGEID_MIXTEMPL || page == PAGEID_EDITCURVE ||
           page == PAGEID_REORDER;
}

class Pages : public PageTest {
  protected:
    bool ExitIconShown() {
        // Loaded from the file once, on the first call, and kept for later ones. The icon fills
        // the top left 32 by 31 pixels, so taps at (16, 15) hit its middle.
        static const Picture exit_icon = LoadPicture(sim::ReadFile("media/exit.bmp"));
        return ShowsPicture(0, 0, exit_icon, 0, 0, 32, 31);
    }
};

TEST_F(Pages, TableNamesEveryPage) {
    // Checked first and fatally, because the loop below compares against a table of fixed length.
    ASSERT_EQ(PAGE_GetNumPages(), 46);
    EXPECT_EQ(PAGE_GetStartPage(), PAGEID_MAIN);
    for (int i = 0; i < PAGEID_LAST; i++)
        EXPECT_STREQ(PAGE_GetName(i), kTitles[i]) << i;
    // A page number just outside the table at either end gives an empty name rather than a stray
    // read.
    EXPECT_STREQ(PAGE_GetName(-1), "");
    EXPECT_STREQ(PAGE_GetName(PAGEID_LAST), "");
}

TEST_F(Pages, EveryPageOfTheTableOpensWithItsHeaderAndCloses) {
    BootToMain();
    // Starts at 1 because page 0 is the main page, which is already open and to which each page
    // must return.
    for (int page = 1; page < PAGEID_LAST; page++) {
        if (page == PAGEID_SPLASH) continue; // it leads on to the main page by itself
        if (opened_by_caller(page)) continue;
        if (page == PAGEID_CALIB) continue; // runs its own loop until enter or exit
        SCOPED_TRACE(std::to_string(page) + " " + kTitles[page]);
        // Each page is opened twice, to be closed once by a tap on its exit icon and once by the
        // EXIT button.
        for (bool by_icon : {true, false}) {
            // The touch calibration shows its targets, not the header, until it is done.
            if (by_icon && page == PAGEID_TOUCH) continue;
            PAGE_PushByID((enum PageID)page, 0); // as the page that opens it does
            sim::Advance(300);
            ASSERT_EQ(PAGE_GetID(), page);
            if (page != PAGEID_TOUCH) {
                EXPECT_TRUE(ExitIconShown());
            }
            // The toggle editor is titled with the name of the element's switch.
            if (page != PAGEID_TGLEDIT) {
                // Works both ways: a page with a title must draw one, and a page without must
                // leave the title area blank.
                EXPECT_EQ(TitlePixels() > 0, kTitles[page][0] != '\0' || names_itself(page));
            }
            if (by_icon)
                Tap(16, 15);
            else
                Press(EXIT);
            // Fatal, because a page that failed to close would stay on the stack under all the
            // following ones.
            ASSERT_EQ(PAGE_GetID(), PAGEID_MAIN);
            EXPECT_EQ(PAGE_GetCurrentID(), PAGEID_MAIN);
        }
    }
    // Looked at once for all pages; a push refused for a full stack would have left its message
    // here.
    EXPECT_EQ(sim::Console().find("ERROR"), std::string::npos);
}

TEST_F(Pages, TheStackHoldsFivePagesAboveTheMainPage) {
    BootToMain();
    // This goes through the main menu, so the stack is main, menu, model menu, and model setup
    // after ENTER. The two pushes below bring it to the limit of six.
    OpenMenu(PAGEID_MODELMNU);
    SelectMenuRow(0);
    Press(ENTER);
    ASSERT_EQ(PAGE_GetID(), PAGEID_MODEL);
    PAGE_PushByID(PAGEID_PROTOCFG, 0);
    PAGE_PushByID(PAGEID_TYPECFG, 0);
    sim::Advance(300);
    ASSERT_EQ(PAGE_GetID(), PAGEID_TYPECFG);
    sim::ClearConsole();
    // Counted after the page has settled, so any drawing caused by the refused push would change
    // it.
    u32 drawn = sim::PixelsDrawn();

    PAGE_PushByID(PAGEID_TRAINCFG, 0);
    sim::Advance(300);
    EXPECT_EQ(sim::Console(), "ERROR: Page stack limit(6) exceeded\n");
    EXPECT_EQ(PAGE_GetID(), PAGEID_TYPECFG);
    EXPECT_EQ(PAGE_GetCurrentID(), PAGEID_TYPECFG);
    EXPECT_EQ(sim::PixelsDrawn(), drawn) << "the page stays as it was";

    // The reverse of the order in which the pages were opened; the refused page must not appear in
    // it.
    const int back[] = {PAGEID_PROTOCFG, PAGEID_MODEL, PAGEID_MODELMNU, PAGEID_MENU, PAGEID_MAIN};
    for (int page : back) {
        Press(EXIT);
        EXPECT_EQ(PAGE_GetID(), page);
        EXPECT_EQ(PAGE_GetCurrentID(), page);
    }
}

// One setting of the quick page slots and what the arrows then show. Pages are given by number,
// and 0 is both an empty slot and the main page.
struct QuickCase {
    enum MixerMode mode;
    u8 quick[NUM_QUICKPAGES];
    std::vector<int> right; // the pages RIGHT shows one after another, from the main page
    std::vector<int> left;
};

TEST_F(Pages, LeftAndRightStepThroughTheQuickPagesOfTheMixerMode) {
    // In the first case RIGHT passes over the empty slots: 21, 27, main, 21 again. Slots 9, 23 and
    // 10 show the effect of the mode: advanced mode skips 10, standard mode skips 9 and 23.
    const QuickCase cases[] = {
        {MIXER_ADVANCED, {0, 21, 0, 27}, {21, 27, 0, 21}, {27, 21, 0, 27}},
        {MIXER_ADVANCED, {9, 23, 10, 0}, {9, 23, 0}, {23, 9, 0}},
        {MIXER_STANDARD, {9, 23, 10, 0}, {10, 0, 10}, {10, 0}},
        {MIXER_ADVANCED, {4, 0, 0, 6}, {4, 6, 0}, {6, 4, 0}},
        {MIXER_ADVANCED, {PAGEID_SPLASH, 0, 0, 0}, {0, 0}, {0}},
        {MIXER_ADVANCED, {0, 0, 0, 0}, {0}, {0}},
    };
    BootToMain();
    for (const QuickCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.quick[0]) + "," + std::to_string(c.quick[1]) + "," +
                     std::to_string(c.quick[2]) + "," + std::to_string(c.quick[3]) +
                     (c.mode == MIXER_STANDARD ? " standard" : " advanced"));
        Model.mixer_mode = c.mode;
        memcpy(Model.pagecfg2.quickpage, c.quick, sizeof(c.quick));
        ASSERT_EQ(PAGE_GetID(), PAGEID_MAIN);
        for (int page : c.right) {
            Press(RIGHT);
            EXPECT_EQ(PAGE_GetID(), page);
            EXPECT_EQ(PAGE_GetCurrentID(), PAGEID_MAIN) << "quick pages leave the stack alone";
        }
        // Both directions are counted from the main page, so a list that ends on a quick page is
        // left with EXIT first.
        if (PAGE_GetID() != PAGEID_MAIN) Press(EXIT);
        ASSERT_EQ(PAGE_GetID(), PAGEID_MAIN);
        for (int page : c.left) {
            Press(LEFT);
            EXPECT_EQ(PAGE_GetID(), page);
        }
        if (PAGE_GetID() != PAGEID_MAIN) Press(EXIT);
        ASSERT_EQ(PAGE_GetID(), PAGEID_MAIN);
    }
    EXPECT_FALSE(PAGE_IsValidQuickPage(PAGEID_SPLASH));
    // The answer depends on the mixer mode at the time of the call, so the mode has to be set
    // before these checks.
    Model.mixer_mode = MIXER_STANDARD;
    EXPECT_FALSE(PAGE_IsValidQuickPage(PAGEID_MIXER));
    EXPECT_FALSE(PAGE_IsValidQuickPage(PAGEID_TRIM));
    EXPECT_TRUE(PAGE_IsValidQuickPage(PAGEID_REVERSE));
}

TEST_F(Pages, AQuickPageOpenedFromAMenuKeepsItsArrowsAndGoesBackThroughTheStack) {
    BootToMain();
    // The page opened from the menu below is also the first quick page. If the arrows treated it
    // as one, RIGHT would lead on to the channel monitor.
    const u8 quick[NUM_QUICKPAGES] = {PAGEID_TXCFG, PAGEID_CHANMON, 0, 0};
    memcpy(Model.pagecfg2.quickpage, quick, sizeof(quick));
    OpenMenu(PAGEID_TXMENU);
    SelectMenuRow(0);
    Press(ENTER);
    ASSERT_EQ(PAGE_GetID(), PAGEID_TXCFG);
    Press(RIGHT);
    EXPECT_EQ(PAGE_GetID(), PAGEID_TXCFG);
    Press(EXIT);
    EXPECT_EQ(PAGE_GetID(), PAGEID_TXMENU);
}

// Adds 1 so that a close with state 0 can be told from no call at all, which leaves the caller's
// 0.
void dialog_closed(u8 state, void *data) {
    *(int *)data = state + 1;
}

TEST_F(Pages, NoPageChangeWhileADialogIsOpenOrThePageIsModal) {
    BootToMain();
    OpenMenu(PAGEID_MENU);
    // The dialog keeps a pointer to this local, so it has to be closed before the test returns;
    // the EXIT below does that.
    int closed = 0;
    GUI_CreateDialog(
        &gui_objs.dialog.dialog, 10, 42, 300, 188, "Note",
        [](guiObject_t *, void *) { return "Nothing else until this is closed"; }, dialog_closed,
        dtOk, &closed);
    sim::Advance(300);
    // What a callback of the page under the dialog might ask for.
    PAGE_PushByID(PAGEID_USB, 0);
    PAGE_Pop();
    PAGE_ChangeByID(PAGEID_MAIN, 0);
    Press(DOWN);
    // Push, pop and change were all refused, not put off: the same page is still shown and still
    // on top of the stack.
    EXPECT_EQ(PAGE_GetID(), PAGEID_MENU);
    EXPECT_EQ(PAGE_GetCurrentID(), PAGEID_MENU);
    Press(EXIT); // closes the dialog only
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(PAGE_GetID(), PAGEID_MENU);
    EXPECT_EQ(GUI_IsModal(), nullptr);

    // PAGE_SetModal returns the previous setting, hence 0 here and 1 when it is cleared below.
    EXPECT_EQ(PAGE_SetModal(1), 0);
    // Tries all three ways out: short press, exit icon and long press.
    Press(EXIT);
    Tap(16, 15);
    LongPress(EXIT);
    EXPECT_EQ(PAGE_GetID(), PAGEID_MENU);
    EXPECT_EQ(PAGE_GetModal(), 1);
    EXPECT_EQ(PAGE_SetModal(0), 1);
    Press(EXIT);
    EXPECT_EQ(PAGE_GetID(), PAGEID_MAIN);
    EXPECT_EQ(PAGE_GetCurrentID(), PAGEID_MAIN);
}

// What the Ok callback saw when it was last run, and how often it ran.
struct Command {
    int calls = 0;
    guiObject_t *obj = nullptr;
    const void *data = nullptr;
    bool objects_left = false;
};
// Global because record_ok is a plain function and gets no pointer to the test's own data. Tests
// reset it before use.
Command ok_command;

void record_ok(guiObject_t *obj, const void *data) {
    ok_command.calls++;
    ok_command.obj = obj;
    ok_command.data = data;
    // Has to be read inside the callback, as it tells whether the page's objects still existed at
    // the moment of the call.
    ok_command.objects_left = !GUI_IsEmpty();
}

TEST_F(Pages, WithoutAButtonHandlerLongPressesRunTheOkAndExitCommands) {
    BootToMain();
    OpenMenu(PAGEID_MODELMNU);
    SelectMenuRow(0);
    Press(ENTER);
    ASSERT_EQ(PAGE_GetID(), PAGEID_MODEL);
    // What a page with an Ok button does.
    ok_command = Command();
    // Takes away the page's own button handler, so that the buttons fall through to the Ok and
    // exit commands.
    PAGE_SetActionCB(NULL);
    guiObject_t *ok = PAGE_CreateOkButton(264, 4, record_ok);
    sim::Advance(300);
    EXPECT_EQ(ButtonText((guiButton_t *)ok), "Ok");

    // Inside the button created at (264, 4). A tap passes the button as obj, while the held ENTER
    // below passes null.
    Tap(280, 15);
    EXPECT_EQ(ok_command.calls, 1);
    EXPECT_EQ(ok_command.obj, ok);
    EXPECT_EQ(ok_command.data, (const void *)1);

    Press(ENTER, 2000); // held: the command runs once, after the page's objects are gone
    EXPECT_EQ(ok_command.calls, 2);
    EXPECT_EQ(ok_command.obj, nullptr);
    EXPECT_EQ(ok_command.data, (const void *)1);
    EXPECT_FALSE(ok_command.objects_left);

    // The header's exit icon is the exit command.
    PAGE_RemoveAllObjects();
    // Showing the header again sets up the exit command, which the long press below runs.
    PAGE_ShowHeader(PAGE_GetName(PAGEID_MODEL));
    sim::Advance(300);
    Press(EXIT); // a short press is not a command
    EXPECT_EQ(PAGE_GetID(), PAGEID_MODEL);
    LongPress(EXIT);
    EXPECT_EQ(PAGE_GetID(), PAGEID_MODELMNU);
}

TEST_F(Pages, WithoutAButtonHandlerTheArrowsStepThroughTheQuickPages) {
    BootToMain();
    const u8 quick[NUM_QUICKPAGES] = {PAGEID_TIMER, 0, 0, 0};
    memcpy(Model.pagecfg2.quickpage, quick, sizeof(quick));
    OpenMenu(PAGEID_MENU);
    PAGE_SetActionCB(NULL);
    Press(RIGHT);
    // The arrow works from a menu here because the handler is gone; with the usual one it would
    // stay on the page.
    EXPECT_EQ(PAGE_GetID(), PAGEID_TIMER);
    // That page has the usual handler, and is not on the stack's base: its arrows are its own.
    Press(RIGHT);
    EXPECT_EQ(PAGE_GetID(), PAGEID_TIMER);
    Press(EXIT);
    // EXIT goes to the main page and not to the menu, so the quick page did not leave the menu
    // beneath it.
    EXPECT_EQ(PAGE_GetID(), PAGEID_MAIN);
}

TEST_F(Pages, CancelButtonIsTheExitCommand) {
    BootToMain();
    OpenMenu(PAGEID_MENU);
    PAGE_RemoveAllObjects();
    // The callback does the leaving itself. If the long press did not run it, the menu would still
    // be open at the end.
    guiObject_t *cancel = PAGE_CreateCancelButton(112, 200, [](guiObject_t *, const void *data) {
        EXPECT_EQ(data, nullptr);
        PAGE_Pop();
    });
    PAGE_SetActionCB(NULL);
    sim::Advance(300);
    EXPECT_EQ(ButtonText((guiButton_t *)cancel), "Cancel");
    LongPress(EXIT);
    EXPECT_EQ(PAGE_GetID(), PAGEID_MAIN);
}

TEST_F(Pages, HeaderLabelCanBeReplacedAndRemoved) {
    BootToMain();
    OpenMenu(PAGEID_MENU);
    // The number of title pixels stands in for the text: a longer title must draw more, a removed
    // one none.
    int plain = TitlePixels();
    ASSERT_GT(plain, 0);
    PAGE_ShowHeader_SetLabel([](guiObject_t *, const void *) { return "A much longer title"; },
                             NULL);
    sim::Advance(300);
    EXPECT_GT(TitlePixels(), plain);
    PAGE_RemoveHeader();
    sim::Advance(300);
    EXPECT_EQ(TitlePixels(), 0);
    EXPECT_FALSE(ShowsPicture(0, 0, LoadPicture(sim::ReadFile("media/exit.bmp")), 0, 0, 32, 31));
}

// Which model to boot with, and the result and message expected for it.
struct TelemCase {
    const char *model;
    int result;
    const char *text;
};

TEST_F(Pages, TelemetryStateCheckExplainsWhyThereIsNone) {
    const TelemCase cases[] = {
        {"2", 0, "Telemetry is turned off"},    // DSMX, telemetry option off
        {"3", 1, ""},                           // Hubsan, on
        {"5", 0, "Telemetry is not supported"}, // Flysky
    };
    for (const TelemCase &c : cases) {
        SCOPED_TRACE(c.model);
        // The fixture has already set up the first case. Later ones tear down and set up again, so
        // that each boots with its own current model.
        if (&c != cases) {
            TearDown();
            SetUp();
        }
        // Written before the boot that reads it, to give the last case a model with the Flysky
        // protocol.
        sim::WriteFile("models/model5.ini", "name=Toy\n[radio]\nprotocol=Flysky\n");
        BootToMain(std::string("splash_delay=1\ncurrent_model=") + c.model + "\n");
        // Starts empty, so the case with telemetry on also shows that no message is left behind.
        char text[60] = "";
        EXPECT_EQ(PAGE_TelemStateCheck(text, sizeof(text)), c.result);
        EXPECT_STREQ(text, c.text);
    }
}

} // namespace
