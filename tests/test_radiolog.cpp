/*
 * Feeds chip-select periods and bytes to the radio log decoder and checks the text lines it makes
 * of them. From the register writes the decoder keeps channel, power, length and buffer contents,
 * and it emits a line when the go bit is written. Lines are either taken back from a ring or
 * written straight to a file descriptor. The last test replays the bus traffic of a real protocol
 * run and compares the lines with the packets loaded on that bus.
 */
#include "sim_fixture.h"
#include "target/common/emu/radiolog.h"
#include "protocol/protocol.h"

#include <fcntl.h>
#include <initializer_list>
#include <sstream>
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<u8>;

// The decoder keeps its state between tests, so it is reset on both sides of each one; otherwise a
// channel or an untaken line would leak into the next.
class RadioLog : public SimTest {
  protected:
    void SetUp() override {
        SimTest::SetUp();
        RADIOLOG_Reset();
    }
    void TearDown() override {
        RADIOLOG_Reset();
        SimTest::TearDown();
    }

    // One chip-select period of module at ms with these bytes clocked out.
    static void Period(u32 ms, std::initializer_list<u8> bytes, int module = CYRF6936) {
        RADIOLOG_Select(module, ms);
        for (u8 b : bytes)
            RADIOLOG_Xfer(b);
        RADIOLOG_Deselect();
    }
    // A packet as the CYRF6936 driver loads and starts it.
    static void Send(u32 ms, const Bytes &data) {
        // Writes carry 0x80 on top of the register number. The length goes first, then 0x40 clears
        // the buffer, 0xA0 loads it, and 0x80 in the same register as the clear starts the packet.
        // A clear after the load would empty the packet.
        Period(ms, {0x81, (u8)data.size()});
        Period(ms, {0x82, 0x40});
        RADIOLOG_Select(CYRF6936, ms);
        RADIOLOG_Xfer(0xA0);
        for (u8 b : data)
            RADIOLOG_Xfer(b);
        RADIOLOG_Deselect();
        Period(ms, {0x82, 0x80});
    }
    static std::vector<std::string> Lines() {
        std::vector<std::string> lines;
        char line[RADIOLOG_LINE_LEN];
        // Empties the ring, so a second call returns only lines logged since the first.
        while (RADIOLOG_TakeLine(line, sizeof(line)))
            lines.push_back(line);
        return lines;
    }
};

TEST_F(RadioLog, APacketLineHasTimeChipChannelPowerAndPayload) {
    Period(100, {0x80, 23});   // channel
    // 0x0D is 1101 in binary, and its low three bits are 101, that is 5.
    Period(101, {0x83, 0x0D}); // transmit configuration: power 5 in the low bits
    Send(150, {0xDE, 0xAD, 0xBE, 0xEF});
    EXPECT_EQ(Lines(), std::vector<std::string>{"150 CYRF6936 ch=23 pwr=5 DE AD BE EF\n"});

    // Reads change nothing, whatever follows the register byte.
    Period(160, {0x00, 0x55});
    // Taken for a write, this would set the power to 2, and the next line would show it.
    Period(161, {0x03, 0x02});
    Send(170, {0x01});
    EXPECT_EQ(Lines(), std::vector<std::string>{"170 CYRF6936 ch=23 pwr=5 01\n"});
}

