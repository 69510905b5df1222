// The script language: what a line parses into, how a bad line is refused, and what the
// commands do to the firmware booted on the simulated host.

#include "page_fixture.h"
#include "inputs.h"
#include "mixer.h"
#include "config/model.h"
#include "telemetry.h"
#include "target/common/emu/hardware.h"
#include "target/common/emu/script.h"
#include "target/common/emu/script_live.h"
#include "target/sim/runner.h"

#include <algorithm>
#include <png.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Parses one line that must be accepted. The line number 7 is arbitrary and must come back in the
// command. A refusal is recorded as a failure with the parser's reason, and the test goes on.
ScriptCommand ParseOk(const std::string &line) {
    ScriptCommand cmd;
    ScriptError err;
    int r = SCRIPT_ParseLine(line.data(), line.size(), 7, &cmd, &err);
    EXPECT_EQ(r, 1) << line << ": " << err.reason;
    EXPECT_EQ(cmd.line, 7);
    return cmd;
}

TEST(ScriptParse, CommandsAndTheirValues) {
    ScriptCommand c = ParseOk("wait 1500");
    EXPECT_EQ(c.op, SCRIPT_WAIT);
    EXPECT_EQ(c.value, 1500);

    // Percentages are kept in hundredths, the channel unit: 100 % = 10000.
    c = ParseOk("set RIGHT_V -37.5");
    EXPECT_EQ(c.op, SCRIPT_SET);
    EXPECT_EQ(c.index, 3);
    EXPECT_EQ(c.value, -3750);
    // Leading blanks, letter case, a plus sign and a trailing comment make no difference; 0.05 %
    // is 5 hundredths.
    c = ParseOk("  SET left_h +0.05   # comment");
    EXPECT_EQ(c.index, 4);
    EXPECT_EQ(c.value, 5);
    c = ParseOk("free gear1");
    EXPECT_EQ(c.op, SCRIPT_FREE);
    EXPECT_EQ(c.index, 12);
    // Index 0 stands for all inputs, and for all buttons in the release command below.
    EXPECT_EQ(ParseOk("free ALL").index, 0);

    // Switch names as the value panel shows them, with or without the space.
    c = ParseOk("switch \"RUD DR1\"");
    EXPECT_EQ(c.op, SCRIPT_SWITCH);
    EXPECT_EQ(c.index, 6);
    EXPECT_EQ(ParseOk("switch fmode2").index, 18);
    EXPECT_EQ(ParseOk("switch Gear_1").index, 12);

    // Buttons by number: TRIMLV- is 1, Enter 17, Exit 18.
    c = ParseOk("press Enter");
    EXPECT_EQ(c.op, SCRIPT_PRESS);
    EXPECT_EQ(c.index, 17);
    EXPECT_EQ(ParseOk("longpress trimlv-").index, 1);
    EXPECT_EQ(ParseOk("hold TRIM_R+").index, 12);
    EXPECT_EQ(ParseOk("release all").index, 0);

    // The last pixel of the 320 x 240 screen. Without a third number the touch lasts
    // SCRIPT_TOUCH_MS.
    c = ParseOk("touch 319 239");
    EXPECT_EQ(c.x0, 319);
    EXPECT_EQ(c.y0, 239);
    EXPECT_EQ(c.ms, SCRIPT_TOUCH_MS);
    c = ParseOk("drag 10 20 300 40 250");
    EXPECT_EQ(c.op, SCRIPT_DRAG);
    EXPECT_EQ(c.x1, 300);
    EXPECT_EQ(c.y1, 40);
    EXPECT_EQ(c.ms, 250);

    // Without a name, print shows the channels.
    EXPECT_EQ(ParseOk("print").what, SCRIPT_VALUE_CHANNELS);
    EXPECT_EQ(ParseOk("print inputs").what, SCRIPT_VALUE_INPUTS);
    EXPECT_EQ(ParseOk("print telemetry").what, SCRIPT_VALUE_TELEMETRIES);
    c = ParseOk("print ch12");
    EXPECT_EQ(c.what, SCRIPT_VALUE_CHANNEL);
    EXPECT_EQ(c.index, 12);

    // Value and tolerance are both in hundredths: -100 becomes -10000 and 0.5 becomes 50. A
    // tolerance that is left out is 0.
    c = ParseOk("expect Ch3 -100 0.5");
    EXPECT_EQ(c.what, SCRIPT_VALUE_CHANNEL);
    EXPECT_EQ(c.value, -10000);
    EXPECT_EQ(c.tolerance, 50);
    c = ParseOk("expect GEAR0 100");
    EXPECT_EQ(c.what, SCRIPT_VALUE_INPUT);
    EXPECT_EQ(c.index, 11);
    EXPECT_EQ(c.tolerance, 0);
    // Telemetry values are whole numbers and are not scaled: -52 stays -52.
    c = ParseOk("expect telemetry Volt1 -52 3");
    EXPECT_EQ(c.what, SCRIPT_VALUE_TELEMETRY);
    EXPECT_STREQ(c.text, "Volt1");
    EXPECT_EQ(c.value, -52);
    EXPECT_EQ(c.tolerance, 3);

    // The file name keeps its letter case, although the ending is accepted in either case.
    c = ParseOk("screenshot shots/a.PNG");
    EXPECT_EQ(c.op, SCRIPT_SCREENSHOT);
    EXPECT_STREQ(c.text, "shots/a.PNG");
    EXPECT_EQ(ParseOk("radiolog start air.log").op, SCRIPT_RADIOLOG_START);
    EXPECT_EQ(ParseOk("radiolog stop").op, SCRIPT_RADIOLOG_STOP);
    // The quotes keep the blank inside the file name, so 20 is still read as the interval.
    c = ParseOk("record start \"my channels.csv\" 20");
    EXPECT_EQ(c.op, SCRIPT_RECORD_START);
    EXPECT_STREQ(c.text, "my channels.csv");
    EXPECT_EQ(c.ms, 20);
    EXPECT_EQ(ParseOk("record stop").op, SCRIPT_RECORD_STOP);
    EXPECT_EQ(ParseOk("model 12").value, 12);
    // The carriage return of a file with CRLF line ends is not part of the word.
    EXPECT_EQ(ParseOk("poweroff\r").op, SCRIPT_POWEROFF);
}

