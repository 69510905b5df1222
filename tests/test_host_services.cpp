/*
 * Tests the services the emulated transmitter offers the firmware, such as pin naming, serial
 * numbers, the clock, files, the SPI bus and sound. A test calls a firmware function, then checks
 * what it returned, what it stored in Transmitter, or what the simulator recorded as console text,
 * bus periods or notes. The bus tests call MCU_InitModules first, because it assigns the chip
 * select pin they pull low. The file tests build a file system and mount it before they open a
 * directory.
 */
#include "sim_fixture.h"
#include "protocol/protocol.h"

#include <string>
#include <vector>

namespace {

class HostServices : public SimTest {};

TEST_F(HostServices, PinNamesRoundTrip) {
    struct mcu_pin *pin = &Transmitter.module_enable[CYRF6936];
    // Letter case is ignored on input, yet the console repeats the text as given. The pin number
    // becomes a bit mask: 12 gives 1 << 12 = 0x1000.
    ASSERT_EQ(MCU_SetPin(pin, "b12"), 1);
    EXPECT_EQ(pin->port, 0xBBBBBBBBu);
    EXPECT_EQ(pin->pin, 0x1000);
    char name[12];
    EXPECT_STREQ(MCU_GetPinName(name, pin), "B12");
    EXPECT_EQ(sim::Console(), "Set CYRF6936 Enable: b12 port: bbbbbbbb pin: 1000\n");

    // The mask has 16 bits, so pin numbers end at 15. "None" is a valid name that clears both
    // fields.
    EXPECT_EQ(MCU_SetPin(pin, "B16"), 0);
    EXPECT_EQ(MCU_SetPin(pin, "Q1"), 0);
    EXPECT_EQ(MCU_SetPin(pin, "nOnE"), 1);
    EXPECT_EQ(pin->port, 0u);
    EXPECT_EQ(pin->pin, 0);
    EXPECT_STREQ(MCU_GetPinName(name, pin), "None");
}

TEST_F(HostServices, PinTable) {
    // After A, B, C, E or G the number is a decimal pin, so c15 gives 0x8000. After F or S it is
    // the hex mask itself, so F1c gives 0x001C, and such a pin reads back as "None".
    const struct {
        const char *text;
        int ok;
        u32 port;
        u16 pin;
        const char *name;
    } cases[] = {
        {"A0", 1, 0xAAAAAAAA, 0x0001, "A0"},    {"c15", 1, 0xCCCCCCCC, 0x8000, "C15"},
        {"G3", 1, 0xABCDEFAB, 0x0008, "G3"},    {"E7", 1, 0xEEEEEEEE, 0x0080, "E7"},
        {"F1c", 1, 0xFFFFFFFF, 0x001C, "None"}, {"s0F", 1, 0xFFFFFFFF, 0x000F, "None"},
        {"B", 0, 0xBBBBBBBB, 0, "None"},
    };
    for (const auto &c : cases) {
        struct mcu_pin *pin = &Transmitter.module_enable[A7105];
        *pin = {0, 0};
        EXPECT_EQ(MCU_SetPin(pin, c.text), c.ok) << c.text;
        EXPECT_EQ(pin->port, c.port) << c.text;
        // A letter without a number fails after the port has been stored, so the mask is compared
        // only on success.
        if (c.ok) {
            EXPECT_EQ(pin->pin, c.pin) << c.text;
        }
        char name[12];
        EXPECT_STREQ(MCU_GetPinName(name, pin), c.name) << c.text;
    }
}

TEST_F(HostServices, SwitchPinIsStoredSilently) {
    struct mcu_pin *pin = &Transmitter.module_enable[MULTIMOD];
    // For this entry a result of 0 does not mean a refused name: port and mask are stored all the
    // same.
    EXPECT_EQ(MCU_SetPin(pin, "A5"), 0);
    EXPECT_EQ(pin->port, 0xAAAAAAAAu);
    EXPECT_EQ(pin->pin, 0x20);
    EXPECT_EQ(sim::Console(), "");
}

TEST_F(HostServices, DefaultModulesHaveTheCyrfWithAmplifier) {
    MCU_InitModules();
    EXPECT_EQ(Transmitter.module_enable[CYRF6936].port, 0xBBBBBBBBu);
    EXPECT_EQ(Transmitter.module_enable[CYRF6936].pin, 1 << 12);
    EXPECT_EQ(Transmitter.module_poweramp & 1, 1);
}

TEST_F(HostServices, SerialNumberFixedOrDerivedFromTxid) {
    u8 serial[12];
    Transmitter.txid = 0;
    MCU_SerialNumber(serial, 12);
    const u8 fixed[12] = {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    EXPECT_EQ(memcmp(serial, fixed, 12), 0);

    // A derived serial must be repeatable, a shorter request must be the start of a longer one,
    // and neighbouring ids must differ.
    Transmitter.txid = 0x1234;
    u8 first[12], again[12], four[4];
    MCU_SerialNumber(first, 12);
    MCU_SerialNumber(again, 12);
    MCU_SerialNumber(four, 4);
    EXPECT_EQ(memcmp(first, again, 12), 0);
    EXPECT_EQ(memcmp(first, four, 4), 0);
    EXPECT_NE(memcmp(first, fixed, 12), 0);
    Transmitter.txid = 0x1235;
    MCU_SerialNumber(again, 12);
    EXPECT_NE(memcmp(first, again, 12), 0);
}

TEST_F(HostServices, TxNameIsCut) {
    u8 name[16];
    memset(name, 'X', sizeof(name));
    TxName(name, 20);
    EXPECT_STREQ((char *)name, "ZARN-08-Emu");
    // The length includes the closing zero, so 5 leaves room for four characters.
    TxName(name, 5);
    EXPECT_STREQ((char *)name, "ZARN");
}

TEST_F(HostServices, PrintedSettingsStubs) {
    BACKLIGHT_Brightness(7);
    LCD_Contrast(3);
    VIDEO_Enable(1);
    VIDEO_Enable(0);
    // A zero ends the pulse list, so 1900 must not be printed.
    volatile u16 pulses[] = {1500, 1100, 0, 1900};
    PPM_Enable(400, pulses);
    EXPECT_EQ(sim::Console(), "Backlight: 7\nContrast: 3\nVideo Enable: On\nVideo Enable: Off\n"
                              "PPM: low=400 1500 1100 \n");
}

TEST_F(HostServices, RealTimeClockRunsFromTheValueSet) {
    RTC_Init();
    RTC_SetValue(0);
    sim::Advance(1000);
    EXPECT_EQ(RTC_GetValue(), 1u);
}

TEST_F(HostServices, FileSystemMountListAndErase) {
    std::string root = sim::MakeFileSystem();
    sim::WriteFile("datalog.bin", std::string(100, 'z'));
    ASSERT_EQ(FS_Mount(NULL, NULL), 1);
    ASSERT_EQ(FS_OpenDir("."), 1);
    std::vector<std::string> names;
    // Twelve characters and the closing zero.
    char name[13];
    while (FS_ReadDir(name))
        names.push_back(name);
    FS_CloseDir();
    EXPECT_NE(std::find(names.begin(), names.end(), "datalog.bin"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "models"), names.end());
    EXPECT_EQ(FS_OpenDir("missing"), 0);

    // Opened with "r+b" because a "w" mode would cut the file to nothing. fempty has to overwrite
    // the 100 bytes with zeros, keep the length and go back to the start.
    FILE *fh = fopen("datalog.bin", "r+b");
    ASSERT_NE(fh, nullptr);
    fempty(fh);
    EXPECT_EQ(ftell(fh), 0);
    fclose(fh);
    EXPECT_EQ(sim::ReadFile("datalog.bin"), std::string(100, '\0'));
}

TEST_F(HostServices, LongNamesAreCutTo12Characters) {
    sim::MakeFileSystem();
    sim::WriteFile("media/averyverylongname.bmp", "");
    ASSERT_EQ(FS_Mount(NULL, NULL), 1);
    ASSERT_EQ(FS_OpenDir("media"), 1);
    char name[13];
    bool seen = false;
    while (FS_ReadDir(name))
        seen |= strcmp(name, "averyverylon") == 0;
    FS_CloseDir();
    EXPECT_TRUE(seen);
}

TEST_F(HostServices, BusEchoesAndLogsWithChipSelect) {
    MCU_InitModules();
    // The bytes sent between pin low and pin high make up one logged period.
    MCU_SetPinLow(&Transmitter.module_enable[CYRF6936]);
    EXPECT_EQ(PROTOSPI_xfer(0x81), 0x81);
    EXPECT_EQ(PROTOSPI_xfer(0x42), 0x42);
    MCU_SetPinHigh(&Transmitter.module_enable[CYRF6936]);
    auto periods = sim::BusTransactions();
    ASSERT_EQ(periods.size(), 1u);
    EXPECT_EQ(periods[0].module, CYRF6936);
    EXPECT_EQ(periods[0].out, (std::vector<u8>{0x81, 0x42}));
}

TEST_F(HostServices, BusAnswersAChosenRegisterRead) {
    MCU_InitModules();
    sim::AnswerCommand(CYRF6936, 0x07, {0x80}, 1);
    struct mcu_pin *cs = &Transmitter.module_enable[CYRF6936];
    auto read_register = [&](u8 reg) {
        MCU_SetPinLow(cs);
        PROTOSPI_xfer(reg);
        // The prepared answer arrives with the byte after the command. Without one, the bus echoes
        // the 0 sent here.
        u8 value = PROTOSPI_xfer(0);
        MCU_SetPinHigh(cs);
        return value;
    };
    EXPECT_EQ(read_register(0x07), 0x80);
    EXPECT_EQ(read_register(0x07), 0x00); // answered once, then the echo again
    EXPECT_EQ(read_register(0x08), 0x00);
}

TEST_F(HostServices, SoundNotesFollowTheSequencer) {
    // Static because a lambda with captures could not be passed as a plain function pointer. It is
    // reset below so that a repeated run starts from zero.
    static int calls;
    calls = 0;
    auto next = []() -> u16 {
        if (++calls > 2) return 0;
        SOUND_SetFrequency(440 * calls, 50);
        return 100;
    };
    SOUND_SetFrequency(0, 80);
    SOUND_Start(50, next);
    // The callback runs at 50, 150 and 250. The third call returns 0, which ends the sound well
    // before 400.
    sim::Advance(400);
    const auto &notes = sim::Notes();
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0].freq, 0u);
    EXPECT_EQ(notes[0].volume, 0u); // frequency 0 is silence
    EXPECT_EQ(notes[1].freq, 440u);
    EXPECT_EQ(notes[1].ms - notes[0].ms, 50u);
    EXPECT_EQ(notes[2].freq, 880u);
    EXPECT_FALSE(sim::SoundPlaying());
}

} // namespace
