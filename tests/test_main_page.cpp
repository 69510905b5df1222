// The main screen, on the whole firmware booted with the shipped file system.
//
// What a region of the screen shows is checked by drawing the expected thing (a label with the
// expected text and style, a picture window, a bar graph with the expected value) over it: the
// region is unchanged exactly when it already showed that.

#include "sim_fixture.h"
#include "buttons.h"
#include "inputs.h"
#include "mixer.h"
#include "protocol/protocol.h"
#include "telemetry.h"
#include "timer.h"
#include "config/display.h"
#include "config/model.h"
#include "gui/bargraph.h"
#include "gui/gui.h"
#include "gui/label.h"
#include "pages/320x240x16/main_page.h"
#include "pages/320x240x16/pages.h"
#include "screen/320x240x16/lcd_gfx.h"
#include "screen/320x240x16/lcd_string.h"

#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Bit masks for sim::SetButtons, which takes the complete set of held buttons.
const u32 ENTER = CHAN_ButtonMask(BUT_ENTER);
const u32 EXIT = CHAN_ButtonMask(BUT_EXIT);
const u32 RIGHT = CHAN_ButtonMask(BUT_RIGHT);
const u32 TRIM_LV_POS = CHAN_ButtonMask(BUT_TRIM_LV_POS);
const u32 TRIM_LV_NEG = CHAN_ButtonMask(BUT_TRIM_LV_NEG);

// Model 4: ZARN, the default layout, a stopwatch on the throttle, plain channels.
const int kPlainModel = 4;
// Element indexes of the default layout.
const int kTimer1Box = 0;
// The indexes hold for the default layout only. Tests that depend on what an element shows first
// assert its source or type.
const int kGearToggle = 2;
const int kFmodeToggle = 3;
const int kCh1Box = 4;
const int kCh2Box = 5;
// The bars are in channel order, so the element after this one is the bar of channel 2.
const int kCh1Bar = 8;
const int kTrim1 = 16;

// A screen region with x and y at its top left corner. Signed values allow arithmetic at the edges
// without wrapping.
struct Box {
    int x, y, w, h;
};

// Finds the shipped files relative to the test program: for /out/tests/prog the result is
// /out/filesystem/zarn8. The working directory therefore does not matter.
std::string StagedFileSystem() {
    char exe[4096];
    // readlink does not terminate its result, so one byte is kept free for the zero written below.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (n <= 0) return "";
    exe[n] = '\0';
    return (fs::path(exe).parent_path().parent_path() / "filesystem" / "zarn8").string();
}

// Reads row by row from the top left, the order in which Restore sends the pixels back.
std::vector<u32> Grab(const Box &b) {
    std::vector<u32> pixels;
    for (int y = b.y; y < b.y + b.h; y++)
        for (int x = b.x; x < b.x + b.w; x++)
            pixels.push_back(sim::Pixel(x, y));
    return pixels;
}

// Expands a 5-6-5 colour to the form sim::Pixel returns, leaving the low bits of each channel at
// zero: 0xF800 becomes 0xF80000 and 0x07E0 becomes 0x00FC00.
u32 Rgb(u16 c) {
    return (u32)((c >> 8) & 0xF8) << 16 | (u32)((c >> 3) & 0xFC) << 8 | (u32)((c << 3) & 0xF8);
}

int Count(const Box &b, u16 color) {
    int n = 0;
    for (u32 p : Grab(b))
        n += p == Rgb(color);
    return n;
}

void Restore(const Box &b, const std::vector<u32> &pixels) {
    LCD_DrawStart(b.x, b.y, b.x + b.w - 1, b.y + b.h - 1, DRAW_NWSE);
    // The reverse of Rgb, which loses nothing because the dropped low bits are zero: 0x00FC00
    // shifted right by 5 gives 0x07E0 again.
    for (u32 p : pixels)
        LCD_DrawPixel((p >> 8 & 0xF800) | (p >> 5 & 0x07E0) | (p >> 3 & 0x001F));
    LCD_DrawStop();
}

// The region is unchanged by drawing the expected content over it (and is left as it was).
testing::AssertionResult DrawsLike(const Box &b, const std::function<void()> &draw,
                                   const std::string &what) {
    // The comparison covers the region alone; anything the callback paints outside it is neither
    // noticed nor undone. The callback really draws, so it also raises sim::PixelsDrawn. A test
    // that counts pixels has to take its starting count after such a check and make the next check
    // after the comparison.
    std::vector<u32> before = Grab(b);
    draw();
    std::vector<u32> after = Grab(b);
    int differ = 0;
    for (size_t i = 0; i < before.size(); i++)
        differ += before[i] != after[i];
    if (differ == 0) return testing::AssertionSuccess();
    // Puts the old pixels back, so that a failed check does not make later checks of the same
    // region succeed or fail by mistake.
    Restore(b, before);
    return testing::AssertionFailure() << "(" << b.x << ", " << b.y << ") " << b.w << " x " << b.h
                                       << " is not " << what << ": " << differ << " pixels differ";
}

testing::AssertionResult ShowsText(const Box &b, int style, const std::string &text) {
    return DrawsLike(
        b,
        [&] {
            // Uses the firmware's own label code and the loaded display settings, so font,
            // colours, alignment and frame all have to agree, not just the characters.
            GUI_DrawLabelHelper((u16)b.x, (u16)b.y, (u16)b.w, (u16)b.h, text.c_str(),
                                &Display.font[style], 0);
        },
        "\"" + text + "\" in style " + std::to_string(style));
}

testing::AssertionResult ShowsImage(const Box &b, const char *file, int x_off, int y_off) {
    return DrawsLike(
        b,
        [&] {
            LCD_DrawWindowedImageFromFile((u16)b.x, (u16)b.y, file, (s16)b.w, (s16)b.h, (u16)x_off,
                                          (u16)y_off);
        },
        std::string(file) + " at " + std::to_string(x_off) + ", " + std::to_string(y_off));
}

// The background picture lies over the screen from its origin, so the piece that belongs in a box
// is found in the file at the box's own coordinates.
testing::AssertionResult ShowsBackground(const Box &b) {
    return ShowsImage(b, GUI_BACKGROUND_FILE, b.x, b.y);
}

// The graph asks for its value through a callback, so ShowsGraph passes the expected value through
// this variable.
s32 graph_value;
s32 graph_cb(void *) {
    return graph_value;
}

