/*
 * Tests the data logger by running simulated time and comparing the log file byte for byte with
 * one built by hand. A log has a fixed length: blocks of one header and its records, then zero
 * bytes. A test picks items in Model.datalog, writes the file and then calls DATALOG_Init, which
 * looks for the end of the data, so that order matters. From there Run drives the clock, the
 * timers and the logger, and ExpectLog checks what reached the file. The model, the telemetry and
 * the logger's state are global, so the fixture prepares them before each test.
 */
#include "sim_fixture.h"
#include "datalog.h"
#include "inputs.h"
#include "main.h"
#include "mixer.h"
#include "telemetry.h"
#include "timer.h"
#include "config/language.h"
#include "protocol/protocol.h"

#include <random>
#include <string>
#include <vector>

namespace {

typedef std::vector<u8> Bytes;

// Inputs run in hundredths of a percent, so these are a switch at +100 % and at -100 %.
const s32 SWITCH_ON = 10000, SWITCH_OFF = -10000;
const u32 LOG_BYTES = 4096;

// Item numbers of the sources we log.
const int ITEM_THROTTLE = DLOG_INPUTS + INP_THROTTLE - 1;
// Input sources count from 1, as 0 stands for no source, while items count from 0; hence the - 1.
const int ITEM_AILERON = DLOG_INPUTS + INP_AILERON - 1;
const int ITEM_CH1 = DLOG_CHANNELS;

// Appends the low 16 bits with the low byte first, as the logger stores timers and telemetry
// values: -2 becomes FE FF.
void add16(Bytes &b, s32 v) {
    b.push_back((u8)v);
    b.push_back((u8)(v >> 8));
}

// Low byte first again: 123456 is 0x0001E240 and goes in as 40 E2 01 00.
void add32(Bytes &b, u32 v) {
    for (int i = 0; i < 4; i++)
        b.push_back((u8)(v >> (8 * i)));
}

// Builds the 18 bytes that open a block: two fixed bytes, the rate and the 15-byte item mask. The
// mask settles how long the records behind it are, so a record can be read only with the header
// before it.
Bytes header(u8 rate, const u8 *source) {
    Bytes b = {2, 8, rate};
    b.insert(b.end(), source, source + DATALOG_BYTES);
    return b;
}

class DatalogTest : public SimTest {
  protected:
    // The order counts: the file system has to exist before it is mounted, and the inputs, limits
    // and mixer mode are set before MIXER_Init and the first ticks use them.
    void SetUp() override {
        SimTest::SetUp();
        sim::MakeFileSystem();
        ASSERT_TRUE(FS_Mount(NULL, NULL));
        CONFIG_ReadLang(0);
        Transmitter.mode = MODE_1;
        Model.mixer_mode = MIXER_ADVANCED;
        for (auto &limit : Model.limits)
            MIXER_SetDefaultLimit(&limit);
        for (int i = INP_AILERON; i <= INP_RUDDER; i++)
            sim::SetInput(i, 0);
        for (int i = INP_RUD_DR0; i <= INP_FMOD2; i++)
            sim::SetInput(i, SWITCH_OFF);
        memset(&Telemetry, 0, sizeof(Telemetry));
        PROTOCOL_DeInit();
        MIXER_Init();
        TIMER_Init();
        CLOCK_SetMsecCallback(MEDIUM_PRIORITY, 5); // the mixer runs in the tick
        Model.datalog.enable = INP_GEAR1;
        sim::SetInput(INP_GEAR1, SWITCH_ON);
        // Two periods of the 5 ms callback, so the mixer has read the inputs before the test body
        // runs.
        sim::Advance(10);
    }
    void TearDown() override {
        SimTest::TearDown();
        DATALOG_Init(); // no file where the tests start: closes the last one
    }

    // An empty log: a zero byte where a header or record could start means that the data ends
    // there.
    static void Log(u32 bytes) { Write(std::string(bytes, '\0')); }
    static void Write(const Bytes &b) { Write(std::string(b.begin(), b.end())); }
    static void Write(const std::string &s) { sim::WriteFile(DATALOG_FILE, s); }
    static Bytes File() {
        std::string s = sim::ReadFile(DATALOG_FILE);
        return Bytes(s.begin(), s.end());
    }
    // Replaces the selection; item n is bit n % 8 of byte n / 8. It does not call
    // DATALOG_UpdateState, and one test below relies on that.
    static void Select(std::initializer_list<int> items) {
        memset(Model.datalog.source, 0, DATALOG_BYTES);
        for (int i : items)
            DATALOG_ApplyMask(i, 1);
    }

