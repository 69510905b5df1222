/*
 * Checks which protocols report a radio side, what the console says when one without it is
 * started, and what the main screen then shows. The first group calls the protocol functions
 * directly on the chip fixture. The second boots the whole simulated transmitter and reads console
 * text and pixels, so a model file has to be written before the boot that loads it.
 */
#include "chip_fixture.h"
#include "page_fixture.h"
#include "config/display.h"
#include "pages/320x240x16/pages.h"
#include "protocol/interface.h"

#include <string>

namespace {

class Availability : public ChipTest {
  protected:
    // The protocol is stopped first, while the fixture it runs on is still up.
    void TearDown() override {
        PROTOCOL_DeInit();
        ChipTest::TearDown();
    }
};

TEST_F(Availability, OnlyProtocolsWhoseRadioSideIsBuiltSayTheySend) {
    const enum Protocols built[] = {PROTOCOL_ZARN,   PROTOCOL_WK2801,    PROTOCOL_WK2601,
                                    PROTOCOL_WK2401, PROTOCOL_DSM2,      PROTOCOL_DSMX,
                                    PROTOCOL_J6PRO,  PROTOCOL_FRSKY2WAY, PROTOCOL_FRSKY1WAY,
                                    PROTOCOL_FRSKYX, PROTOCOL_SKYARTEC,  PROTOCOL_SFHSS,
                                    PROTOCOL_PPM,    PROTOCOL_USBHID,    PROTOCOL_TESTRF};
    const enum Protocols a7105[] = {PROTOCOL_FLYSKY, PROTOCOL_AFHDS2A, PROTOCOL_HUBSAN,
                                    PROTOCOL_JOYSWAY};
    // Walks the whole enum, so a protocol missing from both lists is expected to answer 0, and a
    // newly built one fails here until it is listed.
    for (int p = 0; p < (int)PROTOCOL_COUNT; p++) {
        SCOPED_TRACE(ProtocolNames[p]);
        bool expected = std::find(std::begin(built), std::end(built), p) != std::end(built) ||
                        std::find(std::begin(a7105), std::end(a7105), p) != std::end(a7105);
        EXPECT_EQ(PROTOCOL_HasRadio((enum Protocols)p), expected ? 1 : 0);
    }
    // One past the last protocol, and a value far outside the enum, must also give 0.
    EXPECT_EQ(PROTOCOL_HasRadio(PROTOCOL_COUNT), 0);
    EXPECT_EQ(PROTOCOL_HasRadio((enum Protocols)0xFFFFFFFF), 0);
}

TEST_F(Availability, StartingAnUnbuiltProtocolSaysSoOnce) {
    Model.protocol = PROTOCOL_V202;
    sim::ClearConsole();
    PROTOCOL_Init(1);
    EXPECT_EQ(sim::Console(), "V202: radio side not built, nothing is sent\n");
    // Running on must not repeat the line: the console still has to hold it exactly once.
    sim::Advance(1000);
    EXPECT_EQ(sim::Console(), "V202: radio side not built, nothing is sent\n");

    Model.protocol = PROTOCOL_ZARN;
    Model.proto_opts[0] = 1;
    sim::ClearConsole();
    PROTOCOL_Init(1);
    // Only the phrase is searched for, so other start-up output does not matter.
    EXPECT_EQ(sim::Console().find("not built"), std::string::npos);
}

TEST_F(Availability, AProtocolWaitingForSafeSticksSaysNothingYet) {
    Model.protocol = PROTOCOL_V202;
    Model.safety[0] = SAFE_MAX; // the throttle is not at its maximum
    sim::ClearConsole();
    // With 0 the start is held back by the safety setting, so the message has to wait as well.
    PROTOCOL_Init(0);
    EXPECT_TRUE(PROTOCOL_WaitingForSafe());
    EXPECT_EQ(sim::Console(), "");
}

} // namespace

namespace {

using namespace page_test;

class AvailabilityScreen : public PageTest {
  protected:
    // Pixels of the colour in the header's transmit-power place.
    static int PixelsInPowerPlace(u16 colour) {
        int n = 0;
        // Covers 48 by 24 pixels and counts exact colour matches only.
        for (int y = 4; y < 28; y++)
            for (int x = 225; x < 273; x++)
                if (sim::Pixel(x, y) == Rgb(colour)) n++;
        return n;
    }
};

TEST_F(AvailabilityScreen, TheMainScreenShowsWhenNothingIsSent) {
    const struct {
        int model;
        const char *protocol;
        bool sends;
    } cases[] = {{5, "V202", false}, {1, "FrskyX", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.protocol);
        // The comparison by address is false for the first case, which uses the SetUp already run;
        // later cases get a fresh fixture.
        if (&c != cases) {
            TearDown();
            SetUp();
        }
        // Every shipped model's protocol sends: one that does not, for the test.
        sim::WriteFile("models/model5.ini", "name=Toy\n[radio]\nprotocol=V202\n");
        BootToMain("current_model=" + std::to_string(c.model) + "\nsplash_delay=0\n");
        EXPECT_STREQ(ProtocolNames[Model.protocol], c.protocol);
        std::string line = std::string(c.protocol) + ": radio side not built, nothing is sent\n";
        // The line must be present exactly when the protocol does not send.
        EXPECT_EQ(sim::Console().find(line) != std::string::npos, !c.sends);
        int alarm_text = PixelsInPowerPlace(Display.font[FONT_BATT_ALARM].font_color);
        if (c.sends) {
            EXPECT_EQ(alarm_text, 0);
        } else {
            // Asking for more than 20 pixels means a few stray ones cannot pass for text.
            EXPECT_GT(alarm_text, 20);
        }
        Shot(c.sends ? "main_sending" : "main_not_sending");
    }
}

TEST_F(AvailabilityScreen, ShippedSettingsStartOnAModelThatSends) {
    sim::Boot(1000); // with the staged tx.ini
    // Polls for at most 100 steps of 100, so a boot that never reaches the main page ends in the
    // check below instead of a hang.
    for (int i = 0; i < 100 && PAGE_GetID() != PAGEID_MAIN; i++)
        sim::Advance(100);
    EXPECT_EQ(PAGE_GetID(), PAGEID_MAIN);
    EXPECT_TRUE(PROTOCOL_HasRadio(Model.protocol)) << ProtocolNames[Model.protocol];
}

} // namespace