testing::AssertionResult ShowsGraph(const Box &b, u8 direction, s32 value) {
    return DrawsLike(
        b,
        [&] {
            // A throwaway graph, zeroed so that fields not set below have a defined value. The
            // picture matches only if the page uses the same range and direction.
            guiBarGraph_t graph = {};
            graph.header.box = {(u16)b.x, (u16)b.y, (u16)b.w, (u16)b.h};
            graph.header.Type = BarGraph;
            graph.min = CHAN_MIN_VALUE;
            graph.max = CHAN_MAX_VALUE;
            graph.direction = direction;
            graph.CallBack = graph_cb;
            // Has to be set before the draw call, which reads it through graph_cb.
            graph_value = value;
            GUI_DrawBarGraph(&graph.header);
        },
        "a graph of " + std::to_string(value));
}

// The place and size the page itself uses, worked out from the element's packed form. A failure
// here names the element whose location could not be found.
Box ElemBox(int idx) {
    u16 x, y, w, h;
    EXPECT_TRUE(GetWidgetLoc(&Model.pagecfg2.elem[idx], &x, &y, &w, &h)) << idx;
    return {x, y, w, h};
}

int ElemType(int idx) {
    return ELEM_TYPE(Model.pagecfg2.elem[idx]);
}

std::string TimerText(unsigned timer) {
    char str[TIMER_STR_LEN];
    TIMER_SetString(str, TIMER_GetValue(timer));
    return str;
}

// Output 10000 is 100%, hence the division by 100: -5000 gives "-50%". The number is padded to
// three places, so zero reads "  0%" and the blanks are part of the expected picture.
std::string ChannelText(int channel) {
    char str[16];
    snprintf(str, sizeof(str), "%3d%%",
             (int)(MIXER_GetChannel(channel, (enum LimitMask)(APPLY_SAFETY | APPLY_SCALAR)) / 100));
    return str;
}

// Both box sizes have a second style, used for timers below zero and for telemetry that is stale
// or in alarm.
int BoxStyle(int idx, bool negative) {
    bool big = ElemType(idx) == ELEM_BIGBOX;
    return big ? (negative ? FONT_BIGBOXNEG : FONT_BIGBOX)
               : (negative ? FONT_SMALLBOXNEG : FONT_SMALLBOX);
}

// The icon a toggle shows for the inputs as they stand; 0 when hidden.
int ExpectedToggleIcon(int idx) {
    const struct elem &e = Model.pagecfg2.elem[idx];
    // The low seven bits are the source number; the top bit is masked off before it serves as an
    // index.
    unsigned n = e.src & 0x7F;
    volatile s32 *raw = MIXER_GetInputs();
    if (n == 0) return 0;
    // Sources up to the rudder, and those past the transmitter's inputs, have two icons chosen by
    // sign: extra[1] above zero, extra[0] otherwise.
    if (n <= INP_RUDDER || n > NUM_TX_INPUTS) return e.extra[raw[n] > 0];
    // A switch has one input per position, next to each other, and the active one is above zero.
    // Positions without an icon are passed over: with icons {64, 0, 66} and position 1 active, no
    // entry qualifies and the toggle is hidden. The icon test also keeps a two-position switch,
    // whose third icon is 0, from matching the input that follows it.
    for (int j = 0; j < 3; j++)
        if (e.extra[j] && raw[n + j] > 0) return e.extra[j];
    return 0;
}

testing::AssertionResult ShowsToggleIcon(int idx, int icon) {
    static const char *const files[] = {"media/toggle0.bmp", "media/toggle1.bmp",
                                        "media/toggle2.bmp", "media/toggle3.bmp"};
    Box b = ElemBox(idx);
    if (icon == 0) return ShowsBackground(b);
    // The upper bits of the icon number choose the file and the low six the place in it, 32 pixels
    // per icon: 65 is the second icon of toggle1.bmp, at x = 32.
    return ShowsImage(b, files[icon >> 6], (icon & 63) * 32, 0);
}

