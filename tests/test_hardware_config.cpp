/*
 * Checks what hardware.ini does to Transmitter: enable pins, power amplifier bits, config bytes
 * and the transmitter id. The module defaults from MCU_InitModules come first and
 * CONFIG_LoadHardware applies the file on top, so an ignored line shows as an untouched default.
 * Load repeats this from zero for each text, which lets one test try several files. The shipped
 * file goes through CONFIG_LoadTx instead, and its console output is compared as a whole.
 */
#include "sim_fixture.h"
#include "config/hardware.h"
#include "config/tx.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace {

class HardwareConfig : public SimTest {
  protected:
    void SetUp() override {
        SimTest::SetUp();
        sim::MakeFileSystem();
        ASSERT_TRUE(FS_Mount(NULL, NULL));
        sim::ClearConsole();
    }
    // Module defaults, then the file, as CONFIG_LoadTx has them.
    void Load(const std::string &text) {
        sim::WriteFile("hardware.ini", text);
        // Transmitter is global: without this, a setting from the previous text could survive into
        // the next one.
        memset(&Transmitter, 0, sizeof(Transmitter));
        MCU_InitModules();
        // Cleared once the defaults are in, so that what a test finds on the console comes from
        // reading the file.
        sim::ClearConsole();
        CONFIG_LoadHardware();
    }
};

// The port values of the simulated processor; the console prints them in hex, as in "port:
// aaaaaaaa".
const u32 PORT_A = 0xAAAAAAAA, PORT_B = 0xBBBBBBBB, PORT_C = 0xCCCCCCCC;

