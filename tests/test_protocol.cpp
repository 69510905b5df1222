/*
 * Exercises the protocol layer: loading, starting, binding and stopping the model's protocol, the
 * throttle safety check, module probing and the option lists. A test sets up the global Model and
 * Transmitter, calls PROTOCOL functions, and then looks at return values, console text, the
 * simulated bus log or a timer of its own. CFlie is the usual subject, because its handler's
 * commands can be read back from the console. Since the state is global, the fixture unloads the
 * protocol before and after a test. Loading and starting are separate steps, and a start can be
 * held back by a safety or module dialog until PROTOCOL_CheckDialogs or a new PROTOCOL_Init
 * releases it.
 */
#include "sim_fixture.h"
#include "gui/dialog.h"
#include "gui/gui.h"
#include "pages/320x240x16/dialogs.h"
#include "pages/320x240x16/pages.h"
#include "protocol/protocol.h"
#include "config/hardware.h"
#include "inputs.h"
#include "telemetry.h"

#include <string>
#include <vector>

namespace {

// Calls of the test's own timer callback since the last reset; TimerSurvives decides by it whether
// the timer is still running.
int timer_calls;
u16 count_timer_calls(void) {
    timer_calls++;
    return 1;
}

class Protocol : public SimTest {
  protected:
    void SetUp() override {
        SimTest::SetUp();
        GUI_Init(); // no dialog of an earlier test is still open
        memset(&gui_objs, 0, sizeof(gui_objs));
        PROTOCOL_DeInit(); // whatever an earlier test left loaded; Model.protocol is now NONE
        PROTOCOL_Load(0);
        MIXER_Init();
        timer_calls = 0;
        // Cleared at the end, so that a test sees only the output and bus traffic it causes
        // itself. Tests that expect an empty log or look at the first command depend on this.
        sim::ClearConsole();
        sim::ClearBusLog();
    }
    void TearDown() override {
        // Stops the handler while the test's protocol is still selected, then loads NONE so that
        // no handler stays loaded for the next test. The base class is torn down after that.
        PROTOCOL_DeInit();
        Model.protocol = PROTOCOL_NONE;
        PROTOCOL_Load(0);
        SimTest::TearDown();
    }

    // A non-zero port is what marks a module as fitted; setting it to 0 takes the module away
    // again. The port and pin values merely differ from module to module.
    static void Fit(int module) {
        Transmitter.module_enable[module].port = 0x1000 + module;
        Transmitter.module_enable[module].pin = 1 << module;
    }
    static void FitAllTransceivers() {
        for (int m = CYRF6936; m <= NRF24L01; m++)
            Fit(m);
    }
    // Loads the handler without calling PROTOCOL_Init, for tests that need its answers but not a
    // started protocol.
    static void Select(enum Protocols p) {
        Model.protocol = p;
        PROTOCOL_Load(0);
    }
    // This is the mixer's live input array, so a value written here is seen by the next
    // PROTOCOL_CheckSafe without running the mixer.
    static volatile s32 *Raw() { return MIXER_GetInputs(); }
    // Output channel ch (0-based) before its limit stage.
    static void SetChannel(int ch, s32 value) { Raw()[INPUT_FIRST_CHANNEL + ch] = value; }

    // The commands the Crazyflie handler was sent since the console was last cleared.
    static std::vector<int> CFlieCommands() {
        std::vector<int> cmds;
        std::string text = sim::Console();
        const std::string tag = "CFlie_Cmds ";
        // Searching on from at + 1 steps past the tag just found, so the commands come out in the
        // order they were sent. std::stoi reads the number after the tag and stops at the first
        // non-digit.
        for (size_t at = text.find(tag); at != std::string::npos; at = text.find(tag, at + 1))
            cmds.push_back(std::stoi(text.substr(at + tag.size())));
        return cmds;
    }
    // Looks at everything since the console was last cleared, so a caller interested in one step
    // has to clear the console before it.
    static bool Sent(int cmd) {
        for (int c : CFlieCommands())
            if (c == cmd) return true;
        return false;
    }