// Runs the booted firmware on a private copy of the shipped file system. SetUp prepares the files
// but does not boot, so a test can still change them before it calls BootModel or sim::Boot.
class MainPage : public SimTest {
  protected:
    void SetUp() override {
        SimTest::SetUp();
        std::string staged = StagedFileSystem();
        // Skipping in SetUp also keeps the test body from running, so the tests need no check of
        // their own.
        if (!fs::exists(fs::path(staged) / "media" / "config.ini"))
            GTEST_SKIP() << "no staged file system at " << staged;
        root = sim::MakeFileSystem();
        // Tests rewrite tx.ini and model files, so they work on a copy and the staged files stay
        // as shipped.
        fs::copy(staged, root, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }

    void BootModel(int model) {
        // Must be written before the boot, which reads it. It replaces the whole shipped file, so
        // the other transmitter settings take their defaults.
        sim::WriteFile("tx.ini", "current_model=" + std::to_string(model) + "\nsplash_delay=0\n");
        sim::Boot(300);
        // A model without a fixed id binds first, under a dialog.
        for (int ms = 0; GUI_IsModal() && ms < 15000; ms += 100)
            sim::Advance(100);
        // One that binds until a receiver answers (Hubsan): OK hands the sticks back.
        if (GUI_IsModal() && PROTOCOL_Binding() == PROTO_BIND_FOREVER) {
            // The sticks stay with the binding until OK is pressed, and tests that move them would
            // see no effect.
            sim::SetButtons(1u << (BUT_ENTER - 1));
            sim::Advance(50);
            sim::SetButtons(0);
        }
        sim::Advance(200);
        // These stop only this function when they fail; the calling test goes on.
        ASSERT_TRUE(sim::Running());
        ASSERT_EQ(GUI_IsModal(), nullptr);
        ASSERT_EQ(PAGE_GetID(), PAGEID_MAIN);
        ASSERT_EQ(CONFIG_GetCurrentModel(), model);
    }

    // Builds the main page again, for a layout changed by the test.
    void Rebuild() {
        // An edited layout takes effect when the page is built, so tests that change elements call
        // this. The wait covers two of the 100 ms user-interface ticks.
        PAGE_ChangeByID(PAGEID_MAIN, 0);
        sim::Advance(200);
    }

    // The default of 50 ms counts as a short press, while tests pass 700 for a long one. The wait
    // after letting go gives the page time to react and redraw.
    void Press(u32 buttons, u32 ms = 50) {
        sim::SetButtons(buttons);
        sim::Advance(ms);
        sim::SetButtons(0);
        sim::Advance(200);
    }

    void Tap(const Box &b) {
        // Touches the centre and lets go after 50 ms, far below the 500 ms at which a touch
        // becomes a long press.
        sim::Touch(b.x + b.w / 2, b.y + b.h / 2);
        sim::Advance(50);
        sim::Release();
        sim::Advance(200);
    }

    // Which physical stick carries the elevator or throttle depends on the stick mode, so the
    // input is mapped first. Switches are set directly with sim::SetInput.
    void SetLogicalInput(int input, s32 value) { sim::SetInput(MIXER_MapChannel(input), value); }

    std::string root;
};

// The header and every element of the layout show what they stand for.
void CheckScreen() {
    EXPECT_TRUE(ShowsImage({0, 0, 32, 31}, icons[ICON_OPTIONS].file, icons[ICON_OPTIONS].x_off,
                           icons[ICON_OPTIONS].y_off));
    // A layout with a model picture of its own has no model icon in the header.
    if (MAINPAGE_FindNextElem(ELEM_MODELICO, 0) < 0) {
        EXPECT_TRUE(ShowsImage({32, 0, 32, 31}, icons[ICON_MODELICO].file,
                               icons[ICON_MODELICO].x_off, icons[ICON_MODELICO].y_off));
    }
    EXPECT_TRUE(ShowsText({96, 8, 128, 24}, FONT_MODELNAME, Model.name));
    // The voltage of the simulated battery as long as a test does not call sim::SetVoltage.
    EXPECT_TRUE(ShowsText({275, 10, 45, 20}, FONT_BATTERY, " 5.00V"));
    // The transmit power, or in its place the mark that nothing goes on air.
    if (PROTOCOL_HasRadio(Model.protocol) && PROTOCOL_HasModule(Model.protocol))
        EXPECT_TRUE(ShowsImage({225, 4, 48, 24}, "media/txpower.bmp", Model.tx_power * 48, 0));
    else
        EXPECT_TRUE(ShowsText({225, 4, 48, 24}, FONT_BATT_ALARM, "No RF"));

    // The first unused element ends the list, even if later slots are filled.
    for (int i = 0; i < NUM_ELEMS && ELEM_USED(Model.pagecfg2.elem[i]); i++) {
        const struct elem &e = Model.pagecfg2.elem[i];
        Box b = ElemBox(i);
        SCOPED_TRACE("element " + std::to_string(i));
        switch (ElemType(i)) {
        case ELEM_SMALLBOX:
        case ELEM_BIGBOX:
            // The source number tells the kind: 1 to 4 are timers, 5 to 62 telemetry values, 63
            // and up channels. So 63 is channel 0 here, which the screen calls Ch1.
            if (e.src >= 1 && e.src <= 4) {
                s32 v = TIMER_GetValue(e.src - 1);
                EXPECT_TRUE(ShowsText(b, BoxStyle(i, v < 0), TimerText(e.src - 1)));
            } else if (e.src >= 63) {
                EXPECT_TRUE(ShowsText(b, BoxStyle(i, false), ChannelText(e.src - 63)));
            } else if (e.src >= 5) {
                // Negative while nothing arrives; telemetry may have arrived since the last
                // refresh, so the text is of the value the page last took.
                char str[TELEM_STR_LEN];
                TELEMETRY_GetValueStrByValue(str, e.src - 4, pagemem.u.main_page.elem[i]);
                // Reads the state off the screen: the corner pixel has the fill colour of the
                // style in use. The check below then covers the text and the rest of that style,
                // but not whether the state is right.
                bool negative =
                    sim::Pixel(b.x, b.y) == Rgb(Display.font[BoxStyle(i, true)].fill_color);
                EXPECT_TRUE(ShowsText(b, BoxStyle(i, negative), str));
            }
            break;
        case ELEM_TOGGLE:
            EXPECT_TRUE(ShowsToggleIcon(i, ExpectedToggleIcon(i)));
            break;
        case ELEM_BAR:
            // Bars use the safety value alone, while the channel boxes also apply the scalar.
            EXPECT_TRUE(ShowsGraph(b, BAR_VERTICAL, MIXER_GetChannel(e.src - 1, APPLY_SAFETY)));
            break;
        case ELEM_VTRIM:
            // One trim step is 100 on the graph's scale.
            EXPECT_TRUE(ShowsGraph(b, TRIM_VERTICAL, *MIXER_GetTrim(e.src - 1) * 100));
            break;
        case ELEM_HTRIM:
            EXPECT_TRUE(ShowsGraph(b, TRIM_INVHORIZONTAL, *MIXER_GetTrim(e.src - 1) * 100));
            break;
        // Model picture, battery and power elements are not compared here; they have tests of
        // their own.
        default:
            break;
        }
    }
}

// Edges that merely touch do not count: boxes at x = 0 and x = 32, both 32 wide, are neighbours,
// as 32 < 0 + 32 is false.
bool Overlap(const Box &a, const Box &b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// Width and height of a text in a style's font.
void TextSize(int style, const std::string &text, u16 *w, u16 *h) {
    // Measuring works on the selected font, so the style's font is selected for the call and the
    // one the firmware was using is put back.
    u8 old = LCD_SetFont(Display.font[style].font);
    LCD_GetStringDimensions((const u8 *)text.c_str(), w, h);
    LCD_SetFont(old);
}

// The texts a box can show that are widest: its current text and the longest of its kind.
std::vector<std::string> WidestTexts(int idx) {
    u8 src = Model.pagecfg2.elem[idx].src;
    std::vector<std::string> texts;
    if (src >= 1 && src <= 4) {
        texts = {TimerText(src - 1), "-59:59", "23:59:59"};
    } else if (src >= 63) {
        texts = {ChannelText(src - 63), "-150%", "150%"};
    } else if (src >= 5) {
        char str[TELEM_STR_LEN];
        // All three calls share one buffer. push_back copies the text into a string before the
        // next call overwrites it.
        texts.push_back(TELEMETRY_GetValueStr(str, src - 4));
        texts.push_back(TELEMETRY_GetValueStrByValue(str, src - 4, TELEMETRY_GetMaxValue(src - 4)));
        texts.push_back(TELEMETRY_GetValueStrByValue(str, src - 4, TELEMETRY_GetMinValue(src - 4)));
    }
    return texts;
}

// The parameter is the number of the model to boot, so each shipped model gets its own test run
// and its own line in the results.
class ShippedModel : public MainPage, public testing::WithParamInterface<int> {};

TEST_P(ShippedModel, MainPageShowsItsLayout) {
    BootModel(GetParam());
    // With an empty layout the element loop in CheckScreen would not run at all and the test would
    // pass without having looked at an element.
    ASSERT_TRUE(ELEM_USED(Model.pagecfg2.elem[0]));
    CheckScreen();
}

TEST_P(ShippedModel, ElementsFitTheScreenWithoutOverlapAndTextsFitTheirBoxes) {
    BootModel(GetParam());
    // The fixed regions of the header, the same ones CheckScreen looks at. Moving one in the
    // firmware means changing both lists.
    std::vector<std::pair<std::string, Box>> boxes = {
        {"options icon", {0, 0, 32, 31}},
        {"model name", {96, 8, 128, 24}},
        {"transmit power", {225, 4, 48, 24}},
        {"battery", {275, 10, 45, 20}},
    };
    if (MAINPAGE_FindNextElem(ELEM_MODELICO, 0) < 0)
        boxes.push_back({"model icon", {32, 0, 32, 31}});
    for (int i = 0; i < NUM_ELEMS && ELEM_USED(Model.pagecfg2.elem[i]); i++)
        boxes.push_back({"element " + std::to_string(i), ElemBox(i)});
    for (size_t i = 0; i < boxes.size(); i++) {
        const Box &a = boxes[i].second;
        EXPECT_TRUE(a.x >= 0 && a.y >= 0 && a.x + a.w <= LCD_WIDTH && a.y + a.h <= LCD_HEIGHT)
            << boxes[i].first << " leaves the screen";
        // Starting at i + 1 compares each pair once and no box with itself.
        for (size_t j = i + 1; j < boxes.size(); j++)
            EXPECT_FALSE(Overlap(a, boxes[j].second))
                << boxes[i].first << " overlaps " << boxes[j].first;
    }

    u16 w, h;
    TextSize(FONT_MODELNAME, Model.name, &w, &h);
    // Two pixels beyond the text width are demanded; 128 and 45 are the widths of the name and
    // battery boxes listed above.
    EXPECT_LE(w + 2, 128) << Model.name;
    TextSize(FONT_BATTERY, " 5.00V", &w, &h);
    EXPECT_LE(w + 2, 45);
    for (int i = 0; i < NUM_ELEMS && ELEM_USED(Model.pagecfg2.elem[i]); i++) {
        int type = ElemType(i);
        if (type != ELEM_SMALLBOX && type != ELEM_BIGBOX) continue;
        Box b = ElemBox(i);
        for (const std::string &text : WidestTexts(i)) {
            TextSize(BoxStyle(i, false), text, &w, &h);
            EXPECT_LE(w + 2, b.w) << "element " << i << ": " << text;
            EXPECT_LE(h, b.h) << "element " << i << ": " << text;
        }
    }
}

// The end of the range is exclusive, so models 1 to 10 are run.
INSTANTIATE_TEST_SUITE_P(Models1To10, ShippedModel, testing::Range(1, 11));

TEST_F(MainPage, RefreshWithNothingChangedDrawsNoPixel) {
    BootModel(kPlainModel);
    // Lets values that still settle after the boot be drawn before the count is taken. The 3000 ms
    // that follow cover 30 refreshes.
    sim::Advance(1000);
    u32 drawn = sim::PixelsDrawn();
    sim::Advance(3000);
    EXPECT_EQ(sim::PixelsDrawn(), drawn);
    // Comes last because its checks draw, and would raise the count compared above.
    CheckScreen();
}

TEST_F(MainPage, StickMoveChangesBarGraphAndChannelBox) {
    BootModel(kPlainModel);
    ASSERT_EQ(Model.pagecfg2.elem[kCh1Box].src, 63); // Ch1
    ASSERT_EQ(Model.pagecfg2.elem[kCh1Bar].src, 1);
    Box box = ElemBox(kCh1Box), bar = ElemBox(kCh1Bar);
    EXPECT_TRUE(ShowsText(box, FONT_SMALLBOX, "  0%"));
    EXPECT_TRUE(ShowsGraph(bar, BAR_VERTICAL, 0));
    // Taken before the stick moves, to show that the box of the other channel is left alone.
    std::vector<u32> ch2 = Grab(ElemBox(kCh2Box));

    SetLogicalInput(INP_ELEVATOR, 10000); // Ch1 is the elevator
    sim::Advance(200);
    EXPECT_TRUE(ShowsText(box, FONT_SMALLBOX, "100%"));
    EXPECT_TRUE(ShowsGraph(bar, BAR_VERTICAL, 10000));
    // The whole inside of the bar is the positive colour now.
    EXPECT_EQ(Count({bar.x + 1, bar.y + 1, bar.w - 2, bar.h - 2}, Display.bargraph.fg_color_pos),
              (bar.w - 2) * (bar.h - 2));
    EXPECT_EQ(Grab(ElemBox(kCh2Box)), ch2);

    SetLogicalInput(INP_ELEVATOR, -5000);
    sim::Advance(200);
    EXPECT_TRUE(ShowsText(box, FONT_SMALLBOX, "-50%"));
    EXPECT_TRUE(ShowsGraph(bar, BAR_VERTICAL, -5000));
}

TEST_F(MainPage, TrimPressMovesTrimBarAndPlaysItsTone) {
    BootModel(kPlainModel);
    ASSERT_EQ(ElemType(kTrim1), ELEM_VTRIM);
    ASSERT_EQ(Model.pagecfg2.elem[kTrim1].src, 1);
    Box trim = ElemBox(kTrim1);
    EXPECT_TRUE(ShowsGraph(trim, TRIM_VERTICAL, 0));

    struct {
        u32 button;
        int value;     // of the trim afterwards
        unsigned freq; // of the tone
    } steps[] = {
        {TRIM_LV_POS, 1, 1300}, // away from the centre
        {TRIM_LV_POS, 2, 1300},
        {TRIM_LV_NEG, 1, 1000}, // toward it
        {TRIM_LV_NEG, 0, 3951}, // at the centre
    };
    for (const auto &step : steps) {
        // Comparing with the count from before the press shows that one press plays exactly one
        // note.
        size_t notes = sim::Notes().size();
        Press(step.button);
        EXPECT_EQ(*MIXER_GetTrim(0), step.value);
        EXPECT_TRUE(ShowsGraph(trim, TRIM_VERTICAL, step.value * 100)) << step.value;
        ASSERT_EQ(sim::Notes().size(), notes + 1);
        EXPECT_EQ(sim::Notes().back().freq, step.freq);
        EXPECT_EQ(sim::Notes().back().duration_ms, 100u);
    }
}

TEST_F(MainPage, TimerStartedByItsSwitchCountsOnScreenInWholeSeconds) {
    BootModel(kPlainModel);
    ASSERT_EQ(Model.pagecfg2.elem[kTimer1Box].src, 1);
    ASSERT_EQ(Model.timer[0].src, INP_THROTTLE);
    Box box = ElemBox(kTimer1Box);
    EXPECT_TRUE(ShowsText(box, FONT_BIGBOX, "00:00"));

    // Zero is above the throttle's lowest position, which is enough for the timer to run. At 3500
    // ms the display has half a second of slack on either side of the reading 3.
    SetLogicalInput(INP_THROTTLE, 0);
    sim::Advance(3500);
    EXPECT_TRUE(ShowsText(box, FONT_BIGBOX, "00:03"));
    // Inside the same second nothing is drawn.
    while (TIMER_GetValue(0) % 1000 > 300)
        sim::Advance(100);
    // The timer is now at most 300 ms into a second. After 500 ms it is at 800 or less, still the
    // same second, so nothing may be drawn. Another 600 ms bring it to at least 1100, so the next
    // second must have been drawn.
    u32 drawn = sim::PixelsDrawn();
    sim::Advance(500);
    EXPECT_EQ(sim::PixelsDrawn(), drawn);
    sim::Advance(600);
    EXPECT_NE(sim::PixelsDrawn(), drawn);
    EXPECT_TRUE(ShowsText(box, FONT_BIGBOX, TimerText(0)));

    // Back at the lowest position the timer stops but keeps its value, which must then stay on
    // screen.
    SetLogicalInput(INP_THROTTLE, -10000);
    sim::Advance(200);
    std::string stopped = TimerText(0);
    sim::Advance(2000);
    EXPECT_EQ(TimerText(0), stopped);
    EXPECT_TRUE(ShowsText(box, FONT_BIGBOX, stopped));
}

TEST_F(MainPage, CountdownCrossingZeroTurnsItsBoxNegativeAtOnce) {
    BootModel(kPlainModel);
    Model.timer[0].type = TIMER_COUNTDOWN;
    Model.timer[0].timer = 2;
    // The new type and length were set behind the timer's back; the reset makes it start from 2
    // seconds.
    TIMER_Reset(0);
    Box box = ElemBox(kTimer1Box);
    sim::Advance(200);
    EXPECT_TRUE(ShowsText(box, FONT_BIGBOX, "00:02"));

    SetLogicalInput(INP_THROTTLE, 0);
    while (TIMER_GetValue(0) >= 0)
        sim::Advance(100);
    // The value has to be within the first second below zero. There the whole seconds are 0 on
    // both sides of the crossing, so a page that compared seconds alone would miss the change of
    // sign and keep the old style.
    ASSERT_GT(TIMER_GetValue(0), -1000);
    sim::Advance(100);
    EXPECT_TRUE(ShowsText(box, FONT_BIGBOXNEG, "-00:00"));
}

TEST_F(MainPage, TapOnTimerBoxStartsAndStopsItHoldResetsIt) {
    BootModel(kPlainModel);
    Box box = ElemBox(kTimer1Box);
    // Tap waits 200 ms itself after the release, so at least 1500 ms have passed when the value is
    // read.
    Tap(box);
    sim::Advance(1500);
    EXPECT_GE(TIMER_GetValue(0), 1500);
    Tap(box);
    s32 stopped = TIMER_GetValue(0);
    sim::Advance(1000);
    EXPECT_EQ(TIMER_GetValue(0), stopped);
    EXPECT_TRUE(ShowsText(box, FONT_BIGBOX, TimerText(0)));

    // Holding resets at every repeat; the release does not start the timer again.
    Tap(box);
    sim::Advance(500);
    // The third tap goes on from the stopped value instead of starting from zero.
    ASSERT_GT(TIMER_GetValue(0), stopped);
    sim::Touch(box.x + 5, box.y + 5);
    // Long presses begin after 500 ms and repeat each 100 ms. The first one resets the timer and
    // the following ones find it at zero.
    sim::Advance(1500);
    EXPECT_EQ(TIMER_GetValue(0), 0);
    sim::Release();
    sim::Advance(1000);
    EXPECT_EQ(TIMER_GetValue(0), 0);
    EXPECT_TRUE(ShowsText(box, FONT_BIGBOX, "00:00"));
}

TEST_F(MainPage, TelemetryValueAppearsInTelemetryBoxNegativeWhileStaleOrInAlarm) {
    BootModel(kPlainModel);
    // The Ch2 box shows the first native voltage instead, with an alarm above 10.0 V.
    Model.pagecfg2.elem[kCh2Box].src = 4 + TELEM_ZARN_VOLT1;
    Model.telem_alarm[0] = TELEM_ZARN_VOLT1;
    // Telemetry voltages are in tenths of a volt, so 100 stands for 10.0 V.
    Model.telem_alarm_val[0] = 100;
    TELEMETRY_Init();
    // The box's source was changed in the layout, so the page has to be built again to show it.
    Rebuild();
    Box box = ElemBox(kCh2Box);
    EXPECT_TRUE(ShowsText(box, FONT_SMALLBOXNEG, "0V")); // nothing arrived yet

    struct {
        s32 value; // received every 100 ms for ms
        u32 ms;
        const char *shown;
        bool negative;
    } steps[] = {
        {50, 300, "5.0V", false},  {123, 1500, "12.3V", true}, // the alarm sounds
        {130, 300, "13.0V", true},                             // and the value goes on changing
        {80, 1500, "8.0V", false},                             // the alarm is over
        {80, 300, "8.0V", false},
    };
    for (const auto &step : steps) {
        for (u32 t = 0; t < step.ms; t += 100) {
            // Takes the place of a received frame: the value is stored and then marked as fresh.
            // Repeating this keeps it from going stale while the alarm has time to start or end.
            Telemetry.value[TELEM_ZARN_VOLT1] = step.value;
            TELEMETRY_SetUpdated(TELEM_ZARN_VOLT1);
            sim::Advance(100);
        }
        // The steps are chosen so that the negative style and the alarm always go together here;
        // the stale case is checked after the loop.
        EXPECT_EQ(TELEMETRY_HasAlarm(TELEM_ZARN_VOLT1), step.negative) << step.value;
        EXPECT_TRUE(ShowsText(box, step.negative ? FONT_SMALLBOXNEG : FONT_SMALLBOX, step.shown));
    }
    // Nothing more arrives: stale within ten seconds.
    sim::Advance(10100);
    EXPECT_FALSE(TELEMETRY_IsUpdated(0xff));
    EXPECT_TRUE(ShowsText(box, FONT_SMALLBOXNEG, "8.0V"));
}

// On the desktop's bare loop-back the ZARN protocol makes up the frames a receiver would send.
TEST_F(MainPage, ZarnMadeUpTelemetryAppearsInATelemetryBox) {
    // Switched on before the boot, so that the protocol finds the loop-back in place when it
    // starts.
    sim::SetLoopback(true);
    BootModel(kPlainModel);
    ASSERT_EQ(Model.protocol, PROTOCOL_ZARN);
    Model.pagecfg2.elem[kCh2Box].src = 4 + TELEM_ZARN_VOLT1;
    Rebuild();
    Box box = ElemBox(kCh2Box);
    EXPECT_TRUE(ShowsText(box, FONT_SMALLBOXNEG, "0V")); // nothing arrived yet
    // The arrival time is not fixed, so the test waits in 100 ms steps for up to 30 simulated
    // seconds and then asserts that a value did come.
    for (int ms = 0; !TELEMETRY_IsUpdated(TELEM_ZARN_VOLT1) && ms < 30000; ms += 100)
        sim::Advance(100);
    ASSERT_TRUE(TELEMETRY_IsUpdated(TELEM_ZARN_VOLT1));
    sim::Advance(200); // the next user-interface tick shows it
    char text[TELEM_STR_LEN];
    TELEMETRY_GetValueStr(text, TELEM_ZARN_VOLT1);
    EXPECT_TRUE(ShowsText(box, FONT_SMALLBOX, text)) << text;
}

TEST_F(MainPage, EnterOpensTheMainMenuRightWithoutQuickPagesChangesNothing) {
    BootModel(kPlainModel);
    ASSERT_EQ(Model.pagecfg2.quickpage[0], 0);
    sim::Advance(500);
    // Taken on the settled page. A key press that opens nothing must not cause a redraw either.
    u32 drawn = sim::PixelsDrawn();
    Press(RIGHT);
    EXPECT_EQ(PAGE_GetID(), PAGEID_MAIN);
    EXPECT_EQ(sim::PixelsDrawn(), drawn);

    // Only a short press opens the menu. The long one comes first, while the main page is still
    // shown.
    Press(ENTER, 700); // long: nothing
    EXPECT_EQ(PAGE_GetID(), PAGEID_MAIN);
    Press(ENTER);
    EXPECT_EQ(PAGE_GetID(), PAGEID_MENU);
}

TEST_F(MainPage, EnterThatEndsTheSplashPageDoesNotOpenTheMenu) {
    // Bound already: no binding dialog holds the splash page.
    std::string file = "models/model" + std::to_string(kPlainModel) + ".ini";
    std::string text = sim::ReadFile(file);
    size_t radio = text.find("[radio]\n");
    ASSERT_NE(radio, std::string::npos);
    // "[radio]\n" is 8 characters long, so the new line goes in directly below the section
    // heading.
    sim::WriteFile(file, text.insert(radio + 8, "fixed_id=123456\n"));
    // BootModel turns the splash page off, so this test writes its own settings, with a delay long
    // enough for the page to be there still after 300 ms.
    sim::WriteFile("tx.ini",
                   "current_model=" + std::to_string(kPlainModel) + "\nsplash_delay=35\n");
    sim::Boot(300);
    ASSERT_EQ(PAGE_GetID(), PAGEID_SPLASH);
    Press(ENTER);
    EXPECT_EQ(PAGE_GetID(), PAGEID_MAIN);
}

TEST_F(MainPage, RightStepsToTheFirstQuickPage) {
    BootModel(kPlainModel);
    // Slot 0 stays empty, so the step to the right has to pass over it and take the first slot
    // that is filled.
    Model.pagecfg2.quickpage[1] = PAGEID_TIMER;
    Press(RIGHT);
    EXPECT_EQ(PAGE_GetID(), PAGEID_TIMER);
}

TEST_F(MainPage, LongExitResetsAllTimers) {
    BootModel(kPlainModel);
    SetLogicalInput(INP_THROTTLE, 0);
    sim::Advance(2000);
    // The timer is stopped first, so that after the reset it stays at 0 and can be compared
    // exactly.
    SetLogicalInput(INP_THROTTLE, -10000);
    sim::Advance(200);
    ASSERT_GT(TIMER_GetValue(0), 1000);
    Press(EXIT); // short: nothing
    EXPECT_GT(TIMER_GetValue(0), 1000);
    Press(EXIT, 700);
    EXPECT_EQ(TIMER_GetValue(0), 0);
    EXPECT_TRUE(ShowsText(ElemBox(kTimer1Box), FONT_BIGBOX, "00:00"));
    EXPECT_EQ(PAGE_GetID(), PAGEID_MAIN);
}

TEST_F(MainPage, TouchesOpenTheirPages) {
    struct {
        Box where;
        u8 mixer_mode;
        int page;
    } cases[] = {
        {{0, 0, 32, 31}, MIXER_ADVANCED, PAGEID_MENU},
        {{32, 0, 32, 31}, MIXER_ADVANCED, PAGEID_MIXER},
        {{32, 0, 32, 31}, MIXER_STANDARD, PAGEID_MODELMNU},
        {{96, 8, 128, 24}, MIXER_ADVANCED, PAGEID_LOADSAVE},
    };
    BootModel(kPlainModel);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.page);
        // The mixer mode decides where the model icon leads: to the mixer page in advanced mode,
        // to the model menu in standard mode.
        Model.mixer_mode = (enum MixerMode)c.mixer_mode;
        Tap(c.where);
        EXPECT_EQ(PAGE_GetID(), c.page);
        // Goes back to the main page, as the next touch position has its meaning only there.
        PAGE_ChangeByID(PAGEID_MAIN, 0);
        sim::Advance(200);
    }
}

