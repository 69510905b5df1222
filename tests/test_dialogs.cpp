// The standard dialogs on the whole firmware, booted on the shipped file system and driven by
// sticks, buttons and touches.
//
// Setting TAVRIN_DIALOG_SHOTS to a directory saves a screenshot of every dialog there.

#include "sim_fixture.h"
#include "buttons.h"
#include "inputs.h"
#include "mixer_standard.h"
#include "timer.h"
#include "config/display.h"
#include "config/language.h"
#include "gui/gui.h"
#include "pages/320x240x16/dialogs.h"
#include "pages/320x240x16/pages.h"
#include "protocol/protocol.h"
#include "screen/320x240x16/lcd_string.h"
#include "target/common/emu/hardware.h"
#include "target/common/emu/screenshot.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const u32 ENTER = CHAN_ButtonMask(BUT_ENTER);
const u32 EXIT = CHAN_ButtonMask(BUT_EXIT);

// Every dialog of the module: (10, 42), 300 x 188, buttons 96 x 24 on the row y 203.
const int kX = 10, kY = 42, kW = 300, kH = 188;
const int kTitleH = 24;
const int kButtonY = kY + kH - 24 - 3;
const int kOkOnlyX = kX + (kW - 96) / 2 + 48;  // centre of the lone Ok button
// Side by side, Ok covers x 63 to 158 and Cancel 161 to 256, with two pixels between them.
const int kOkX = kX + (kW - 192) / 2 - 1 + 48; // centre of Ok beside Cancel
const int kCancelX = kX + kW / 2 + 1 + 48;     // centre of Cancel
const int kButtonMidY = kButtonY + 12;

// The binding text as shown: its fourth line is too wide for the dialog, so its last word
// moves on to the next line.
const char kBindingText[] = "Binding is in progress...\nMake sure model is on!\n\nPressing OK will "
                            "NOT cancel binding\nprocedure but will allow full control of Tx.";
const char kLowBattText[] = "Critical battery level detected.\nSettings have been saved.\nAny "
                            "future configuration settings\nwill NOT be saved.\n\nChange "
                            "batteries now!";

// The file system the build stages next to the executables.
std::string StagedFileSystem() {
    // Found from the executable's own path, which Linux shows as /proc/self/exe, so the result
    // does not depend on the current directory.
    fs::path exe = fs::read_symlink("/proc/self/exe");
    return (exe.parent_path().parent_path() / "filesystem" / "zarn8").string();
}

// Widens a 5-6-5 colour to 8 bits per channel for comparison with sim::Pixel, leaving the low bits
// zero: white, 0xFFFF, becomes F8FCF8 and not FFFFFF.
u32 Rgb(u16 c) {
    return (u32)(c & 0xF800) << 8 | (u32)(c & 0x07E0) << 5 | (u32)(c & 0x001F) << 3;
}

