/*
 * Runs the loading and saving of the global Transmitter record against a simulated file system and
 * compares the outcome with an expected record, the exact text of tx.ini and the console output.
 * Most tests write their input files, call CONFIG_LoadTx, change a field or two and then save.
 * CONFIG_WriteTx writes regardless, while CONFIG_SaveTxIfNeeded writes only if the record differs
 * from the one last read or saved, so tests that expect a save change a field after loading. The
 * expected records start from Defaults and carry just the differences a test is about.
 */
#include "sim_fixture.h"
#include "config/language.h"
#include "config/tx.h"

#include <filesystem>
#include <random>
#include <set>
#include <string>

namespace {

// Gives each test a mounted file system and an empty console. The root path is kept because some
// tests reach past the simulator's file calls and look at or alter the directory on the host
// itself.
class TxConfig : public SimTest {
  protected:
    void SetUp() override {
        SimTest::SetUp();
        // The file system has to exist before FS_Mount can succeed. The console is cleared last,
        // so that a test comparing the whole console text sees only what its own calls print.
        root = sim::MakeFileSystem();
        ASSERT_TRUE(FS_Mount(NULL, NULL));
        sim::ClearConsole();
    }
    void TearDown() override {
        // The chosen language is global and outlives a test; going back to language 0 keeps the
        // translation loaded by one test from reaching the next.
        CONFIG_ReadLang(0);
        SimTest::TearDown();
    }
    bool Exists(const std::string &path) { return std::filesystem::exists(root + "/" + path); }
    std::string root;
};

// The record as the defaults and the desktop's module defaults leave it.
struct Transmitter Defaults() {
    struct Transmitter tx;
    // Fields not set below are expected to be 0, among them language, telem, txid, the
    // calibrations and the touch scales. A new default other than 0 has to be added here, or the
    // tests that use this record fail.
    memset(&tx, 0, sizeof(tx));
    tx.current_model = 1;
    tx.mode = MODE_2;
    tx.backlight = 5;
    tx.contrast = 5;
    tx.volume = 10;
    tx.batt_alarm = 4000;
    tx.batt_critical = 3800;
    tx.batt_warning_interval = 30;
    tx.splash_delay = 35;
    tx.auto_dimmer.timer = 20000;
    tx.countdown_timer_settings.prealert_time = 30000;
    tx.countdown_timer_settings.prealert_interval = 10000;
    tx.countdown_timer_settings.timeup_interval = 10000;
    tx.module_enable[0].port = 0xBBBBBBBB;
    tx.module_enable[0].pin = 1 << 12;
    tx.module_poweramp = 1;
    return tx;
}

// Every field, so that a failure names it (padding bytes may differ between the two copies).
void ExpectRecord(const struct Transmitter &e) {
    const struct Transmitter &t = Transmitter;
// Pastes one member expression onto both records and prints its text on a mismatch. EXPECT_EQ
// doesn't stop the test, so one run reports every differing field. Inside the loops the printed
// text is literally module_enable[i].port, without the value of i. A field added to the record is
// not compared until it gets a line here.
#define SAME(field) EXPECT_EQ(t.field, e.field) << #field
    SAME(current_model);
    SAME(language);
    SAME(backlight);
    SAME(contrast);
    SAME(telem);
    SAME(music_shutdown);
    SAME(extra_hardware);
    SAME(mode);
    SAME(batt_alarm);
    SAME(batt_critical);
    SAME(batt_warning_interval);
    SAME(power_alarm);
    SAME(splash_delay);
    SAME(volume);
    SAME(module_poweramp);
    SAME(vibration_state);
    SAME(ignore_src);
    SAME(ignore_buttons);
    for (int i = 0; i < 5; i++) {
        SAME(module_enable[i].port);
        SAME(module_enable[i].pin);
        SAME(module_config[i]);
    }
    SAME(txid);
    for (int i = 0; i < 4; i++) {
        SAME(calibration[i].max);
        SAME(calibration[i].min);
        SAME(calibration[i].zero);
    }
    SAME(touch.xscale);
    SAME(touch.yscale);
    SAME(touch.xoffset);
    SAME(touch.yoffset);
    SAME(auto_dimmer.timer);
    SAME(auto_dimmer.backlight_dim_value);
    SAME(countdown_timer_settings.prealert_time);
    SAME(countdown_timer_settings.prealert_interval);
    SAME(countdown_timer_settings.timeup_interval);
#undef SAME
}

// Whether the written file holds this exact line.
bool HasLine(const std::string &file, const std::string &line) {
    // The newline put in front lets the first line of the file match as well. A last line without
    // its own newline is not found, and neither is an indented one: "volume=3" matches neither
    // "volume=30" nor "  volume=3".
    return ("\n" + file).find("\n" + line + "\n") != std::string::npos;
}

// Compared byte for byte, so the order of the keys, the two-space indents under the calibrate and
// touch headers, their absence under the later headers and the spelling of the unit words all
// count.
const char *const default_file = "current_model=1\nlanguage=0\nmusic_shutdown=0\nmode=2\n"
                                 "brightness=5\ncontrast=5\nvolume=10\nvibration=0\n"
                                 "power_alarm=0\nbatt_alarm=4000\nbatt_critical=3800\n"
                                 "batt_warning_interval=30\nsplash_delay=35\n"
                                 "[calibrate1]\n  max=0\n  min=0\n  zero=0\n"
                                 "[calibrate2]\n  max=0\n  min=0\n  zero=0\n"
                                 "[calibrate3]\n  max=0\n  min=0\n  zero=0\n"
                                 "[calibrate4]\n  max=0\n  min=0\n  zero=0\n"
                                 "[touch]\n  xscale=0\n  yscale=0\n  xoffset=0\n  yoffset=0\n"
                                 "[autodimmer]\ntimer=20000\ndimvalue=0\n"
                                 "[countdowntimersettings]\nprealerttime=30000\n"
                                 "prealertinterval=10000\ntimeupinterval=10000\n"
                                 "[telemetry]\ntemp=celcius\nlength=meters\n";

// With no tx.ini the load falls back to the defaults without a message. That record then counts as
// saved, so the conditional save must not create a file.
TEST_F(TxConfig, NoFileGivesTheDefaultsSilently) {
    CONFIG_LoadTx();
    ExpectRecord(Defaults());
    EXPECT_EQ(sim::Console(), "");
    CONFIG_SaveTxIfNeeded();
    EXPECT_FALSE(Exists("tx.ini"));
}

// Uses the unconditional write, because the conditional one would do nothing for an unchanged
// record.
TEST_F(TxConfig, DefaultsAreWrittenInFull) {
    CONFIG_LoadTx();
    CONFIG_WriteTx();
    EXPECT_EQ(sim::ReadFile("tx.ini"), default_file);
}

// Every key changed: written in the fixed order, and read back to the same record.
TEST_F(TxConfig, RoundTrip) {
    CONFIG_LoadTx();
    // The model file must be there before the record is read back: a current_model without a model
    // file is replaced by 1, and the comparison at the end would fail.
    sim::WriteFile("models/model7.ini", "name=Seven\n");
    struct Transmitter tx = Defaults();
    tx.current_model = 7;
    tx.language = 2;
    tx.music_shutdown = 1;
    tx.mode = MODE_4;
    tx.backlight = 9;
    tx.contrast = 0;
    tx.volume = 0;
    tx.vibration_state = 1;
    tx.power_alarm = 15;
    tx.batt_alarm = 12000;
    tx.batt_critical = 3300;
    tx.batt_warning_interval = 60;
    tx.splash_delay = 0;
    // The order is max, min, zero. The values are kept as unsigned 16-bit numbers but written as
    // signed ones, so 65535 appears in the file as -1 and 32768 as -32768.
    tx.calibration[0] = {65535, 1, 32768};
    tx.calibration[2] = {0, 0, 2048}; // calibrate2 and calibrate4 stay at their defaults
    // These are the ends of the signed 32-bit range. The lowest value is written as a subtraction
    // because 2147483648 by itself does not fit in an int.
    tx.touch = {-1, 2147483647, -2147483647 - 1, 0};
    tx.auto_dimmer = {120000, 4};
    tx.countdown_timer_settings = {0, 60000, 0};
    // Bit 0x80 selects farenheit and bit 0x40 selects feet; with both clear the file says celcius
    // and meters.
    tx.telem = 0x80 | 0x40;
    Transmitter = tx;
    CONFIG_WriteTx();
    EXPECT_EQ(sim::ReadFile("tx.ini"), "current_model=7\n"
                                       "language=2\n"
                                       "music_shutdown=1\n"
                                       "mode=4\n"
                                       "brightness=9\n"
                                       "contrast=0\n"
                                       "volume=0\n"
                                       "vibration=1\n"
                                       "power_alarm=15\n"
                                       "batt_alarm=12000\n"
                                       "batt_critical=3300\n"
                                       "batt_warning_interval=60\n"
                                       "splash_delay=0\n"
                                       "[calibrate1]\n"
                                       "  max=-1\n"
                                       "  min=1\n"
                                       "  zero=-32768\n"
                                       "[calibrate2]\n"
                                       "  max=0\n"
                                       "  min=0\n"
                                       "  zero=0\n"
                                       "[calibrate3]\n"
                                       "  max=0\n"
                                       "  min=0\n"
                                       "  zero=2048\n"
                                       "[calibrate4]\n"
                                       "  max=0\n"
                                       "  min=0\n"
                                       "  zero=0\n"
                                       "[touch]\n"
                                       "  xscale=-1\n"
                                       "  yscale=2147483647\n"
                                       "  xoffset=-2147483648\n"
                                       "  yoffset=0\n"
                                       "[autodimmer]\n"
                                       "timer=120000\n"
                                       "dimvalue=4\n"
                                       "[countdowntimersettings]\n"
                                       "prealerttime=0\n"
                                       "prealertinterval=60000\n"
                                       "timeupinterval=0\n"
                                       "[telemetry]\n"
                                       "temp=farenheit\n"
                                       "length=feet\n");
    // Fills the record with junk so that the load has to set every field itself. Without this, a
    // field the load forgot would still hold the right value from the assignment above and the
    // test would pass.
    memset(&Transmitter, 0xA5, sizeof(Transmitter));
    CONFIG_LoadTx();
    ExpectRecord(tx);
    EXPECT_EQ(sim::Console(), "");
    // The marker text replaces the real file. If the next save writes anything the marker is gone,
    // which is how the tests tell a skipped save from one that wrote the same content again.
    sim::WriteFile("tx.ini", "untouched");
    CONFIG_SaveTxIfNeeded(); // the record is as read
    EXPECT_EQ(sim::ReadFile("tx.ini"), "untouched");
}

// A key missing from the file keeps its default, so a single line changes a single field. The rest
// of the test alternates marker files with saves to see exactly when a write takes place.
TEST_F(TxConfig, OneLineFileAndSavingOnlyWhenChanged) {
    sim::WriteFile("tx.ini", "mode=4\n");
    CONFIG_LoadTx();
    struct Transmitter expected = Defaults();
    expected.mode = MODE_4;
    ExpectRecord(expected);

    sim::WriteFile("tx.ini", "untouched");
    CONFIG_SaveTxIfNeeded();
    EXPECT_EQ(sim::ReadFile("tx.ini"), "untouched");

    Transmitter.volume = 3;
    CONFIG_SaveTxIfNeeded();
    // The loaded mode appears next to the changed volume, which shows that a save writes the
    // record as a whole and not just the field that changed.
    EXPECT_TRUE(HasLine(sim::ReadFile("tx.ini"), "mode=4"));
    EXPECT_TRUE(HasLine(sim::ReadFile("tx.ini"), "volume=3"));
    sim::WriteFile("tx.ini", "untouched");
    // The successful save above became the new reference for comparison, so a second call with no
    // change in between leaves the marker alone.
    CONFIG_SaveTxIfNeeded();
    EXPECT_EQ(sim::ReadFile("tx.ini"), "untouched");

    // The checksum covers fields the file does not hold.
    Transmitter.module_config[2] = 1;
    CONFIG_SaveTxIfNeeded();
    // The file held only the marker, so finding the volume line proves it was rewritten, although
    // module_config itself has no key in it.
    EXPECT_TRUE(HasLine(sim::ReadFile("tx.ini"), "volume=3"));
}

TEST_F(TxConfig, ReadingLines) {
    // Lets current_model=2 in the table pass the check for an existing model file; 83 has none and
    // falls back to 1.
    sim::WriteFile("models/model2.ini", "name=Two\n");
    // Each row is a complete tx.ini with the console text and the record it must give. A number
    // out of range is reported and replaced by its default, a word where a number belongs reads as
    // 0 without a message (volume=loud gives 0), and an unknown key is reported while the lines
    // after it still count.
    const struct {
        const char *text;
        const char *console;
        // Applied to a copy of the defaults; a null pointer means the file must leave the defaults
        // as they are.
        void (*change)(struct Transmitter &tx);
    } cases[] = {
        {"brightness=300\n", "tx.ini: brightness=300 is out of range, using 5\n", nullptr},
        {"volume=-1\nmode=0\n",
         "tx.ini: volume=-1 is out of range, using 10\ntx.ini: mode=0 is out of range, using 2\n",
         nullptr},
        {"volume=loud\n", "", [](struct Transmitter &tx) { tx.volume = 0; }},
        {"VOLUME = 7 ; comment\n[TOUCH]\nXScale=-5\n", "",
         [](struct Transmitter &tx) {
             // Section and key names match in any case, spaces around the equals sign are dropped,
             // and so is the text after a semicolon.
             tx.volume = 7;
             tx.touch.xscale = -5;
         }},
        {"[calibrate4]\nmax=100\nMIN=99\n[Calibrate2]\nzero=70000\n",
         "tx.ini: zero=70000 is out of range, using 0\n",
         [](struct Transmitter &tx) {
             // The sections count from 1 and the array from 0, so calibrate4 fills calibration[3].
             // The refused zero of calibrate2 stays at 0 and does not affect the values accepted
             // before it.
             tx.calibration[3].max = 100;
             tx.calibration[3].min = 99;
         }},
        {"[calibrate5]\nmax=1\n", "calibrate5: Only 4 calibrations are supported\n", nullptr},
        {"[calibrate-1]\nmax=1\n", "calibrate-1: Only 4 calibrations are supported\n", nullptr},
        {"[calibrate0]\nmax=1\n", "calibrate0: Unknown Calibration\n", nullptr},
        {"[calibratex]\nmax=1\n", "calibratex: Unknown Calibration\n", nullptr},
        {"[calibrate]\nmax=1\n", "Unknown values section: calibrate key: max\n", nullptr},
        {"[calibrate1]\nmean=1\nmax=2\n", "Unknown values section: calibrate1 key: mean\n",
         [](struct Transmitter &tx) { tx.calibration[0].max = 2; }},
        {"colour=red\nvolume=2\n", "Unknown values section:  key: colour\n",
         [](struct Transmitter &tx) { tx.volume = 2; }},
        {"txid=1234\n", "Unknown values section:  key: txid\n", nullptr},
        {"[touch]\nvolume=1\n", "Unknown values section: touch key: volume\n", nullptr},
        {"[telemetry]\ntemp=celsius\nlength=metres\n", "", nullptr},
        {"[telemetry]\ntemp=FARENHEIT\n", "", [](struct Transmitter &tx) { tx.telem = 0x80; }},
        {"[telemetry]\nlength=Feet\ntemp=fahrenheit\n", "",
         [](struct Transmitter &tx) { tx.telem = 0x40; }},
        {"[autodimmer]\ntimer=99999999999999999999\ndimvalue=2\n",
         "tx.ini: timer=99999999999999999999 is out of range, using 20000\n",
         [](struct Transmitter &tx) { tx.auto_dimmer.backlight_dim_value = 2; }},
        {"[countdowntimersettings]\nprealerttime=4294967295\ntimeupinterval=70000\n",
         "tx.ini: prealerttime=4294967295 is out of range, using 30000\n"
         "tx.ini: timeupinterval=70000 is out of range, using 10000\n",
         nullptr},
        // Every value of the first model's files that could send edits elsewhere.
        {"current_model=0\n", "tx.ini: current_model=0 is out of range, using 1\n", nullptr},
        {"current_model=256\n", "tx.ini: current_model=256 is out of range, using 1\n", nullptr},
        {"current_model=83\n", "tx.ini: current_model=83 has no model file, using 1\n", nullptr},
        {"current_model=2\n", "", [](struct Transmitter &tx) { tx.current_model = 2; }},
        {"[touch]\nyoffset=2147483648\nxoffset=-2147483648\n",
         "tx.ini: yoffset=2147483648 is out of range, using 0\n",
         [](struct Transmitter &tx) { tx.touch.xoffset = -2147483647 - 1; }},
    };
    for (const auto &c : cases) {
        sim::WriteFile("tx.ini", c.text);
        // The console is compared as a whole, so the messages of the previous row have to go
        // first. The record needs no such reset, because each load starts again from the defaults.
        sim::ClearConsole();
        CONFIG_LoadTx();
        struct Transmitter expected = Defaults();
        if (c.change) c.change(expected);
        SCOPED_TRACE(c.text);
        ExpectRecord(expected);
        EXPECT_EQ(sim::Console(), c.console);
    }
}

TEST_F(TxConfig, UnitsAreWrittenAsTheirWords) {
    sim::WriteFile("tx.ini", "[telemetry]\ntemp=celsius\nlength=feet\n");
    CONFIG_LoadTx();
    // Reading the units alone leaves nothing to save, so an unrelated field is changed to force
    // the write. The file then holds "celcius" although "celsius" was read.
    Transmitter.volume = 1;
    CONFIG_SaveTxIfNeeded();
    std::string file = sim::ReadFile("tx.ini");
    EXPECT_NE(file.find("[telemetry]\ntemp=celcius\nlength=feet\n"), std::string::npos) << file;
}

TEST_F(TxConfig, BadFilesKeepTheDefaults) {
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 gen(11);
    for (int round = 0; round < 20; round++) {
        std::string text;
        // Gives lengths from 1000 to 10999 bytes.
        size_t len = 1000 + gen() % 10000;
        for (size_t i = 0; i < len; i++)
            text += (char)(gen() & 0xFF);
        sim::WriteFile("tx.ini", text);
        CONFIG_LoadTx();
        // Only the record is checked here, since random bytes may well cause messages.
        ExpectRecord(Defaults());
    }

    const struct {
        // A std::string and not a plain pointer, because the last row contains a zero byte. Its
        // explicit length of 22 counts 8 characters, the zero byte, 12 more characters and the
        // newline; what follows the zero byte must have no effect.
        std::string text;
        void (*change)(struct Transmitter &tx);
    } cases[] = {
        {std::string(1000, 'k') + "=1\nvolume=3\n", [](struct Transmitter &tx) { tx.volume = 3; }},
        // A header cut into pieces is no header: the keys after it stay at the top level.
        {"[" + std::string(500, 's') + "]\nvolume=3\n",
         [](struct Transmitter &tx) { tx.volume = 3; }},
        {"volume=3\n[touc", [](struct Transmitter &tx) { tx.volume = 3; }},
        {"volume=3\nbrigh", [](struct Transmitter &tx) { tx.volume = 3; }},
        {"volume=3\nbrightness=",
         [](struct Transmitter &tx) {
             // A key cut off right after its equals sign counts as an empty value and reads as 0,
             // whereas a key cut off before it is ignored.
             tx.volume = 3;
             tx.backlight = 0;
         }},
        {"[calibrate1]\nmax=12", [](struct Transmitter &tx) { tx.calibration[0].max = 12; }},
        {std::string("volume=3\0brightness=1\n", 22),
         [](struct Transmitter &tx) { tx.volume = 3; }},
    };
    for (const auto &c : cases) {
        sim::WriteFile("tx.ini", c.text);
        CONFIG_LoadTx();
        struct Transmitter expected = Defaults();
        if (c.change) c.change(expected);
        // Shortened because the first text is over a thousand characters long.
        SCOPED_TRACE(c.text.substr(0, 40));
        ExpectRecord(expected);
    }
}

// hardware.ini is read after the module defaults and before tx.ini.
TEST_F(TxConfig, HardwareFileIsReadInBetween) {
    // The txid is read as hexadecimal, so ff gives 0xFF. The power amplifier key turns the default
    // of 1 into 0, and A1 gives pin mask 1 << 1, the digit being the bit number.
    sim::WriteFile("hardware.ini", "txid=ff\n[modules]\nhas_pa-cyrf6936=0\nenable-a7105=A1\n");
    sim::WriteFile("tx.ini", "volume=4\n");
    CONFIG_LoadTx();
    struct Transmitter expected = Defaults();
    expected.txid = 0xFF;
    expected.module_poweramp = 0;
    expected.module_enable[1] = {0xAAAAAAAA, 1 << 1};
    expected.volume = 4;
    ExpectRecord(expected);
    Transmitter.volume = 5;
    CONFIG_SaveTxIfNeeded();
    std::string file = sim::ReadFile("tx.ini");
    EXPECT_TRUE(HasLine(file, "volume=5"));
    EXPECT_EQ(file.find("txid"), std::string::npos); // never holds the hardware fields
    EXPECT_EQ(file.find("a7105"), std::string::npos);
}

TEST_F(TxConfig, TranslationStaysOnAfterWriting) {
    // The line with the colon is the text to look up and the line after it is its translation.
    sim::WriteFile("language/lang.xx", ":Exit\nQuitter\n");
    CONFIG_ReadLang(1);
    CONFIG_LoadTx();
    Transmitter.telem = 0x80;
    CONFIG_SaveTxIfNeeded();
    EXPECT_TRUE(HasLine(sim::ReadFile("tx.ini"), "temp=farenheit"));
    // Neither loading nor saving may switch the translation off for good, while the unit in the
    // file must remain the untranslated word.
    EXPECT_STREQ(_tr("Exit"), "Quitter");
}

// Lists the top level only, without descending into directories. A set is used because a directory
// iterator promises no order, so two listings compare equal whenever their names do.
std::set<std::string> RootEntries(const std::string &root) {
    std::set<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(root))
        names.insert(entry.path().filename().string());
    return names;
}