TEST_F(RadioLog, ThePayloadIsWhatTheBufferHoldsUpToTheLength) {
    // A line prints as many bytes as the length says, but no more than were loaded since the last
    // clear, and the buffer takes 16 at most. With 0xC0 the clear acts before the go, so the line
    // has no payload. The software reset empties the buffer while channel 7 stays in force.
    struct Case {
        const char *name;
        std::vector<std::vector<u8>> periods; // after channel 7, power 0
        const char *line;
    } cases[] = {
        {"length below what was loaded",
         {{0x81, 2}, {0x82, 0x40}, {0xA0, 1, 2, 3, 4}, {0x82, 0x80}},
         "0 CYRF6936 ch=7 pwr=0 01 02\n"},
        {"loaded below the length",
         {{0x81, 16}, {0x82, 0x40}, {0xA0, 1, 2, 3}, {0x82, 0x80}},
         "0 CYRF6936 ch=7 pwr=0 01 02 03\n"},
        {"loaded in two bursts",
         {{0x81, 4}, {0x82, 0x40}, {0xA0, 1, 2}, {0xA0, 3, 4}, {0x82, 0x80}},
         "0 CYRF6936 ch=7 pwr=0 01 02 03 04\n"},
        {"the buffer holds 16",
         {{0x81, 16},
          {0x82, 0x40},
          {0xA0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17},
          {0x82, 0x80}},
         "0 CYRF6936 ch=7 pwr=0 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F\n"},
        {"cleared before the go",
         {{0x81, 4}, {0x82, 0x40}, {0xA0, 1, 2}, {0x82, 0x40}, {0xA0, 9}, {0x82, 0x80}},
         "0 CYRF6936 ch=7 pwr=0 09\n"},
        {"cleared and started at once",
         {{0x81, 4}, {0xA0, 1, 2}, {0x82, 0xC0}},
         "0 CYRF6936 ch=7 pwr=0\n"},
        {"a software reset empties the buffer",
         {{0x81, 4}, {0xA0, 1, 2}, {0x9D, 0x01}, {0xA0, 5}, {0x82, 0x80}},
         "0 CYRF6936 ch=7 pwr=0 05\n"},
        {"power bits only",
         {{0x83, 0xFE}, {0x81, 1}, {0xA0, 0xAB}, {0x82, 0x80}},
         "0 CYRF6936 ch=7 pwr=6 AB\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RADIOLOG_Reset();
        // Has to follow the reset, so that each case starts from a known channel.
        Period(0, {0x80, 7});
        for (const std::vector<u8> &p : c.periods) {
            RADIOLOG_Select(CYRF6936, 0);
            for (u8 b : p)
                RADIOLOG_Xfer(b);
            RADIOLOG_Deselect();
        }
        EXPECT_EQ(Lines(), std::vector<std::string>{c.line});
    }
}

TEST_F(RadioLog, OtherModulesAndBytesWithoutASelectAreNotTheChipsTraffic) {
    Period(0, {0x80, 40});
    // Channel 41 must not replace 40, and the go byte sent to the CC2500 below must not produce a
    // line.
    Period(1, {0x80, 41}, A7105);
    Period(2, {0x82, 0x80}, CC2500);
    RADIOLOG_Xfer(0x80); // nothing selected
    RADIOLOG_Xfer(0x11);
    Period(3, {0x81, 1}, -1);
    Period(4, {0x81, 1});
    Period(5, {0xA0, 0x42});
    Period(6, {0x82, 0x80});
    EXPECT_EQ(Lines(), std::vector<std::string>{"6 CYRF6936 ch=40 pwr=0 42\n"});
}

TEST_F(RadioLog, LinesGoToTheFileAsSoonAsThePacketIsStarted) {
    // An array and not a pointer to a literal, because mkstemp writes the chosen name into it.
    char path[] = "/tmp/tavrin-radiolog-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // The second argument is the time base, subtracted in each line: 3400 - 1000 = 2400 and 5800 -
    // 1000 = 4800.
    RADIOLOG_Start(fd, 1000);
    EXPECT_TRUE(RADIOLOG_Active());
    Period(1200, {0x80, 12});
    Send(3400, {0x8B, 0x00});
    Send(5800, {0x8C});
    char line[RADIOLOG_LINE_LEN];
    EXPECT_FALSE(RADIOLOG_TakeLine(line, sizeof(line))); // already written
    // Stopped before the descriptor is closed, so the log no longer holds a closed one.
    RADIOLOG_Stop();
    EXPECT_FALSE(RADIOLOG_Active());
    close(fd);
    FILE *fh = fopen(path, "r");
    ASSERT_TRUE(fh);
    std::string content;
    int ch;
    while ((ch = fgetc(fh)) != EOF)
        content += (char)ch;
    fclose(fh);
    unlink(path);
    EXPECT_EQ(content, "2400 CYRF6936 ch=12 pwr=0 8B 00\n4800 CYRF6936 ch=12 pwr=0 8C\n");
}

TEST_F(RadioLog, AFullRingCountsWhatItCouldNotKeep) {
    for (u32 i = 0; i < 70; i++)
        Send(i, {(u8)i});
    std::vector<std::string> lines = Lines();
    // The ring keeps the oldest 64 lines and drops newer ones. Of 70 packets, 0 to 63 remain, the
    // last with payload 3F, and 6 are lost.
    ASSERT_EQ(lines.size(), 64u);
    EXPECT_EQ(lines.front(), "0 CYRF6936 ch=0 pwr=0 00\n");
    EXPECT_EQ(lines.back(), "63 CYRF6936 ch=0 pwr=0 3F\n");
    // The loss is reported ahead of the next line that fits, which needs the room made by taking
    // the lines above.
    Send(100, {0xAA});
    EXPECT_EQ(Lines(), (std::vector<std::string>{"# packets not logged: 6\n",
                                                 "100 CYRF6936 ch=0 pwr=0 AA\n"}));
}

// A real run of the protocol on the simulated transmitter, its bus traffic fed to the decoder
// as the desktop host feeds it: one line per packet the protocol started, with the channel it
// was tuned to, the power it set and the bytes it loaded.
TEST_F(RadioLog, TheProtocolsPacketsComeOutAsLines) {
    Transmitter.module_enable[CYRF6936] = {0x1000, 0x0001};
    Model.protocol = PROTOCOL_ZARN;
    Model.num_channels = 8;
    Model.fixed_id = 0x00ABCDEF;
    Model.tx_power = TXPOWER_30mW;
    Model.proto_opts[0] = 1;                        // telemetry off
    sim::AnswerCommand(CYRF6936, 0x04, {0x02}, -1); // every packet reported sent
    PROTOCOL_Init(0);
    u32 start = sim::Now();
    // Room for twelve packets 2400 apart; the extra 100 is too short for a thirteenth.
    sim::Advance(12 * 2400 + 100);
    PROTOCOL_DeInit();

    // What the protocol loaded and started, straight from the bus.
    std::vector<Bytes> loaded;
    // 0xA0 opens a buffer load and the rest of the transaction is the payload, collected here
    // without the decoder so the two can be compared.
    for (const sim::BusTransaction &t : sim::BusTransactions(CYRF6936))
        if (!t.out.empty() && t.out[0] == 0xA0)
            loaded.push_back(Bytes(t.out.begin() + 1, t.out.end()));
    // Fatal, because loaded[k] is read for each line below.
    ASSERT_EQ(loaded.size(), 12u);

    RADIOLOG_Reset();
    for (const sim::BusEvent &e : sim::BusLog()) {
        if (e.kind == sim::BUS_SELECT) RADIOLOG_Select(e.module, e.ms - start);
        if (e.kind == sim::BUS_DESELECT) RADIOLOG_Deselect();
        if (e.kind == sim::BUS_XFER) RADIOLOG_Xfer(e.out);
    }
    std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 12u);
    const u8 hops[3] = {4, 8, 12}; // chosen by the survey on a bus that reads every level 0
    // Bound from the start: nine data packets of channels 1-4 and 5-8 in turn, then a beacon.
    const u8 kType[12] = {0x8B, 0x8C, 0x8B, 0x8C, 0x8B, 0x8C, 0x8B, 0x8C, 0x8B, 0x87, 0x8C, 0x8B};
    u32 first_ms = 0;
    for (size_t k = 0; k < lines.size(); k++) {
        SCOPED_TRACE(lines[k]);
        std::istringstream in(lines[k]);
        u32 ms;
        std::string chip, ch, pwr;
        in >> ms >> chip >> ch >> pwr;
        if (k == 0) first_ms = ms;
        // Times count from the first line, so the delay before the first packet does not matter.
        EXPECT_EQ(ms - first_ms, 2400 * k);
        EXPECT_EQ(chip, "CYRF6936");
        EXPECT_EQ(ch, "ch=" + std::to_string(hops[(k / 4) % 3]));
        EXPECT_EQ(pwr, "pwr=" + std::to_string(TXPOWER_30mW));
        Bytes payload;
        std::string hex;
        while (in >> hex)
            payload.push_back((u8)strtoul(hex.c_str(), NULL, 16));
        EXPECT_EQ(payload, loaded[k]);
        // The beacon 0x87 at index 9 only pushes the data back: 0x8C, due after the 0x8B at index
        // 8, follows at index 10.
        EXPECT_EQ(payload[0], kType[k]);
    }
}

} // namespace