TEST_F(MainPage, TogglesFollowTheirSwitch) {
    BootModel(kPlainModel);
    ASSERT_EQ(Model.pagecfg2.elem[kGearToggle].src, INP_GEAR0);
    ASSERT_EQ(Model.pagecfg2.elem[kFmodeToggle].src, INP_FMOD0);
    struct {
        u8 icons[3]; // of the flight-mode toggle
        int position;
        int shown; // icon number, 0 hidden
    } cases[] = {
        {{64, 65, 66}, 0, 64}, {{64, 65, 66}, 1, 65}, {{64, 65, 66}, 2, 66},
        {{64, 0, 66}, 1, 0},   {{64, 0, 66}, 2, 66},  {{0, 65, 66}, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.icons[1]) + " position " + std::to_string(c.position));
        // Icons and switch are both set before the rebuild, so the first check covers the drawing
        // of a new page and the second the update of an existing one.
        memcpy(Model.pagecfg2.elem[kFmodeToggle].extra, c.icons, 3);
        for (int p = 0; p < 3; p++)
            sim::SetInput(INP_FMOD0 + p, p == c.position ? 10000 : -10000);
        Rebuild();
        EXPECT_TRUE(ShowsToggleIcon(kFmodeToggle, c.shown));
        // Moving it on changes it in place.
        int next = (c.position + 1) % 3;
        // One position further, going from 2 back to 0. Exactly one of the three inputs is
        // positive, as with a real switch.
        for (int p = 0; p < 3; p++)
            sim::SetInput(INP_FMOD0 + p, p == next ? 10000 : -10000);
        sim::Advance(200);
        EXPECT_TRUE(ShowsToggleIcon(kFmodeToggle, ExpectedToggleIcon(kFmodeToggle)));
    }
    // A two-position switch.
    sim::SetInput(INP_GEAR0, -10000);
    sim::SetInput(INP_GEAR1, 10000);
    sim::Advance(200);
    EXPECT_TRUE(ShowsToggleIcon(kGearToggle, Model.pagecfg2.elem[kGearToggle].extra[1]));
}

