/*
 * Checks how telemetry values are stored, named, turned into text, aged and watched by alarms. The
 * fixture builds a fresh file system with a sound file, clears the global Telemetry record and
 * starts the telemetry code. Tests pick a value set with TELEMETRY_SetType first, because the same
 * identifier means different things in different sets. Alarm tests write a raw value, mark it as
 * received, and call TELEMETRY_Alarm while simulated time advances. The result is read back from
 * the notes that were played, matched by frequency to an alarm number.
 */
#include "sim_fixture.h"
#include "music.h"
#include "telemetry.h"
#include "config/language.h"
#include "protocol/protocol.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Every telemetry alarm has a note of its own, so the notes played tell which alarm sounded.
const char *const SOUNDS = "[telem_alarm1]\nc1=100\n[telem_alarm2]\nd1=100\n"
                           "[telem_alarm3]\ne1=100\n[telem_alarm4]\nf1=100\n"
                           "[telem_alarm5]\ng1=100\n[telem_alarm6]\na1=100\n";
// Indexed by alarm number from 0, while the sound sections count from 1: 523 is the c1 of
// telem_alarm1, which is alarm 0. The order must match SOUNDS, or Sounds() reports the wrong
// alarm.
const unsigned ALARM_FREQ[NUM_TELEM_ALARMS] = {523, 587, 659, 698, 784, 880};

struct Sound {
    u32 ms;
    int alarm; // 0..5, -1 for a note of no alarm
};

class TelemetryTest : public SimTest {
  protected:
    // The sound file can be written only once the file system exists. Clearing Telemetry matters
    // because it is global and would otherwise carry values and freshness bits from one test to
    // the next. One test calls this again in mid-run to start over.
    void SetUp() override {
        SimTest::SetUp();
        root = sim::MakeFileSystem();
        ASSERT_TRUE(FS_Mount(NULL, NULL));
        sim::WriteFile("media/sound.ini", SOUNDS);
        CONFIG_ReadLang(0);
        Transmitter.volume = 10;
        memset(&Telemetry, 0, sizeof(Telemetry));
        TELEMETRY_Init();
    }
    void TearDown() override {
        // Goes back to language 0 in case the test loaded a translation, which would change the
        // names and texts that later tests expect.
        CONFIG_ReadLang(0);
        SimTest::TearDown();
    }

    // Formats the value passed in, not the one stored in Telemetry, with the set and unit
    // preference in force at the time. The text is copied into the returned string before the
    // local buffer goes away.
    static std::string Str(int idx, s32 value) {
        char buf[TELEM_STR_LEN];
        return TELEMETRY_GetValueStrByValue(buf, idx, value);
    }
    static std::string Name(int idx) {
        char buf[TELEM_STR_LEN];
        return TELEMETRY_Name(buf, idx);
    }
    static std::string Short(int idx) {
        char buf[TELEM_STR_LEN];
        return TELEMETRY_ShortName(buf, idx);
    }

    // Runs the alarm work every 100 ms for ms, the value idx arriving fresh in every period.
    static void Run(u32 ms, int fresh_idx = 0) {
        for (u32 t = 0; t < ms; t += 100) {
            // Index 0 stands for "nothing arrives", so Run cannot mark identifier 0 as fresh; a
            // test that needs this calls TELEMETRY_SetUpdated itself.
            if (fresh_idx) TELEMETRY_SetUpdated(fresh_idx);
            // Time moves before the alarm work, so the first check comes 100 ms after the call to
            // Run, and Run(1000) makes ten checks.
            sim::Advance(100);
            TELEMETRY_Alarm();
        }
    }

    // A test that cares only about later notes remembers the size of sim::Notes() and passes it as
    // from. A frequency that matches no alarm is kept as -1 rather than dropped, so an unexpected
    // note still shows up in the counts.
    static std::vector<Sound> Sounds(size_t from = 0) {
        std::vector<Sound> out;
        const auto &notes = sim::Notes();
        for (size_t i = from; i < notes.size(); i++) {
            int alarm = -1;
            for (int a = 0; a < NUM_TELEM_ALARMS; a++)
                if (notes[i].freq == ALARM_FREQ[a]) alarm = a;
            out.push_back({notes[i].ms, alarm});
        }
        return out;
    }

    // Sets up alarm 0 alone. Bit 0 of telem_flags belongs to it: set means sound at or below the
    // threshold, clear means sound above it. The whole flags word is replaced, so the other alarms
    // are left on "above".
    static void WatchFrSkyVolt1(s32 threshold, bool at_or_below) {
        TELEMETRY_SetType(TELEM_FRSKY);
        Model.telem_alarm[0] = TELEM_FRSKY_VOLT1;
        Model.telem_alarm_val[0] = threshold;
        Model.telem_flags = at_or_below ? 1 : 0;
    }

    std::string root;
};