// Boots the firmware on a copy of the shipped files. A test first changes the copy with UseModel
// and sets the inputs and chips, then calls Start, because these are looked at while booting.
// After that it acts through touches and buttons, and checks the dialog both in the program's
// state and in the pixels.
class Dialogs : public SimTest {
  protected:
    // Clears the buttons, the GUI and the fonts, which are global, then copies the shipped files
    // into a new file system. Some tests call this again for each round. Unless a test changes it,
    // model 4 starts with the throttle down, so that no safety dialog comes up.
    void SetUp() override {
        SimTest::SetUp();
        BUTTON_Init();
        GUI_Init();
        FONT_Reset();
        memset(&gui_objs, 0, sizeof(gui_objs));
        std::string root = sim::MakeFileSystem();
        fs::copy(StagedFileSystem(), root,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        ASSERT_TRUE(fs::exists(root + "/models/model4.ini"));
        UseModel(4, "");
        SetThrottle(-10000);
    }
    // Lets go of the screen and the buttons before the base tear-down, and clears the GUI last so
    // that the next test finds no open dialog or held button.
    void TearDown() override {
        sim::Release();
        sim::SetButtons(0);
        SimTest::TearDown();
        BUTTON_Init();
        GUI_Init();
        FONT_Reset();
    }

    // Model n of the shipped ones becomes the current model, with these lines added to its
    // safety section and a fixed id, so that its protocol starts without binding.
    void UseModel(int n, const std::string &safety) {
        // Has to run before Start, as the files are read at boot. A call adds its lines to the
        // file as it stands, so after the call in SetUp a second one for the same model inserts
        // fixed_id again, with the same value.
        std::string file = "models/model" + std::to_string(n) + ".ini";
        std::string text = sim::ReadFile(file);
        size_t at = text.find("[safety]\n");
        ASSERT_NE(at, std::string::npos);
        // The text goes right behind the heading, which has 9 characters with its line break; the
        // radio heading has 8. That one is searched for only after this insertion, which may have
        // moved it.
        text.insert(at + 9, safety);
        at = text.find("[radio]\n");
        ASSERT_NE(at, std::string::npos);
        text.insert(at + 8, "fixed_id=123456\n");
        sim::WriteFile(file, text);
        sim::WriteFile("tx.ini", "current_model=" + std::to_string(n) + "\n");
    }
    // Both vertical sticks, so the throttle is set in every stick mode.
    static void SetThrottle(s32 value) {
        sim::SetInput(INP_THROTTLE, value);
        sim::SetInput(INP_ELEVATOR, value);
    }
    // Leaves 1.5 s for booting, after which a start-up dialog is already on the screen.
    void Start() {
        sim::Boot(1500);
        ASSERT_TRUE(sim::Running());
    }

  public:
    // A tap needs both halves: 200 ms of contact for the touch to be noticed, then 300 ms after
    // the release for the dialog to act and the screen to be redrawn.
    static void Tap(int x, int y) {
        sim::Touch(x, y);
        sim::Advance(200);
        sim::Release();
        sim::Advance(300);
    }
    // Takes a mask, not a button number; the timing is that of Tap.
    static void Press(u32 buttons) {
        sim::SetButtons(buttons);
        sim::Advance(200);
        sim::SetButtons(0);
        sim::Advance(300);
    }

  protected:
    // The dialog as the screen shows it: its title bar and its body.
    static bool DialogOnScreen() {
        // Probes five points: both ends of the title bar, the bottom right corner of the frame,
        // which has the title colour too, and two far corners of the body. This looks at the drawn
        // image and not at PAGE_DialogVisible, so a dialog that is open but not drawn, or closed
        // but not erased, is noticed.
        u32 title = Rgb(Display.font[FONT_DIALOGTITLE].fill_color);
        u32 body = Rgb(Display.font[FONT_DIALOGBODY].fill_color);
        return sim::Pixel(kX, kY) == title && sim::Pixel(kX + kW - 2, kY + 2) == title &&
               sim::Pixel(kX + kW - 1, kY + kH - 1) == title &&
               sim::Pixel(kX + 2, kY + 30) == body && sim::Pixel(kX + kW - 3, kY + kH - 3) == body;
    }
    // The dialogs share this one record, so what it holds belongs to the dialog now open and means
    // nothing when none is.
    static guiDialog_t &Record() { return gui_objs.dialog.dialog; }
    static std::string Title() { return PAGE_DialogVisible() ? Record().title : "(none)"; }
    // The message the dialog draws. For the safety and binding dialogs this composes it
    // afresh, which tells the dialog it is up to date: those tests read what the last tick
    // composed (Composed) instead.
    static std::string Text() {
        if (!PAGE_DialogVisible()) return "(none)";
        return Record().string_cb(&Record().header, Record().cbData);
    }
    // This is a shared buffer, so read it before anything else can compose a text in it.
    static std::string Composed() { return tempstring; }
    // The pixels of the drawn message.
    static std::vector<u32> MessagePixels() {
        // Needs an open dialog, as the box comes from its record. The pixels are taken row by row,
        // so two results can be compared directly.
        std::vector<u32> out;
        const struct guiBox &b = Record().txtbox;
        for (int y = b.y; y < b.y + b.height; y++)
            for (int x = b.x; x < b.x + b.width; x++)
                out.push_back(sim::Pixel(x, y));
        return out;
    }
    // Whether the radio talks to its chip since the bus log was last cleared, waiting up to
    // 3 s for it (the simulated protocol timer counts its microseconds as milliseconds).
    static bool RadioSent() {
        // Does not clear the log itself. After RadioSilent, which does, it reports new traffic,
        // and the loop ends as soon as there is some.
        for (int i = 0; i < 30 && sim::BusTransactions(CYRF6936).empty(); i++)
            sim::Advance(100);
        return !sim::BusTransactions(CYRF6936).empty();
    }
    // Whether the radio bus stays quiet for ms.
    static bool RadioSilent(u32 ms) {
        // Looks at the whole bus log, not just at the one chip RadioSent asks about. It moves time
        // on by ms in any case, so tests also use it for waiting.
        sim::ClearBusLog();
        sim::Advance(ms);
        return sim::BusLog().empty();
    }

    // Does nothing unless the variable is set. EMU_SaveScreenshot chooses the file name and hands
    // it back in path; the file is then renamed to name, replacing one left by an earlier run.
    static void Shot(const std::string &name) {
        const char *dir = getenv("TAVRIN_DIALOG_SHOTS");
        if (!dir) return;
        char path[512];
        if (EMU_SaveScreenshot(dir, gui.image, path, sizeof(path)))
            fs::rename(path, fs::path(dir) / (name + ".bmp"));
    }
};

// An unsafe input at start keeps the radio silent until it is acknowledged or put right. The first
// three rounds leave the throttle at 0 % and the radio starts all the same; only the last one
// lowers it.
TEST_F(Dialogs, UnsafeThrottleAtStartHoldsTheRadioUntilTheDialogEnds) {
    struct Case {
        const char *name;
        void (*end)(Dialogs *t);
    };
    const Case cases[] = {
        {"Ok tapped", [](Dialogs *t) { t->Tap(kOkOnlyX, kButtonMidY); }},
        {"enter pressed", [](Dialogs *t) { t->Press(ENTER); }},
        {"exit pressed", [](Dialogs *t) { t->Press(EXIT); }},
        {"throttle lowered",
         [](Dialogs *) {
             SetThrottle(-10000);
             sim::Advance(500);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The test framework has already called SetUp once and calls TearDown once more at the
        // end, so both have to bear being repeated. Each round thus gets fresh files and a new
        // boot.
        SetUp();
        bool first = &c == &cases[0];
        // Here min makes -100 % the safe value, and Auto comes out as Ch3 in this model. The
        // centred throttle is 0 % and so unsafe.
        UseModel(4, "Auto=min\n");
        SetThrottle(0);
        Start();
        EXPECT_TRUE(DialogOnScreen());
        EXPECT_EQ(Title(), "Safety");
        EXPECT_EQ(Composed(), "Ch3 is 0%, safe value = -100%\n");
        if (first) Shot("safety");

        // Clears the bus log as well, so that RadioSent below sees just what comes afterwards.
        EXPECT_TRUE(RadioSilent(3000));
        EXPECT_TRUE(PROTOCOL_WaitingForSafe());
        EXPECT_TRUE(DialogOnScreen());

        c.end(this);
        EXPECT_FALSE(PAGE_DialogVisible());
        EXPECT_FALSE(DialogOnScreen());
        EXPECT_FALSE(PROTOCOL_WaitingForSafe());
        EXPECT_TRUE(RadioSent());
        // RadioSent may have waited up to 3 s; the dialog must not have come back meanwhile.
        EXPECT_FALSE(PAGE_DialogVisible());
        TearDown();
    }
}

TEST_F(Dialogs, SafetyValueOnScreenFollowsTheStick) {
    UseModel(4, "Auto=min\n");
    SetThrottle(0);
    Start();
    std::vector<u32> at_zero = MessagePixels();
    SetThrottle(5000);
    // Gives the dialog 300 ms to pick up the new value, 5000 or 50 %, and checks that the radio is
    // still held.
    EXPECT_TRUE(RadioSilent(300));
    EXPECT_EQ(Composed(), "Ch3 is 50%, safe value = -100%\n");
    // The composed text alone would not show that the screen was redrawn.
    EXPECT_NE(MessagePixels(), at_zero);
}

// A translation of a source name's word may be far longer than any name: the start-up safety
// dialog shows the name cut to its buffer instead of running past it.
TEST_F(Dialogs, OverlongTranslationOfASourceNameIsCutAtStart) {
    std::string root = (fs::current_path() / "filesystem" / "zarn8").string();
    ASSERT_TRUE(fs::exists(root + "/models/model4.ini"));
    // With the shipped languages gone, this test's file is the only one and language=1 selects it.
    fs::remove_all(root + "/language");
    fs::create_directory(root + "/language");
    std::string text;
    // The file holds pairs of lines: a colon with the English word, then its translation, here 299
    // characters long.
    for (const char *word : {"Ch", "THR", "AIL", "RUD", "ELE", "None"})
        text += std::string(":") + word + "\n" + std::string(299, 'W') + "\n";
    sim::WriteFile("language/lang.long", text);
    UseModel(4, "Auto=min\n");
    sim::WriteFile("tx.ini", "current_model=4\nlanguage=1\n");
    SetThrottle(0);
    Start();
    EXPECT_EQ(Title(), "Safety");
    EXPECT_EQ(Transmitter.language, 1);
    std::string shown = Composed();
    // The cut applies to the translated word alone: the channel number 3 still follows it.
    EXPECT_EQ(shown.substr(0, INPUT_WORD_MAX + 1), std::string(INPUT_WORD_MAX, 'W') + "3");
    EXPECT_NE(sim::Console().find("Translation of Ch cut to 28 characters"), std::string::npos);
    Press(ENTER);
    EXPECT_FALSE(PAGE_DialogVisible());
    EXPECT_TRUE(RadioSent());
    // The translated strings are global and TearDown leaves them, so English is read again for the
    // tests that follow.
    CONFIG_ReadLang(0);
}

TEST_F(Dialogs, SevenUnsafeSourcesAreAcknowledgedFiveAtATime) {
    // All seven are off their safe value of 100 %: the four sticks at 0 % and the three switches
    // at -100 %. The dialog lists five, so two remain for a second round.
    UseModel(4, "AIL=max\nELE=max\nTHR=max\nRUD=max\nRUD DR0=max\nELE DR0=max\nAIL DR0=max\n");
    SetThrottle(0);
    sim::SetInput(INP_AILERON, 0);
    sim::SetInput(INP_RUDDER, 0);
    for (int sw : {INP_RUD_DR0, INP_ELE_DR0, INP_AIL_DR0})
        sim::SetInput(sw, -10000);
    Start();
    EXPECT_EQ(Composed(), "AIL is 0%, safe value = 100%\n"
                          "ELE is 0%, safe value = 100%\n"
                          "THR is 0%, safe value = 100%\n"
                          "RUD is 0%, safe value = 100%\n"
                          "RUD DR0 is -100%, safe value = 100%\n");
    Shot("safety_five");
    // Ok acknowledges the five shown; the other two keep the dialog open and the radio silent.
    Tap(kOkOnlyX, kButtonMidY);
    EXPECT_TRUE(DialogOnScreen());
    EXPECT_EQ(Composed(), "ELE DR0 is -100%, safe value = 100%\n"
                          "AIL DR0 is -100%, safe value = 100%\n");
    EXPECT_TRUE(RadioSilent(1000));
    Tap(kOkOnlyX, kButtonMidY);
    EXPECT_FALSE(PAGE_DialogVisible());
    EXPECT_TRUE(RadioSent());

    // Acknowledged sources count again at the next start.
    PROTOCOL_Init(0);
    sim::Advance(300);
    EXPECT_EQ(Title(), "Safety");
    EXPECT_NE(Composed().find("AIL is 0%"), std::string::npos);
    // The first press takes the five sources shown, the second the last two.
    Press(EXIT);
    Press(EXIT);
    EXPECT_FALSE(PAGE_DialogVisible());
}

TEST_F(Dialogs, BindingDialogCountsDownOncePerSecond) {
    Start();
    ASSERT_FALSE(PAGE_DialogVisible());
    PROTOCOL_SetBindState(5000);
    // The countdown is measured from here. After 300 ms, 4700 ms are left and shown as 4, since
    // the fraction is cut off.
    u32 t0 = sim::Now();
    sim::Advance(300);
    EXPECT_TRUE(DialogOnScreen());
    EXPECT_EQ(Title(), "Model4");
    Shot("binding");
    std::vector<u32> before = MessagePixels();
    for (int left = 4; left >= 0; left--) {
        SCOPED_TRACE(left);
        // Aims at 300 ms past each second counted from t0, so the 400 ms added later in the round
        // do not build up: from t0 + 700 the next step is 600 ms. In the first round the step is
        // 0.
        u32 second = t0 + (u32)(4 - left) * 1000;
        sim::Advance(second + 300 - sim::Now());
        EXPECT_EQ(Composed(), std::string(kBindingText) + "\n\nBinding will end in " +
                                  std::to_string(left) + " seconds...");
        std::vector<u32> shown = MessagePixels();
        // In the first round, before holds this very picture, so there is no difference to expect.
        if (left < 4) {
            EXPECT_NE(shown, before);
        }
        // Within one second nothing may be drawn at all. Drawing the same text again would leave
        // the pixels equal but raise this count.
        u32 drawn = sim::PixelsDrawn();
        sim::Advance(400); // the same second
        EXPECT_EQ(sim::PixelsDrawn(), drawn);
        EXPECT_EQ(MessagePixels(), shown);
        before = shown;
    }
    // Ends the binding at t0 + 4700, before its time has run out.
    PROTOCOL_SetBindState(0);
    sim::Advance(200);
    EXPECT_FALSE(PAGE_DialogVisible());
    EXPECT_FALSE(DialogOnScreen());
}

TEST_F(Dialogs, BindingWithoutEndShowsNoCountdownAndOkLeavesBindingRunning) {
    Start();
    // Without a model name the title falls back to Binding. The name is cleared after the boot,
    // which loads it from the model file.
    Model.name[0] = '\0';
    PROTOCOL_SetBindState(PROTO_BIND_FOREVER);
    sim::Advance(300);
    EXPECT_EQ(Title(), "Binding");
    EXPECT_EQ(Composed(), kBindingText);
    Shot("binding_forever");
    Tap(kOkOnlyX, kButtonMidY);
    EXPECT_FALSE(PAGE_DialogVisible());
    EXPECT_FALSE(DialogOnScreen());
    // Ok closes the dialog but does not stop the binding.
    EXPECT_EQ(PROTOCOL_Binding(), PROTO_BIND_FOREVER);
    sim::Advance(1000);
    EXPECT_FALSE(PAGE_DialogVisible()); // refreshes do not bring it back
    PROTOCOL_SetBindState(0);
    sim::Advance(300);
    EXPECT_FALSE(PAGE_DialogVisible());
}

TEST_F(Dialogs, LowBatteryWarningAppearsOnceAndClosesWithOk) {
    Start();
    sim::SetVoltage(3500);
    sim::Advance(300);
    EXPECT_TRUE(DialogOnScreen());
    EXPECT_EQ(Title(), "Low Battery");
    EXPECT_EQ(Text(), kLowBattText);
    Shot("low_battery");
    Tap(kOkOnlyX, kButtonMidY);
    EXPECT_FALSE(PAGE_DialogVisible());
    EXPECT_FALSE(DialogOnScreen());
    // The voltage stays low all this time, and the warning must not return.
    sim::Advance(2000);
    EXPECT_FALSE(PAGE_DialogVisible());
}

TEST_F(Dialogs, LowBatteryDuringBindingIsNotShownAndBindingEndDoesNotCloseAWarning) {
    Start();
    PROTOCOL_SetBindState(PROTO_BIND_FOREVER);
    sim::Advance(300);
    ASSERT_EQ(Title(), "Model4");
    sim::SetVoltage(3500);
    sim::Advance(300);
    EXPECT_EQ(Title(), "Model4");
    PROTOCOL_SetBindState(0);
    sim::Advance(300);
    // The warning left out during binding is not made up for afterwards, though the voltage is
    // still low.
    EXPECT_FALSE(PAGE_DialogVisible());

    // The other way round: a warning open when binding starts and ends stays up.
    sim::SetVoltage(5000);
    sim::Advance(300);
    // After the recovery to 5000, a new drop counts as a new event and raises the warning again.
    sim::SetVoltage(3500);
    sim::Advance(300);
    ASSERT_EQ(Title(), "Low Battery");
    // This binding starts behind the open warning and does not replace it, so its end must not
    // close a dialog that belongs to something else.
    PROTOCOL_SetBindState(2000);
    sim::Advance(500);
    PROTOCOL_SetBindState(0);
    sim::Advance(300);
    EXPECT_EQ(Title(), "Low Battery");
    EXPECT_TRUE(DialogOnScreen());
}

TEST_F(Dialogs, MissingModulesAreListedAndTheRadioStartsWhenTheDialogCloses) {
    // 0 stands for a tap on Ok, the other two for the button to press.
    for (u32 close : {ENTER, EXIT, 0u}) {
        SCOPED_TRACE(close);
        SetUp();
        // Set between SetUp and Start, so that the chips are already gone when the boot looks for
        // them.
        sim::SetChipPresent(A7105, false);
        sim::SetChipPresent(CC2500, false);
        Start();
        EXPECT_TRUE(DialogOnScreen());
        EXPECT_EQ(Title(), "Module Error");
        EXPECT_EQ(Text(), "Missing Modules:\nA7105\nCC2500\n");
        if (!close) Shot("module");
        EXPECT_TRUE(RadioSilent(2000));
        if (close)
            Press(close);
        else
            Tap(kOkOnlyX, kButtonMidY);
        EXPECT_FALSE(PAGE_DialogVisible());
        EXPECT_FALSE(DialogOnScreen());
        EXPECT_TRUE(RadioSent());
        TearDown();
    }
}

// The reset questions raised as the model and timer pages raise them.
TEST_F(Dialogs, ResetQuestionsActOnlyOnOk) {
    // Both questions are tried with all four answers, which makes eight boots. Ok must do its
    // work, while Cancel and Exit must leave the model and the running timer as they were.
    enum Answer { OK_TAPPED, OK_ENTERED, CANCEL_TAPPED, EXIT_PRESSED };
    struct Case {
        Answer answer;
        bool acts;
    };
    const Case cases[] = {
        {OK_TAPPED, true}, {OK_ENTERED, true}, {CANCEL_TAPPED, false}, {EXIT_PRESSED, false}};
    for (const Case &c : cases) {
        for (bool stdmixer : {false, true}) {
            SCOPED_TRACE(testing::Message() << (stdmixer ? "standard mixer" : "permanent timer")
                                            << " answer " << c.answer);
            SetUp();
            Start();
            Model.timer[2].type = TIMER_PERMANENT;
            // The value goes into the model first, and TIMER_Init then loads it into the running
            // timer.
            Model.timer[2].val = 3600000;
            TIMER_Init();
            struct Model before = Model;
            if (stdmixer) {
                PAGE_ShowInvalidStandardMixerDialog(NULL);
            } else {
                // The timer index travels as the pointer value itself; index 2 is shown to the
                // user as timer 3.
                PAGE_ShowResetPermTimerDialog(NULL, (void *)2);
            }
            sim::Advance(200);
            EXPECT_TRUE(DialogOnScreen());
            if (stdmixer) {
                EXPECT_EQ(Title(), "Standard Mixer");
                EXPECT_EQ(Text(),
                          "Model needs to be reset\nin order to switch to the standard mixer");
            } else {
                EXPECT_EQ(Title(), "Reset Permanent Timer?");
                EXPECT_EQ(Text(), "Do you really want\nto reset the\n permanent timer 3?");
            }
            if (c.answer == OK_TAPPED) Shot(stdmixer ? "stdmixer" : "permtimer");
            switch (c.answer) {
            case OK_TAPPED:
                Tap(kOkX, kButtonMidY);
                break;
            case OK_ENTERED: // Cancel is selected first
                // Up moves the selection from Cancel to Ok, which Enter then triggers.
                Press(CHAN_ButtonMask(BUT_UP));
                Press(ENTER);
                break;
            case CANCEL_TAPPED:
                Tap(kCancelX, kButtonMidY);
                break;
            case EXIT_PRESSED:
                Press(EXIT);
                break;
            }
            EXPECT_FALSE(PAGE_DialogVisible());
            EXPECT_FALSE(DialogOnScreen());
            if (!c.acts) {
                EXPECT_EQ(memcmp(&Model, &before, sizeof(Model)), 0);
                EXPECT_EQ(TIMER_GetValue(2), 3600000);
            } else if (stdmixer) {
                EXPECT_EQ(Model.mixer_mode, MIXER_STANDARD);
                EXPECT_EQ(STDMIXER_ValidateTraditionModel(), 1u);
                // Resetting to the standard mixer keeps the model's name and the saved value of
                // the permanent timer.
                EXPECT_STREQ(Model.name, before.name);
                EXPECT_EQ(Model.timer[2].val, 3600000u);
            } else {
                // Both copies go to zero, the saved one in the model and the running one. The
                // mixers are compared to show that the reset stays with the timer.
                EXPECT_EQ(Model.timer[2].val, 0u);
                EXPECT_EQ(TIMER_GetValue(2), 0);
                EXPECT_EQ(memcmp(Model.mixers, before.mixers, sizeof(Model.mixers)), 0);
            }
            TearDown();
        }
    }
}

TEST_F(Dialogs, QuestionsAndWarningsWaitWhileADialogIsOpen) {
    Start();
    sim::SetVoltage(3500);
    sim::Advance(300);
    ASSERT_EQ(Title(), "Low Battery");
    // These three requests are dropped, not queued: once the warning is closed below, no other
    // dialog follows.
    PAGE_ShowResetPermTimerDialog(NULL, (void *)0);
    PAGE_ShowInvalidStandardMixerDialog(NULL);
    PAGE_ShowWarning("Other", "text");
    sim::Advance(200);
    EXPECT_EQ(Title(), "Low Battery");
    EXPECT_EQ(Text(), kLowBattText);
    Tap(kOkOnlyX, kButtonMidY);
    EXPECT_FALSE(PAGE_DialogVisible());

    PAGE_ShowWarning("Note", "first line\nsecond line");
    sim::Advance(200);
    EXPECT_EQ(Title(), "Note");
    EXPECT_EQ(Text(), "first line\nsecond line");
    Press(ENTER);
    EXPECT_FALSE(PAGE_DialogVisible());
}

TEST_F(Dialogs, LinesTooWideForTheDialogAreBrokenAtASpace) {
    const std::string wide = "Pressing OK will NOT cancel binding procedure"; // 296 pixels
    const std::string word(30, 'W');
    // A line too wide is broken at a space, and the part cut off is put in front of the next line
    // if the two fit together; otherwise it stands alone. An empty line is kept and does not take
    // in the rest of the line before it.
    const struct {
        std::string text, shown;
    } cases[] = {
        {wide + "\nbut will allow full control of Tx.",
         "Pressing OK will NOT cancel binding\nprocedure but will allow full control of Tx."},
        {wide + "\n" + wide, "Pressing OK will NOT cancel binding\nprocedure\n"
                             "Pressing OK will NOT cancel binding\nprocedure"},
        {wide + "\n\nend", "Pressing OK will NOT cancel binding\nprocedure\n\nend"},
        {word + " " + word, word + "\n" + word},
        {"short\nlines\n", "short\nlines\n"},
    };
    Start();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        PAGE_ShowWarning("Note", c.text.c_str());
        sim::Advance(200);
        EXPECT_EQ(Text(), c.shown);
        // Each warning has to be closed before the next one is shown, which would otherwise be
        // ignored.
        Press(ENTER);
        ASSERT_FALSE(PAGE_DialogVisible());
    }
}

// Every dialog's title and message lie inside the dialog, clear of its title bar and buttons,
// in English and in every shipped language.
TEST_F(Dialogs, EveryTextFitsItsDialog) {
    for (int language = 0; language <= 3; language++) {
        SCOPED_TRACE(testing::Message() << "language " << language);
        SetUp();
        // Five of the widest safety lines and the widest model name.
        for (int sw = INP_RUD_DR0; sw <= INP_AIL_DR0; sw++) {
            sim::SetInput(sw, 10000);
        }
        // With min as the safe value, the five switches at 100 % give five lines with long
        // numbers, as many as the dialog shows at once.
        UseModel(4, "RUD DR0=min\nRUD DR1=min\nELE DR0=min\nELE DR1=min\nAIL DR0=min\n");
        sim::WriteFile("tx.ini", "current_model=4\nlanguage=" + std::to_string(language) + "\n");
        Start();
        // Filled after the boot, which loads the name from the file. The binding dialog uses it as
        // its title.
        memset(Model.name, 'W', sizeof(Model.name) - 1);
        Model.name[sizeof(Model.name) - 1] = '\0';
        // Safety comes first and has an empty show, since the boot has already opened it and the
        // others could not open before it is closed. Binding alone needs after: Exit closes its
        // dialog, but the binding itself would go on.
        const struct {
            const char *name;
            void (*show)(void);
            void (*after)(void);
        } dialogs[] = {
            {"safety", [] {}, [] {}},
            {"binding", [] { PROTOCOL_SetBindState(99000); }, [] { PROTOCOL_SetBindState(0); }},
            {"low battery", [] { PAGE_ShowLowBattDialog(); }, [] {}},
            {"modules",
             [] {
                 // Static, so that the list still exists after this function has returned, while
                 // the dialog is on the screen.
                 static const char *all[TX_MODULE_LAST] = {"CYRF6936", "A7105", "CC2500",
                                                           "NRF24l01", "MultiMod"};
                 PAGE_ShowModuleDialog(all);
             },
             [] {}},
            {"standard mixer", [] { PAGE_ShowInvalidStandardMixerDialog(NULL); }, [] {}},
            {"permanent timer", [] { PAGE_ShowResetPermTimerDialog(NULL, (void *)3); }, [] {}},
        };
        for (const auto &d : dialogs) {
            SCOPED_TRACE(d.name);
            d.show();
            sim::Advance(300);
            ASSERT_TRUE(PAGE_DialogVisible());
            EXPECT_TRUE(DialogOnScreen());
            const guiDialog_t &r = Record();
            const struct guiBox &t = r.txtbox;
            // An empty box could meet the limits below without showing any text.
            EXPECT_GT(t.width, 0);
            EXPECT_GE(t.y, kY + kTitleH);
            EXPECT_LE(t.x + t.width, kX + kW - 2);
            EXPECT_LE(t.y + t.height, kButtonY);
            u16 w, h;
            // Measuring uses the current font, which is global, so the old one is put back
            // afterwards.
            u8 old = LCD_SetFont(Display.font[FONT_DIALOGTITLE].font);
            LCD_GetStringDimensions((const u8 *)r.title, &w, &h);
            LCD_SetFont(old);
            // Allows for 10 pixels to the left of the title and 5 above it.
            EXPECT_LE(10 + w, kW - 2);
            EXPECT_LE(5 + h, kTitleH);
            Shot("fit_" + std::to_string(language) + "_" + d.name);
            Press(EXIT);
            d.after();
            sim::Advance(300);
            ASSERT_FALSE(PAGE_DialogVisible());
        }
        // The Exit in the safety round acknowledged the five switches, which are still at their
        // unsafe end.
        EXPECT_FALSE(PROTOCOL_WaitingForSafe());
        TearDown();
    }
}

} // namespace