TEST(ScriptParse, BlankAndCommentLinesAreNoCommand) {
    // The fourth line would be out of range if its comment were parsed.
    for (const char *line : {"", "   \t", "# just words", "   # set RIGHT_V 200", "\r"}) {
        ScriptCommand cmd;
        ScriptError err;
        EXPECT_EQ(SCRIPT_ParseLine(line, strlen(line), 1, &cmd, &err), 0) << line;
    }
}

// Columns count from 1. The reason needs to be just a part of the message, and an empty one marks
// a line that must be accepted.
struct BadLine {
    const char *text;
    int column;
    const char *reason;
};

TEST(ScriptParse, BadLinesNameTheColumnAndTheReason) {
    // A missing word is reported one column past the end: "wait" has four characters, so column 5.
    // A surplus word is reported where it begins. A '..' in a path is reported at its own position
    // within the word, which is column 14 in "a/../../b.png". A line may have eight words, so in
    // the line from a to i the ninth word, h, is refused at column 19.
    const BadLine cases[] = {
        {"jump 3", 1, "unknown command 'jump'"},
        {"wait", 5, "too few words: wait MS"},
        {"wait 10 20", 9, "too many words: wait MS"},
        {"wait -5", 6, "'-5' is not a whole number"},
        {"wait 1.5", 6, "'1.5' is not a whole number"},
        {"wait 86400001", 6, "'86400001' is out of range 0..86400000"},
        {"wait 99999999999999", 6, "is not a whole number"},
        {"set RIGHT_V 100.01", 13, "'100.01' is out of range -100.00..100.00"},
        {"set RIGHT_V 1.234", 13, "is not a number"},
        {"set RIGHT_V 5.", 13, ""}, // five point nothing is five
        {"set RIGHT_V --5", 13, "is not a number"},
        {"set RIGHT_V .", 13, "is not a number"},
        {"set THROTTLE 5", 5, "unknown input 'THROTTLE'"},
        {"switch RIGHT_V", 8, "'RIGHT_V' is a stick; use set"},
        {"press Start", 7, "unknown button 'Start'"},
        {"touch 320 0", 7, "'320' is out of range 0..319"},
        {"touch 0 240", 9, "'240' is out of range 0..239"},
        {"touch 5 5 0", 11, "a touch lasts at least 1 ms"},
        {"drag 0 0 10 10 5", 16, "a drag lasts at least 10 ms"},
        {"expect Ch13 5", 8, "unknown channel or input 'Ch13'"},
        {"expect Ch0 5", 8, "unknown channel or input"},
        {"expect Ch1", 11, "too few words"},
        {"expect Ch1 5 -1", 14, "a tolerance can't be negative"},
        {"expect Ch1 400", 12, "out of range"},
        {"expect telemetry", 17, "too few words"},
        {"print Ch1 Ch2", 11, "print takes one name"},
        {"screenshot a.jpg", 12, "must end in .bmp or .png"},
        {"screenshot ../a.png", 12, "'..' would leave the output folder"},
        {"screenshot a/../../b.png", 14, "'..' would leave the output folder"},
        {"screenshot /tmp/a.png", 12, "not absolute"},
        {"screenshot dir/", 12, "names a folder"},
        {"screenshot \"a.png", 12, "quote not closed"},
        {"radiolog begin x", 10, "radiolog start FILE, or radiolog stop"},
        {"radiolog start", 15, "usage: radiolog start FILE"},
        {"record start x.csv 0", 20, "the interval is at least 1 ms"},
        {"record start x.csv", 19, "usage: record start FILE MS"},
        {"model 0", 7, "models are numbered from 1"},
        {"model 256", 7, "out of range 0..255"},
        {"poweroff now", 10, "too many words: poweroff"},
        {"set a b c d e f g h i", 19, "too many words on the line"},
        {"set \x01 5", 5, "unexpected character (code 1)"},
    };
    for (const BadLine &c : cases) {
        ScriptCommand cmd;
        ScriptError err;
        int r = SCRIPT_ParseLine(c.text, strlen(c.text), 4, &cmd, &err);
        if (!c.reason[0]) {
            EXPECT_EQ(r, 1) << c.text;
            continue;
        }
        // Stops here on a line that was accepted, since err then has nothing to compare.
        ASSERT_EQ(r, -1) << c.text;
        EXPECT_EQ(err.line, 4) << c.text;
        EXPECT_EQ(err.column, c.column) << c.text << ": " << err.reason;
        EXPECT_NE(strstr(err.reason, c.reason), nullptr) << c.text << ": " << err.reason;
    }
}