    // Arms a protocol timer of the test's own; true if it still runs after action.
    template <typename F> static bool TimerSurvives(F action) {
        // The count is reset after action, so calls made during action do not matter. If action
        // stopped or replaced the timer, the following 10 ticks leave the count at 0.
        CLOCK_StartTimer(1, count_timer_calls);
        action();
        timer_calls = 0;
        sim::Advance(10);
        return timer_calls > 0;
    }
};

// What one protocol should answer once its module is fitted. TX_MODULE_LAST stands for a protocol
// that needs no transceiver, and a null map for one without a stick order.
struct ProtocolRow {
    enum Protocols id;
    const char *name;
    int module;
    const u8 *map;
    int max_channels, default_channels;
};

// clang-format off
const ProtocolRow protocol_rows[] = {
    {PROTOCOL_NONE, "None", TX_MODULE_LAST, nullptr, 12, 12},
    {PROTOCOL_ZARN, "ZARN", CYRF6936, EATRG, 12, 8},
    {PROTOCOL_WK2801, "WK2801", CYRF6936, EATRG, 8, 8},
    {PROTOCOL_WK2601, "WK2601", CYRF6936, EATRG, 7, 6},
    {PROTOCOL_WK2401, "WK2401", CYRF6936, EATRG, 4, 4},
    {PROTOCOL_DSM2, "DSM2", CYRF6936, TAERG, 12, 7},
    {PROTOCOL_DSMX, "DSMX", CYRF6936, TAERG, 12, 7},
    {PROTOCOL_J6PRO, "J6Pro", CYRF6936, AETRG, 12, 6},
    {PROTOCOL_FLYSKY, "Flysky", A7105, AETRG, 12, 8},
    {PROTOCOL_AFHDS2A, "AFHDS-2A", A7105, AETRG, 12, 8},
    {PROTOCOL_HUBSAN, "Hubsan4", A7105, AETRG, 11, 11},
    {PROTOCOL_JOYSWAY, "Joysway", A7105, AETRG, 4, 4},
    {PROTOCOL_FRSKY2WAY, "Frsky", CC2500, AETRG, 8, 8},
    {PROTOCOL_FRSKY1WAY, "Frsky-V8", CC2500, AETRG, 8, 8},
    {PROTOCOL_FRSKYX, "FrskyX", CC2500, AETRG, 12, 8},
    {PROTOCOL_SKYARTEC, "Skyartec", CC2500, AETRG, 7, 7},
    {PROTOCOL_SFHSS, "S-FHSS", CC2500, AETRG, 8, 8},
    {PROTOCOL_V202, "V202", NRF24L01, AETRG, 12, 6},
    {PROTOCOL_SLT, "SLT", NRF24L01, AETRG, 6, 6},
    {PROTOCOL_HiSky, "HiSky", NRF24L01, AETRG, 7, 6},
    {PROTOCOL_YD717, "YD717", NRF24L01, AETRG, 9, 5},
    {PROTOCOL_SymaX, "SymaX", NRF24L01, AETRG, 9, 6},
    {PROTOCOL_CFlie, "CFlie", NRF24L01, AETRG, 5, 5},
    {PROTOCOL_H377, "H377", NRF24L01, AETRG, 6, 6},
    {PROTOCOL_HM830, "HM830", NRF24L01, TAERG, 5, 5},
    {PROTOCOL_KN, "KN", NRF24L01, TAERG, 11, 11},
    {PROTOCOL_ESKY150, "ESky150", NRF24L01, TAERG, 7, 4},
    {PROTOCOL_ESKY, "ESky", NRF24L01, AETRG, 6, 6},
    {PROTOCOL_BLUEFLY, "BlueFly", NRF24L01, AETRG, 6, 6},
    {PROTOCOL_CX10, "CX10", NRF24L01, AETRG, 12, 5},
    {PROTOCOL_CG023, "CG023", NRF24L01, AETRG, 9, 9},
    {PROTOCOL_HONTAI, "HonTai", NRF24L01, AETRG, 11, 11},
    {PROTOCOL_FY326, "FY326", NRF24L01, AETRG, 11, 11},
    {PROTOCOL_BAYANG, "Bayang", NRF24L01, AETRG, 11, 11},
    {PROTOCOL_H8_3D, "H8-3D", NRF24L01, AETRG, 11, 11},
    {PROTOCOL_MJXQ, "MJXq", NRF24L01, AETRG, 12, 12},
    {PROTOCOL_MT99XX, "MT99XX", NRF24L01, AETRG, 9, 9},
    {PROTOCOL_ASSAN, "ASSAN", NRF24L01, AETRG, 8, 8},
    {PROTOCOL_FQ777, "FQ777", NRF24L01, AETRG, 10, 10},
    {PROTOCOL_INAV, "iNAV", NRF24L01, AETRG, 12, 12}, // answers 16, capped
    {PROTOCOL_Q303, "Q303", NRF24L01, AETRG, 11, 11},
    {PROTOCOL_PPM, "PPM", TX_MODULE_LAST, nullptr, 10, 6}, // 10 while its options are unset
    {PROTOCOL_USBHID, "USBHID", TX_MODULE_LAST, nullptr, 12, 6},
    {PROTOCOL_TESTRF, "TESTRF", TX_MODULE_LAST, nullptr, 12, 6},
};
// clang-format on
static_assert(ARRAY_SIZE(protocol_rows) == PROTOCOL_COUNT, "a row per protocol");

TEST_F(Protocol, EveryProtocolHasItsNameMapModuleAndChannelCounts) {
    EXPECT_EQ(ARRAY_SIZE(ProtocolNames), (size_t)PROTOCOL_COUNT);
    EXPECT_EQ(ARRAY_SIZE(ProtocolChannelMap), (size_t)PROTOCOL_COUNT);
    for (const ProtocolRow &row : protocol_rows) {
        SCOPED_TRACE(row.name);
        // An assertion that ends the test, because the id indexes both tables in the next lines.
        ASSERT_LT(row.id, PROTOCOL_COUNT);
        EXPECT_STREQ(ProtocolNames[row.id], row.name);
        EXPECT_EQ(ProtocolChannelMap[row.id], row.map);

        // Starts each row from the same hardware, with the four transceivers fitted, so that
        // Select finds the module it needs.
        memset(&Transmitter, 0, sizeof(Transmitter));
        FitAllTransceivers();
        Select(row.id);
        EXPECT_EQ(PROTOCOL_NumChannels(), row.max_channels);
        EXPECT_EQ(PROTOCOL_DefaultNumChannels(), row.default_channels);
        EXPECT_TRUE(PROTOCOL_HasModule(row.id));
        // Takes away one transceiver at a time and puts it back. Only the loss of the row's own
        // module may change the answer; for a TX_MODULE_LAST row m never equals row.module, so the
        // answer must stay true throughout.
        for (int m = CYRF6936; m <= NRF24L01; m++) {
            Transmitter.module_enable[m].port = 0;
            EXPECT_EQ(PROTOCOL_HasModule(row.id), m != row.module) << "without module " << m;
            Fit(m);
        }
    }
    // With the needed module present, no Select may have complained, and asking PROTOCOL_HasModule
    // about an absent one must not print anything either.
    EXPECT_EQ(sim::Console().find("Module is not defined!"), std::string::npos);
}

TEST_F(Protocol, ChannelMapsListTheFirstFiveSticks) {
    const u8 eatrg[] = {INP_ELEVATOR, INP_AILERON, INP_THROTTLE, INP_RUDDER, INP_GEAR1};
    const u8 taerg[] = {INP_THROTTLE, INP_AILERON, INP_ELEVATOR, INP_RUDDER, INP_GEAR1};
    const u8 aetrg[] = {INP_AILERON, INP_ELEVATOR, INP_THROTTLE, INP_RUDDER, INP_GEAR1};
    EXPECT_EQ(memcmp(EATRG, eatrg, PROTO_MAP_LEN), 0);
    EXPECT_EQ(memcmp(TAERG, taerg, PROTO_MAP_LEN), 0);
    EXPECT_EQ(memcmp(AETRG, aetrg, PROTO_MAP_LEN), 0);
}

TEST_F(Protocol, NoProtocolAnswersItsDefaults) {
    // PROTOCOL_COUNT is one past the last valid id and must behave like NONE instead of indexing
    // beyond the tables.
    for (int protocol : {(int)PROTOCOL_NONE, (int)PROTOCOL_COUNT}) {
        SCOPED_TRACE(protocol);
        Model.protocol = (enum Protocols)protocol;
        // Non-zero on purpose: PROTOCOL_CurrentID must still answer 0 and automatic binding must
        // still be reported, so neither may simply follow fixed_id when no protocol is loaded.
        Model.fixed_id = 4321;
        PROTOCOL_Load(0);
        EXPECT_EQ(PROTOCOL_NumChannels(), 12);
        EXPECT_EQ(PROTOCOL_DefaultNumChannels(), 12);
        EXPECT_EQ(PROTOCOL_AutoBindEnabled(), 1);
        EXPECT_EQ(PROTOCOL_GetTelemetryState(), PROTO_TELEM_UNSUPPORTED);
        EXPECT_EQ(PROTOCOL_GetTelemetryType(), TELEM_ZARN);
        EXPECT_EQ(PROTOCOL_GetOptions(), nullptr);
        EXPECT_EQ(PROTOCOL_CurrentID(), 0u);
        // Without a map the second argument comes back unchanged; 77 is just a recognizable
        // fallback.
        EXPECT_EQ(PROTOCOL_MapChannel(INP_THROTTLE, 77), 77);
        EXPECT_EQ(PROTOCOL_HasPowerAmp(protocol), 0);
        EXPECT_FALSE(TimerSurvives([] { PROTOCOL_Init(0); }));
        EXPECT_FALSE(PROTOCOL_WaitingForSafe());
    }
}

TEST_F(Protocol, ProtocolWithoutItsModuleIsNeverStarted) {
    Fit(CYRF6936);
    Model.protocol = PROTOCOL_CFlie; // NRF24L01 is not fitted
    Model.fixed_id = 99;
    PROTOCOL_Load(0);
    // rfind with position 0 can match only at the very start, so this is a prefix test. The reason
    // printed after the colon is left open here.
    EXPECT_EQ(sim::Console().rfind("Module is not defined!\n"
                                   "CFlie needs the NRF24l01 module, which is missing: ",
                                   0),
              0u)
        << sim::Console();
    // The default of 12, not CFlie's 5: the handler was not loaded, although Model.protocol still
    // names it.
    EXPECT_EQ(PROTOCOL_NumChannels(), 12);
    EXPECT_EQ(PROTOCOL_CurrentID(), 0u);
    EXPECT_EQ(PROTOCOL_GetOptions(), nullptr);
    EXPECT_FALSE(TimerSurvives([] { PROTOCOL_Init(0); }));
    EXPECT_FALSE(Sent(PROTOCMD_INIT));
}

TEST_F(Protocol, MapChannelFindsTheInputInTheProtocolsOrder) {
    // The result is 18 plus the position of the input in the protocol's map. DSM2 uses TAERG, so
    // throttle is at position 0 and gives 18, elevator at position 2 and gives 20. Inputs outside
    // the map, and protocols without a map, return the fallback -5.
    struct Case {
        enum Protocols protocol;
        int input, expected;
    } cases[] = {
        {PROTOCOL_DSM2, INP_THROTTLE, 18},   {PROTOCOL_DSM2, INP_ELEVATOR, 20},
        {PROTOCOL_FLYSKY, INP_THROTTLE, 20}, {PROTOCOL_FLYSKY, INP_AILERON, 18},
        {PROTOCOL_ZARN, INP_ELEVATOR, 18},   {PROTOCOL_ZARN, INP_GEAR1, 22},
        {PROTOCOL_ZARN, INP_MIX0, -5},       {PROTOCOL_ZARN, INP_GEAR0, -5},
        {PROTOCOL_PPM, INP_THROTTLE, -5},    {PROTOCOL_NONE, INP_AILERON, -5},
    };
    for (const Case &c : cases) {
        Model.protocol = c.protocol; // the map follows Model.protocol, loaded or not
        EXPECT_EQ(PROTOCOL_MapChannel(c.input, -5), c.expected)
            << ProtocolNames[c.protocol] << " input " << c.input;
    }
}

TEST_F(Protocol, ThrottleSafetyChecksTheProtocolsThrottleChannel) {
    // The channel is the position of throttle in the map: 0 in TAERG, 2 in AETRG and EATRG.
    // Protocols without a map fall back to 2.
    struct Case {
        enum Protocols protocol;
        int channel;
    } cases[] = {{PROTOCOL_DSM2, 0},
                 {PROTOCOL_FLYSKY, 2},
                 {PROTOCOL_ZARN, 2},
                 {PROTOCOL_NONE, 2},
                 {PROTOCOL_PPM, 2}};
    // Entry 0 does not name a channel itself; it guards whichever channel carries the throttle,
    // and a violation sets bit 0 of the result.
    Model.safety[0] = SAFE_MIN;
    for (const Case &c : cases) {
        SCOPED_TRACE(ProtocolNames[c.protocol]);
        Model.protocol = c.protocol;
        // Two opposite patterns: first only the throttle channel is at its safe -10000, then every
        // channel except it. Passing the first and failing the second shows that no other channel
        // is looked at.
        for (int ch = 0; ch < NUM_OUT_CHANNELS; ch++)
            SetChannel(ch, ch == c.channel ? -10000 : 0);
        EXPECT_EQ(PROTOCOL_CheckSafe(), 0u);
        for (int ch = 0; ch < NUM_OUT_CHANNELS; ch++)
            SetChannel(ch, ch == c.channel ? 0 : -10000);
        EXPECT_EQ(PROTOCOL_CheckSafe(), 1u);
    }
}

TEST_F(Protocol, SafetyTruncatesToWholePercentBeforeComparing) {
    // Values are hundredths of a percent, and dividing by 100 drops the fraction towards zero. For
    // SAFE_MIN, -9899 becomes -98 and violates, while -9900 becomes -99 and passes. For SAFE_ZERO,
    // 199 becomes 1 and passes, 200 becomes 2 and violates. One percent of tolerance therefore
    // remains at each setting.
    struct Case {
        u8 safety;
        s32 value;
        bool violated;
    } cases[] = {
        {SAFE_MIN, -9899, true},   {SAFE_MIN, -9900, false},
        {SAFE_MIN, -10000, false}, {SAFE_MIN, 0, true},
        {SAFE_ZERO, 199, false},   {SAFE_ZERO, 200, true},
        {SAFE_ZERO, -199, false},  {SAFE_ZERO, -200, true},
        {SAFE_ZERO, 0, false},     {SAFE_MAX, 9899, true},
        {SAFE_MAX, 9900, false},   {SAFE_MAX, 10000, false},
        {SAFE_NONE, 0, false},     {7, 0, false}, // an unknown setting guards nothing
    };
    const int source = INP_THROTTLE;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "safety " << (int)c.safety << " value " << c.value);
        memset(Model.safety, 0, sizeof(Model.safety));
        Model.safety[source] = c.safety;
        sim::SetInput(source, c.value);
        // Carries the simulated stick into the mixer inputs, which is where the safety check reads
        // it.
        MIXER_CalcChannels();
        // The bit number is the index of the safety entry. The shift is done in 64 bits because
        // indexes go beyond 31.
        EXPECT_EQ(PROTOCOL_CheckSafe(), c.violated ? (u64)1 << source : 0u);
    }
}