// The set is held in the low two bits of capabilities: 0xFFFC reads as Zarn, 0xFFFD as DSM and
// 0xFFFE as FrSky. A change of set must leave the upper bits as they were.
TEST_F(TelemetryTest, TypeSelectsTheValueSetAndKeepsTheOtherCapabilities) {
    Telemetry.capabilities = 0xFFFC;
    EXPECT_EQ(TELEMETRY_Type(), TELEM_ZARN);
    EXPECT_EQ(TELEMETRY_GetNumTelemSrc(), 9);
    TELEMETRY_SetType(TELEM_DSM);
    EXPECT_EQ(Telemetry.capabilities, 0xFFFD);
    EXPECT_EQ(TELEMETRY_Type(), TELEM_DSM);
    EXPECT_EQ(TELEMETRY_GetNumTelemSrc(), 58);
    TELEMETRY_SetType(TELEM_FRSKY);
    EXPECT_EQ(Telemetry.capabilities, 0xFFFE);
    EXPECT_EQ(TELEMETRY_GetNumTelemSrc(), 23);
    TELEMETRY_SetType(TELEM_ZARN);
    EXPECT_EQ(Telemetry.capabilities, 0xFFFC);
    Telemetry.capabilities = 3; // bit 0 wins
    EXPECT_EQ(TELEMETRY_Type(), TELEM_DSM);
}

// Decimals are dropped as the number grows: 123 hundredths show as 1.23, 1234 as 12.3 and 12345 as
// 123. Digits are cut, not rounded: 100 DSM current units are 19.679 A and show as 19.6. Values
// without decimals keep all their digits. INT32_MIN is included because its magnitude does not fit
// a signed 32-bit number.
TEST_F(TelemetryTest, NumbersShowAtMostAboutFourDigits) {
    const struct {
        int type, idx;
        s32 value;
        const char *text;
    } cases[] = {
        // two decimals, unit V
        {TELEM_FRSKY, TELEM_FRSKY_VOLT1, 5, "0.05V"},
        {TELEM_FRSKY, TELEM_FRSKY_VOLT1, 123, "1.23V"},
        {TELEM_FRSKY, TELEM_FRSKY_VOLT1, 1234, "12.3V"},
        {TELEM_FRSKY, TELEM_FRSKY_VOLT1, 12345, "123V"},
        {TELEM_FRSKY, TELEM_FRSKY_VOLT1, 0, "0V"},
        {TELEM_FRSKY, TELEM_FRSKY_VOLT1, -5, "-0.05V"},
        {TELEM_FRSKY, TELEM_FRSKY_VOLT1, -1234, "-12.3V"},
        // one decimal
        {TELEM_ZARN, TELEM_ZARN_VOLT1, 5, "0.5V"},
        {TELEM_ZARN, TELEM_ZARN_VOLT1, 123, "12.3V"},
        {TELEM_ZARN, TELEM_ZARN_VOLT1, 1234, "123V"},
        {TELEM_ZARN, TELEM_ZARN_VOLT1, 0, "0V"},
        {TELEM_DSM, TELEM_DSM_RXPCAP_CAPACITY, 123, "12.3"}, // no unit
        {TELEM_DSM, TELEM_DSM_RXPCAP_CAPACITY, -7, "-0.7"},
        // no decimals
        {TELEM_FRSKY, TELEM_FRSKY_RSSI, 57, "57d"},
        {TELEM_FRSKY, TELEM_FRSKY_LQI, 100, "100"},
        {TELEM_FRSKY, TELEM_FRSKY_FUEL, 0, "0%"},
        {TELEM_ZARN, TELEM_ZARN_RPM1, 30600, "30600"},
        {TELEM_FRSKY, TELEM_FRSKY_DISCHARGE, INT32_MIN, "-2147483648D"},
        {TELEM_DSM, TELEM_DSM_GFORCE_Z, -150, "-1.50g"},
        // DSM current in units of 0.196791 A
        {TELEM_DSM, TELEM_DSM_AMPS1, 100, "19.6A"},
        {TELEM_DSM, TELEM_DSM_AMPS1, -100, "-19.6A"},
        // on/off
        {TELEM_DSM, TELEM_DSM_PBOX_ALARMV1, 1, "On"},
        {TELEM_DSM, TELEM_DSM_PBOX_ALARMC2, 0, "Off"},
    };
    for (const auto &c : cases) {
        TELEMETRY_SetType(c.type);
        EXPECT_EQ(Str(c.idx, c.value), c.text) << c.idx << " " << c.value;
    }
}