TEST_F(MainPage, BatteryShowsVoltageInTenMillivoltSteps) {
    BootModel(kPlainModel);
    Box batt = {275, 10, 45, 20};
    // The order matters, since what is shown depends on the previous reading. From 5.00 V, a rise
    // to 5010 mV is one step and is not shown, while a fall to 4990 mV is shown at once. 5020 mV
    // is three steps above that and appears again.
    struct {
        unsigned mv;
        const char *shown;
        int style;
    } steps[] = {
        {5005, " 5.00V", FONT_BATTERY},    {5010, " 5.00V", FONT_BATTERY}, // a single step up
        {4990, " 4.99V", FONT_BATTERY},    {5020, " 5.02V", FONT_BATTERY},
        {3950, " 3.95V", FONT_BATT_ALARM},
    };
    for (const auto &step : steps) {
        sim::SetVoltage(step.mv);
        sim::Advance(200);
        EXPECT_TRUE(ShowsText(batt, step.style, step.shown)) << step.mv;
    }
}

TEST_F(MainPage, ElementsWithoutSourceAndLayoutsEndingAtOriginShowNothing) {
    BootModel(kPlainModel);
    // Source 0 means nothing to show. The elements keep their places, so the background has to be
    // visible there.
    Model.pagecfg2.elem[kCh1Box].src = 0;
    Model.pagecfg2.elem[kCh1Bar].src = 0;
    Model.pagecfg2.elem[kTrim1].src = 0;
    Rebuild();
    for (int idx : {kCh1Box, kCh1Bar, kTrim1})
        EXPECT_TRUE(ShowsBackground(ElemBox(idx))) << idx;
    // Moves the channel whose box and bar were cleared: neither may come back on a refresh, while
    // the bar next to them goes on working.
    SetLogicalInput(INP_ELEVATOR, 10000);
    sim::Advance(300);
    EXPECT_TRUE(ShowsBackground(ElemBox(kCh1Box)));
    EXPECT_TRUE(ShowsGraph(ElemBox(kCh1Bar + 1), BAR_VERTICAL, MIXER_GetChannel(1, APPLY_SAFETY)));

    // Clears the position of the first element. An element at the origin counts as unused and ends
    // the list, so the whole layout below the header disappears.
    memset(Model.pagecfg2.elem[0].blob, 0, 3);
    Rebuild();
    EXPECT_TRUE(ShowsBackground({0, 32, LCD_WIDTH, LCD_HEIGHT - 32}));
}