TEST(ScriptParse, NulAndOverlongLinesAreRefused) {
    ScriptCommand cmd;
    ScriptError err;
    // The length is given as sizeof - 1, because strlen() would stop after "wait" and hide the
    // rest. The NUL is the fifth character.
    const char with_nul[] = "wait\0 10";
    EXPECT_EQ(SCRIPT_ParseLine(with_nul, sizeof(with_nul) - 1, 1, &cmd, &err), -1);
    EXPECT_EQ(err.column, 5);
    // Six characters and SCRIPT_MAX_LINE blanks. The line is refused for its length although the
    // excess is blank, and the column is the first one past the limit.
    std::string longline = "wait 1" + std::string(SCRIPT_MAX_LINE, ' ');
    EXPECT_EQ(SCRIPT_ParseLine(longline.data(), longline.size(), 1, &cmd, &err), -1);
    EXPECT_EQ(err.column, SCRIPT_MAX_LINE + 1);
}

TEST(ScriptParse, WholeScriptCountsLinesAndStopsAtTheFirstMistake) {
    std::vector<ScriptCommand> cmds;
    ScriptError err;
    std::string ok = "# start\r\nwait 10\r\n\r\nprint\nset LEFT_V 5";
    ASSERT_TRUE(SCRIPT_Parse(ok.data(), ok.size(), &cmds, &err)) << err.reason;
    ASSERT_EQ(cmds.size(), 3u);
    EXPECT_EQ(cmds[0].line, 2);
    EXPECT_EQ(cmds[1].line, 4);
    EXPECT_EQ(cmds[2].line, 5);

    std::string bad = "wait 10\nwait x\nwait y\n";
    EXPECT_FALSE(SCRIPT_Parse(bad.data(), bad.size(), &cmds, &err));
    EXPECT_EQ(err.line, 2);
    EXPECT_EQ(err.column, 6);

    std::string after = "poweroff\n# fine\n\nwait 1\n";
    EXPECT_FALSE(SCRIPT_Parse(after.data(), after.size(), &cmds, &err));
    EXPECT_EQ(err.line, 4);
    EXPECT_STREQ(err.reason, "nothing can follow poweroff");
}

// The executor on the booted firmware, stepped between main-loop passes as both hosts do.
std::vector<std::pair<ScriptAnswer, std::string>> answers;

// Receives each answer of the executor. The text is stored as a string of its own, and the list is
// global because a plain function has no access to the fixture.
void Collect(enum ScriptAnswer kind, const char *text) {
    answers.push_back({kind, text});
}