// Zarn's offset of 20 comes off before the conversion: 10 is -10 C, and -10 * 9 / 5 + 32 = 14 F.
// With tenths, 250 becomes 250 * 9 / 5 + 320 = 770, shown as 77.0F; adding a plain 32 there would
// give 48.2.
TEST_F(TelemetryTest, TemperaturesFollowTheUnitPreference) {
    const struct {
        int type, idx;
        s32 value;
        const char *celsius, *fahrenheit;
    } cases[] = {
        {TELEM_DSM, TELEM_DSM_FLOG_TEMP1, 100, "100C", "212F"},
        {TELEM_DSM, TELEM_DSM_FLOG_TEMP1, -40, "-40C", "-40F"},
        {TELEM_DSM, TELEM_DSM_FLOG_TEMP1, 0, "0C", "0F"}, // 0 is never converted
        {TELEM_FRSKY, TELEM_FRSKY_TEMP1, 25, "25C", "77F"},
        // stored in degrees plus 20; 0 stays 0
        {TELEM_ZARN, TELEM_ZARN_TEMP1, 45, "25C", "77F"},
        {TELEM_ZARN, TELEM_ZARN_TEMP2, 0, "0C", "0F"},
        {TELEM_ZARN, TELEM_ZARN_TEMP3, 10, "-10C", "14F"},
        // tenths of a degree convert with the 32-degree offset in tenths too
        {TELEM_DSM, TELEM_DSM_FPCAP_TEMP, 250, "25.0C", "77.0F"},
        {TELEM_DSM, TELEM_DSM_ESC_TEMP1, 1000, "100C", "212F"},
    };
    for (const auto &c : cases) {
        TELEMETRY_SetType(c.type);
        Transmitter.telem = 0;
        EXPECT_EQ(Str(c.idx, c.value), c.celsius) << c.idx << " " << c.value;
        Transmitter.telem = TELEMUNIT_FAREN;
        EXPECT_EQ(Str(c.idx, c.value), c.fahrenheit) << c.idx << " " << c.value;
    }
}

// Feet are metres times 3.28, worked out on the stored number before decimals are cut. 123 tenths
// give 403.44, cut to 403 and shown as 40.3'. The highest altitude, 900000 hundredths, gives
// 2952000 and shows as 29520'.
TEST_F(TelemetryTest, LengthsFollowTheUnitPreference) {
    const struct {
        int type, idx;
        s32 value;
        const char *metres, *feet;
    } cases[] = {
        {TELEM_DSM, TELEM_DSM_ALTITUDE, 123, "12.3m", "40.3'"},
        {TELEM_DSM, TELEM_DSM_ALTITUDE, 1234, "123m", "404'"},
        {TELEM_DSM, TELEM_DSM_VARIO_CLIMBRATE1, 0, "0m", "0'"},
        {TELEM_FRSKY, TELEM_FRSKY_ALTITUDE, 12345, "123m", "404'"},
        {TELEM_FRSKY, TELEM_FRSKY_VARIO, -150, "-1.50m", "-4.92'"},
        {TELEM_FRSKY, TELEM_FRSKY_ALTITUDE, 900000, "9000m", "29520'"},
    };
    for (const auto &c : cases) {
        TELEMETRY_SetType(c.type);
        Transmitter.telem = 0;
        EXPECT_EQ(Str(c.idx, c.value), c.metres) << c.idx << " " << c.value;
        Transmitter.telem = TELEMUNIT_FEET;
        EXPECT_EQ(Str(c.idx, c.value), c.feet) << c.idx << " " << c.value;
    }
}

