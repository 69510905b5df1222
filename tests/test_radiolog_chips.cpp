/*
 * Drives the A7105, CC2500 and NRF24L01 drivers on a simulated bus and compares the text lines
 * that the radio log decoders make of the recorded traffic. A packet test calls the driver first,
 * then Decode() resets the decoders, replays the bus events in order and collects the lines.
 * Channel and power are decoded from the same traffic, so the register writes before a packet
 * matter as much as the packet. The PPM and joystick test reads the log directly without a replay,
 * and the last test feeds pseudo-random bytes to decoders and chips together.
 */
#include "chip_fixture.h"
#include "protocol/spi/a7105.h"
#include "protocol/spi/cc2500.h"
#include "protocol/spi/nrf24l01.h"
#include "target/common/emu/radiolog.h"

#include <string.h>
#include <string>

namespace {

using Lines = std::vector<std::string>;

// The drivers run on the simulated bus; the captured traffic is then fed to the decoders as
// the desktop host feeds them.
class RadioLogChips : public ChipTest {
  protected:
    void SetUp() override {
        ChipTest::SetUp();
        RADIOLOG_Reset();
    }
    void TearDown() override {
        RADIOLOG_Reset();
        ChipTest::TearDown();
    }
    // Replays the whole bus log from a fresh decoder state. The time of a line comes from the
    // recorded select event, so it does not matter how much later the replay runs.
    static Lines Decode() {
        RADIOLOG_Reset();
        for (const sim::BusEvent &e : sim::BusLog()) {
            if (e.kind == sim::BUS_SELECT) RADIOLOG_Select(e.module, e.ms);
            if (e.kind == sim::BUS_DESELECT) RADIOLOG_Deselect();
            if (e.kind == sim::BUS_XFER) RADIOLOG_Xfer(e.out);
        }
        return Taken();
    }
    // Taking a line removes it from the log, so the loop ends once the log is empty.
    static Lines Taken() {
        Lines lines;
        char line[RADIOLOG_LINE_LEN];
        while (RADIOLOG_TakeLine(line, sizeof(line)))
            lines.push_back(line);
        return lines;
    }
};

u8 kData[4] = {0x01, 0x02, 0x03, 0x04};

TEST_F(RadioLogChips, A7105PacketsOnTheirChannelAtTheirPower) {
    u32 t0 = sim::Now();
    A7105_Reset();
    A7105_SetPower(5);               // TX_TEST 0x17
    A7105_WriteData(kData, 4, 0x8C); // channel 140
    sim::Advance(5);
    A7105_WriteData(kData + 2, 2, 13); // a shorter one: the FIFO starts afresh
    // Changes the channel register without sending. With the strobe below it must add no third
    // line.
    A7105_WriteReg(A7105_0F_PLL_I, 20);
    A7105_Strobe(A7105_RX); // receiving sends nothing
    std::string later = std::to_string(t0 + 6);
    EXPECT_EQ(Decode(), (Lines{std::to_string(t0 + 1) + " A7105 ch=140 pwr=23 01 02 03 04\n",
                               later + " A7105 ch=13 pwr=23 03 04\n"}));
}

TEST_F(RadioLogChips, CC2500PacketsOnTheirChannelAtTheFirstPowerEntry) {
    u32 t0 = sim::Now();
    CC2500_Reset(); // waits 1 ms
    CC2500_WriteReg(CC2500_0A_CHANNR, 33);
    CC2500_SetPower(7); // 0xFF
    CC2500_WriteData(kData, 4);
    CC2500_Strobe(CC2500_STX); // nothing left to send
    CC2500_Strobe(CC2500_SRES);
    // 0xC6 is the 198 in the expected line, and channel 33 must be forgotten.
    CC2500_WriteData(kData, 1); // after a reset: channel 0, power table 0xC6
    EXPECT_EQ(Decode(), (Lines{std::to_string(t0 + 1) + " CC2500 ch=33 pwr=255 01 02 03 04\n",
                               std::to_string(t0 + 1) + " CC2500 ch=0 pwr=198 01\n"}));
}

TEST_F(RadioLogChips, Nrf24l01PacketsGoWhenTheChipTransmits) {
    u32 t0 = sim::Now();
    NRF24L01_Initialize();
    NRF24L01_WriteReg(NRF24L01_05_RF_CH, 40);
    NRF24L01_SetPower(5); // level 2
    NRF24L01_SetTxRxMode(TXRX_OFF);
    NRF24L01_WritePayload(kData, 2); // waits: powered down
    NRF24L01_SetTxRxMode(TX_EN);     // and goes now
    NRF24L01_WritePayload(kData, 4);
    NRF24L01_SetTxRxMode(RX_EN);
    NRF24L01_WritePayload(kData, 3); // a receiver does not send
    // Drops the three bytes written in receive mode. Otherwise the switch to TX_EN below would
    // send them as a third line.
    NRF24L01_FlushTx();
    NRF24L01_SetTxRxMode(TX_EN);
    std::string ms = std::to_string(t0);
    EXPECT_EQ(Decode(), (Lines{ms + " NRF24L01 ch=40 pwr=2 01 02\n",
                               ms + " NRF24L01 ch=40 pwr=2 01 02 03 04\n"}));
}

TEST_F(RadioLogChips, Xn297FramesShowTheirAddressAndLogicalPayload) {
    struct Case {
        const char *name;
        Bytes addr, msg;
        u8 scrambled, crc;
        // Raw bytes, a bar, then the decoded frame, without the time. In the plain case the
        // address 12 34 56 78 9A goes out last byte first, and the payload goes out bit-reversed:
        // 0x10 becomes 08, 0x20 becomes 04 and 0x30 becomes 0C. Two CRC bytes follow.
        std::string line;
    } cases[] = {
        {"whitened with CRC, 3-byte address",
         {0xA1, 0xB2, 0xC3},
         {0x01, 0x02, 0x03, 0x04},
         1,
         1,
         "NRF24L01 ch=2 pwr=3 55 20 03 EA 6A C5 7C C5 C4 D1 | XN297 crc=ok addr=A1B2C3 01 02 03 "
         "04\n"},
        {"plain with CRC, 5-byte address",
         {0x12, 0x34, 0x56, 0x78, 0x9A},
         {0x10, 0x20, 0x30},
         0,
         1,
         "NRF24L01 ch=2 pwr=3 9A 78 56 34 12 08 04 0C A2 FF | XN297 plain crc=ok addr=123456789A "
         "10 "
         "20 30\n"},
        {"whitened without CRC, 4-byte address",
         {0x11, 0x22, 0x33, 0x44},
         {0x5A, 0xA5},
         1,
         0,
         "NRF24L01 ch=2 pwr=3 A7 82 69 FB DF 19 | XN297 crc=none addr=11223344 5A A5\n"},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Decode() replays the whole log, so without this the second case would also show the
        // first one's frame.
        sim::ClearBusLog();
        NRF24L01_Initialize();
        XN297_SetScrambledMode(c.scrambled ? XN297_SCRAMBLED : XN297_UNSCRAMBLED);
        XN297_SetTXAddr(c.addr.data(), (int)c.addr.size());
        // The two values differ in bit 0x08, the CRC enable bit of the CONFIG register.
        XN297_Configure(c.crc ? 0x0E : 0x06); // powered-up transmitter
        XN297_WritePayload(c.msg.data(), (int)c.msg.size());
        EXPECT_EQ(Decode(), (Lines{std::to_string(sim::Now()) + " " + c.line}));
    }
}

TEST_F(RadioLogChips, PpmAndJoystickComeOutAsValues) {
    RADIOLOG_Start(-1, 1000); // no file: the lines stay to be taken
    sim::Advance(234);
    // The zero ends the list: three pulses are logged and 1234 must not appear.
    volatile u16 pulses[13] = {1100, 1500, 700, 0, 1234};
    PPM_Enable(400, pulses);
    const s8 report[9] = {100, -127, 0, 1, -1, 127, 0, 0, 0x05};
    HID_Write(report, 9);
    std::string ms = std::to_string(sim::Now() - 1000);
    // Taken() and not Decode(), which would reset the log and lose these lines.
    EXPECT_EQ(Taken(), (Lines{ms + " PPM low=400 1100 1500 700\n",
                              ms + " USBHID axes=100,-127,0,1,-1,127,0,0 buttons=05\n"}));
    RADIOLOG_Stop();
}

} // namespace