TEST_F(Protocol, SafetyOfChannelsSeesTheSafetyOverrideAndEverySourceHasItsBit) {
    sim::SetInput(INP_GEAR1, 10000);
    MIXER_CalcChannels();
    const int ch1 = INPUT_FIRST_CHANNEL; // safety entry of output channel 1
    Model.safety[ch1] = SAFE_MIN;
    SetChannel(0, 0);
    EXPECT_EQ(PROTOCOL_CheckSafe(), (u64)1 << ch1);
    Model.limits[0].safetysw = INP_GEAR1; // throttle hold: forced to -100 %
    Model.limits[0].safetyval = -100;
    // The mixer has not run since the limits changed and the raw channel is still 0, so the check
    // itself must apply the safety switch.
    EXPECT_EQ(PROTOCOL_CheckSafe(), 0u);

    // The last entry is trainer input 8, bit 48 of the result.
    Model.safety[NUM_SAFETY - 1] = SAFE_MAX;
    // Two entries are violated at once and their bits are combined. Channel 1 is still guarded
    // too, but its safety switch keeps it at -100 %, so its bit stays clear.
    Model.safety[INP_AILERON] = SAFE_ZERO;
    sim::SetInput(INP_AILERON, 5000);
    MIXER_CalcChannels();
    EXPECT_EQ(PROTOCOL_CheckSafe(), ((u64)1 << (NUM_SAFETY - 1)) | ((u64)1 << INP_AILERON));
}