    // The main loop's user-interface tick.
    static void Run(u32 ms) {
        // Goes in steps of 100 ms, rounding ms up. Time moves first, so the first update comes at
        // 0.1 s, and the timers are updated before the logger so that a record holds the timer
        // values of its own tick.
        for (u32 t = 0; t < ms; t += 100) {
            sim::Advance(100);
            TIMER_Update();
            DATALOG_Update();
        }
    }

    // The file holds data, then only zero bytes up to its unchanged length.
    static void ExpectLog(const Bytes &data, u32 length = LOG_BYTES) {
        Bytes file = File();
        ASSERT_EQ(file.size(), length);
        // Without this check, the iterator arithmetic below would run past the end of a file
        // shorter than data.
        ASSERT_GE(file.size(), data.size());
        EXPECT_EQ(Bytes(file.begin(), file.begin() + (long)data.size()), data);
        for (size_t i = data.size(); i < file.size(); i++) {
            if (file[i]) {
                ADD_FAILURE() << "byte " << i << " is " << (int)file[i];
                break;
            }
        }
    }
};

TEST_F(DatalogTest, ItemSizesAndTheStartUpLine) {
    EXPECT_EQ(DATALOG_GetSize(NULL), 192);
    Select({DLOG_TIMERS, ITEM_THROTTLE});
    // Two bytes for a timer and one for an input; the record marker is not counted.
    EXPECT_EQ(DATALOG_GetSize(Model.datalog.source), 3);
    Select({DLOG_TELEMETRY + 57, DLOG_PPM + 7, DLOG_GPSLOC, DLOG_GPSTIME});
    EXPECT_EQ(DATALOG_GetSize(Model.datalog.source), 2 + 1 + 8 + 4);
    // Bits past the last item count for nothing.
    u8 all[DATALOG_BYTES];
    // With 114 items in 15 bytes, the six highest bits of the last byte name no item.
    memset(all, 0xFF, sizeof(all));
    EXPECT_EQ(DATALOG_GetSize(all), 192);

    Log(LOG_BYTES);
    sim::ClearConsole();
    DATALOG_Init();
    EXPECT_EQ(sim::Console(), "num data: 114 data size: 192\n");
    EXPECT_EQ(DATALOG_Remaining(), (int)LOG_BYTES);
}

// Checks a whole record: the 0xFF marker, then the selected items in the order of their numbers,
// 28 bytes here. With the 18-byte header, the four samples fill 18 + 4 * 28 = 130 bytes and leave
// 3966.
TEST_F(DatalogTest, ASessionIsWrittenAsHeaderAndRecords) {
    // Channel 1 follows the aileron, which pushes it to 150 %.
    Model.templates[0] = MIXERTEMPLATE_SIMPLE;
    struct Mixer m = {};
    m.src = INP_AILERON;
    m.dest = 0;
    m.scalar = 100;
    ASSERT_EQ(MIXER_SetMixers(&m, 1), 1);
    Model.timer[0] = {INP_GEAR1, 0, 0, 0, TIMER_STOPWATCH};
    Model.timer[2] = {0, 0, 0, 0, TIMER_PERMANENT};
    TIMER_Init();
    // -90.5 s is logged as -90, cut toward zero like the percentages.
    TIMER_SetValue(2, -90500);
    TELEMETRY_SetType(TELEM_FRSKY);
    Telemetry.value[TELEM_FRSKY_VOLT1] = 1234;
    Telemetry.value[TELEM_FRSKY_VARIO] = -2;
    Telemetry.gps.latitude = -33857123;
    Telemetry.gps.longitude = 151215000;
    Telemetry.gps.altitude = 123456;
    Telemetry.gps.time = 0x5CE1F083;
    Select({DLOG_TIMERS, DLOG_TIMERS + 2, DLOG_TELEMETRY + TELEM_FRSKY_VOLT1 - 1,
            DLOG_TELEMETRY + TELEM_FRSKY_VARIO - 1, ITEM_AILERON, ITEM_THROTTLE, ITEM_CH1,
            DLOG_GPSLOC, DLOG_GPSALT, DLOG_GPSTIME});
    Log(LOG_BYTES);
    DATALOG_Init();

    Bytes expected = header(0, Model.datalog.source);
    // Inputs are logged as whole percent in a signed byte, held within -128 to 127: -15000 would
    // be -150 and becomes -128, or 0x80, while -150 is -1.5 % and becomes -1, or 0xFF.
    const struct {
        s32 aileron, throttle;
        u16 seconds;
        u8 aileron_byte, throttle_byte, ch1_byte;
    } samples[] = {
        {0, -10000, 0, 0, 0x9C, 0},     // a stick at -100 % logs -100
        {15000, 5000, 1, 127, 50, 127}, // 150 % logs 127
        {-15000, 10000, 2, 0x80, 100, 0x80},
        {-50, -150, 3, 0, 0xFF, 0}, // truncated toward zero
    };
    for (const auto &s : samples) {
        sim::SetInput(INP_AILERON, s.aileron);
        sim::SetInput(INP_THROTTLE, s.throttle);
        // The first record comes with the first update at 0.1 s, the next ones a second apart, at
        // 1.1, 2.1 and 3.1 s.
        Run(s.seconds == 0 ? 100 : 1000);
        expected.push_back(0xFF);
        add16(expected, s.seconds);
        add16(expected, -90); // A6 FF
        add16(expected, 1234);
        add16(expected, -2);
        expected.push_back(s.aileron_byte);
        expected.push_back(s.throttle_byte);
        expected.push_back(s.ch1_byte);
        add32(expected, (u32)-33857123);
        add32(expected, 151215000);
        add32(expected, 123456);
        add32(expected, 0x5CE1F083);
        ExpectLog(expected);
    }
    Run(900); // the next second has not come yet
    ExpectLog(expected);
    EXPECT_EQ(DATALOG_Remaining(), (int)(LOG_BYTES - expected.size()));

    // After a restart the log goes on after its end, under a header of its own.
    DATALOG_Init();
    EXPECT_EQ(DATALOG_Remaining(), (int)(LOG_BYTES - expected.size()));
    Run(100);
    Bytes file = File();
    EXPECT_EQ(Bytes(file.begin(), file.begin() + (long)expected.size()), expected);
    Bytes again = header(0, Model.datalog.source);
    EXPECT_EQ(Bytes(file.begin() + (long)expected.size(),
                    file.begin() + (long)(expected.size() + again.size())),
              again);
    EXPECT_EQ(file[expected.size() + again.size()], 0xFF);
}

TEST_F(DatalogTest, OnlyTimerOneAndThrottleGiveFourByteRecords) {
    Model.timer[0] = {0, 0, 0, 0, TIMER_STOPWATCH};
    TIMER_Init();
    TIMER_StartStop(0);
    Select({DLOG_TIMERS, ITEM_THROTTLE});
    Model.datalog.rate = DLOG_RATE_5SEC;
    Log(LOG_BYTES);
    DATALOG_Init();
    sim::SetInput(INP_THROTTLE, -10000);
    Run(10000);
    Bytes expected = header(DLOG_RATE_5SEC, Model.datalog.source);
    // Records fall at 0.1 s and 5.1 s; the third is due at 10.1 s, just after these 10 s.
    expected.insert(expected.end(), {0xFF, 0, 0, 0x9C, 0xFF, 5, 0, 0x9C});
    ExpectLog(expected);
    Run(100);
    expected.insert(expected.end(), {0xFF, 10, 0, 0x9C});
    ExpectLog(expected);
}

TEST_F(DatalogTest, NothingIsLoggedWhileTheSwitchIsOff) {
    Select({ITEM_THROTTLE});
    Log(LOG_BYTES);
    DATALOG_Init();
    sim::SetInput(INP_GEAR1, SWITCH_OFF);
    Run(5000);
    ExpectLog({});
    Model.datalog.enable = 0; // no switch: never
    sim::SetInput(INP_GEAR1, SWITCH_ON);
    Run(5000);
    ExpectLog({});
    // Inverted, the switch that is still on counts as off, and logging starts once it is turned
    // off.
    Model.datalog.enable = INP_GEAR1 | INPUT_SOURCE_INVERT;
    Run(5000);
    ExpectLog({});
    sim::SetInput(INP_GEAR1, SWITCH_OFF);
    Run(100);
    EXPECT_EQ(File()[0], 2);
}

TEST_F(DatalogTest, ASettingsChangeStartsANewBlockFourSecondsLater) {
    Select({ITEM_THROTTLE});
    Log(LOG_BYTES);
    DATALOG_Init();
    Run(1500); // records at 0.1 s and 1.1 s
    Bytes expected = header(0, Model.datalog.source);
    expected.insert(expected.end(), {0xFF, 0, 0xFF, 0});
    ExpectLog(expected);

    DATALOG_ApplyMask(ITEM_AILERON, 1);
    // Reports the change at 1.5 s. Without the pause, the next record would be due at 2.1 s;
    // instead the header and the record appear together at 5.5 s.
    DATALOG_UpdateState();
    Run(3900);
    ExpectLog(expected);
    Run(100);
    Bytes block = header(0, Model.datalog.source);
    expected.insert(expected.end(), block.begin(), block.end());
    expected.insert(expected.end(), {0xFF, 0, 0});
    ExpectLog(expected);
}

TEST_F(DatalogTest, ASelectionChangedBehindItsBackGetsItsOwnHeader) {
    // A model load changes the selection without telling the logger: the records of the new
    // selection must not follow the old header.
    Select({ITEM_THROTTLE});
    Log(LOG_BYTES);
    DATALOG_Init();
    Run(100);
    // Without DATALOG_UpdateState there is no four-second pause: the new header comes with the
    // next record, a second later.
    Select({ITEM_THROTTLE, ITEM_AILERON});
    Run(1000);
    // The next record still comes within a second, not after ten, and stands under a header with
    // the new rate.
    Model.datalog.rate = DLOG_RATE_10SEC; // the rate alone, too
    Run(1000);
    u8 one[DATALOG_BYTES] = {}, two[DATALOG_BYTES] = {};
    one[ITEM_THROTTLE / 8] = (u8)(1 << (ITEM_THROTTLE % 8));
    memcpy(two, one, sizeof(two));
    two[ITEM_AILERON / 8] |= (u8)(1 << (ITEM_AILERON % 8));
    Bytes expected = header(0, one);
    expected.insert(expected.end(), {0xFF, 0});
    Bytes h2 = header(0, two), h3 = header(DLOG_RATE_10SEC, two);
    expected.insert(expected.end(), h2.begin(), h2.end());
    expected.insert(expected.end(), {0xFF, 0, 0});
    expected.insert(expected.end(), h3.begin(), h3.end());
    expected.insert(expected.end(), {0xFF, 0, 0});
    ExpectLog(expected);
}

TEST_F(DatalogTest, AFullLogStopsWithoutWritingPastTheEnd) {
    Select({DLOG_GPSLOC});             // 9-byte records
    const u32 length = 18 + 2 * 9 + 8; // room for two records and 8 bytes to spare
    Log(length);
    DATALOG_Init();
    Run(10000);
    Bytes expected = header(0, Model.datalog.source);
    for (int i = 0; i < 2; i++) {
        expected.push_back(0xFF);
        add32(expected, 0);
        add32(expected, 0);
    }
    ExpectLog(expected, length);
    EXPECT_EQ(DATALOG_Remaining(), 8);
    // A smaller record would fit, but not with the header it needs first.
    Select({ITEM_THROTTLE});
    // The throttle record takes 2 bytes, but a changed selection needs 18 + 2 = 20, more than the
    // 8 left.
    DATALOG_UpdateState();
    Run(10000);
    ExpectLog(expected, length);
}

TEST_F(DatalogTest, LogsTooShortForAHeaderAndRecordStayUntouched) {
    Select({DLOG_GPSLOC});
    // The smallest usable file holds a header and one record, 18 + 9 = 27 bytes; 26 is one short
    // and 0 is an empty file.
    for (u32 length : {0u, 1u, 17u, 18u, 26u}) {
        Log(length);
        DATALOG_Init();
        EXPECT_EQ(DATALOG_Remaining(), (int)length);
        Run(3000);
        ExpectLog({}, length);
    }
    Log(27); // exactly a header and one record
    DATALOG_Init();
    Run(3000);
    EXPECT_EQ(File().size(), 27u);
    EXPECT_EQ(File()[18], 0xFF);
    EXPECT_EQ(DATALOG_Remaining(), 0);
}

TEST_F(DatalogTest, WithoutAFileNothingHappens) {
    Select({ITEM_THROTTLE});
    sim::ClearConsole();
    DATALOG_Init();
    EXPECT_EQ(DATALOG_Remaining(), 0);
    Run(3000);
    DATALOG_Reset();
    EXPECT_FALSE(fexists(DATALOG_FILE)); // the logger never creates it
    // Even the start-up line is left out when there is no log file.
    EXPECT_EQ(sim::Console(), "");
}

// A record does not carry its length, so the search takes it from the mask of the latest header.
// Read with the 4 bytes of block one, the first record of block two at offset 44 would be followed
// by the zero at 48, and the data would seem to end there instead of at 62.
TEST_F(DatalogTest, FindingTheEndSkipsEachRecordWithTheSizeOfItsOwnBlock) {
    u8 three[DATALOG_BYTES] = {}, five[DATALOG_BYTES] = {};
    Bytes data;
    // Block one: inputs 1-3 (records of 4 bytes); block two: inputs 1-5 (6 bytes). Zero bytes
    // inside records do not end the data.
    Select({DLOG_INPUTS, DLOG_INPUTS + 1, DLOG_INPUTS + 2});
    memcpy(three, Model.datalog.source, DATALOG_BYTES);
    Select({DLOG_INPUTS, DLOG_INPUTS + 1, DLOG_INPUTS + 2, DLOG_INPUTS + 3, DLOG_INPUTS + 4});
    memcpy(five, Model.datalog.source, DATALOG_BYTES);
    Bytes h = header(1, three);
    data.insert(data.end(), h.begin(), h.end());
    data.insert(data.end(), {0xFF, 0, 0, 0, 0xFF, 0, 0, 0});
    h = header(0, five);
    data.insert(data.end(), h.begin(), h.end());
    data.insert(data.end(), {0xFF, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0xFF, 1, 2, 3, 4, 5});
    Bytes file = data;
    file.resize(LOG_BYTES, 0);
    Write(file);
    DATALOG_Init();
    EXPECT_EQ(DATALOG_Remaining(), (int)(LOG_BYTES - data.size()));
    Select({ITEM_THROTTLE});
    Run(100);
    h = header(0, Model.datalog.source);
    data.insert(data.end(), h.begin(), h.end());
    data.insert(data.end(), {0xFF, 0});
    ExpectLog(data);
}

TEST_F(DatalogTest, DataRunningPastTheEndCountsAsFull) {
    Select({DLOG_GPSLOC, DLOG_GPSALT}); // records of 13 bytes
    Bytes data = header(0, Model.datalog.source);
    data.push_back(0xFF);
    // A whole record would reach 18 + 13 = 31. The space left is then 0, not a negative number.
    data.resize(25, 7); // the file ends inside the record
    Write(data);
    DATALOG_Init();
    EXPECT_EQ(DATALOG_Remaining(), 0);
    Run(3000);
    EXPECT_EQ(File(), data);

    // A header cut off by the end of the file.
    data = Bytes{2, 8, 0, 0xFF};
    Write(data);
    DATALOG_Init();
    EXPECT_EQ(DATALOG_Remaining(), 0);
    Run(3000);
    EXPECT_EQ(File(), data);
}

TEST_F(DatalogTest, AnyBytesAreReadWithoutHarmAndTheLengthNeverChanges) {
    // The fixed seed makes each run use the same bytes, so a failing round can be repeated.
    std::mt19937 rng(20240611);
    Select({ITEM_THROTTLE});
    for (int round = 0; round < 40; round++) {
        u32 length = 1 + rng() % 600;
        Bytes data(length);
        // Mostly record markers and headers, so that the search goes a long way.
        for (auto &b : data) {
            u32 r = rng() % 8;
            // About one byte in 16 is zero; with more of them, the search would tend to end early.
            b = r < 4 ? 0xFF : r < 7 ? (u8)(1 + rng() % 254) : (u8)(rng() % 2 ? 0 : 0xFF);
        }
        Write(data);
        DATALOG_Init();
        int remaining = DATALOG_Remaining();
        ASSERT_GE(remaining, 0);
        ASSERT_LE(remaining, (int)length);
        // What the search took for data ends here; logging may change only the bytes behind it.
        u32 end = length - (u32)remaining;
        Run(2500);
        Bytes file = File();
        ASSERT_EQ(file.size(), length) << round;
        EXPECT_EQ(Bytes(file.begin(), file.begin() + end), Bytes(data.begin(), data.begin() + end));
        EXPECT_GE(DATALOG_Remaining(), 0);
    }
}

TEST_F(DatalogTest, ResetErasesTheLogAndStartsOverFourSecondsLater) {
    Select({ITEM_THROTTLE});
    Log(LOG_BYTES);
    DATALOG_Init();
    Run(3000);
    ASSERT_LT(DATALOG_Remaining(), (int)LOG_BYTES);
    DATALOG_Reset();
    EXPECT_EQ(DATALOG_Remaining(), (int)LOG_BYTES);
    ExpectLog({});
    Run(3900);
    ExpectLog({});
    Run(100);
    Bytes expected = header(0, Model.datalog.source);
    expected.insert(expected.end(), {0xFF, 0});
    ExpectLog(expected);
}

TEST_F(DatalogTest, Names) {
    char buf[64];
    TELEMETRY_SetType(TELEM_ZARN);
    const struct {
        int idx;
        const char *name;
    } cases[] = {
        {DLOG_TIMERS, "Timer1"},
        {DLOG_TIMERS + 3, "Timer4"},
        {DLOG_TELEMETRY, "TelemV1"},
        {DLOG_TELEMETRY + 8, "TelemRPM2"},
        {DLOG_TELEMETRY + 9, ""}, // the native set has no identifier 10
        {DLOG_GPSLOC, "GPS Coords"},
        {DLOG_GPSALT, "GPS Alt."},
        {DLOG_GPSSPEED, "GPS Speed"},
        {DLOG_GPSTIME, "GPS Time"},
        {DLOG_LAST, ""},
        {-1, ""},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(DATALOG_Source(buf, sizeof(buf), c.idx), c.name) << c.idx;
    char src[64];
    // From the inputs up to the GPS items, the items follow the order of the input sources, so
    // item DLOG_INPUTS + n is named like source n + 1.
    for (int idx = DLOG_INPUTS; idx < DLOG_GPSLOC; idx++)
        EXPECT_STREQ(DATALOG_Source(buf, sizeof(buf), idx),
                     INPUT_SourceName(src, sizeof(src), (unsigned)(idx - DLOG_INPUTS + 1)));
    const char *rates[] = {"1 sec", "5 sec", "10 sec", "30 sec", "60 sec"};
    for (int i = 0; i < DLOG_RATE_LAST; i++)
        EXPECT_STREQ(DATALOG_RateString(i), rates[i]);
    EXPECT_STREQ(DATALOG_RateString(DLOG_RATE_LAST), "");
    EXPECT_STREQ(DATALOG_RateString(-1), "");
}

TEST_F(DatalogTest, ApplyMaskSetsAndClearsOneItem) {
    // Item 113 is bit 1 of byte 14, as 113 = 14 * 8 + 1, and item 9 is bit 1 of byte 1, so both
    // bytes read 0x02.
    DATALOG_ApplyMask(DLOG_GPSTIME, 1);
    DATALOG_ApplyMask(9, 1);
    EXPECT_EQ(Model.datalog.source[1], 0x02);
    EXPECT_EQ(Model.datalog.source[14], 0x02);
    DATALOG_ApplyMask(9, 0);
    EXPECT_EQ(Model.datalog.source[1], 0);
    // Numbers outside the items are ignored; DLOG_LAST is 114 and would set 0x04 in byte 14.
    DATALOG_ApplyMask(DLOG_LAST, 1);
    DATALOG_ApplyMask(-1, 1);
    EXPECT_EQ(Model.datalog.source[14], 0x02);
    EXPECT_EQ(DATALOG_GetSize(Model.datalog.source), 4);
}

} // namespace