class ScriptRun : public page_test::PageTest {
  protected:
    // The answers outlive a test, so they are cleared here. The output folder lies beside the
    // simulated file system and not in it. The host structure holds a pointer into out_dir, so
    // that string must stay unchanged while a script runs.
    void SetUp() override {
        PageTest::SetUp();
        answers.clear();
        out_dir = root + "/../out";
        fs::create_directories(out_dir);
        host = {Collect, out_dir.c_str()};
    }
    // The script is ended and its hook removed before the base class takes the firmware down.
    void TearDown() override {
        SCRIPT_End();
        EMU_SetIdleHook(NULL);
        PageTest::TearDown();
    }
    // Boots to the main page first, then begins the script and hooks its step in last, so that no
    // step runs before SCRIPT_Begin() has the host.
    void Start(const std::string &tx_ini = "splash_delay=1\n") {
        BootToMain(tx_ini);
        sim::ClearInput(3); // the script holds inputs itself
        SCRIPT_Begin(&host);
        EMU_SetIdleHook(SCRIPT_Step);
    }
    // Parses the whole text before queueing, so a mistake in it queues nothing. The commands run
    // later, during sim::Advance().
    void Queue(const std::string &text) {
        std::vector<ScriptCommand> cmds;
        ScriptError err;
        ASSERT_TRUE(SCRIPT_Parse(text.data(), text.size(), &cmds, &err)) << err.reason;
        for (const ScriptCommand &c : cmds)
            SCRIPT_Queue(&c);
    }
    // Reads in binary mode, as images pass through here too. A file that does not exist gives an
    // empty string.
    std::string OutFile(const std::string &name) {
        std::ifstream in(out_dir + "/" + name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string out_dir;
    ScriptHost host;
};

TEST_F(ScriptRun, SetHoldsAnInputAndSwitchFlipsTheRealSwitch) {
    Start();
    Queue("set RIGHT_V 37.5\nset GEAR0 -20\nswitch GEAR1\nswitch MIX2\n");
    sim::Advance(10);
    EXPECT_EQ(CHAN_ReadInput(3), 3750);
    // switch hands GEAR0 back from set and moves the switch: position 1 on, 0 off.
    EXPECT_EQ(CHAN_ReadInput(INP_GEAR0), -10000);
    EXPECT_EQ(CHAN_ReadInput(INP_GEAR1), 10000);
    // The position of the switch itself has changed, not just the value read from it.
    EXPECT_EQ(gui.gear % 2, 1);
    EXPECT_EQ(CHAN_ReadInput(INP_MIX0), -10000);
    EXPECT_EQ(CHAN_ReadInput(INP_MIX2), 10000);
    // One answer for each of the four commands.
    ASSERT_EQ(answers.size(), 4u);
    for (auto &a : answers)
        EXPECT_EQ(a.second, "ok");

    // free hands an input back to its stick: mode 2 starts the right vertical at the centre.
    Queue("set RIGHT_H 10\nfree RIGHT_V\n");
    sim::Advance(5);
    EXPECT_EQ(CHAN_ReadInput(3), 0);
    // RIGHT_H is input 1 and keeps its 10 % while RIGHT_V, input 3, is freed.
    EXPECT_EQ(CHAN_ReadInput(1), 1000);
    Queue("free all\n");
    sim::Advance(5);
    EXPECT_EQ(CHAN_ReadInput(1), 0);
}

TEST_F(ScriptRun, PressHoldsTheButtonForItsTimeAndOpensTheMenu) {
    Start();
    const u32 enter = CHAN_ButtonMask(BUT_ENTER), exit = CHAN_ButtonMask(BUT_EXIT);
    Queue("press Enter\n");
    sim::Advance(2);
    EXPECT_EQ(gui.buttons, enter);
    // 2 ms and SCRIPT_TOUCH_MS - 5 ms make 3 ms less than the press lasts, so the button is still
    // down and no answer has come. The 5 ms below pass the end.
    sim::Advance(SCRIPT_TOUCH_MS - 5);
    EXPECT_EQ(gui.buttons, enter);
    EXPECT_TRUE(answers.empty());
    sim::Advance(5);
    EXPECT_EQ(gui.buttons, 0u);
    EXPECT_EQ(answers.size(), 1u);
    // Time for the firmware to act on the button and change the page.
    sim::Advance(300);
    EXPECT_EQ(PAGE_GetID(), PAGEID_MENU);

    Queue("longpress Exit\n");
    sim::Advance(SCRIPT_LONG_MS - 5);
    EXPECT_EQ(gui.buttons, exit);
    sim::Advance(10);
    EXPECT_EQ(gui.buttons, 0u);
    EXPECT_EQ(answers.size(), 2u);
}

TEST_F(ScriptRun, HoldAndReleaseLeaveOtherButtonsAlone) {
    Start();
    const u32 up = CHAN_ButtonMask(BUT_UP), left = CHAN_ButtonMask(BUT_LEFT);
    // Set directly, as if from outside the script. A release must take away just the buttons that
    // the script holds.
    gui.buttons = left; // held on the keyboard
    Queue("hold Up\n");
    sim::Advance(5);
    EXPECT_EQ(gui.buttons, up | left);
    Queue("release all\n");
    sim::Advance(5);
    EXPECT_EQ(gui.buttons, left);
    // gui is global, so the held button is cleared by hand.
    gui.buttons = 0;
}

TEST_F(ScriptRun, TouchAndDragMoveThePenAcrossTheScreen) {
    Start();
    Queue("touch 100 50\ndrag 0 0 300 200 500\n");
    sim::Advance(5);
    EXPECT_EQ(gui.mouse, 1);
    EXPECT_EQ(gui.mousex, 100);
    EXPECT_EQ(gui.mousey, 50);
    sim::Advance(SCRIPT_TOUCH_MS);
    // The drag started at (0, 0); 250 ms into its 500 it is about half way.
    sim::Advance(250);
    EXPECT_EQ(gui.mouse, 1);
    // The pen moves 0.6 pixels per ms across and 0.4 down, so the allowed 10 and 7 pixels are each
    // about 17 ms of delay.
    EXPECT_NEAR(gui.mousex, 150, 10);
    EXPECT_NEAR(gui.mousey, 100, 7);
    // 250 and 260 ms exceed the 500 of the drag: the pen is up but keeps its last position.
    sim::Advance(260);
    EXPECT_EQ(gui.mouse, 0);
    EXPECT_EQ(gui.mousex, 300);
    EXPECT_EQ(gui.mousey, 200);
    EXPECT_EQ(answers.size(), 2u);
}

TEST_F(ScriptRun, WaitTakesExactlyItsTransmitterTime) {
    Start();
    u32 start = sim::Now();
    Queue("wait 250\nprint Ch12\n");
    // One ms before the end nothing is answered. Two ms later both commands are, because print
    // takes no transmitter time.
    sim::Advance(249);
    EXPECT_EQ(answers.size(), 0u);
    sim::Advance(2);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1].first, SCRIPT_ANSWER_VALUE);
    EXPECT_EQ(answers[1].second, "Ch12=0.00%");
    EXPECT_LE(sim::Now() - start, 251u);
}