namespace {

// Any bytes at all, in periods of any module: the chips and the decoders neither crash nor
// write past a line, and every line still ends where a line ends.
TEST_F(RadioLogChips, AnyTrafficIsSurvived) {
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    u32 seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (u8)(seed >> 16);
    };
    static const u8 sending[4] = {0xD0, 0x35, 0xA0, 0xB0};
    int lines = 0;
    RADIOLOG_Reset();
    RADIOLOG_Start(-1, 0);
    for (int period = 0; period < 20000; period++) {
        // Ranges from -1 to TX_MODULE_LAST - 1. The decoder also gets -1, for which no chip select
        // is driven.
        int module = next() % (TX_MODULE_LAST + 1) - 1;
        if (module >= 0 && module < TX_MODULE_LAST) PROTO_CS_LO(module);
        RADIOLOG_Select(module, (u32)period);
        int len = next() % 40;
        for (int i = 0; i < len; i++) {
            u8 b = next();
            // Now and then the commands that send, so that lines come out.
            if (i == 0 && next() % 4 == 0) b = sending[next() % 4];
            RADIOLOG_Xfer(b);
            PROTOSPI_xfer(b);
            if (next() % 8 == 0) PROTOSPI_read3wire();
        }
        RADIOLOG_Deselect();
        if (module >= 0 && module < TX_MODULE_LAST) PROTO_CS_HI(module);
        char line[RADIOLOG_LINE_LEN];
        while (RADIOLOG_TakeLine(line, sizeof(line))) {
            size_t n = strlen(line);
            // Must stop the test when it fails, because line[n - 1] below needs at least one
            // character.
            ASSERT_GT(n, 0u);
            ASSERT_LT(n, (size_t)RADIOLOG_LINE_LEN);
            ASSERT_EQ(line[n - 1], '\n');
            lines++;
        }
        // The bus log grows with the traffic, so it is emptied from time to time.
        if (period % 1000 == 0) sim::ClearBusLog();
    }
    // Guards against a run that passes because no line came out to be checked.
    EXPECT_GT(lines, 100);
}

} // namespace
