/*
 * Checks the PPM, USB joystick and RF test protocols through what they leave in the radio log, on
 * the console and on the simulated bus. PPM and the joystick have no chip traffic to decode, so
 * their tests compare log lines with the time cut off. The RF test cases compare the bytes of each
 * chip-select period with an expected list, or replay the recorded bus events through the log
 * decoder to check packet times. Options, channels and the log are global, so a test sets its
 * options, starts the protocol, drops old output and only then advances the clock.
 */
#include "chip_fixture.h"
#include "protocol/interface.h"
#include "protocol/testrf_cc2500_regs.h"
#include "target/common/emu/radiolog.h"

#include <sstream>
#include <string>

namespace {

using Lines = std::vector<std::string>;

// On the simulated host, as on the desktop, one protocol timer unit (a microsecond on the
// transmitter) is one millisecond.
class PseudoProtocol : public ChipTest {
  protected:
    void SetUp() override {
        ChipTest::SetUp();
        // Reset comes before Start, so lines and state left by an earlier test are gone when
        // logging begins. The time base of 0 keeps the simulated clock's own times in the lines.
        RADIOLOG_Reset();
        RADIOLOG_Start(-1, 0); // lines stay to be taken
        Model.num_channels = 8;
    }
    void TearDown() override {
        // The protocol is stopped before the log is reset, so it cannot add lines to a log that
        // was just emptied.
        PROTOCOL_DeInit();
        RADIOLOG_Reset();
        ChipTest::TearDown();
    }
    static void Start(enum Protocols protocol) {
        Model.protocol = protocol;
        // The argument 1 starts the protocol without waiting for safe sticks.
        PROTOCOL_Init(1);
    }
    static Lines Taken() {
        Lines lines;
        char line[RADIOLOG_LINE_LEN];
        // Taking a line removes it. A call whose result is ignored therefore discards everything
        // logged so far, which the tests use to drop start-up output.
        while (RADIOLOG_TakeLine(line, sizeof(line)))
            lines.push_back(line);
        return lines;
    }
    // The lines without their time.
    static Lines Values() {
        Lines values;
        for (const std::string &line : Taken())
            values.push_back(line.substr(line.find(' ') + 1));
        return values;
    }
    static void SetChannels(std::initializer_list<s32> values) {
        // Fills from the first channel on; channels beyond the list keep their old values, and the
        // list must not be longer than Channels.
        int i = 0;
        for (s32 v : values)
            Channels[i++] = v;
    }
};

// --- PPM -------------------------------------------------------------------------------------

TEST_F(PseudoProtocol, PpmPulseWidthsAroundTheCentre) {
    // The width is center + value * delta / 10000, limited to 1..65535. For the mixer limit, 32767
    // * 700 / 10000 is 2293 after truncation, and 1800 + 2293 = 4093. For the last case 32767 *
    // 32000 / 10000 is 104854, which with 32000 added is beyond 65535 and is cut to it.
    struct Case {
        const char *name;
        s16 center, delta;
        s32 value;
        unsigned width;
    } cases[] = {
        {"-100 %", 1100, 400, -10000, 700},
        {"0", 1100, 400, 0, 1100},
        {"+100 %", 1100, 400, 10000, 1500},
        {"truncated toward zero", 1100, 400, -24, 1100}, // -24 * 400 / 10000 = -0.96
        {"mixer limit high", 1800, 700, 32767, 4093},
        {"a width of 0 would end the frame", 1100, 400, -27500, 1},
        {"below 0 would wrap to 65 ms", 1000, 700, -32768, 1},
        {"beyond 16 bits", 32000, 32000, 32767, 65535},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The second channel stays at 0, so its pulse must always equal the centre, whatever the
        // first one is cut to.
        Model.num_channels = 2;
        Model.proto_opts[0] = c.center;
        Model.proto_opts[1] = c.delta;
        Model.proto_opts[2] = 300;
        Model.proto_opts[3] = 22500;
        SetChannels({c.value, 0});
        Start(PROTOCOL_PPM);
        Taken();
        // Just long enough for the first frame, so exactly one line is expected.
        sim::Advance(1000);
        EXPECT_EQ(Values(), (Lines{"PPM low=300 " + std::to_string(c.width) + " " +
                                   std::to_string(c.center) + "\n"}));
    }
}

TEST_F(PseudoProtocol, PpmFramesEvery3000WithTheDefaultsFilledIn) {
    // The options are not set here, so the protocol has to fill them in. The last channel at 10000
    // shows the default delta: 1500 - 1100 = 400.
    SetChannels({0, 0, 0, 0, 0, 0, 0, 10000});
    Start(PROTOCOL_PPM);
    EXPECT_EQ(Model.proto_opts[0], 1100);
    EXPECT_EQ(Model.proto_opts[3], 22500);
    sim::ClearConsole();
    // The first frame comes after 1000 and the next ones 3000 apart, at 4000 and 7000, which makes
    // three.
    sim::Advance(1000 + 3000 * 2);
    const std::string frame = "PPM low=400 1100 1100 1100 1100 1100 1100 1100 1500\n";
    EXPECT_EQ(Values(), (Lines{frame, frame, frame}));
    // The console line of the desktop host as well.
    EXPECT_NE(sim::Console().find("PPM: low=400 1100 1100 1100 1100 1100 1100 1100 1500 \n"),
              std::string::npos);
}

TEST_F(PseudoProtocol, PpmStaysOffWhileTheTrainerPortReadsATrainer) {
    // The shift binds before the or, so this is 0x48: a 1 from bit 6 up and the number 8 below it.
    Model.num_ppmin = 1 << 6 | 8;
    Start(PROTOCOL_PPM);
    // Frames would have been due at 1000, 4000, 7000 and 10000, so an empty log means the output
    // is off and not merely late.
    sim::Advance(10000);
    EXPECT_TRUE(Taken().empty());
}

TEST_F(PseudoProtocol, PpmChannelCountIsCappedToThePulseTable) {
    Model.num_channels = 40; // a model file is read without range checks
    Start(PROTOCOL_PPM);
    sim::Advance(1000);
    Lines lines = Values();
    // Fatal, because lines[0] is read next.
    ASSERT_EQ(lines.size(), 1u);
    std::istringstream in(lines[0]);
    std::string word;
    // The loop counts each word, so starting at -2 leaves only the pulse widths in the total.
    int pulses = -2; // "PPM" and "low=400"
    while (in >> word)
        pulses++;
    EXPECT_EQ(pulses, NUM_OUT_CHANNELS);
}

// --- USB joystick ----------------------------------------------------------------------------

TEST_F(PseudoProtocol, JoystickReportFromTheChannels) {
    // An axis is value / 100, truncated toward zero and limited to -127..127: -150 gives -1, 99
    // gives 0, and 12800 gives 128, cut to 127. Channels from the ninth on are buttons, pressed
    // from 100 up, so 101 and 100 set bits 0 and 1 (03) while 99 does not. In the last case the
    // values 700 and 800 lie beyond num_channels and must read as 0.
    struct Case {
        const char *name;
        u8 num_channels;
        std::vector<s32> channels;
        std::string report;
    } cases[] = {
        {"axes",
         8,
         {10000, 12800, -12800, -150, 99, -10000, 0, 5000},
         "USBHID axes=100,127,-127,-1,0,-100,0,50 buttons=00\n"},
        {"buttons from channels 9-12",
         12,
         {0, 0, 0, 0, 0, 0, 0, 0, 101, 100, 99, -5000},
         "USBHID axes=0,0,0,0,0,0,0,0 buttons=03\n"},
        {"only the channels there are",
         6,
         {100, 200, 300, 400, 500, 600, 700, 800, 10000, 10000, 10000, 10000},
         "USBHID axes=1,2,3,4,5,6,0,0 buttons=00\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Writes the whole array, with zeros past the case's own values, so nothing from the
        // previous case is left in the later channels.
        for (int i = 0; i < NUM_OUT_CHANNELS; i++)
            Channels[i] = i < (int)c.channels.size() ? c.channels[i] : 0;
        Model.num_channels = c.num_channels;
        Start(PROTOCOL_USBHID);
        Taken();
        // Long enough for two reports, which must be identical since the channels do not change.
        sim::Advance(1000 + 50000);
        EXPECT_EQ(Values(), (Lines{c.report, c.report}));
    }
}

// --- RF test ---------------------------------------------------------------------------------

class RfTest : public PseudoProtocol {
  protected:
    void SetUp() override {
        // The base set-up runs first; option 0, the radio to key, is left to each test.
        PseudoProtocol::SetUp();
        Model.proto_opts[1] = 5;  // power
        Model.proto_opts[2] = 33; // channel
        Model.proto_opts[3] = 10; // ms
    }
    static std::vector<Bytes> SetUpPeriods(int radio) {
        Model.proto_opts[0] = (s16)radio;
        Model.protocol = PROTOCOL_TESTRF;
        sim::ClearBusLog();
        // Calls the command function directly after clearing the bus log, so the log holds only
        // what the init command puts on the bus. The module number serves both as the option value
        // and as the filter for the periods returned.
        TESTRF_Cmds(PROTOCMD_INIT);
        return Periods(radio);
    }
    // The packets on the bus so far, as the desktop's radio log shows them.
    static Lines Decoded() {
        // The reset drops lines and chip state gathered before, so the result depends only on the
        // bus log. Events are replayed in recorded order, because a byte belongs to the module
        // selected before it.
        RADIOLOG_Reset();
        RADIOLOG_Start(-1, 0);
        for (const sim::BusEvent &e : sim::BusLog()) {
            if (e.kind == sim::BUS_SELECT) RADIOLOG_Select(e.module, e.ms);
            if (e.kind == sim::BUS_DESELECT) RADIOLOG_Deselect();
            if (e.kind == sim::BUS_XFER) RADIOLOG_Xfer(e.out);
        }
        return Taken();
    }
};

TEST_F(RfTest, ResetsEveryFittedModuleAndSaysWhichItKeys) {
    // A port of 0 marks the module as not fitted.
    Transmitter.module_enable[A7105].port = 0;
    Model.proto_opts[0] = CC2500;
    Model.protocol = PROTOCOL_TESTRF;
    sim::ClearConsole();
    sim::ClearBusLog();
    TESTRF_Cmds(PROTOCMD_INIT);
    EXPECT_EQ(sim::Console(), "TestRF: Proto: 2\n");
    // Adds a module only when it differs from the last one, so a run of transactions to one chip
    // folds into a single entry. The result is the order in which chips are visited, not the
    // number of accesses.
    std::vector<int> order;
    for (const sim::BusTransaction &t : sim::BusTransactions())
        if (order.empty() || order.back() != t.module) order.push_back(t.module);
    // CYRF6936 (its reset is the host's, off the bus), nRF24L01, no A7105, CC2500 reset and
    // set-up.
    EXPECT_EQ(order, (std::vector<int>{NRF24L01, CC2500}));
}

TEST_F(RfTest, Cc2500SetUp) {
    // In 0x8E the top bit marks a read, and the 0x00 after it only clocks the answer out.
    std::vector<Bytes> expected = {{0x30}, {0x02, 0x2F}, {0x00, 0x2F}, {0x8E, 0x00}}; // reset
    for (const CC2500_RegValue &r : TESTRF_CC2500_Regs)
        expected.push_back({r.reg, r.value});
    // The register list already holds a value for 0x0A, so the chosen channel has to be written
    // after the list or it would be overwritten.
    expected.push_back({0x0A, 33});
    expected.push_back({0x00, 0x2F}); // transmit mode
    expected.push_back({0x02, 0x6F});
    expected.push_back({0x3E, 0xBB}); // power 5
    // Command strobes are single bytes without a value: flush transmit, flush receive, oscillator
    // off, idle.
    for (u8 s : {0x3B, 0x3A, 0x32, 0x36})
        expected.push_back({s});
    // The expected bytes come from the same table as the code under test, so this comparison
    // cannot notice a changed entry. That is why a few entries are pinned by number below.
    EXPECT_EQ(SetUpPeriods(CC2500), expected);
    // The register list as given, spot-checked: first, the channel entry, last.
    EXPECT_EQ(TESTRF_CC2500_REG_COUNT, 41u);
    EXPECT_EQ(TESTRF_CC2500_Regs[0].reg, 0x16);
    EXPECT_EQ(TESTRF_CC2500_Regs[17].reg, 0x0A);
    EXPECT_EQ(TESTRF_CC2500_Regs[17].value, 0xCD);
    EXPECT_EQ(TESTRF_CC2500_Regs[40].reg, 0x05);
    EXPECT_EQ(TESTRF_CC2500_Regs[40].value, 0x18);
}

TEST_F(RfTest, Nrf24l01SetUp) {
    std::vector<Bytes> periods = SetUpPeriods(NRF24L01);
    // The reset: flush, flush, NOP, status, off.
    std::vector<Bytes> expected = {{0xE1}, {0xE2}, {0xFF}, {0x07, 0xFF}, {0x20, 0x08}};
    // Registers are listed by bare number; 0x20 is the write command added to each, so register
    // 0x07 goes out as 0x27.
    for (std::pair<u8, u8> r : std::vector<std::pair<u8, u8>>{{0x00, 0x0A},
                                                              {0x01, 0x3F},
                                                              {0x02, 0x3F},
                                                              {0x03, 0x03},
                                                              {0x04, 0x1A},
                                                              {0x07, 0x70},
                                                              {0x0C, 0xC3},
                                                              {0x0D, 0xC4},
                                                              {0x0E, 0xC5},
                                                              {0x0F, 0xC6},
                                                              {0x11, 0x10},
                                                              {0x12, 0x10},
                                                              {0x13, 0x10},
                                                              {0x14, 0x10},
                                                              {0x15, 0x10},
                                                              {0x16, 0x10},
                                                              {0x17, 0x00},
                                                              {0x1C, 0x3F}})
        expected.push_back({(u8)(0x20 | r.first), r.second});
    expected.push_back({0x26, 0x07}); // 1 Mbit/s
    expected.push_back({0x50, 0x73}); // features
    expected.push_back({0x3C, 0x3F});
    expected.push_back({0x3D, 0x07});
    expected.push_back({0x50, 0x53}); // bank switch: an nRF24L01 stays in bank 0
    expected.push_back({0x07, 0xFF});
    expected.push_back({0x50, 0x53});
    expected.push_back({0x25, 33});   // channel
    // The same register as the data rate above. Level 2 sits from bit 1 up, which gives 0x04, and
    // the low bit of the earlier 0x07 stays set, making 0x05.
    expected.push_back({0x26, 0x05}); // power 5: level 2
    expected.push_back({0x27, 0x70}); // transmit mode
    // Powers the chip up with the receive bit clear, which selects transmit.
    expected.push_back({0x20, 0x0E});
    EXPECT_EQ(periods, expected);
}

TEST_F(RfTest, CyrfSetUp) {
    // Its reset is the host's and puts nothing on the bus.
    std::vector<Bytes> expected;
    // The top bit 0x80 marks a write and is added to each register number. Register 0x0F occurs
    // twice, first with 0x10 and finally with 0x28, so the order of the list matters.
    for (std::pair<u8, u8> r : std::vector<std::pair<u8, u8>>{{0x1D, 0x38},
                                                              {0x03, 0x08},
                                                              {0x06, 0x4A},
                                                              {0x0B, 0x00},
                                                              {0x10, 0xA4},
                                                              {0x11, 0x05},
                                                              {0x12, 0x0E},
                                                              {0x1B, 0x55},
                                                              {0x1C, 0x05},
                                                              {0x32, 0x3C},
                                                              {0x35, 0x14},
                                                              {0x39, 0x01},
                                                              {0x1E, 0x10},
                                                              {0x1F, 0x00},
                                                              {0x01, 0x10},
                                                              {0x0F, 0x10},
                                                              {0x27, 0x02},
                                                              {0x28, 0x02},
                                                              {0x0F, 0x28}})
        expected.push_back({(u8)(0x80 | r.first), r.second});
    expected.push_back({0x80, 33});   // channel
    expected.push_back({0x95, 0x00}); // CRC seed
    expected.push_back({0x96, 0x00});
    // Register 0x22 takes its eight bytes in one burst, so they share a single chip-select period.
    expected.push_back({0xA2, 0x1B, 0x05, 0xBA, 0x66, 0xC9, 0xB7, 0xAD, 0x58}); // SOP code
    expected.push_back({0x8F, 0x28});                                           // transmit mode
    expected.push_back({0x8E, 0x80});
    EXPECT_EQ(SetUpPeriods(CYRF6936), expected);
}

TEST_F(RfTest, A7105SetUpCalibratesAndEndsInStandby) {
    // Reset: mode register, front end off, PLL_II read, standby.
    std::vector<Bytes> expected = {{0x00, 0x00}, {0x0B, 0x33}, {0x0C, 0x33}, {0x50, 0x00}, {0xA0}};
    expected.push_back({0x06, 0x54, 0x75, 0xC5, 0x2A});
    // The position in the table is the register number, 16 to a row: the 9E that opens the second
    // row belongs to register 0x10. A "--" is a register that is not written here.
    const char *table = "-- 42 00 14 00 -- -- 00 00 00 00 01 21 05 00 50 "
                        "9E 4B 00 02 16 2B 12 00 62 80 80 00 0A 32 C3 0F "
                        "13 C3 00 -- 00 00 3B 00 17 47 80 03 01 45 18 00 "
                        "01 0F --";
    std::istringstream in(table);
    std::string value;
    // The counter also advances over "--", so removing one would shift all the values after it.
    for (u8 reg = 0; in >> value; reg++)
        if (value != "--") expected.push_back({reg, (u8)strtoul(value.c_str(), NULL, 16)});
    expected.push_back({0xA0});
    // 0x40 marks a read, so this reads register 0x02, the calibration control. The simulated bus
    // shows the calibration as finished, so the poll takes one read.
    const Bytes read_calc = {0x42, 0x00};
    // IF filter: start, read once, poll (done at once), the fail flag.
    for (const Bytes &p : std::vector<Bytes>{{0x02, 0x01}, read_calc, read_calc, {0x62, 0x00}})
        expected.push_back(p);
    expected.push_back({0x24, 0x13});
    expected.push_back({0x26, 0x3B});
    // Each channel is set, its calibration started and polled, and then the flag register 0x25 is
    // read (0x65).
    for (u8 ch : {0x00, 0xA0}) // VCO bank on the low and the high channel
        for (const Bytes &p :
             std::vector<Bytes>{{0x0F, ch}, {0x02, 0x02}, read_calc, read_calc, {0x65, 0x00}})
            expected.push_back(p);
    expected.push_back({0x25, 0x08});
    expected.push_back({0x0B, 0x33}); // transmit mode
    expected.push_back({0x0C, 0x31});
    expected.push_back({0xA0});
    EXPECT_EQ(SetUpPeriods(A7105), expected);
}

TEST_F(RfTest, SendsTheZeroPacketAtTheRateWithPowerSetOnce) {
    // The rate in milliseconds is limited to 5..50 and then multiplied by 1000: 0 becomes 5000 and
    // 200 becomes 50000.
    struct Case {
        int radio;
        s16 rate;
        u32 period;
    } cases[] = {{CC2500, 10, 10000},  {CC2500, 50, 50000}, {CC2500, 0, 5000},
                 {CC2500, 200, 50000}, {NRF24L01, 5, 5000}, {A7105, 20, 20000},
                 {CYRF6936, 30, 30000}};
    // Indexed by module number, so the names have to stay in the order of the module enum.
    const char *chip[] = {"CYRF6936", "A7105", "CC2500", "NRF24L01"};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << chip[c.radio] << " rate " << c.rate);
        Model.proto_opts[0] = (s16)c.radio;
        Model.proto_opts[3] = c.rate;
        sim::ClearBusLog();
        Start(PROTOCOL_TESTRF);
        u32 start = sim::Now();
        // The first packet comes 20000 after the start and then one follows each period, so three
        // periods more give four packets. For the A7105 at rate 20 they fall at 20000, 40000,
        // 60000 and 80000.
        sim::Advance(20000 + 3 * c.period);
        Lines lines = Decoded();
        ASSERT_EQ(lines.size(), 4u);
        for (size_t k = 0; k < lines.size(); k++) {
            std::istringstream in(lines[k]);
            u32 ms;
            std::string name;
            in >> ms >> name;
            EXPECT_EQ(ms - start, 20000 + c.period * k);
            EXPECT_EQ(name, chip[c.radio]);
            // The newline in the pattern ties the sixteen zero bytes to the end of the line.
            EXPECT_NE(lines[k].find(" 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"),
                      std::string::npos);
        }
    }
}