TEST_F(ScriptRun, ExpectComparesWithinTheTolerance) {
    Start();
    // Model 1 in mode 2: Ch3 is the throttle stick, LEFT_V, straight through.
    Queue("set LEFT_V 25\nwait 20\nexpect Ch3 25\nexpect Ch3 25.5 0.5\nexpect Ch3 26 0.99\n"
          "expect LEFT_V 25\nexpect RIGHT_H -0.01\n");
    sim::Advance(40);
    // One answer per script line, so answers[n] belongs to line n + 1.
    ASSERT_EQ(answers.size(), 7u);
    EXPECT_EQ(answers[2].second, "ok");
    // 25 is exactly 0.5 away from 25.5, and the limit itself still passes.
    EXPECT_EQ(answers[3].second, "ok");
    // 26 is 1.00 away, just over the 0.99 allowed.
    EXPECT_EQ(answers[4].first, SCRIPT_ANSWER_FAIL);
    EXPECT_EQ(
        answers[4].second.find("FAIL line 5: Ch3 is 25.00%, expected 26.00% within 0.99 (at "), 0u);
    EXPECT_EQ(answers[5].second, "ok");
    // Without a tolerance even one hundredth is a failure.
    EXPECT_NE(answers[6].second.find("FAIL line 7: RIGHT_H is 0.00%, expected -0.01%"),
              std::string::npos);
    // A failed expect does not stop the script: both were reached and counted.
    EXPECT_EQ(SCRIPT_Failures(), 2u);
}