TEST_F(TxConfig, SaveReplacesTheFileWhole) {
    sim::WriteFile("tx.ini", "volume=4\n");
    // Taken once tx.ini exists, so any name that appears or disappears during the save shows up in
    // the comparison below.
    std::set<std::string> before = RootEntries(root);
    CONFIG_LoadTx();
    Transmitter.volume = 6;
    CONFIG_SaveTxIfNeeded();
    EXPECT_TRUE(HasLine(sim::ReadFile("tx.ini"), "volume=6"));
    EXPECT_EQ(RootEntries(root), before); // no temporary file left behind
    EXPECT_EQ(sim::Console(), "");
}

// A save that cannot be completed keeps the old file, and is tried again at the next save.
TEST_F(TxConfig, FailedSaveKeepsTheOldFile) {
    sim::WriteFile("tx.ini", "volume=4\n");
    std::set<std::string> before = RootEntries(root);
    CONFIG_LoadTx();
    Transmitter.volume = 6;

    // A directory in the place of the temporary file makes opening it fail. The message still
    // names tx.ini, the file the user knows.
    std::filesystem::create_directory(root + "/tx.tmp"); // the temporary file can't be created
    CONFIG_SaveTxIfNeeded();
    EXPECT_EQ(sim::Console(), "Couldn't open tx.ini: Is a directory\n");
    EXPECT_EQ(sim::ReadFile("tx.ini"), "volume=4\n");
    std::filesystem::remove(root + "/tx.tmp");

    // The device exists on Linux but not on every host, so this part is skipped elsewhere. Opening
    // it succeeds and writing to it fails, which reaches a later error path than the directory
    // above.
    if (std::filesystem::exists("/dev/full")) {
        // Every write fails: the disk is full.
        std::filesystem::create_symlink("/dev/full", root + "/tx.tmp");
        sim::ClearConsole();
        CONFIG_SaveTxIfNeeded();
        EXPECT_EQ(sim::Console(), "Couldn't write tx.ini: No space left on device\n");
        EXPECT_EQ(sim::ReadFile("tx.ini"), "volume=4\n");
        // The link named tx.tmp must be gone too: a save that fails halfway removes its temporary
        // file.
        EXPECT_EQ(RootEntries(root), before);
    }

    sim::ClearConsole();
    // The record has not changed since the failed attempts. The save still writes, because a
    // failure must not count as having saved the record.
    CONFIG_SaveTxIfNeeded();
    EXPECT_EQ(sim::Console(), "");
    EXPECT_TRUE(HasLine(sim::ReadFile("tx.ini"), "volume=6"));
    EXPECT_EQ(RootEntries(root), before);
}

} // namespace