TEST_F(MainPage, ModelElementReplacesTheModelIconAndIsCutAtTheScreenEdge) {
    BootModel(kPlainModel);
    // Clears all the elements, so the new one is the first and the last of the list.
    memset(&Model.pagecfg2.elem, 0, sizeof(Model.pagecfg2.elem));
    s16 data[6] = {260, 200, 0, 0, 0, 0};
    create_element(&Model.pagecfg2.elem[0], ELEM_MODELICO, data);
    Rebuild();
    u16 x, y, w, h;
    ASSERT_TRUE(GetWidgetLoc(&Model.pagecfg2.elem[0], &x, &y, &w, &h));
    // The picture is 96 x 96; from (260, 200) there are 320 - 260 = 60 columns and 240 - 200 = 40
    // rows left on the screen.
    EXPECT_EQ(w, 60);
    EXPECT_EQ(h, 40);
    EXPECT_TRUE(ShowsImage({260, 200, 60, 40}, CONFIG_GetCurrentIcon(), 0, 0));
    // The header's place for the model icon stays empty, since the element takes over its role,
    // including the page a touch opens.
    EXPECT_TRUE(ShowsBackground({32, 0, 32, 31}));
    Tap({260, 200, 60, 40});
    EXPECT_EQ(PAGE_GetID(), PAGEID_MIXER);
}