TEST_F(Protocol, UnsafeThrottleHoldsTheStartUntilASafeRestartOrConfirmation) {
    Fit(NRF24L01);
    Model.protocol = PROTOCOL_CFlie; // AETRG: throttle on channel 3
    Model.safety[0] = SAFE_MIN;
    SetChannel(2, 0);

    // The argument 0 asks for the safety test, 1 skips it. No PROTOCOL_Load is needed before,
    // since PROTOCOL_Init takes up Model.protocol by itself.
    PROTOCOL_Init(0);
    EXPECT_TRUE(PROTOCOL_WaitingForSafe());
    PROTOCOL_CheckDialogs();
    PROTOCOL_Bind(); // nothing to bind while waiting
    EXPECT_TRUE(PROTOCOL_WaitingForSafe());
    EXPECT_FALSE(Sent(PROTOCMD_INIT));
    EXPECT_FALSE(Sent(PROTOCMD_BIND));

    SetChannel(2, -10000);
    // Makes front() below the first command of this restart and not one left from the held start.
    sim::ClearConsole();
    PROTOCOL_Init(0);
    EXPECT_FALSE(PROTOCOL_WaitingForSafe());
    std::vector<int> cmds = CFlieCommands();
    ASSERT_FALSE(cmds.empty());
    EXPECT_EQ(cmds.front(), PROTOCMD_DEINIT); // the running handler is stopped first
    EXPECT_EQ(cmds.back(), PROTOCMD_INIT);

    // Confirming the safety dialog starts without the test.
    SetChannel(2, 0);
    PROTOCOL_Init(0);
    EXPECT_TRUE(PROTOCOL_WaitingForSafe());
    sim::ClearConsole();
    // The throttle is still at 0 and would fail the test again; the 1 alone lets the start
    // through.
    PROTOCOL_Init(1);
    EXPECT_FALSE(PROTOCOL_WaitingForSafe());
    EXPECT_EQ(CFlieCommands().back(), PROTOCMD_INIT);
}

TEST_F(Protocol, ProtocolTimerIsStoppedWheneverTheProtocolChangesOrStops) {
    FitAllTransceivers();
    Select(PROTOCOL_CFlie);
    EXPECT_TRUE(TimerSurvives([] {})); // the check itself can see a running timer
    // Reloading the protocol that is already loaded must leave its timer alone; only a real change
    // stops it.
    EXPECT_TRUE(TimerSurvives([] { PROTOCOL_Load(0); }));

    EXPECT_FALSE(TimerSurvives([] { PROTOCOL_DeInit(); }));
    // PROTOCOL_Init stops the timer as well, even for the same protocol, so a restart begins with
    // no callback pending from before.
    EXPECT_FALSE(TimerSurvives([] { PROTOCOL_Init(0); }));
    EXPECT_FALSE(TimerSurvives([] { Select(PROTOCOL_V202); }));
    EXPECT_FALSE(TimerSurvives([] { Select(PROTOCOL_NONE); }));
    // The throttle channel is not at its maximum, so this start is held. The old timer must be
    // stopped all the same, or it would keep running while the pilot is asked.
    Model.safety[0] = SAFE_MAX;
    Model.protocol = PROTOCOL_ZARN;
    EXPECT_FALSE(TimerSurvives([] { PROTOCOL_Init(0); }));
    EXPECT_TRUE(PROTOCOL_WaitingForSafe());
}