TEST(HardwareNames, ModuleIndex) {
    // Letter case does not matter but the whole name has to match: a prefix, an extra digit, a
    // trailing blank and an empty name give -1.
    const struct {
        const char *name;
        int index;
    } cases[] = {
        {"CYRF6936", CYRF6936}, {"a7105", A7105},       {"Cc2500", CC2500}, {"NRF24L01", NRF24L01},
        {"nrf24l01", NRF24L01}, {"multimod", MULTIMOD}, {"cyrf", -1},       {"", -1},
        {"CYRF69366", -1},      {"A7105 ", -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(get_module_index(c.name), c.index) << c.name;
}

TEST_F(HardwareConfig, MissingFileKeepsTheModuleDefaults) {
    // Load would write a file, so the defaults are laid down by hand here.
    memset(&Transmitter, 0, sizeof(Transmitter));
    MCU_InitModules();
    CONFIG_LoadHardware();
    EXPECT_EQ(Transmitter.module_enable[CYRF6936].port, PORT_B);
    EXPECT_EQ(Transmitter.module_enable[CYRF6936].pin, 1 << 12);
    EXPECT_EQ(Transmitter.module_poweramp, 1 << CYRF6936);
    // By default only the CYRF6936 is fitted, on B12; port 0 stands for a module that is not
    // there.
    for (int m = A7105; m < TX_MODULE_LAST; m++)
        EXPECT_EQ(Transmitter.module_enable[m].port, 0u);
    EXPECT_EQ(Transmitter.extra_hardware, 0);
    EXPECT_EQ(sim::Console(), "");
}

TEST_F(HardwareConfig, PowerAmplifierAndPin) {
    Load("[modules]\nhas_pa-a7105=1\nenable-a7105=A13\n");
    EXPECT_EQ(Transmitter.module_enable[A7105].port, PORT_A);
    EXPECT_EQ(Transmitter.module_enable[A7105].pin, 1 << 13);
    // The new bit joins the CYRF6936's default bit and does not replace it.
    EXPECT_EQ(Transmitter.module_poweramp, (1 << CYRF6936) | (1 << A7105));
    EXPECT_EQ(sim::Console(), "Set A7105 Enable: A13 port: aaaaaaaa pin: 2000\n");

    // Load starts from the defaults again, so the A7105's bit is gone and clearing the CYRF6936's
    // leaves 0. The amplifier and the enable pin are independent settings.
    Load("[modules]\nhas_pa-cyrf6936=0\n");
    EXPECT_EQ(Transmitter.module_poweramp, 0);
    EXPECT_EQ(Transmitter.module_enable[CYRF6936].port, PORT_B); // still fitted

    Load("[modules]\nenable-cyrf6936=none\n");
    EXPECT_EQ(Transmitter.module_enable[CYRF6936].port, 0u);
    EXPECT_EQ(Transmitter.module_enable[CYRF6936].pin, 0);
}

TEST_F(HardwareConfig, MultiModuleSwitchPinIsStoredThoughRefused) {
    Load("[modules]\nenable-multimod=C5\n");
    // The pin is stored as for other modules, but no "Set" line appears on the console.
    EXPECT_EQ(Transmitter.module_enable[MULTIMOD].port, PORT_C);
    EXPECT_EQ(Transmitter.module_enable[MULTIMOD].pin, 1 << 5);
    EXPECT_EQ(sim::Console(), "");
}

TEST_F(HardwareConfig, Txid) {
    // The value is hexadecimal: 12AB is 4779. The next text shows that the key may be in capitals,
    // that blanks around the equals sign are skipped and that all 32 bits are kept.
    Load("txid=12AB\n");
    EXPECT_EQ(Transmitter.txid, 4779u);
    Load("TXID = deadBEEF\n");
    EXPECT_EQ(Transmitter.txid, 0xDEADBEEFu);

    Load("txid=0\n");
    EXPECT_EQ(Transmitter.txid, 0u);
    u8 serial[4];
    MCU_SerialNumber(serial, 4);
    // With a txid of zero, MCU_SerialNumber fills in these fixed bytes, not zeros.
    const u8 fixed[4] = {0xAA, 0xBB, 0xCC, 0xDD};
    EXPECT_EQ(memcmp(serial, fixed, 4), 0);
}

TEST_F(HardwareConfig, Lines) {
    // change makes the expected difference to the defaults; nullptr means that the text must alter
    // nothing. Config values are hexadecimal and keep their low byte, so 1ff becomes 0xFF. A16
    // sets the port but leaves the pin at 0.
    const struct {
        const char *text;
        void (*change)(struct Transmitter &tx);
    } cases[] = {
        {"enable-haptic=1\n", [](struct Transmitter &tx) { tx.extra_hardware = 1; }},
        {"enable-haptic=0\n", nullptr},
        {"[modules]\nforce=1\n", [](struct Transmitter &tx) { tx.extra_hardware = 2; }},
        {"[Modules]\nFORCE=0\n", nullptr},
        {"force=1\n", nullptr}, // not at the top level
        {"[modules]\nconfig-cc2500=1\n", [](struct Transmitter &tx) { tx.module_config[2] = 1; }},
        {"[modules]\nconfig-nrf24l01=1ff\n",
         [](struct Transmitter &tx) { tx.module_config[3] = 0xFF; }},
        {"[MODULES]\nENABLE_NRF24L01=b3\nHas_Pa.Nrf24l01=2\n",
         [](struct Transmitter &tx) {
             tx.module_enable[NRF24L01] = {PORT_B, 1 << 3};
             // Or-ed in because the CYRF6936's default bit has to stay; the value 2 counts as on
             // just as 1 does.
             tx.module_poweramp |= 1 << NRF24L01;
         }},
        {"[modules]\nenable-cc2500=Z9\n", nullptr},
        {"[modules]\nenable-cc2500=A16\n",
         [](struct Transmitter &tx) { tx.module_enable[CC2500].port = PORT_A; }},
        {"[modules]\nenable-xyz=A1\nenable-=A1\nenable=A1\nenable-a=A1\nhas_pa=1\n", nullptr},
        {"[modules]\nswitch-a7105=A1\ncolour=red\n", nullptr},
        // No module part: the value must not be taken for one.
        {"[modules]\nenable=a7105\nhas_pa=cyrf6936\n", nullptr},
        {"[radio]\nenable-a7105=A1\ntxid=5\n", nullptr},
        {"colour=red\nenable-a7105=A1\n", nullptr}, // other top-level keys are not ours
    };
    for (const auto &c : cases) {
        Load(c.text);
        // Built apart from the loaded Transmitter: zeros, the CYRF6936 defaults, then the
        // difference of this case.
        struct Transmitter expected;
        memset(&expected, 0, sizeof(expected));
        expected.module_enable[CYRF6936] = {PORT_B, 1 << 12};
        expected.module_poweramp = 1 << CYRF6936;
        if (c.change) c.change(expected);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Transmitter.extra_hardware, expected.extra_hardware);
        EXPECT_EQ(Transmitter.module_poweramp, expected.module_poweramp);
        EXPECT_EQ(Transmitter.txid, expected.txid);
        // Every module is compared, so a setting that lands on the wrong one fails as well.
        for (int m = 0; m < TX_MODULE_LAST; m++) {
            EXPECT_EQ(Transmitter.module_enable[m].port, expected.module_enable[m].port) << m;
            EXPECT_EQ(Transmitter.module_enable[m].pin, expected.module_enable[m].pin) << m;
            EXPECT_EQ(Transmitter.module_config[m], expected.module_config[m]) << m;
        }
    }
}

TEST_F(HardwareConfig, BadFilesKeepTheModuleDefaults) {
    // The fixed seed gives the same twenty files in every run, each 1000 to 10999 bytes long with
    // bytes of any value.
    std::mt19937 gen(5);
    std::vector<std::string> texts;
    for (int round = 0; round < 20; round++) {
        std::string text;
        size_t len = 1000 + gen() % 10000;
        for (size_t i = 0; i < len; i++)
            text += (char)(gen() & 0xFF);
        texts.push_back(text);
    }
    // A key of 407 characters, then files that end inside a key or a section name, before any
    // value.
    texts.push_back("[modules]\nenable-" + std::string(400, 'x') + "=A1\n");
    texts.push_back("[modules]\nenable-a71");
    texts.push_back("[modules]\nenable-a7105");
    texts.push_back("[modu");
    for (const std::string &text : texts) {
        Load(text);
        EXPECT_EQ(Transmitter.module_enable[CYRF6936].port, PORT_B);
        EXPECT_EQ(Transmitter.module_enable[A7105].port, 0u);
        EXPECT_EQ(Transmitter.module_poweramp, 1 << CYRF6936);
        EXPECT_EQ(Transmitter.extra_hardware, 0);
    }

    Load("[modules]\nenable-a7105=A2"); // cut short after the value
    // The end of the file closes the value as a line break would, so A2 still sets bit 2.
    EXPECT_EQ(Transmitter.module_enable[A7105].pin, 1 << 2);
}

std::string ShippedFile(const std::string &path) {
    // Located from the path of this source file, so the source tree has to be in place when the
    // test runs.
    std::filesystem::path fs =
        std::filesystem::path(__FILE__).parent_path().parent_path() / "filesystem" / "zarn8" / path;
    std::ifstream in(fs, std::ios::binary);
    std::stringstream text;
    // A file that cannot be opened adds nothing here and the result is empty, which the caller has
    // to check.
    text << in.rdbuf();
    return text.str();
}

TEST_F(HardwareConfig, ShippedFileFitsEveryTransceiver) {
    std::string text = ShippedFile("hardware.ini");
    ASSERT_FALSE(text.empty());
    sim::WriteFile("hardware.ini", text);
    CONFIG_LoadTx();
    EXPECT_EQ(sim::Console(), "Set CYRF6936 Enable: B12 port: bbbbbbbb pin: 1000\n"
                              "Set A7105 Enable: A13 port: aaaaaaaa pin: 2000\n"
                              "Set CC2500 Enable: A14 port: aaaaaaaa pin: 4000\n"
                              "Set NRF24L01 Enable: A15 port: aaaaaaaa pin: 8000\n");
    for (int m = CYRF6936; m <= NRF24L01; m++) {
        EXPECT_NE(Transmitter.module_enable[m].port, 0u) << m;
        // Modules may share a port, as A13, A14 and A15 do; only the same port and pin together
        // would enable two chips at once. Looking at lower indices alone covers each pair once.
        for (int other = 0; other < m; other++) // each on a pin of its own
            EXPECT_FALSE(Transmitter.module_enable[m].port ==
                             Transmitter.module_enable[other].port &&
                         Transmitter.module_enable[m].pin == Transmitter.module_enable[other].pin);
    }
    EXPECT_EQ(Transmitter.module_enable[MULTIMOD].port, 0u);
    // One amplifier bit for each of the four transceivers, indices 0 to 3.
    EXPECT_EQ(Transmitter.module_poweramp, 0x0F);
    EXPECT_EQ(Transmitter.extra_hardware, 0);
}

} // namespace
