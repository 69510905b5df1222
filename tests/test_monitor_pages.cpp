// The channel, input and button monitors, the band scanner, the range test and the debug log,
// on the whole firmware booted with the shipped file system.

#include "page_fixture.h"
#include "inputs.h"
#include "mixer.h"
#include "protocol/protocol.h"
#include "protocol/spi/cyrf6936.h"
#include "pages/320x240x16/chantest_page.h"
#include "pages/320x240x16/debuglog_page.h"
#include "pages/320x240x16/scanner_page.h"
#include "target/common/emu/hardware.h"

#include <string>

namespace {

using namespace page_test;

// The channel, input and button monitor tests share these helpers because all three pages keep
// their widgets in the same object, which ct() returns. What the helpers return belongs to the
// page that is open, so a test calls Open before it reads a bar or a label.
class Monitors : public PageTest {
  protected:
    struct chantest_obj *ct() {
        return &gui_objs.u.chantest;
    }
    struct chantest_page *cp() {
        return &pagemem.u.chantest_page;
    }
    // Works out the text at the moment of the call: a label with a callback is asked for its
    // string, and one without holds the string itself in cb_data. The result follows the current
    // state even when the screen has not been redrawn.
    std::string LabelText(guiLabel_t *l) {
        return l->strCallback ? l->strCallback(&l->header, l->cb_data) : (const char *)l->cb_data;
    }
    // The 300 ms let the page draw itself before a test looks at it. A failing ASSERT here leaves
    // only this helper, and the calling test goes on.
    void Open(enum PageID id) {
        PAGE_PushByID(id, 0);
        sim::Advance(300);
        ASSERT_EQ(PAGE_GetID(), id);
    }
    // Model 4 sends with the CYRF6936 and is bound already.
    void BootZarnModel() {
        std::string text = sim::ReadFile("models/model4.ini");
        // The 8 is the length of "[radio]\n", so the id becomes the first line of that section.
        // The file has to be changed before the boot below, which selects model 4.
        text.insert(text.find("[radio]\n") + 8, "fixed_id=123456\n");
        sim::WriteFile("models/model4.ini", text);
        BootToMain("splash_delay=1\ncurrent_model=4\n");
    }
    // Polls in steps of 100 ms for up to 5 s and stops at the first bus traffic of any kind. The
    // log is emptied at the start and kept at the end, so a caller can go on to examine what was
    // sent.
    bool RadioSends() {
        sim::ClearBusLog();
        for (int i = 0; i < 50 && sim::BusLog().empty(); i++)
            sim::Advance(100);
        return !sim::BusLog().empty();
    }
    // A nonzero template puts a channel in use. Channels from count upwards are set to 0, so
    // templates of the loaded model cannot add bars.
    void SetTemplates(int count) {
        for (int ch = 0; ch < NUM_CHANNELS; ch++)
            Model.templates[ch] = ch < count ? 1 : 0;
    }
};

TEST_F(Monitors, FourChannelsShowFourTallBarsInOneCentredRow) {
    BootToMain();
    SetTemplates(4);
    Open(PAGEID_CHANMON);
    EXPECT_EQ(cp()->shown_bars, 4);
    // (342 - 4 x 32) / 2 = 107, then 32 apart; bars 10 wide from y 52, 155 high.
    for (int i = 0; i < 4; i++) {
        const guiBox &b = ct()->bar[i].header.box;
        EXPECT_EQ(b.x, 107 + 32 * i) << i;
        EXPECT_EQ(b.y, 52);
        EXPECT_EQ(b.width, 10);
        EXPECT_EQ(b.height, 155);
        // The labels start 11 pixels left of their bars, 107 - 11 = 96. A bar ends at 52 + 155 =
        // 207, and its value begins just under it at 208.
        EXPECT_EQ(ct()->chan[i].header.box.x, 96 + 32 * i);
        EXPECT_EQ(ct()->chan[i].header.box.y, 32);
        EXPECT_EQ(ct()->value[i].header.box.y, 208);
        // The leading newline puts the number on the second line of its label.
        EXPECT_EQ(LabelText(&ct()->chan[i]), "\n" + std::to_string(i + 1));
        // The bar's frame is drawn where the box says.
        EXPECT_GT(Count(b.x, b.y, 10, 155, Display.bargraph.outline_color) +
                      Count(b.x, b.y, 10, 155, Display.bargraph.bg_color),
                  100);
    }
    // Four channels must leave the fifth bar object unused, not merely empty or off the screen.
    EXPECT_FALSE(OBJ_IS_USED(&ct()->bar[4].header));
    Shot("chanmon");
}

TEST_F(Monitors, TwentyTwoChannelsPageByEight) {
    BootToMain();
    SetTemplates(NUM_CHANNELS);
    Open(PAGEID_CHANMON);
    EXPECT_EQ(cp()->shown_bars, 16);
    EXPECT_EQ(ct()->scrollable.item_count, 3); // 22 / 8 + 1 screens
    // One press moves the view by 8 channels, half a full screen of 16, which leaves 22 - 8 = 14
    // to show.
    Press(DOWN);
    EXPECT_EQ(cp()->first_bar, 8);
    EXPECT_EQ(cp()->shown_bars, 14); // channels 9-22
    EXPECT_EQ(LabelText(&ct()->chan[0]), "\n9");
    EXPECT_EQ(LabelText(&ct()->chan[3]), "\n12");
    // Label 4 stands for channel index 8 + 4 = 12, the first one past the twelve numbered outputs,
    // so a name replaces the number.
    EXPECT_EQ(LabelText(&ct()->chan[4]), "Virt1");
    // Two rows of 7 with room for the scroll bar: (342 - 8 x 32) / 2 = 43.
    EXPECT_EQ(ct()->bar[0].header.box.x, 43);
    EXPECT_EQ(ct()->bar[0].header.box.height, 70);
    // With 7 bars to a row, bar 7 opens the second row and so has the same x as bar 0.
    EXPECT_EQ(ct()->bar[7].header.box.x, 43);
    EXPECT_EQ(ct()->bar[7].header.box.y, 160);
    Shot("chanmon_paged");
}

TEST_F(Monitors, ChannelMonitorShowsThePercentagesOfTheChannels) {
    BootToMain();
    SetTemplates(4);
    Open(PAGEID_CHANMON);
    // Inputs count in hundredths of a percent, so 10000 is 100 %. The odd values try the rounding:
    // division cuts towards zero, so a channel at -7345 reads -73 and one at -99 reads 0 without a
    // sign.
    const s32 positions[][2] = {{0, 0}, {10000, -10000}, {5000, 2500}, {-7345, 9999}, {123, -99}};
    for (const auto &p : positions) {
        sim::SetInput(INP_AILERON, p[0]);
        sim::SetInput(INP_RUDDER, p[1]);
        sim::Advance(300);
        for (int ch = 0; ch < 4; ch++) {
            // The label is compared with the mixer's output and not with the input, so the test
            // holds whatever the model's mixers do with the sticks.
            EXPECT_EQ(LabelText(&ct()->value[ch]), std::to_string(Channels[ch] / 100))
                << p[0] << "," << p[1] << " ch" << ch + 1;
        }
    }
}

TEST_F(Monitors, InputMonitorNamesTheInputsUntranslatedOnAlternateLines) {
    BootToMain();
    // The language is switched before the page opens; the English short names below show that
    // these labels bypass the translation.
    CONFIG_ReadLang((u8)LanguageIndex("Deutsch"));
    Open(PAGEID_INPUTMON);
    EXPECT_EQ(cp()->shown_bars, NUM_TX_INPUTS);
    EXPECT_EQ(LabelText(&ct()->chan[0]), "AIL");
    // Odd entries begin with a newline and even ones do not, so neighbouring names stand on
    // different lines.
    EXPECT_EQ(LabelText(&ct()->chan[1]), "\nELE");
    EXPECT_EQ(LabelText(&ct()->chan[10]), "GEAR0");
    sim::SetInput(INP_AILERON, 5000);
    sim::Advance(300);
    EXPECT_EQ(LabelText(&ct()->value[0]), "50");
    Shot("inputmon");
}

TEST_F(Monitors, InputMonitorListsTrainerInputsFirstAndSkipsInputsNotFitted) {
    BootToMain();
    // Trainer inputs count only when both top bits of num_ppmin are set (192); the low bits give
    // their number, so 192 | 3 makes 18 + 3 = 21 bars. In the last case (1 << INP_RUD_DR0) - 2
    // sets the bits from 1 up to the one below INP_RUD_DR0, which hides four sticks: 18 - 4 + 1 =
    // 15.
    const struct {
        u8 num_ppmin;
        u32 ignore_src;
        int bars;
        const char *first, *second;
    } cases[] = {
        {0, 0, 18, "AIL", "\nELE"},
        {191, 0, 18, "AIL", "\nELE"},                                // below 192: no trainer inputs
        {192 | 3, 0, 21, "PPM1", "\nPPM2"},                          // three trainer inputs
        {0, 1u << INP_AILERON, 17, "ELE", "\nTHR"},                  // bit n: input n is not fitted
        {192 | 1, (1u << INP_RUD_DR0) - 2, 15, "PPM1", "\nRUD DR0"}, // sticks 1-4 not fitted
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bars);
        Model.num_ppmin = c.num_ppmin;
        Transmitter.ignore_src = c.ignore_src;
        Open(PAGEID_INPUTMON);
        EXPECT_EQ(cp()->num_bars, c.bars);
        EXPECT_EQ(LabelText(&ct()->chan[0]), c.first);
        EXPECT_EQ(LabelText(&ct()->chan[1]), c.second);
        // Going back to the main page makes the next Open build the list again with the new
        // settings.
        Press(EXIT);
    }
    Transmitter.ignore_src = 0;
}