TEST_F(Protocol, BindingReportsTheTimeLeftButNeverZeroUntilTheProtocolEndsIt) {
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
    // The state is a duration that PROTOCOL_Binding counts down: 5000 - 1200 leaves 3800. Another
    // 4000 overshoots the end and gives 1, because 0 is reserved for "not binding" and the
    // protocol alone decides when that is reached.
    PROTOCOL_SetBindState(5000);
    EXPECT_EQ(PROTOCOL_Binding(), 5000u);
    sim::Advance(1200);
    EXPECT_EQ(PROTOCOL_Binding(), 3800u);
    sim::Advance(4000);
    EXPECT_EQ(PROTOCOL_Binding(), 1u);
    sim::Advance(100000);
    EXPECT_EQ(PROTOCOL_Binding(), 1u);
    PROTOCOL_SetBindState(0);
    EXPECT_EQ(PROTOCOL_Binding(), 0u);

    // This value is a marker, not a duration: it does not count down, and here PROTOCOL_DeInit
    // ends it.
    PROTOCOL_SetBindState(PROTO_BIND_FOREVER);
    sim::Advance(100000);
    EXPECT_EQ(PROTOCOL_Binding(), PROTO_BIND_FOREVER);
    PROTOCOL_DeInit();
    EXPECT_EQ(PROTOCOL_Binding(), 0u);
}

TEST_F(Protocol, BindPeriodEndingWhereTheClockWrapsStillHasAnEnd) {
    sim::Reset(0xFFFFFFFFu - 3000);
    PROTOCOL_SetBindState(3000); // would end at 0xFFFFFFFF, the "no end" value
    EXPECT_NE(PROTOCOL_Binding(), PROTO_BIND_FOREVER);
    // The clock goes from 0xFFFFFFFF - 3000 past the wrap to 499. The period is over by then, so
    // the answer must be 1 and not a huge remainder from comparing wrapped times.
    sim::Advance(3500); // across the wrap
    EXPECT_EQ(PROTOCOL_Binding(), 1u);
}

TEST_F(Protocol, SticksMovedComparesWithThePositionsAtTheStartOfBinding) {
    // ele and ail are offsets from the recorded positions. Their magnitudes are added and must
    // exceed 3000: 1500 + 1501 = 3001 counts as moved, 1500 + 1500 does not. Signs do not cancel,
    // so -2000 and 1001 also give 3001.
    struct Case {
        s32 ele, ail;
        int moved;
    } cases[] = {{1500, 1501, 1}, {1500, 1500, 0}, {-1500, -1501, 1},
                 {3001, 0, 1},    {0, -3000, 0},   {-2000, 1001, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.ele << ", " << c.ail);
        // Starting away from the center shows that the distance is taken from the recorded
        // position and not from 0.
        sim::SetInput(INP_ELEVATOR, 2000);
        sim::SetInput(INP_AILERON, -1000);
        PROTOCOL_SetBindState(1000); // records the sticks
        sim::SetInput(INP_ELEVATOR, 2000 + c.ele);
        sim::SetInput(INP_AILERON, -1000 + c.ail);
        EXPECT_EQ(PROTOCOL_SticksMoved(0), c.moved);
    }
}

TEST_F(Protocol, SticksMovedFollowsTheStickMode) {
    Transmitter.mode = MODE_2; // elevator on physical input 3
    sim::SetInput(INP_THROTTLE, 0);
    sim::SetInput(INP_ELEVATOR, 0);
    // The argument 1 records the current positions as the reference; 0 compares with them.
    EXPECT_EQ(PROTOCOL_SticksMoved(1), 0);
    // In this mode this input is not the elevator, so even 5000, well over the threshold of 3000,
    // must not count. The same movement of the input that is the elevator does.
    sim::SetInput(INP_ELEVATOR, 5000);
    EXPECT_EQ(PROTOCOL_SticksMoved(0), 0);
    sim::SetInput(INP_THROTTLE, 5000);
    EXPECT_EQ(PROTOCOL_SticksMoved(0), 1);
}

// Adds a file system, a sound file and a volume to the protocol fixture, so that the tune at the
// end of binding is really played and can be counted.
class ProtocolDialogs : public Protocol {
  protected:
    void SetUp() override {
        Protocol::SetUp();
        sim::MakeFileSystem();
        FS_Mount(NULL, NULL);
        // The file system must exist and be mounted first. The tune has a single note, so one note
        // of frequency 7902 in the log means one playing of the tune.
        sim::WriteFile("media/sound.ini", "[done_binding]\nb4=100\n");
        Transmitter.volume = 10;
    }
    static int DoneTunes() {
        int n = 0;
        for (const sim::Note &note : sim::Notes())
            n += note.freq == 7902;
        return n;
    }
};

TEST_F(ProtocolDialogs, EndOfBindingClosesTheDialogWithTheDoneTuneOnce) {
    PROTOCOL_SetBindState(2000);
    // Repeated checks while binding is under way must not be taken for its end.
    for (int i = 0; i < 5; i++)
        PROTOCOL_CheckDialogs();
    EXPECT_EQ(DoneTunes(), 0);
    PROTOCOL_SetBindState(0);
    PROTOCOL_CheckDialogs();
    EXPECT_EQ(DoneTunes(), 1);
    // The end of binding is a change that is acted on once. The extra time is longer than the note
    // of 100, so a repeat would show up in the log.
    PROTOCOL_CheckDialogs();
    sim::Advance(500);
    EXPECT_EQ(DoneTunes(), 1);
}

TEST_F(ProtocolDialogs, StoppingTheProtocolWhileBindingPlaysNoDoneTune) {
    PROTOCOL_SetBindState(PROTO_BIND_FOREVER);
    PROTOCOL_CheckDialogs();
    // Stopping also brings PROTOCOL_Binding to 0, just as a finished bind does, yet it must not be
    // announced as a success.
    PROTOCOL_DeInit();
    PROTOCOL_CheckDialogs();
    PROTOCOL_CheckDialogs();
    EXPECT_EQ(DoneTunes(), 0);
}