// Status codes from 16 up lie 6 above their place in the list, so 26 is entry 20, the last text,
// and 27 falls past the end. Codes off either end, such as -3 and 100, must give an empty text and
// not read outside the list.
TEST_F(TelemetryTest, JetEngineTextsSkipTheUnusedCodes) {
    TELEMETRY_SetType(TELEM_DSM);
    const struct {
        int idx;
        s32 code;
        const char *text;
    } cases[] = {
        {TELEM_DSM_JETCAT_STATUS, 0, "OFF"},
        {TELEM_DSM_JETCAT_STATUS, 15, "PRE HEAT"},
        {TELEM_DSM_JETCAT_STATUS, 16, "AUTO OFF"}, // 16 - 6 = 10
        {TELEM_DSM_JETCAT_STATUS, 22, "PRE HEAT 2"},
        {TELEM_DSM_JETCAT_STATUS, 24, ""}, // entry 18 is empty
        {TELEM_DSM_JETCAT_STATUS, 26, "MAX STATE"},
        {TELEM_DSM_JETCAT_STATUS, 27, ""},
        {TELEM_DSM_JETCAT_STATUS, 100, ""},
        {TELEM_DSM_JETCAT_STATUS, -3, ""},
        {TELEM_DSM_JETCAT_OFFCOND, 2, "OVER TEMPERATURE"},
        {TELEM_DSM_JETCAT_OFFCOND, 27, "2nd ENGINE DIFFERENTIAL TOO HIGH"},
        {TELEM_DSM_JETCAT_OFFCOND, 29, "MAX OFF CONDITION"},
        {TELEM_DSM_JETCAT_OFFCOND, 30, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Str(c.idx, c.code), c.text) << c.code;
}

TEST_F(TelemetryTest, GpsValuesShowInTheirOwnFormats) {
    // Coordinates are thousandths of a second of arc, negative for south and west. 33857123 less 9
    // * 3600000 leaves 1457123, less 24 * 60000 leaves 17123, which is 17.123 seconds.
    Telemetry.gps.latitude = -33857123;
    Telemetry.gps.longitude = 151215000; // 42 degrees, 0 minutes, 15 seconds
    Telemetry.gps.altitude = 123456;
    // Millimetres per second: 10000 is 10 m/s, which is 36 km/h.
    Telemetry.gps.velocity = 10000;
    // Packed from the top as year since 2000, month, day, hour, minute and second. The year starts
    // at bit 26 and the seconds fill the lowest six bits.
    Telemetry.gps.time = (23u << 26) | (7u << 22) | (9u << 17) | (1u << 12) | (2u << 6) | 3u;
    Telemetry.gps.satcount = 7;
    Telemetry.gps.heading = 905;
    char buf[TELEM_STR_LEN];
    // GPS identifiers have to read the same whichever value set is selected.
    for (int type : {TELEM_ZARN, TELEM_DSM, TELEM_FRSKY}) {
        TELEMETRY_SetType(type);
        Transmitter.telem = 0;
        EXPECT_STREQ(TELEMETRY_GetValueStr(buf, TELEM_GPS_LAT), "S   9\xC2\xB0 24' 17.123\"");
        EXPECT_STREQ(TELEMETRY_GetValueStr(buf, TELEM_GPS_LONG), "E  42\xC2\xB0 00' 15.000\"");
        EXPECT_STREQ(TELEMETRY_GetValueStr(buf, TELEM_GPS_ALT), " 123.456m");
        EXPECT_STREQ(TELEMETRY_GetValueStr(buf, TELEM_GPS_SPEED), "36.000km/h");
        EXPECT_STREQ(TELEMETRY_GetValueStr(buf, TELEM_GPS_TIME), " 1:02:03 2023-07-09");
        EXPECT_STREQ(TELEMETRY_GetValueStr(buf, TELEM_GPS_SATCOUNT), "7");
        EXPECT_STREQ(TELEMETRY_GetValueStr(buf, TELEM_GPS_HEADING), "90.5");
        Transmitter.telem = TELEMUNIT_FEET;
        EXPECT_STREQ(TELEMETRY_GetValueStr(buf, TELEM_GPS_ALT), " 404.935ft");
        EXPECT_STREQ(TELEMETRY_GetValueStr(buf, TELEM_GPS_SPEED), "22.370mph");
    }
    Transmitter.telem = 0;
    EXPECT_EQ(Str(TELEM_GPS_LAT, 3600000 * 45 + 60000 * 30 + 1), "N  45\xC2\xB0 30' 00.001\"");
    // With zero degrees the W can come only from the sign of the whole value, not from the degrees
    // part.
    EXPECT_EQ(Str(TELEM_GPS_LONG, -1), "W   0\xC2\xB0 00' 00.001\"");
    // Here too the whole part is 0, and the minus sign must still appear.
    EXPECT_EQ(Str(TELEM_GPS_ALT, -5), "-0.005m");
    // The time always shows the current fix, whatever value is passed.
    EXPECT_EQ(Str(TELEM_GPS_TIME, 0), " 1:02:03 2023-07-09");
    // A coordinate is a whole 32-bit measurement: no bit pattern of it means "no reading".
    Telemetry.gps.latitude = 0x7FFF;
    EXPECT_EQ(TELEMETRY_GetValue(TELEM_GPS_LAT), 0x7FFF);
}

// Shows how TELEMETRY_GetValue turns a raw stored number into a reading. DSM temperatures and
// g-forces use just the low 16 bits, with sign: 0xFFD8 is 65496 - 65536 = -40, and 0x12345 becomes
// 0x2345. The ESC speed is left whole, since 100000 would not survive a cut to 16 bits.
TEST_F(TelemetryTest, StoredValuesConvertByTheirSet) {
    TELEMETRY_SetType(TELEM_DSM);
    Telemetry.value[TELEM_DSM_FLOG_TEMP1] = 0xFFD8; // signed 16 bits
    EXPECT_EQ(TELEMETRY_GetValue(TELEM_DSM_FLOG_TEMP1), -40);
    Telemetry.value[TELEM_DSM_GFORCE_X] = 0x12345;
    EXPECT_EQ(TELEMETRY_GetValue(TELEM_DSM_GFORCE_X), 0x2345);
    Telemetry.value[TELEM_DSM_ESC_RPM] = 100000; // as stored
    EXPECT_EQ(TELEMETRY_GetValue(TELEM_DSM_ESC_RPM), 100000);

    TELEMETRY_SetType(TELEM_ZARN);
    Telemetry.value[TELEM_ZARN_TEMP1] = 255; // no sensor
    EXPECT_EQ(TELEMETRY_GetValue(TELEM_ZARN_TEMP1), 0);
    Telemetry.value[TELEM_ZARN_TEMP2] = 45;
    // The reading keeps the stored offset of 20; only the text below takes it off. Code that
    // compares readings with thresholds therefore works in stored units.
    EXPECT_EQ(TELEMETRY_GetValue(TELEM_ZARN_TEMP2), 45);
    char buf[TELEM_STR_LEN];
    EXPECT_STREQ(TELEMETRY_GetValueStr(buf, TELEM_ZARN_TEMP2), "25C");

    // Values whose low 15 bits are all ones read as no reading.
    TELEMETRY_SetType(TELEM_FRSKY);
    for (s32 v : {0x7FFF, 0xFFFF, -1, 0x17FFF}) {
        Telemetry.value[TELEM_FRSKY_RSSI] = v;
        EXPECT_EQ(TELEMETRY_GetValue(TELEM_FRSKY_RSSI), 0) << v;
    }
    // One less than the marker is an ordinary reading, because its lowest bit is clear.
    Telemetry.value[TELEM_FRSKY_RSSI] = 0x7FFE;
    EXPECT_EQ(TELEMETRY_GetValue(TELEM_FRSKY_RSSI), 0x7FFE);

    // Identifiers outside the record read as 0.
    for (int idx : {-1, 0, 66, 255, 100000})
        EXPECT_EQ(TELEMETRY_GetValue(idx), 0) << idx;
}

// Identifier 0 has the short name "None" but an empty full name. Beyond the end of the list, Zarn
// and DSM give empty short names, while FrSky builds one from the number, such as FrST24. The
// number in a name need not follow the constant: FrSky's VOLT3 is shown as Volt5.
TEST_F(TelemetryTest, NamesAndShortNames) {
    const struct {
        int type, idx;
        const char *name, *short_name;
    } cases[] = {
        {TELEM_ZARN, 0, "", "None"},
        {TELEM_ZARN, TELEM_ZARN_VOLT2, "TelemV2", "Volt2"},
        {TELEM_ZARN, TELEM_ZARN_TEMP1, "TelemT1", "Temp1"},
        {TELEM_ZARN, TELEM_ZARN_TEMP4, "TelemT4", "Temp4"},
        {TELEM_ZARN, TELEM_ZARN_RPM2, "TelemRPM2", "RPM2"},
        {TELEM_ZARN, 10, "", ""},
        {TELEM_DSM, 0, "", "None"},
        {TELEM_DSM, TELEM_DSM_FLOG_FADESR, "FadesR", "FadesR"},
        {TELEM_DSM, TELEM_DSM_FLOG_VOLT1, "Volt1", "RxV"},
        {TELEM_DSM, TELEM_DSM_FLOG_VOLT2, "Volt2", "Bat"},
        {TELEM_DSM, TELEM_DSM_GFORCE_ZMIN, "g min Z", "g min Z"},
        {TELEM_DSM, TELEM_DSM_VARIO_CLIMBRATE6, "Var.CR6", "Var.CR6"},
        {TELEM_DSM, TELEM_DSM_ESC_OUTPUT, "ESC.PWR", "ESC.PWR"},
        {TELEM_DSM, 66, "", ""},
        {TELEM_FRSKY, TELEM_FRSKY_RSSI, "TelemRSSI", "RSSI"},
        {TELEM_FRSKY, TELEM_FRSKY_VOLT2, "TelemV2", "Volt2"},
        {TELEM_FRSKY, TELEM_FRSKY_VOLT3, "TelemV5", "Volt5"},
        {TELEM_FRSKY, TELEM_FRSKY_VOLTA, "TelemVAmp", "VoltA"},
        {TELEM_FRSKY, TELEM_FRSKY_CELL6, "C6", "C6"},
        {TELEM_FRSKY, TELEM_FRSKY_DISCHARGE, "DIS", "DIS"},
        {TELEM_FRSKY, 24, "", "FrST24"},
        {TELEM_FRSKY, 70, "", "FrST70"},
        {TELEM_FRSKY, TELEM_GPS_LAT, "Latitude", "Latitude"},
        {TELEM_DSM, TELEM_GPS_HEADING, "Heading", "Heading"},
        {TELEM_ZARN, TELEM_GPS_SATCOUNT, "SatCount", "SatCount"},
        {TELEM_ZARN, -1, "", ""},
    };
    for (const auto &c : cases) {
        TELEMETRY_SetType(c.type);
        EXPECT_EQ(Name(c.idx), c.name) << c.type << " " << c.idx;
        EXPECT_EQ(Short(c.idx), c.short_name) << c.type << " " << c.idx;
    }
}

TEST_F(TelemetryTest, TranslatedNamesKeepTheirNumbersAndFixedNamesStay) {
    // The directory is emptied first, so that language 1 can only be the file written here.
    std::filesystem::remove_all(root + "/language");
    std::filesystem::create_directory(root + "/language");
    // The first line names the language; after it, each line with a colon holds the English text
    // and the next line its translation. Volt and TelemV, like Amp and Amps, get different words,
    // so a lookup of the wrong entry shows up below.
    sim::WriteFile("language/lang.test", "Test\n:Volt\nSpg\n:TelemV\nSpannung\n:Amp\nStrom\n"
                                         ":Amps\n\xC3\x84mp\n:On\nEin\n:Latitude\nBreite\n"
                                         ":Pbox.V\nWrong\n");
    CONFIG_ReadLang(1);
    TELEMETRY_SetType(TELEM_FRSKY);
    EXPECT_EQ(Name(TELEM_FRSKY_VOLT1), "Spannung1");
    EXPECT_EQ(Short(TELEM_FRSKY_VOLT3), "Spg5");
    EXPECT_EQ(Name(TELEM_FRSKY_VOLTA), "SpannungStrom");
    // The short name takes one character from the word for Amps. In UTF-8 that letter is two
    // bytes, and taking only the first would leave broken text.
    EXPECT_EQ(Short(TELEM_FRSKY_VOLTA), "Spg\xC3\x84"); // the whole first character
    EXPECT_EQ(Name(TELEM_GPS_LAT), "Breite");
    TELEMETRY_SetType(TELEM_DSM);
    // The file does offer a translation for Pbox.V, and it must be ignored.
    EXPECT_EQ(Name(TELEM_DSM_PBOX_VOLT1), "Pbox.V1");
    EXPECT_EQ(Str(TELEM_DSM_PBOX_ALARMV1, 1), "Ein");
}

// Limits are in the units of the stored value, not of the text: FrSky altitude runs from -50000 to
// 900000 hundredths, which is -500 m to 9000 m, and 762 DSM current units are about 150 A. Texts,
// GPS values and unknown identifiers have no range and give 0 for both ends.
TEST_F(TelemetryTest, EditorRanges) {
    const struct {
        int type, idx;
        s32 min, max;
    } cases[] = {
        {TELEM_ZARN, TELEM_ZARN_VOLT1, 2, 999},
        {TELEM_ZARN, TELEM_ZARN_TEMP3, -20, 220},
        {TELEM_ZARN, TELEM_ZARN_RPM1, 120, 30600},
        {TELEM_ZARN, 10, 0, 0},
        {TELEM_DSM, TELEM_DSM_JETCAT_STATUS, 0, 0},
        {TELEM_DSM, TELEM_DSM_VARIO_CLIMBRATE1, 0, 25},
        {TELEM_DSM, TELEM_DSM_VARIO_CLIMBRATE2, 0, 50},
        {TELEM_DSM, TELEM_DSM_VARIO_CLIMBRATE6, 0, 250},
        {TELEM_DSM, TELEM_DSM_AMPS1, -762, 762},
        {TELEM_DSM, TELEM_DSM_ESC_RPM, 0, 655340},
        {TELEM_FRSKY, TELEM_FRSKY_VOLT2, 0, 8538},
        {TELEM_FRSKY, TELEM_FRSKY_ALTITUDE, -50000, 900000},
        {TELEM_FRSKY, TELEM_FRSKY_VARIO, -500000, 500000},
        {TELEM_FRSKY, TELEM_GPS_ALT, 0, 0},
    };
    for (const auto &c : cases) {
        TELEMETRY_SetType(c.type);
        EXPECT_EQ(TELEMETRY_GetMinValue(c.idx), c.min) << c.idx;
        EXPECT_EQ(TELEMETRY_GetMaxValue(c.idx), c.max) << c.idx;
    }
}

// Freshness is aged in five-second periods: a value lasts through the rest of the period it
// arrived in and the whole of the next. Received 50 ms in, that is 4950 + 5000 ms; received at
// 4950 ms, it is 50 + 5000 ms.
TEST_F(TelemetryTest, AValueReceivedOnceStaysFreshForFiveToTenSeconds) {
    // Received early in a period: fresh for almost ten seconds; late: for just over five.
    for (u32 offset : {50u, 4950u}) {
        SetUp();
        TELEMETRY_Alarm(); // starts a period now
        sim::Advance(offset);
        TELEMETRY_SetUpdated(TELEM_GPS_SPEED);
        EXPECT_TRUE(TELEMETRY_IsUpdated(TELEM_GPS_SPEED));
        // 255 asks whether any value at all is fresh.
        EXPECT_TRUE(TELEMETRY_IsUpdated(255));
        EXPECT_FALSE(TELEMETRY_IsUpdated(TELEM_GPS_SPEED - 1));
        u32 received = sim::Now();
        u32 fresh_until = 0;
        // 150 steps of 100 ms make 15 seconds, well past the longest possible ten, so the value
        // must have expired by the end. fresh_until keeps the last step that still saw it.
        for (int i = 0; i < 150; i++) {
            sim::Advance(100);
            TELEMETRY_Alarm();
            if (TELEMETRY_IsUpdated(TELEM_GPS_SPEED)) fresh_until = sim::Now();
        }
        EXPECT_GE(fresh_until - received, 5000u) << offset;
        EXPECT_LT(fresh_until - received, 10000u) << offset;
        EXPECT_FALSE(TELEMETRY_IsUpdated(255));
    }
}

// The record has one bit per identifier, 0 to 95, in 32-bit words. 95 = 2 * 32 + 31 is the top bit
// of updated[2], and 96 would already lie behind it.
TEST_F(TelemetryTest, FreshnessBitsOutsideTheRecordAreIgnored) {
    TELEMETRY_SetUpdated(96);
    TELEMETRY_SetUpdated(-1);
    EXPECT_FALSE(TELEMETRY_IsUpdated(255));
    TELEMETRY_SetUpdated(95);
    EXPECT_EQ(Telemetry.updated[2], 0x80000000u);
    EXPECT_TRUE(TELEMETRY_IsUpdated(95));
    EXPECT_FALSE(TELEMETRY_IsUpdated(96));
    EXPECT_FALSE(TELEMETRY_IsUpdated(-5));
}

TEST_F(TelemetryTest, AlarmAboveSoundsEveryTwoSecondsAndMutingWaitsForANewHigh) {
    WatchFrSkyVolt1(1000, false);
    Telemetry.value[TELEM_FRSKY_VOLT1] = 1000; // not above
    Run(2000, TELEM_FRSKY_VOLT1);
    EXPECT_TRUE(Sounds().empty());
    EXPECT_FALSE(TELEMETRY_HasAlarm(TELEM_FRSKY_VOLT1));

    Telemetry.value[TELEM_FRSKY_VOLT1] = 1200;
    u32 start = sim::Now();
    Run(6000, TELEM_FRSKY_VOLT1);
    std::vector<Sound> sounds = Sounds();
    // Exactly three fit: the first sound comes no sooner than 100 ms and a fourth would need 6000
    // ms more, while the latest possible third is at 700 + 2 * 2600 = 5900 ms.
    ASSERT_EQ(sounds.size(), 3u);
    EXPECT_LE(sounds[0].ms - start, 700u); // checked within about 600 ms
    for (size_t i = 0; i < sounds.size(); i++) {
        EXPECT_EQ(sounds[i].alarm, 0);
        // at most one sound per 2 s, and alarm 0 has its turn every 600 ms
        if (i) {
            EXPECT_GE(sounds[i].ms - sounds[i - 1].ms, 2000u);
            EXPECT_LE(sounds[i].ms - sounds[i - 1].ms, 2600u);
        }
    }
    EXPECT_TRUE(TELEMETRY_HasAlarm(TELEM_FRSKY_VOLT1));

    // Muting adds the current value, 1200, to the threshold, so the alarm clears at once although
    // the value is still above 1000.
    TELEMETRY_MuteAlarm();
    EXPECT_FALSE(TELEMETRY_HasAlarm(TELEM_FRSKY_VOLT1));
    size_t before = sim::Notes().size();
    Telemetry.value[TELEM_FRSKY_VOLT1] = 2200; // 1200 + 1000: still not above the new mark
    Run(6000, TELEM_FRSKY_VOLT1);
    EXPECT_TRUE(Sounds(before).empty());
    Telemetry.value[TELEM_FRSKY_VOLT1] = 2201;
    // One second is long enough for the alarm's turn but shorter than the two-second gap, hence
    // exactly one sound.
    Run(1000, TELEM_FRSKY_VOLT1);
    sounds = Sounds(before);
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].alarm, 0);

    // Reset forgets the mute offset.
    TELEMETRY_ResetAlarm(0);
    // Just above the plain threshold of 1000 and far below the muted mark of 2200, so it sounds
    // only if the offset is gone.
    Telemetry.value[TELEM_FRSKY_VOLT1] = 1001;
    before = sim::Notes().size();
    Run(3000, TELEM_FRSKY_VOLT1);
    EXPECT_FALSE(Sounds(before).empty());
}