TEST_F(Monitors, LockedButtonMonitorShowsExitWithoutLeaving) {
    BootToMain();
    Open(PAGEID_BTNMON);
    // Button numbers start at 1 and the label array at 0, hence the - 1.
    guiLabel_t *exit_ind = &ct()->chan[BUT_EXIT - 1];
    EXPECT_EQ(LabelText(&ct()->lock), "Touch to Lock");
    EXPECT_EQ(LabelText(&ct()->value[BUT_EXIT - 1]), "Exit");
    EXPECT_EQ(exit_ind->header.box.x, 60); // -(-80) - 20
    EXPECT_EQ(exit_ind->header.box.y, 180);
    Tap(160, 150, 200);
    EXPECT_EQ(LabelText(&ct()->lock), "Touch to Unlock");
    // The button is held down rather than pressed and released, so that the highlight can be seen
    // while it lasts. It is let go again before the unlocking tap, so the held press cannot count
    // as a command to leave.
    sim::SetButtons(EXIT);
    sim::Advance(300);
    EXPECT_EQ(exit_ind->desc.fill_color, Display.font[FONT_SMALLBOXNEG].fill_color);
    Shot("btnmon_locked");
    sim::SetButtons(0);
    sim::Advance(300);
    EXPECT_EQ(exit_ind->desc.fill_color, Display.font[FONT_SMALLBOX].fill_color);
    EXPECT_EQ(PAGE_GetID(), PAGEID_BTNMON);

    Tap(160, 150, 200); // unlock: exit acts again
    EXPECT_EQ(LabelText(&ct()->lock), "Touch to Lock");
    Press(EXIT);
    EXPECT_EQ(PAGE_GetID(), PAGEID_MAIN);
}