TEST_F(Protocol, ProbeWithEveryModuleAnsweringStartsTheModelsProtocol) {
    FitAllTransceivers();
    Model.protocol = PROTOCOL_CFlie;
    // Probing, loading and starting happen in this one call; the test calls neither PROTOCOL_Load
    // nor PROTOCOL_Init.
    PROTOCOL_InitModules();
    EXPECT_EQ(Model.protocol, PROTOCOL_CFlie);
    EXPECT_EQ(CFlieCommands().back(), PROTOCMD_INIT);
    for (int m = CYRF6936; m <= NRF24L01; m++)
        EXPECT_NE(Transmitter.module_enable[m].port, 0u);
    EXPECT_EQ(sim::Console().find("Module is not defined!"), std::string::npos);
}

TEST_F(Protocol, ProbeReportsAModuleThatDoesNotAnswerAndHoldsTheStartUntilTheDialogCloses) {
    // NRF24L01 is left out because CFlie needs it: the missing module has to be one the model does
    // not use, so that the protocol can start afterwards.
    for (int module : {CYRF6936, A7105, CC2500}) {
        for (bool force : {false, true}) {
            SCOPED_TRACE(testing::Message() << MODULE_NAME[module] << (force ? " forced" : ""));
            memset(&Transmitter, 0, sizeof(Transmitter));
            FitAllTransceivers();
            // With FORCE_MODULES a silent module keeps its port, without it the port is cleared.
            // The dialog and the held start are the same in both cases.
            Transmitter.extra_hardware = force ? FORCE_MODULES : 0;
            for (int m = CYRF6936; m <= CC2500; m++)
                sim::SetChipPresent(m, m != module);
            Model.protocol = PROTOCOL_CFlie;
            // The previous round ended with CFlie started. It is stopped and its commands are
            // cleared, so that an INIT found below belongs to this round.
            PROTOCOL_DeInit();
            sim::ClearConsole();

            PROTOCOL_InitModules();
            EXPECT_EQ(Model.protocol, PROTOCOL_CFlie);
            EXPECT_EQ(Transmitter.module_enable[module].port != 0, force);
            for (int m = CYRF6936; m <= NRF24L01; m++) {
                if (m != module) {
                    EXPECT_NE(Transmitter.module_enable[m].port, 0u);
                }
            }
            EXPECT_FALSE(Sent(PROTOCMD_INIT));    // held by the module dialog
            EXPECT_EQ(PROTOCOL_NumChannels(), 5); // the model's handler, not the last probed
            // An explicit start does not get past the open dialog either.
            PROTOCOL_Init(0);
            EXPECT_FALSE(Sent(PROTOCMD_INIT));

            EXPECT_TRUE(PAGE_DialogVisible());
            PROTOCOL_CheckDialogs(); // the dialog is still up: still held
            EXPECT_FALSE(Sent(PROTOCMD_INIT));
            DialogClose(GUI_IsModal(), 1); // the pilot confirms it
            // Closing the dialog does not start anything by itself; this call notices that it is
            // gone and makes the start that was held.
            PROTOCOL_CheckDialogs();
            EXPECT_EQ(CFlieCommands().back(), PROTOCMD_INIT);
        }
    }
}

TEST_F(Protocol, StartUpProbeRunsFromTheMainLoopAfterTheFirstUserInterfaceTick) {
    sim::MakeFileSystem();
    // Fits a module whose chip will not answer. The probe then clears its port, so the port shows
    // whether the probe has run: still set after 60, cleared after another 150.
    sim::WriteFile("hardware.ini", "[modules]\nenable-cyrf6936 = B12\n");
    sim::SetChipPresent(CYRF6936, false);
    sim::Boot(60);
    ASSERT_TRUE(sim::Running());
    EXPECT_NE(Transmitter.module_enable[CYRF6936].port, 0u); // not probed yet
    sim::Advance(150);
    EXPECT_EQ(Transmitter.module_enable[CYRF6936].port, 0u);
}

TEST_F(Protocol, ModuleThatIsNotFittedIsNotProbed) {
    Fit(CYRF6936);
    Fit(NRF24L01);
    // The A7105 would not answer, but its port is 0. If it were probed anyway, a dialog would hold
    // the start.
    sim::SetChipPresent(A7105, false);
    Model.protocol = PROTOCOL_CFlie;
    PROTOCOL_InitModules();
    EXPECT_EQ(CFlieCommands().back(), PROTOCMD_INIT); // nothing missing: started at once
}

TEST_F(Protocol, ModelOnAMissingModuleStaysStoppedAfterTheDialog) {
    FitAllTransceivers();
    sim::SetChipPresent(CYRF6936, false);
    Model.protocol = PROTOCOL_DSMX;
    PROTOCOL_InitModules();
    // ZARN runs on the same CYRF6936, so losing the module affects it too, not just the model's
    // own protocol.
    EXPECT_FALSE(PROTOCOL_HasModule(PROTOCOL_ZARN));
    sim::ClearConsole();
    DialogClose(GUI_IsModal(), 1);
    // Closing the dialog lets the held start go ahead, but the module is still missing. The start
    // ends with the message, and the timer stays stopped.
    EXPECT_FALSE(TimerSurvives([] { PROTOCOL_CheckDialogs(); }));
    EXPECT_EQ(sim::Console(), "Module is not defined!\nDSMX needs the CYRF6936 module, which is "
                              "missing: it did not answer when the transmitter started\n");
    EXPECT_EQ(PROTOCOL_NumChannels(), 12);
}

TEST_F(Protocol, ProbeDeselectsEveryModuleThroughTheSwitch) {
    Fit(CYRF6936);
    Fit(MULTIMOD);
    PROTOCOL_InitModules();
    int switch_writes = 0;
    for (const sim::BusEvent &e : sim::BusLog()) {
        // Probing the chips also leaves events in the log; only the writes to the switch are of
        // interest.
        if (e.kind != sim::BUS_SWITCH) continue;
        switch_writes++;
        EXPECT_EQ(e.in, 0x0F);  // the lines the write concerns
        EXPECT_EQ(e.out, 0x0F); // the platform gives no select pattern: every line high
    }
    EXPECT_GE(switch_writes, 2); // before probing, and the switch's own check
}