TEST_F(TelemetryTest, AlarmAtOrBelowItsThreshold) {
    WatchFrSkyVolt1(1000, true);
    Telemetry.value[TELEM_FRSKY_VOLT1] = 1001;
    Run(2000, TELEM_FRSKY_VOLT1);
    EXPECT_TRUE(Sounds().empty());
    Telemetry.value[TELEM_FRSKY_VOLT1] = 1000;
    Run(1000, TELEM_FRSKY_VOLT1);
    EXPECT_EQ(Sounds().size(), 1u);
    EXPECT_TRUE(TELEMETRY_HasAlarm(TELEM_FRSKY_VOLT1));
    // Clears as soon as the value is back above.
    Telemetry.value[TELEM_FRSKY_VOLT1] = 1100;
    Run(1000, TELEM_FRSKY_VOLT1);
    EXPECT_FALSE(TELEMETRY_HasAlarm(TELEM_FRSKY_VOLT1));
    size_t before = sim::Notes().size();
    Run(4000, TELEM_FRSKY_VOLT1);
    EXPECT_TRUE(Sounds(before).empty());
}

// The stored value stays at 1500, above the threshold, for the whole test; only its freshness
// changes. The 11 seconds without reception exceed the ten that a value can stay fresh.
TEST_F(TelemetryTest, AStaleValueSilencesItsAlarm) {
    WatchFrSkyVolt1(1000, false);
    Telemetry.value[TELEM_FRSKY_VOLT1] = 1500;
    Run(1000, TELEM_FRSKY_VOLT1);
    ASSERT_TRUE(TELEMETRY_HasAlarm(TELEM_FRSKY_VOLT1));
    Run(11000); // nothing received any more
    EXPECT_FALSE(TELEMETRY_HasAlarm(TELEM_FRSKY_VOLT1));
    size_t before = sim::Notes().size();
    Run(5000);
    EXPECT_TRUE(Sounds(before).empty());
    // Fresh again, it sounds again.
    Run(1000, TELEM_FRSKY_VOLT1);
    EXPECT_TRUE(TELEMETRY_HasAlarm(TELEM_FRSKY_VOLT1));
    EXPECT_FALSE(Sounds(before).empty());
}