TEST_F(RfTest, PowerIsAppliedOnlyOnTheFirstTick) {
    Model.proto_opts[0] = CC2500;
    Start(PROTOCOL_TESTRF);
    // Cleared after the start, so the power write that belongs to the set-up is not counted.
    sim::ClearBusLog();
    sim::Advance(20000 + 4 * 10000); // five packets
    // A two-byte period to 0x3E is a power write and a lone 0x35 is the transmit strobe, one for
    // each packet.
    int power_writes = 0, packets = 0;
    for (const Bytes &p : Periods(CC2500))
        if (p.size() == 2 && p[0] == 0x3E)
            power_writes++;
        else if (p.size() == 1 && p[0] == 0x35)
            packets++;
    EXPECT_EQ(packets, 5);
    EXPECT_EQ(power_writes, 1);
}

TEST_F(RfTest, ARadioOutsideTheModulesOrNotFittedKeysNothing) {
    // Modules are numbered 0 to 3, so 4 is the first value outside the range. None of these may
    // even print the line naming the protocol.
    for (s16 radio : {4, -1, 99}) {
        Model.proto_opts[0] = radio;
        sim::ClearConsole();
        Start(PROTOCOL_TESTRF);
        EXPECT_EQ(sim::Console(), "");
    }
    Transmitter.module_enable[NRF24L01].port = 0;
    Model.proto_opts[0] = NRF24L01;
    Start(PROTOCOL_TESTRF);
    Taken();
    // Past 20000, when a fitted module would have sent its first packet.
    sim::Advance(25000);
    EXPECT_TRUE(Taken().empty());
}

} // namespace