TEST_F(Protocol, SwitchIsOnlyWrittenWhenConfigured) {
    // Without MULTIMOD fitted the function returns 0 and does not touch the bus; callers can tell
    // from a non-zero result that a switch is in use.
    EXPECT_EQ(PROTOCOL_SetSwitch(CYRF6936), 0);
    EXPECT_TRUE(sim::BusLog().empty());
    Fit(MULTIMOD);
    EXPECT_NE(PROTOCOL_SetSwitch(CYRF6936), 0);
    ASSERT_EQ(sim::BusLog().size(), 1u);
    EXPECT_EQ(sim::BusLog()[0].kind, sim::BUS_SWITCH);
}

TEST_F(Protocol, ChipSelectDrivesTheModulesPin) {
    Fit(CYRF6936);
    Fit(CC2500);
    PROTO_CS_LO(CC2500);
    PROTO_CS_HI(CC2500);
    PROTO_CS_LO(-1); // no such module: ignored
    PROTO_CS_HI(TX_MODULE_LAST);
    // A reference to the live log, not a copy: the later selection shows up in it as a third
    // entry. The size of 2 here proves that the two calls with invalid modules wrote nothing.
    const std::vector<sim::BusEvent> &log = sim::BusLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].kind, sim::BUS_SELECT);
    EXPECT_EQ(log[0].module, CC2500);
    EXPECT_EQ(log[1].kind, sim::BUS_DESELECT);

    // A module behind the switch is selected the same way.
    Fit(MULTIMOD);
    // A module on the switch has no port of its own; it carries this marker instead, and the
    // selection must still be logged under the module's number.
    Transmitter.module_enable[A7105].port = 0xFFFFFFFF;
    Transmitter.module_enable[A7105].pin = 2;
    PROTO_CS_LO(A7105);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[2].module, A7105);
}

TEST_F(Protocol, PowerAmpIsThatOfTheProtocolsModule) {
    // One bit per module, numbered like the module: HUBSAN runs on the A7105 and has the
    // amplifier, DSM2 on the CYRF6936 does not.
    Transmitter.module_poweramp = 1 << A7105;
    EXPECT_EQ(PROTOCOL_HasPowerAmp(PROTOCOL_HUBSAN), 1);
    EXPECT_EQ(PROTOCOL_HasPowerAmp(PROTOCOL_DSM2), 0);
    // Even with every bit of the mask set, protocols without a transceiver must answer 0.
    Transmitter.module_poweramp = 0xFF;
    EXPECT_EQ(PROTOCOL_HasPowerAmp(PROTOCOL_V202), 1);
    EXPECT_EQ(PROTOCOL_HasPowerAmp(PROTOCOL_PPM), 0);
    EXPECT_EQ(PROTOCOL_HasPowerAmp(PROTOCOL_NONE), 0);
}

TEST_F(Protocol, AutoBindDecidesBetweenRestartAndBind) {
    FitAllTransceivers();
    Select(PROTOCOL_ZARN);
    EXPECT_EQ(PROTOCOL_AutoBindEnabled(), 1);
    // A fixed id turns automatic binding off for ZARN at once, without reloading, and becomes the
    // current id.
    Model.fixed_id = 123456;
    EXPECT_EQ(PROTOCOL_AutoBindEnabled(), 0);
    EXPECT_EQ(PROTOCOL_CurrentID(), 123456u);

    Select(PROTOCOL_CFlie);
    EXPECT_EQ(PROTOCOL_AutoBindEnabled(), 0);
    PROTOCOL_DeInit();
    sim::ClearConsole();
    PROTOCOL_Bind(); // stopped: started first, then bound
    std::vector<int> cmds = CFlieCommands();
    ASSERT_GE(cmds.size(), 2u);
    // Counted from the end, because other commands may come before the start; what matters is that
    // the bind directly follows it.
    EXPECT_EQ(cmds[cmds.size() - 2], PROTOCMD_INIT);
    EXPECT_EQ(cmds.back(), PROTOCMD_BIND);
    sim::ClearConsole();
    PROTOCOL_Bind(); // running: only bound
    EXPECT_EQ(CFlieCommands(), std::vector<int>{PROTOCMD_BIND});
}

TEST_F(Protocol, LoadingAProtocolWithTelemetryClearsTheRecordAndSetsItsType) {
    FitAllTransceivers();
    // An arbitrary mark: if it is gone after a load, the record was cleared.
    Telemetry.value[1] = 1234;
    Select(PROTOCOL_FLYSKY); // no telemetry: the record stays
    EXPECT_EQ(Telemetry.value[1], 1234);

    Select(PROTOCOL_DSM2); // telemetry off, but supported
    EXPECT_EQ(Telemetry.value[1], 0);
    EXPECT_EQ(TELEMETRY_Type(), TELEM_DSM);

    // Marked again, since DSM2 has just cleared it. Going from one telemetry type to another must
    // not leave old values to be read under the new type.
    Telemetry.value[1] = 1234;
    Select(PROTOCOL_FRSKYX);
    EXPECT_EQ(Telemetry.value[1], 0);
    EXPECT_EQ(TELEMETRY_Type(), TELEM_FRSKY);
    EXPECT_EQ(PROTOCOL_GetTelemetryState(), PROTO_TELEM_ON);
}