TEST_F(TelemetryTest, SeveralAlarmsShareOneSoundEveryTwoSeconds) {
    TELEMETRY_SetType(TELEM_DSM);
    Model.telem_alarm[1] = TELEM_DSM_FLOG_FRAMELOSS;
    Model.telem_alarm_val[1] = 10;
    Model.telem_alarm[4] = TELEM_DSM_FLOG_HOLDS;
    Model.telem_alarm_val[4] = 10;
    Telemetry.value[TELEM_DSM_FLOG_FRAMELOSS] = 50;
    Telemetry.value[TELEM_DSM_FLOG_HOLDS] = 50;
    for (int t = 0; t < 200; t++) {
        TELEMETRY_SetUpdated(TELEM_DSM_FLOG_FRAMELOSS);
        TELEMETRY_SetUpdated(TELEM_DSM_FLOG_HOLDS);
        sim::Advance(100);
        TELEMETRY_Alarm();
    }
    std::vector<Sound> sounds = Sounds();
    // The loop covers 20 seconds. Nine sounds leave room for waits a little over two seconds, yet
    // fail if the second alarm adds long pauses.
    ASSERT_GE(sounds.size(), 9u);
    bool heard[NUM_TELEM_ALARMS] = {};
    for (size_t i = 0; i < sounds.size(); i++) {
        // This has to stop the test, because -1 would index heard out of bounds on the next line.
        ASSERT_GE(sounds[i].alarm, 0);
        heard[sounds[i].alarm] = true;
        if (i) {
            EXPECT_GE(sounds[i].ms - sounds[i - 1].ms, 2000u);
        }
    }
    // Both must be heard, so one alarm may not take up all the shared slots.
    EXPECT_TRUE(heard[1]);
    EXPECT_TRUE(heard[4]);
    EXPECT_TRUE(TELEMETRY_HasAlarm(TELEM_DSM_FLOG_FRAMELOSS));
    EXPECT_TRUE(TELEMETRY_HasAlarm(TELEM_DSM_FLOG_HOLDS));
    EXPECT_FALSE(TELEMETRY_HasAlarm(TELEM_DSM_FLOG_FADESA));
}

