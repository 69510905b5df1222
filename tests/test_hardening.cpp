// The whole firmware on the shipped file system, fed settings and files a user or an attacker
// could leave behind: nothing the user made is lost or written somewhere else.

#include "page_fixture.h"
#include "config/model.h"
#include "config/tx.h"
#include "main.h"
#include "telemetry.h"
#include "inputs.h"
#include "mixer.h"
#include "protocol/protocol.h"

#include <string>

namespace {

using namespace page_test;

class Hardening : public PageTest {
  protected:
    // Boots with these settings, renames the current model and powers off.
    void EditAndPowerOff(const std::string &tx_ini, const char *name) {
        BootToMain(tx_ini);
        strlcpy(Model.name, name, sizeof(Model.name));
        sim::PowerOff();
        sim::Advance(2000);
        ASSERT_TRUE(sim::Exited());
    }
};

TEST_F(Hardening, ACurrentModelWithoutItsFileSendsTheEditsToTheFirstModel) {
    for (const char *value : {"0", "256", "83", "-1"}) {
        SCOPED_TRACE(value);
        TearDown();
        SetUp();
        const std::string default_model = sim::ReadFile("models/default.ini");
        ASSERT_FALSE(default_model.empty());
        EditAndPowerOff(std::string("splash_delay=1\ncurrent_model=") + value + "\n", "Edited");
        EXPECT_EQ(sim::ReadFile("models/default.ini"), default_model);
        EXPECT_FALSE(std::filesystem::exists(root + "/models/model83.ini"));
        EXPECT_NE(sim::ReadFile("models/model1.ini").find("name=Edited\n"), std::string::npos);
        EXPECT_NE(sim::Console().find(std::string("current_model=") + value), std::string::npos);
    }
}

// Without a theme, or with one whose fonts are all unreadable, the screen keeps its texts:
// the main page shows the model's name and the menu its entries.
TEST_F(Hardening, WithoutAThemeTheScreenStillShowsText) {
    const struct {
        const char *name;
        void (*damage)(const std::string &root);
    } cases[] = {
        {"no theme",
         [](const std::string &r) { std::filesystem::remove(r + "/media/config.ini"); }},
        {"broken theme",
         [](const std::string &) { sim::WriteFile("media/config.ini", std::string(500, '\x01')); }},
        {"no fonts",
         [](const std::string &r) {
             for (const auto &e : std::filesystem::directory_iterator(r + "/media"))
                 if (e.path().extension() == ".fon") std::filesystem::remove(e.path());
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.damage(root);
        BootToMain();
        Shot(std::string("theme_") + std::to_string(&c - cases));
        // The model's name in the header, between the icons on the left and on the right: the
        // only light pixels there on the dark header.
        int ink = 0;
        for (int y = 5; y < 35; y++)
            for (int x = 100; x < 220; x++) {
                u32 p = sim::Pixel(x, y);
                ink += (p >> 16 & 0xFF) > 0xA0 && (p >> 8 & 0xFF) > 0xA0 && (p & 0xFF) > 0xA0;
            }
        EXPECT_GT(ink, 30);
        TearDown();
    }
}

// The desktop clock may read anything when the program starts: the made-up telemetry of the
// ZARN protocol trips an alarm within a second and it sounds every two seconds, wherever the
// clock starts, also across its wrap.
TEST_F(Hardening, TelemetryAlarmsSoundWhateverTheClockReadsAtStart) {
    for (u32 start : {0x80000000u - 1000, 0u - 1000, 0u}) {
        SCOPED_TRACE(start);
        TearDown();
        sim::Reset(start);
        BUTTON_Init();
        GUI_Init();
        memset(&Model, 0, sizeof(Model));
        memset(&Transmitter, 0, sizeof(Transmitter));
        root = sim::MakeFileSystem();
        std::filesystem::copy(StagedFileSystem(), root,
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        SafeControls();
        std::string model = sim::ReadFile("models/model4.ini");
        size_t at = model.find("[radio]\n");
        ASSERT_NE(at, std::string::npos);
        model.insert(at + 8, "fixed_id=123456\n");
        char name[TELEM_STR_LEN];
        TELEMETRY_SetType(TELEM_ZARN);
        model += std::string("[telemalarm1]\nsource=") +
                 TELEMETRY_ShortName(name, TELEM_ZARN_VOLT1) + "\nvalue=-100000\n";
        sim::WriteFile("models/model4.ini", model);
        sim::WriteFile("tx.ini", "splash_delay=1\ncurrent_model=4\n");
        sim::SetLoopback(true); // no receiver answers: the protocol makes its values up
        sim::Boot(3000);
        ASSERT_TRUE(sim::Running());
        ASSERT_EQ(Model.telem_alarm[0], TELEM_ZARN_VOLT1);
        size_t before = sim::Notes().size();
        u32 from = sim::Now();
        sim::Advance(6000);
        EXPECT_TRUE(TELEMETRY_HasAlarm(TELEM_ZARN_VOLT1));
        std::vector<u32> starts; // of the alarm's first note, one per sounding
        for (size_t i = before; i < sim::Notes().size(); i++)
            if (starts.empty() || sim::Notes()[i].ms - starts.back() >= 1500)
                starts.push_back(sim::Notes()[i].ms);
        ASSERT_GE(starts.size(), 2u);
        EXPECT_LE(starts[0] - from, 2100u);
        EXPECT_GE(starts[1] - starts[0], 2000u);
        EXPECT_LE(starts[1] - starts[0], 2700u);
    }
}

// Loading, resetting or applying a template replaces Model line by line. A tick that comes in
// the middle must run neither the mixer nor the radio on the half-read model.
class ModelChange : public SimTest {
  protected:
    void SetUp() override {
        SimTest::SetUp();
        sim::MakeFileSystem();
        ASSERT_TRUE(FS_Mount(NULL, NULL));
        std::string model = "name=Test\n[radio]\nnum_channels=8\n";
        for (int ch = 1; ch <= 8; ch++)
            model += "[channel" + std::to_string(ch) +
                     "]\ntemplate=simple\n[mixer]\nsrc=THR\ndest=Ch" + std::to_string(ch) +
                     "\nscalar=" + std::to_string(10 * ch) + "\n";
        for (const char *file :
             {"models/model1.ini", "models/model2.ini", "models/default.ini", "template/test.ini"})
            sim::WriteFile(file, model);
        CONFIG_ReadModel(1);
        MIXER_Init();
        sim::SetInput(INP_THROTTLE, 5000);
        CLOCK_SetMsecCallback(MEDIUM_PRIORITY, 5);
        steps = 0;
        CLOCK_StartTimer(1, [] {
            steps++;
            return (u16)1;
        });
    }
    static int steps;
};
int ModelChange::steps;

TEST_F(ModelChange, NeitherMixerNorRadioRunsWhileTheModelIsReplaced) {
    const struct {
        const char *name;
        void (*change)(void);
    } cases[] = {
        {"load", [] { CONFIG_ReadModel(2); }},
        {"reset", [] { CONFIG_ResetModel(); }},
        {"template", [] { CONFIG_ReadTemplate("test.ini"); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        sim::Advance(20);
        ASSERT_GT(steps, 0);
        ASSERT_EQ(Channels[1], 5000 * 20 / 100); // the mixer runs
        for (int i = 0; i < NUM_OUT_CHANNELS; i++)
            Channels[i] = 12345; // no pass may write these until the change is over
        int steps_before = steps;
        u32 start = sim::Now();
        sim::TickOnWatchdog(true);
        c.change();
        sim::TickOnWatchdog(false);
        EXPECT_GE(sim::Now() - start, 20u); // the tick came many times during the change
        for (int i = 0; i < NUM_OUT_CHANNELS; i++)
            EXPECT_EQ(Channels[i], 12345) << i;
        EXPECT_EQ(steps, steps_before);
        sim::Advance(10);
        EXPECT_EQ(Channels[1], 5000 * 20 / 100); // and runs again afterwards
    }
}

// A damaged model file is left as it is until the user changes the model; a good one without a
// name is still saved with its generated name.
TEST_F(ModelChange, ADamagedModelFileIsNotReplacedUnlessTheUserChangesTheModel) {
    const std::string damaged =
        std::string("\x01\x02[???\n=\n\xff\xfe garbage\n", 18) + "[zz]\nq=1\n";
    sim::WriteFile("models/model1.ini", damaged);
    CONFIG_ReadModel(1);
    EXPECT_STREQ(Model.name, "Model1");
    EXPECT_FALSE(CONFIG_IsModelChanged());
    CONFIG_SaveModelIfNeeded();
    EXPECT_EQ(sim::ReadFile("models/model1.ini"), damaged);
    Model.limits[0].max = 99; // a change of the user's
    CONFIG_SaveModelIfNeeded();
    EXPECT_NE(sim::ReadFile("models/model1.ini"), damaged);

    sim::WriteFile("models/model2.ini", "[radio]\nnum_channels=8\n");
    CONFIG_ReadModel(2);
    EXPECT_TRUE(CONFIG_IsModelChanged());
}

// A model made for a module this transmitter lacks keeps everything it holds for that module.
class MissingModule : public SimTest {
  protected:
    void SetUp() override {
        SimTest::SetUp();
        sim::MakeFileSystem();
        ASSERT_TRUE(FS_Mount(NULL, NULL));
        sim::WriteFile("models/model1.ini", kModel);
        sim::ClearConsole();
    }
    static constexpr const char *kModel = "name=Frsky model\n"
                                          "[radio]\nprotocol=FrskyX\nnum_channels=8\n\n"
                                          "[protocol_opts]\nFreq-Fine=3\nTelemetry=On\n\n"
                                          "[telemalarm1]\nsource=RSSI\nabove=1\nvalue=40\n"
                                          "[telemalarm3]\nsource=Volt2\nvalue=500\n"
                                          "[gui-320x240]\nBig-box=20,40,Timer1\n"
                                          "Small-box=20,90,RSSI\nSmall-box=187,90,Ch3\n";
};

TEST_F(MissingModule, ItsLinesAreWrittenBackUnchangedAndTheConsoleSaysWhy) {
    const struct {
        const char *hardware; // nullptr: no hardware.ini
        const char *why;
    } cases[] = {
        {"[modules]\nenable-cyrf6936=B12\n", "hardware.ini has no enable-cc2500 line in [modules]"},
        {"[modules]\nenable-cc2500=None\n", "hardware.ini sets enable-cc2500 to None"},
        {"[modules]\nenable-cc2500=Q9\n", "hardware.ini has enable-cc2500=Q9, which is no pin"},
        {"", "hardware.ini has no enable-cc2500 line in [modules]"},
        {nullptr, "there is no hardware.ini"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        SetUp();
        if (c.hardware) sim::WriteFile("hardware.ini", c.hardware);
        CONFIG_LoadTx();
        CONFIG_ReadModel(1);
        EXPECT_NE(
            sim::Console().find(std::string("FrskyX needs the CC2500 module, which is missing: ") +
                                c.why + "\n"),
            std::string::npos)
            << sim::Console();
        strlcpy(Model.name, "Renamed", sizeof(Model.name));
        CONFIG_WriteModel(1);
        std::string file = sim::ReadFile("models/model1.ini");
        for (const char *kept :
             {"name=Renamed\n", "[protocol_opts]\nFreq-Fine=3\nTelemetry=On\n\n",
              "[telemalarm1]\nsource=RSSI\nabove=1\nvalue=40\n",
              "[telemalarm3]\nsource=Volt2\nvalue=500\n", "Small-box=20,90,RSSI\n",
              "Big-box=20,40,Timer1\n", "Small-box=187,90,Ch3\n"})
            EXPECT_NE(file.find(kept), std::string::npos) << kept << " missing from\n" << file;
        // Read again, the same lines come back once more.
        CONFIG_ReadModel(1);
        CONFIG_WriteModel(1);
        EXPECT_EQ(sim::ReadFile("models/model1.ini"), file);
    }
}

TEST_F(MissingModule, AnotherProtocolOrAMovedBoxDropsWhatWasKept) {
    sim::WriteFile("hardware.ini", "[modules]\nenable-cyrf6936=B12\n");
    CONFIG_LoadTx();
    CONFIG_ReadModel(1);
    // The box moves: its kept name stays with the old place only.
    struct elem *box = &Model.pagecfg2.elem[1];
    s16 data[6] = {40, 90, 0, 0, 0, 0};
    create_element(box, ELEM_SMALLBOX, data);
    CONFIG_WriteModel(1);
    std::string file = sim::ReadFile("models/model1.ini");
    EXPECT_EQ(file.find("RSSI\n"), file.find("source=RSSI\n") + 7) << file; // only the alarm
    EXPECT_NE(file.find("Small-box=40,90,None\n"), std::string::npos) << file;

    Model.protocol = PROTOCOL_ZARN;
    CONFIG_WriteModel(1);
    file = sim::ReadFile("models/model1.ini");
    EXPECT_EQ(file.find("Freq-Fine"), std::string::npos) << file;
    EXPECT_EQ(file.find("RSSI"), std::string::npos) << file;
}

} // namespace