TEST_F(Protocol, OptionGroupsAreRangesOrListsOfNames) {
    // Two numbers with min below max make a range. A third holds the step in its low 16 bits and
    // the fast step in its high 16 bits: 655361 is 10 * 65536 + 1, so step 1 and fast step 10. A
    // missing fast step equals the step, and a missing step becomes 1 if there is a fast one.
    // Anything else, such as equal limits, a third value of 0, a fourth value or text, is a list
    // of names.
    struct Case {
        std::vector<const char *> group;
        bool range;
        s32 min, max;
        u16 step, fast_step;
    } cases[] = {
        {{"Freq-Fine", "-127", "127"}, true, -127, 127, 1, 1},
        {{"AD2GAIN", "0", "2000", "655361"}, true, 0, 2000, 1, 10},
        {{"Center PW", "1000", "1800", "3276810"}, true, 1000, 1800, 10, 50},
        {{"Servo Hz", "50", "400", "5"}, true, 50, 400, 5, 5},
        {{"Odd", "1", "9", "65536"}, true, 1, 9, 1, 1},
        {{"Format", "124 SSV"}, false, 0, 0, 0, 0},
        {{"Zeros", "0", "0"}, false, 0, 0, 0, 0},
        {{"NoStep", "1", "2", "0"}, false, 0, 0, 0, 0},
        {{"Four", "1", "2", "3", "4"}, false, 0, 0, 0, 0},
        {{"Failsafe", "Hold", "NoPulse", "RX"}, false, 0, 0, 0, 0},
        {{"Half", "1", "x2"}, false, 0, 0, 0, 0},
        {{"Sign", "-", "5"}, false, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.group[0]);
        // A list is a row of groups, each a label, its values and a null pointer; one more null
        // pointer ends the list. The tested group comes second, so that finding it means stepping
        // over another one.
        std::vector<const char *> list = {"First", "A", "B", nullptr};
        list.insert(list.end(), c.group.begin(), c.group.end());
        list.insert(list.end(), {nullptr, nullptr});
        struct ProtoOption opt;
        ASSERT_TRUE(PROTOCOL_GetOption(list.data(), 1, &opt));
        EXPECT_STREQ(opt.label, c.group[0]);
        EXPECT_EQ(opt.num_values, (int)c.group.size() - 1);
        // Compares pointers, not text: values points into the list itself, so the list has to
        // outlive opt.
        EXPECT_EQ(opt.values[0], c.group[1]);
        EXPECT_EQ(opt.is_range, c.range);
        if (c.range) {
            EXPECT_EQ(opt.min, c.min);
            EXPECT_EQ(opt.max, c.max);
            EXPECT_EQ(opt.step, c.step);
            EXPECT_EQ(opt.fast_step, c.fast_step);
        }
        EXPECT_FALSE(PROTOCOL_GetOption(list.data(), 2, &opt));
        // opt still holds the previous group, possibly a range; fetching a list of names into it
        // must reset is_range.
        ASSERT_TRUE(PROTOCOL_GetOption(list.data(), 0, &opt));
        EXPECT_FALSE(opt.is_range);
        EXPECT_EQ(opt.num_values, 2);
    }
    struct ProtoOption opt;
    // A list that ends at once and a null list both have no option 0, so callers need no check of
    // their own.
    const char *empty[] = {nullptr};
    EXPECT_FALSE(PROTOCOL_GetOption(empty, 0, &opt));
    EXPECT_FALSE(PROTOCOL_GetOption(nullptr, 0, &opt));
}

TEST_F(Protocol, EveryOptionListIsWellFormed) {
    FitAllTransceivers();
    for (int p = 0; p < (int)PROTOCOL_COUNT; p++) {
        SCOPED_TRACE(ProtocolNames[p]);
        Select((enum Protocols)p);
        const char **list = PROTOCOL_GetOptions();
        if (!list) continue;
        int n = 0;
        struct ProtoOption opt;
        while (PROTOCOL_GetOption(list, n, &opt)) {
            EXPECT_GT(opt.num_values, 0) << opt.label;
            if (opt.is_range) {
                EXPECT_LT(opt.min, opt.max) << opt.label;
            }
            n++;
        }
        EXPECT_GT(n, 0);
        // At most four options, and the list really ends after them.
        const char **end = list;
        // Walks the list by hand, past the label, the values and the closing null pointer of each
        // group found. If PROTOCOL_GetOption had stopped before the real end, a label would stand
        // here and not the final null pointer.
        for (int k = 0; k < n; k++) {
            end++;
            while (*end)
                end++;
            end++;
        }
        EXPECT_EQ(*end, nullptr);
    }
}

TEST_F(Protocol, FetchingOptionsFillsInDefaultsOfUnsetOptions) {
    FitAllTransceivers();
    // A stored 0 means unset and is replaced by the default, while 7 is kept. For AFHDS-2A a value
    // beyond its range is replaced too: 401 becomes 50, but 400 is still accepted.
    struct Case {
        enum Protocols protocol;
        int option;
        s16 stored, fetched;
    } cases[] = {
        {PROTOCOL_FRSKYX, 1, 0, 100},    {PROTOCOL_FRSKYX, 1, 7, 7},
        {PROTOCOL_AFHDS2A, 1, 0, 50},    {PROTOCOL_AFHDS2A, 1, 401, 50},
        {PROTOCOL_AFHDS2A, 1, 400, 400}, {PROTOCOL_HUBSAN, 1, 0, 5885},
        {PROTOCOL_PPM, 0, 0, 1100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(ProtocolNames[c.protocol]);
        memset(Model.proto_opts, 0, sizeof(Model.proto_opts));
        Model.proto_opts[c.option] = c.stored;
        Select(c.protocol);
        // This call does more than check the list: fetching the options is what writes the
        // defaults into Model.proto_opts. Loading the protocol alone leaves them unset.
        ASSERT_NE(PROTOCOL_GetOptions(), nullptr);
        EXPECT_EQ(Model.proto_opts[c.option], c.fetched);
    }
    // Depends on PPM being the last case and still loaded. The division gives 11.6, which is cut
    // to 11.
    EXPECT_EQ(PROTOCOL_NumChannels(), 11); // PPM with its defaults: (22500 - 400) / 1900
}

TEST_F(Protocol, PpmChannelCountSurvivesNonsenseOptions) {
    Select(PROTOCOL_PPM);
    // -400 + 0 + 400 makes the length of a channel 0, which cannot be divided by; the count is
    // then 10, the same as with unset options.
    Model.proto_opts[0] = -400; // center, delta and notch add up to nothing
    Model.proto_opts[1] = 0;
    Model.proto_opts[2] = 400;
    Model.proto_opts[3] = 22500;
    EXPECT_EQ(PROTOCOL_NumChannels(), 10);
    // A channel now takes 1000 + 0 + 400 = 1400, but 100 - 400 leaves a negative frame. The count
    // must not drop below 1.
    Model.proto_opts[0] = 1000; // a frame shorter than one notch
    Model.proto_opts[3] = 100;
    EXPECT_EQ(PROTOCOL_NumChannels(), 1);
}

} // namespace