TEST_F(TelemetryTest, AnAlarmWithoutAWatchedValueNeverSounds) {
    // Even a value 0 that counts as fresh does not wake an unused "at or below" alarm.
    Model.telem_flags = 0x3F;
    Run(3000, 0);
    for (int t = 0; t < 30; t++) {
        TELEMETRY_SetUpdated(0);
        sim::Advance(100);
        TELEMETRY_Alarm();
    }
    EXPECT_TRUE(Sounds().empty());
    EXPECT_FALSE(TELEMETRY_HasAlarm(0));
}

TEST_F(TelemetryTest, NothingHappensWhileTheProtocolHasTelemetryOff) {
    // The native protocol with its telemetry option off.
    Transmitter.module_enable[CYRF6936].port = 1;
    Model.protocol = PROTOCOL_ZARN;
    Model.proto_opts[0] = 1;
    PROTOCOL_Load(0);
    // Without this state the silence checked below would prove nothing, as the value of 100 is
    // well above the threshold of 10.
    ASSERT_EQ(PROTOCOL_GetTelemetryState(), PROTO_TELEM_OFF);
    Model.telem_alarm[2] = TELEM_ZARN_VOLT1;
    Model.telem_alarm_val[2] = 10;
    Telemetry.value[TELEM_ZARN_VOLT1] = 100;
    TELEMETRY_SetUpdated(TELEM_ZARN_VOLT1);
    // Twenty seconds is twice the longest life of a fresh value, so a still-set bit shows that
    // ageing stood still as well.
    Run(20000);
    EXPECT_TRUE(Sounds().empty());
    EXPECT_FALSE(TELEMETRY_HasAlarm(TELEM_ZARN_VOLT1));
    EXPECT_TRUE(TELEMETRY_IsUpdated(TELEM_ZARN_VOLT1)); // no freshness turnover either

    // The option takes effect at once, without loading the protocol again.
    Model.proto_opts[0] = 0;
    ASSERT_EQ(PROTOCOL_GetTelemetryState(), PROTO_TELEM_ON);
    Run(1000, TELEM_ZARN_VOLT1);
    std::vector<Sound> sounds = Sounds();
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].alarm, 2);
    // Unloads the protocol, so that it does not stay active for the tests that follow.
    Model.protocol = PROTOCOL_NONE;
    PROTOCOL_Load(0);
}

} // namespace