TEST_F(ScriptRun, TelemetryValuesByTheirShortNames) {
    Start(); // model 1 speaks FrSky: its set has Volt1
    // Written straight into the telemetry data; no receiver is simulated.
    Telemetry.value[TELEM_FRSKY_VOLT1] = 52;
    Queue("print telemetry volt1\nexpect telemetry Volt1 52\nexpect telemetry VOLT_1 50 1\n"
          "expect telemetry Rpm1 0\n");
    sim::Advance(5);
    ASSERT_EQ(answers.size(), 4u);
    // Names match without regard to case or underscore. print answers with the name as Volt1,
    // while the failure message below repeats the script's own VOLT_1.
    EXPECT_EQ(answers[0].second.find("Volt1=52("), 0u) << answers[0].second;
    EXPECT_EQ(answers[1].second, "ok");
    // 52 is 2 away from 50, and 1 is allowed.
    EXPECT_EQ(answers[2].second.find("FAIL line 3: telemetry VOLT_1 is 52, expected 50 within 1"),
              0u)
        << answers[2].second;
    // A name that is not in the model's telemetry set is an error of the script and not a failed
    // comparison, even though 0 was expected.
    EXPECT_EQ(answers[3].first, SCRIPT_ANSWER_ERROR);
    EXPECT_NE(answers[3].second.find("no telemetry value 'Rpm1'"), std::string::npos);
}

TEST_F(ScriptRun, RecordWritesARowPerInterval) {
    Start();
    Queue("set LEFT_V -100\nwait 20\nrecord start rec.csv 10\nset LEFT_V 50\nwait 25\n"
          "record stop\n");
    // More than the 45 ms of the two waits, so record stop has run. A 25 ms recording at 10 ms
    // intervals has rows at 0, 10 and 20.
    sim::Advance(60);
    ASSERT_EQ(answers.size(), 6u);
    std::string rows = OutFile("rec.csv");
    // Row 0 is taken before the stick moves; the mixer has seen it 10 ms later.
    EXPECT_EQ(rows, "ms,Ch1,Ch2,Ch3,Ch4,Ch5,Ch6,Ch7,Ch8,Ch9,Ch10,Ch11,Ch12\n"
                    "0,0.00,0.00,-100.00,0.00,-100.00,-100.00,0.00,0.00,0.00,0.00,0.00,0.00\n"
                    "10,0.00,0.00,50.00,0.00,-100.00,-100.00,0.00,0.00,0.00,0.00,0.00,0.00\n"
                    "20,0.00,0.00,50.00,0.00,-100.00,-100.00,0.00,0.00,0.00,0.00,0.00,0.00\n");
    // No partial file may remain after record stop.
    EXPECT_FALSE(fs::exists(out_dir + "/rec.csv.part"));
}

TEST_F(ScriptRun, ScreenshotsAreTheScreenAsBmpAndPng) {
    Start();
    Queue("screenshot s.bmp\nscreenshot s.png\n");
    sim::Advance(5);
    std::string bmp = OutFile("s.bmp");
    // 320 x 240 pixels of 3 bytes are 230400, and the headers take 54.
    ASSERT_EQ(bmp.size(), 230454u);
    // The bottom-up BMP's first row is the screen's last; pixels are blue, green, red.
    u32 p = sim::Pixel(7, LCD_HEIGHT - 1);
    // Pixel 7 of the row begins 21 bytes after the headers with its blue byte; red is two bytes
    // further. sim::Pixel() has red in bits 16 to 23 and blue in the lowest byte.
    EXPECT_EQ((u8)bmp[54 + 7 * 3], (u8)p);
    EXPECT_EQ((u8)bmp[54 + 7 * 3 + 2], (u8)(p >> 16));
    std::string png = OutFile("s.png");
    // The signature takes 8 bytes and the IHDR chunk 25, so the reads below stay inside the
    // string.
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // IHDR: width 320, height 240, 8 bits, colour type 2 (RGB).
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    // Big-endian: 0x0140 is 320 and 0xF0 is 240. The length 8 is given because the literal begins
    // with a NUL.
    EXPECT_EQ(png.substr(16, 8), std::string("\0\0\x01\x40\0\0\0\xf0", 8));
    EXPECT_EQ(png[24], 8);
    EXPECT_EQ(png[25], 2);

    // Every pixel of both files is the screen's.
    png_image image;
    // libpng wants the structure zeroed and its version set before the read begins.
    memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, (out_dir + "/s.png").c_str()));
    // Set between the two read calls, so that libpng delivers three bytes per pixel whatever the
    // file holds.
    image.format = PNG_FORMAT_RGB;
    std::vector<u8> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, NULL, rgb.data(), 0, NULL));
    // Mismatches are counted and checked once, as a check per pixel could print tens of thousands
    // of failures.
    int wrong_png = 0, wrong_bmp = 0;
    for (int y = 0; y < LCD_HEIGHT; y++) {
        for (int x = 0; x < LCD_WIDTH; x++) {
            u32 want = sim::Pixel(x, y);
            const u8 *p = &rgb[(size_t)(y * LCD_WIDTH + x) * 3];
            wrong_png += ((u32)p[0] << 16 | (u32)p[1] << 8 | p[2]) != want;
            // Screen row 0 is the last row in the file. A row has 960 bytes, a multiple of 4, so
            // BMP needs no padding between rows.
            const u8 *b = (const u8 *)&bmp[54 + (size_t)((LCD_HEIGHT - 1 - y) * LCD_WIDTH + x) * 3];
            wrong_bmp += ((u32)b[2] << 16 | (u32)b[1] << 8 | b[0]) != want;
        }
    }
    EXPECT_EQ(wrong_png, 0);
    EXPECT_EQ(wrong_bmp, 0);
}