TEST_F(MainPage, LongModelNameIsShortenedToItsLabel) {
    BootModel(kPlainModel);
    strcpy(Model.name, "Wide Wing Model Number7");
    Rebuild();
    u16 w, h;
    TextSize(FONT_MODELNAME, Model.name, &w, &h);
    // Makes sure that the name really is too long; otherwise the shortening below would not be
    // tested.
    ASSERT_GT(w + 1, 128);
    std::string shown = Model.name;
    do {
        // Drops characters from the end until the rest fits together with the dots, which gives
        // the longest text that the label can hold.
        shown.pop_back();
        TextSize(FONT_MODELNAME, shown + "...", &w, &h);
    } while (w + 1 > 128);
    EXPECT_TRUE(ShowsText({96, 8, 128, 24}, FONT_MODELNAME, shown + "..."));
    // The name's label ends at x = 224, so a text running past it would damage the power picture
    // that starts at 225.
    EXPECT_TRUE(ShowsImage({225, 4, 48, 24}, "media/txpower.bmp", Model.tx_power * 48, 0));
}

TEST_F(MainPage, BatteryAndPowerElementsShowTheirTexts) {
    BootModel(kPlainModel);
    memset(&Model.pagecfg2.elem, 0, sizeof(Model.pagecfg2.elem));
    s16 batt[6] = {10, 100, 0, 0, 0, 0}, power[6] = {10, 150, 0, 0, 0, 0};
    create_element(&Model.pagecfg2.elem[0], ELEM_BATTERY, batt);
    create_element(&Model.pagecfg2.elem[1], ELEM_TXPOWER, power);
    Model.tx_power = TXPOWER_10mW;
    Rebuild();
    u16 w, h;
    // These elements have no stored size, so the box to compare is the measured text plus one
    // column.
    TextSize(FONT_MICRO, " 5.00V", &w, &h);
    EXPECT_TRUE(ShowsText({10, 100, w + 1, h}, FONT_MICRO, " 5.00V"));
    TextSize(FONT_MICRO, "10mW", &w, &h);
    EXPECT_TRUE(ShowsText({10, 150, w + 1, h}, FONT_MICRO, "10mW"));
    sim::SetVoltage(4500);
    sim::Advance(200);
    TextSize(FONT_MICRO, " 4.50V", &w, &h);
    EXPECT_TRUE(ShowsText({10, 100, w + 1, h}, FONT_MICRO, " 4.50V"));
}