TEST_F(Monitors, ScannerSweepsTheBandOnTheLoopBackAndLeavingRestartsTheRadio) {
    BootZarnModel();
    sim::SetLoopback(true);
    // The radio must be sending before the scanner takes it over, or the restart checked at the
    // end would prove nothing.
    ASSERT_TRUE(RadioSends());
    Open(PAGEID_SCANNER);
    struct scanner_page *sp = &pagemem.u.scanner_page;
    struct scanner_obj *so = &gui_objs.u.scanner;
    Shot("scanner_off");
    sim::ClearBusLog();
    Tap(56, 52); // "Turn On"
    ASSERT_EQ(sp->enable, 1);
    sim::Advance(12000);
    // The receiver is set to listen with the amplifier and tuned channel by channel.
    bool rx_cfg = false, tuned[3] = {false, false, false};
    for (const auto &t : sim::BusTransactions(CYRF6936)) {
        // A register write is two bytes: the register number with bit 7 set, then the value.
        // Longer and shorter transfers are passed over.
        if (t.out.size() != 2) continue;
        if (t.out[0] == (0x80 | CYRF_06_RX_CFG) && t.out[1] == 0x4A) rx_cfg = true;
        // The limit of 3 also keeps the value inside the tuned array.
        if (t.out[0] == (0x80 | CYRF_00_CHANNEL) && t.out[1] < 3) tuned[t.out[1]] = true;
    }
    EXPECT_TRUE(rx_cfg);
    EXPECT_TRUE(tuned[0] && tuned[1] && tuned[2]);
    int measured = 0;
    for (int c = 0; c < SCANNER_CHANNELS; c++) {
        // Zero marks a channel without a reading yet; the sweep need not have covered the whole
        // band in the 12 s.
        if (sp->channelnoise[c] == 0) continue;
        measured++;
        EXPECT_GE(sp->channelnoise[c], 3) << c;
        EXPECT_LE(sp->channelnoise[c], 11) << c;
    }
    EXPECT_GE(measured, 5);
    // The measured channels' bars have risen from the bottom.
    int filled = 0;
    for (int c = 0; c < 4; c++)
        filled += Count(so->bar[c].header.box.x, 100, 4, 131, Display.bargraph.fg_color_pos);
    EXPECT_GT(filled, 0);
    Shot("scanner_on");

    Press(EXIT);
    EXPECT_EQ(PAGE_GetID(), PAGEID_MAIN);
    EXPECT_TRUE(RadioSends());
    // RadioSends accepts any traffic, so the log it leaves is also searched for a write of the
    // packet length, which belongs to sending and not to scanning.
    bool data_packet = false;
    for (const auto &t : sim::BusTransactions(CYRF6936))
        data_packet |= !t.out.empty() && t.out[0] == (0x80 | CYRF_01_TX_LENGTH);
    EXPECT_TRUE(data_packet);
}