TEST_F(ScriptRun, RadioLogShowsWhatGoesOnAir) {
    Start();
    // ZARN sends a packet every 2400 timer units, which the desktop counts as milliseconds.
    Queue("model 10\nradiolog start air.log\nwait 2500\nradiolog stop\nradiolog stop\n");
    sim::Advance(2520);
    ASSERT_EQ(answers.size(), 5u);
    // The second radiolog stop finds no log running.
    EXPECT_EQ(answers[4].first, SCRIPT_ANSWER_ERROR);
    std::string log = OutFile("air.log");
    ASSERT_FALSE(log.empty());
    // The first blank in the log is the one before the chip name, so the line begins with its
    // time.
    EXPECT_EQ(log.find(" CYRF6936 ch="), log.find(' '));
    // 2500 ms hold one period of 2400 but not two.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
}

TEST_F(ScriptRun, ModelLoadsAnotherModelAndRemembersIt) {
    Start();
    Queue("model 2\nmodel 99\n");
    sim::Advance(5);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].second, "ok");
    EXPECT_STREQ(Model.name, "Heli 450");
    // The choice is already in tx.ini, without a poweroff.
    EXPECT_NE(sim::ReadFile("tx.ini").find("current_model=2"), std::string::npos);
    EXPECT_EQ(answers[1].first, SCRIPT_ANSWER_ERROR);
    // The message names the file that was looked for.
    EXPECT_EQ(answers[1].second.find("ERROR line 2: no model 99 (models/model99.ini) (at "), 0u);
}

TEST_F(ScriptRun, PoweroffSavesLikeThePowerSwitch) {
    Start();
    std::string before = sim::ReadFile("models/model1.ini");
    Queue("press TRIMLV+\npoweroff\n");
    // Leaves time for the firmware to save and shut down after the button press.
    sim::Advance(2000);
    EXPECT_TRUE(sim::Exited());
    EXPECT_NE(sim::ReadFile("models/model1.ini"), before); // the trim step was saved
}

TEST_F(ScriptRun, FilesThatCannotBeWrittenAreErrorsNotCrashes) {
    Start();
    Queue("screenshot nofolder/a.png\nrecord start nofolder/r.csv 5\nradiolog start nofolder/x\n");
    sim::Advance(5);
    ASSERT_EQ(answers.size(), 3u);
    for (auto &a : answers) {
        EXPECT_EQ(a.first, SCRIPT_ANSWER_ERROR);
        // The system's own reason is passed on, and each command gets its answer although the one
        // before it failed.
        EXPECT_NE(a.second.find("No such file or directory"), std::string::npos) << a.second;
    }
}