// Layout queries, on a layout built here.
class MainPageLayout : public SimTest {
  protected:
    void Add(int type, int x, int y) {
        s16 data[6] = {(s16)x, (s16)y, 0, 0, 0, 1};
        int i = 0;
        // Appends at the first unused slot. An element added at (0, 0) would itself count as
        // unused and be overwritten by the next call.
        while (ELEM_USED(Model.pagecfg2.elem[i]))
            i++;
        create_element(&Model.pagecfg2.elem[i], type, data);
    }
};

TEST_F(MainPageLayout, FindNextElemCountsBoxesAndTrimsAsOneClassEach) {
    Add(ELEM_BIGBOX, 10, 40);   // 0
    Add(ELEM_BAR, 10, 80);      // 1
    Add(ELEM_SMALLBOX, 50, 40); // 2
    Add(ELEM_HTRIM, 10, 200);   // 3
    Add(ELEM_VTRIM, 300, 40);   // 4
    // Big and small boxes count as one class, and so do both trims. The search includes the start
    // index itself: from 4, a horizontal trim is found at 4, although that one is vertical. -1
    // means none.
    struct {
        int type, from, found;
    } cases[] = {
        {ELEM_SMALLBOX, 0, 0}, {ELEM_SMALLBOX, 1, 2}, {ELEM_BIGBOX, 1, 2}, {ELEM_BIGBOX, 3, -1},
        {ELEM_VTRIM, 0, 3},    {ELEM_HTRIM, 4, 4},    {ELEM_BAR, 0, 1},    {ELEM_TOGGLE, 0, -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MAINPAGE_FindNextElem(c.type, c.from), c.found) << c.type << " from " << c.from;
    // An element at the origin ends the list.
    memset(Model.pagecfg2.elem[1].blob, 0, 3);
    EXPECT_EQ(MAINPAGE_FindNextElem(ELEM_SMALLBOX, 1), -1);
}

TEST_F(MainPageLayout, WidgetLocationsHaveTheSizesOfTheirTypes) {
    // The second model picture reaches past the lower right corner and is cut to 320 - 300 = 20 by
    // 240 - 200 = 40. Battery and power report no size, as theirs depends on the text.
    struct {
        int type, x, y;
        u16 w, h;
    } cases[] = {
        {ELEM_SMALLBOX, 20, 90, 113, 24}, {ELEM_BIGBOX, 20, 40, 113, 39},
        {ELEM_TOGGLE, 144, 44, 32, 31},   {ELEM_BAR, 60, 148, 10, 59},
        {ELEM_VTRIM, 4, 56, 10, 140},     {ELEM_HTRIM, 20, 214, 125, 10},
        {ELEM_MODELICO, 10, 40, 96, 96},  {ELEM_MODELICO, 300, 200, 20, 40},
        {ELEM_BATTERY, 10, 10, 0, 0},     {ELEM_TXPOWER, 511, 511, 0, 0},
    };
    for (const auto &c : cases) {
        struct elem e = {};
        s16 data[6] = {(s16)c.x, (s16)c.y, 0, 0, 0, 0};
        create_element(&e, c.type, data);
        u16 x, y, w, h;
        ASSERT_EQ(GetWidgetLoc(&e, &x, &y, &w, &h), 1);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(w, c.w) << c.type;
        EXPECT_EQ(h, c.h) << c.type;
    }
    // All zero means position (0, 0), hence unused: the return value is 0 and tells the caller
    // that there is no location to use.
    struct elem unused = {};
    u16 x, y, w, h;
    EXPECT_EQ(GetWidgetLoc(&unused, &x, &y, &w, &h), 0);
}

TEST_F(MainPageLayout, IconSizeIsCutAtTheScreenEdges) {
    // An icon that just reaches the edge keeps its size (224 + 96 = 320). One at (250, 200) is cut
    // to 70 x 40, and one that starts at the far corner gets size 0 rather than a negative number
    // that would wrap.
    struct {
        u16 x, y, w, h, cut_w, cut_h;
    } cases[] = {
        {0, 0, 96, 96, 96, 96},
        {224, 144, 96, 96, 96, 96},
        {250, 200, 96, 96, 70, 40},
        {320, 240, 96, 96, 0, 0},
    };
    for (const auto &c : cases) {
        u16 x = c.x, y = c.y, w = c.w, h = c.h;
        // Height comes before width in this call, the other way round from GetWidgetLoc. Both are
        // changed in place, while the position must stay as it was.
        AdjustIconSize(&x, &y, &h, &w);
        EXPECT_EQ(w, c.cut_w) << c.x;
        EXPECT_EQ(h, c.cut_h) << c.y;
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
}

} // namespace