TEST_F(Monitors, RangeTestWithoutPowerAmplifierIsNotPossible) {
    BootToMain();
    Transmitter.module_poweramp = 0;
    Open(PAGEID_RANGE);
    EXPECT_EQ(LabelText(&gui_objs.u.range.info), "No range test possible.");
    // The button is not created at all, so there is nothing to tap that could start a test.
    EXPECT_FALSE(OBJ_IS_USED(&gui_objs.u.range.button.header));
    Shot("range_none");
}

TEST_F(Monitors, RangeTestLowersThePowerUntilStoppedOrLeft) {
    BootToMain();
    // The message and the restored values below rely on this starting power.
    ASSERT_EQ(Model.tx_power, TXPOWER_150mW);
    Open(PAGEID_RANGE);
    Tap(82, 52); // "Start test"
    EXPECT_EQ(Model.tx_power, TXPOWER_100uW);
    EXPECT_EQ(LabelText(&gui_objs.u.range.info), "Power reduced to 100uW from 150mW.");
    Shot("range_on");
    Tap(82, 52); // "Stop test"
    EXPECT_EQ(Model.tx_power, TXPOWER_150mW);
    // The same button starts and stops the test. It is started again here to check that leaving
    // the page also brings back the full power.
    Tap(82, 52);
    ASSERT_EQ(Model.tx_power, TXPOWER_100uW);
    Press(EXIT);
    EXPECT_EQ(Model.tx_power, TXPOWER_150mW);

    Open(PAGEID_RANGE);
    Tap(82, 52);
    ASSERT_EQ(Model.tx_power, TXPOWER_100uW);
    sim::PowerOff(); // ended before the model is saved
    sim::Advance(1500);
    EXPECT_EQ(Model.tx_power, TXPOWER_150mW);
}