// Commands as they come through a pipe, in pieces, more than the queue holds.
TEST_F(ScriptRun, LiveCommandsAreAnsweredInOrder) {
    BootToMain();
    sim::ClearInput(3);
    // The test writes commands into fds[1], and the live reader takes them from fds[0].
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    FILE *answers_file = tmpfile();
    LIVE_Start(fds[0], answers_file, out_dir.c_str());
    auto send = [&](const std::string &text) {
        ASSERT_EQ(write(fds[1], text.data(), text.size()), (ssize_t)text.size());
    };
    // Half a line. Nothing may run until its line end arrives: the value must become 10 and not 1,
    // which the print below shows.
    send("set RIGHT_V 1");
    sim::Advance(5);
    send("0\nbad\n# a comment gets no answer\n\nprint RIGHT_V\n");
    sim::Advance(5);
    // Far over the line limit. It gets one error, and the commands after it are still read.
    send(std::string(5000, 'x') + "\n");
    std::string waits;
    // Three times what the queue holds, so the reader has to wait for room without losing or
    // reordering commands.
    for (int i = 0; i < 3 * SCRIPT_QUEUE_LEN; i++)
        waits += "wait 2\n";
    send(waits + "print Ch12\n");
    // Two ms for each wait, and 50 spare.
    sim::Advance(3 * SCRIPT_QUEUE_LEN * 2 + 50);
    // Closing the write end is the end of input; the next few ms let the reader meet it.
    close(fds[1]);
    sim::Advance(5);

    // The overlong line is number 6 because the comment and the blank line count, though neither
    // is answered.
    std::string expected = "@ ok\n@ ERROR line 2: column 1: unknown command 'bad'\n"
                           "@ RIGHT_V=10.00%\n@ ERROR line 6: line longer than 512 characters\n";
    for (int i = 0; i < 3 * SCRIPT_QUEUE_LEN; i++)
        expected += "@ ok\n";
    expected += "@ Ch12=0.00%\n";
    // The answers were written to this same stream, so it has to go back to the start before it is
    // read.
    rewind(answers_file);
    std::string got;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), answers_file)) > 0)
        got.append(buf, n);
    EXPECT_EQ(got, expected);
    fclose(answers_file);
    close(fds[0]);
}

// The runner works on a copy unless told otherwise, and only poweroff saves.
class RunnerTest : public SimTest {};

TEST_F(RunnerTest, OnlyPoweroffWritesIntoTheFileSystemInPlace) {
    fs::path staged = page_test::StagedFileSystem();
    ASSERT_TRUE(fs::exists(staged / "models" / "model1.ini")) << staged;
    // mkdtemp() writes the final name into this array, so it can't be a string constant.
    char templ[] = "/tmp/tavrin-runner-test-XXXXXX";
    ASSERT_TRUE(mkdtemp(templ));
    fs::path fsdir = fs::path(templ) / "fs";
    // The runs get a copy of their own, as the last one changes it and the staged files serve
    // other tests.
    fs::copy(staged, fsdir, fs::copy_options::recursive);
    // Reads the file anew at each call, so it shows what the runs before it left on disk.
    auto model1 = [&] {
        std::ifstream in(fsdir / "models" / "model1.ini");
        std::stringstream t;
        t << in.rdbuf();
        return t.str();
    };
    std::string before = model1();
    std::vector<ScriptCommand> cmds;
    ScriptError err;
    // The trim press changes the model in memory. Whether that reaches the file is what the runs
    // below compare.
    std::string trim = "wait 4000\nmodel 1\nwait 500\npress TRIMLV+\nwait 200\n";
    ASSERT_TRUE(SCRIPT_Parse(trim.data(), trim.size(), &cmds, &err));
    RunnerOptions opts;
    opts.fs_root = fsdir.string();
    opts.out_dir = templ;

    FILE *out = tmpfile();
    EXPECT_EQ(RUNNER_Run(cmds, opts, out), RUNNER_OK); // a copy, and no power-off
    opts.in_place = true;
    EXPECT_EQ(RUNNER_Run(cmds, opts, out), RUNNER_OK); // in place, no power-off
    // Holds for both runs: neither the copy nor the unfinished run in place changed the file.
    EXPECT_EQ(model1(), before);
    std::string off = trim + "poweroff\n";
    ASSERT_TRUE(SCRIPT_Parse(off.data(), off.size(), &cmds, &err));
    // Poweroff saves, but into the copy.
    opts.in_place = false;
    EXPECT_EQ(RUNNER_Run(cmds, opts, out), RUNNER_OK);
    EXPECT_EQ(model1(), before);
    // The one combination that writes to the given folder: in place and with a poweroff.
    opts.in_place = true;
    EXPECT_EQ(RUNNER_Run(cmds, opts, out), RUNNER_OK);
    EXPECT_NE(model1(), before);
    fclose(out);

    // A folder that does not exist must be reported as a bad run.
    opts.fs_root = std::string(templ) + "/none";
    out = tmpfile();
    EXPECT_EQ(RUNNER_Run(cmds, opts, out), RUNNER_BAD_RUN);
    fclose(out);
    fs::remove_all(templ);
}

} // namespace