// Row reads the text as the open page shows it, while Line asks the log directly and needs no
// page.
class DebugLog : public PageTest {
  protected:
    std::string Row(int i) {
        guiLabel_t *l = &gui_objs.u.debuglog.line[i];
        return l->strCallback(&l->header, l->cb_data);
    }
    std::string Line(int i) {
        // One byte more than the whole log, so the longest possible line fits with its terminator.
        char buf[DEBUGLOG_SIZE + 1];
        return DEBUGLOG_GetLine(i, buf, sizeof(buf)) ? buf : "(none)";
    }
};

TEST_F(DebugLog, PageShowsTheConsoleLinesNewestFirst) {
    BootToMain();
    PAGE_PushByID(PAGEID_DEBUGLOG, 0);
    sim::Advance(300);
    tfp_printf("first %d\n", 1);
    tfp_printf("second %s\n", "line");
    // Text without a line end already counts as the newest line, so it takes row 0 and moves the
    // finished ones down.
    tfp_printf("in progress");
    sim::Advance(300);
    EXPECT_EQ(Row(0), "0:in progress");
    EXPECT_EQ(Row(1), "1:second line");
    EXPECT_EQ(Row(2), "2:first 1");
    EXPECT_EQ(Row(0).size() > 2, true);
    Shot("debuglog");
    tfp_printf("\n");
    sim::Advance(300);
    EXPECT_EQ(Row(0), "0:in progress"); // an ended line stays the newest until another begins
}

// Lines of 10 characters with their ends: 20 of them fill the 200-byte ring.
TEST_F(DebugLog, FullRingDropsTheOldestWholeLine) {
    for (int i = 0; i < 40; i++)
        tfp_printf("line-%04d\n", i);
    // 19 whole lines fit beside the free byte the ring keeps; never a cut one.
    EXPECT_EQ(Line(0), "line-0039");
    // Index 18 is 39 - 18 = 21. The 19 lines take 190 bytes, and a twentieth would need all 200.
    EXPECT_EQ(Line(18), "line-0021");
    EXPECT_EQ(Line(19), "(none)");
    tfp_printf("x");
    EXPECT_EQ(Line(0), "x");
    EXPECT_EQ(Line(1), "line-0039");
    EXPECT_EQ(Line(18), "line-0022"); // 0021 gave way for the new character
    // A line that lost its beginning would be shorter than 9 characters or would not start with
    // "line-".
    for (int i = 0; i < 20; i++) {
        std::string line = Line(i);
        EXPECT_TRUE(line == "(none)" || line == "x" ||
                    (line.size() == 9 && line.rfind("line-", 0) == 0))
            << i << ": " << line;
    }
}

TEST_F(DebugLog, LineLongerThanTheRingIsNotKept) {
    tfp_printf("short\n");
    std::string lng(300, 'a');
    tfp_printf("%s\n", lng.c_str());
    tfp_printf("after\n");
    // The 300 characters overrun the 200-byte ring, so the long line is lost and pushes "short"
    // out as well. Only the text written afterwards can be read.
    EXPECT_EQ(Line(0), "after");
    EXPECT_EQ(Line(1), "(none)");
}

} // namespace
