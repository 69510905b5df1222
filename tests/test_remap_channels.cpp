/*
 * Checks that a model's channels are reordered when its protocol changes to one with another
 * channel order. Build() loads a model and gives its first five channels distinguishable settings,
 * with mixers, trims, timers and layout elements that refer to them. A test then sets the new
 * protocol, passes the old order to RemapChannelsForProtocol() and compares the result with a copy
 * taken beforehand. The last test reaches the same reordering through the automap key of a model
 * file.
 */
#include "sim_fixture.h"
#include "config/model.h"
#include "datalog.h"
#include "inputs.h"
#include "protocol/protocol.h"
#include "remap_channels.h"

#include <string>

namespace {

// Passed to create_element() as the element type, so the order gives the numbers: SMALLBOX is 0
// and BAR is 3.
enum { SMALLBOX, BIGBOX, TOGGLE, BAR };

const u8 CH1 = INPUT_FIRST_CHANNEL; // source number of output channel 1
const u8 INV = INPUT_SOURCE_INVERT;

void SetElem(int i, int type, u8 src) {
    s16 data[6] = {(s16)(10 + i), 40, 0, 0, 0, src};
    create_element(&Model.pagecfg2.elem[i], type, data);
}

// The mask holds eight items per byte, lowest bit first: item 10 is bit 2 of byte 1.
int DatalogBit(int item) {
    return (Model.datalog.source[item / 8] >> (item % 8)) & 1;
}

class Remap : public SimTest {
  protected:
    void SetUp() override {
        SimTest::SetUp();
        sim::MakeFileSystem();
        ASSERT_TRUE(FS_Mount(NULL, NULL));
        for (int i = CYRF6936; i <= NRF24L01; i++)
            Transmitter.module_enable[i].port = 0xAAAAAAAA;
        sim::WriteFile("layout/default.ini", "[gui-320x240]\nModel=1,1\n");
    }

    // A model on protocol whose first five channels, and everything that refers to them, can be
    // told apart.
    void Build(const char *protocol) {
        sim::WriteFile("models/model1.ini",
                       std::string("name=R\n[radio]\nprotocol=") + protocol + "\n");
        // Must come before the settings below, which are made on the loaded model.
        CONFIG_ReadModel(1);
        for (int ch = 0; ch < 5; ch++) {
            // Old channel index 2, for example, is recognised later by max 102 and subtrim 20.
            Model.limits[ch].max = (u8)(100 + ch);
            Model.limits[ch].subtrim = (s16)(10 * ch);
            Model.templates[ch] = (u8)(MIXERTEMPLATE_SIMPLE + ch % 3);
            // Gives 1, 2, 3, 0, 1 for the five channels.
            Model.safety[CH1 + ch] = (u8)((ch + 1) % 4);
        }
        Model.templates[5] = MIXERTEMPLATE_COMPLEX;
        // Just the first two channels are logged, so a remap that moves one of them has to move a
        // set bit.
        DATALOG_ApplyMask(DLOG_CHANNELS + 0, 1);
        DATALOG_ApplyMask(DLOG_CHANNELS + 1, 1);
        for (int ch = 0; ch < 5; ch++) {
            struct Mixer m = {};
            MIXER_InitMixer(&m, (unsigned)ch); // source ch + 1, destination ch
            MIXER_SetMixers(&m, 1);
        }
        // Channel 6 reads channel 3 and is switched by channel 1: those stay.
        struct Mixer m = {};
        MIXER_InitMixer(&m, 5);
        m.src = CH1 + 2;
        m.sw = CH1 + 0;
        MIXER_SetMixers(&m, 1);
        Model.trims[0].src = CH1 + 2;
        Model.trims[0].sw = (u8)((CH1 + 0) | INV);
        Model.trims[1].src = INP_ELEVATOR;
        Model.timer[0].src = CH1 + 2;
        Model.timer[0].resetsrc = (u8)((CH1 + 1) | INV);
        Model.timer[1].src = CH1 + 5;
        memset(&Model.pagecfg2, 0, sizeof(Model.pagecfg2));
        // The number stored for a channel depends on the element type: a toggle holds the source
        // number, a box 63 plus the channel index and a bar 1 plus the index. A 1 is therefore
        // channel 1 in a bar but timer 1 in a box, and the remap has to look at the type.
        SetElem(0, TOGGLE, CH1 + 2);
        SetElem(1, SMALLBOX, 63 + 2);
        SetElem(2, BIGBOX, 63 + 0);
        SetElem(3, BAR, 1 + 2);
        SetElem(4, BAR, 1 + 0);
        SetElem(5, BAR, 1 + 5);
        SetElem(6, SMALLBOX, 1); // timer 1
        SetElem(7, TOGGLE, INP_GEAR0);
    }

    // Returns the destination of the first mixer with exactly this source, or -1 if there is none.
    int DestOfSource(u8 src) {
        for (const struct Mixer &m : Model.mixers)
            if (m.src == src) return m.dest;
        return -1;
    }
};

// Everything of old channel i lands on chmap[i].
TEST_F(Remap, ChannelRecordsAndReferencesFollowTheirFunction) {
    const struct {
        const char *what;
        const char *from;
        enum Protocols to;
        const u8 *oldmap;
        // Position is the old channel index, value the new one. From elevator, aileron, throttle
        // to throttle, aileron, elevator, index 0 goes to 2, 1 stays and 2 goes to 0, which gives
        // {2, 1, 0, 3, 4}.
        int chmap[5];
    } cases[] = {
        {"elevator first to throttle first", "ZARN", PROTOCOL_DSMX, EATRG, {2, 1, 0, 3, 4}},
        {"throttle first to aileron first", "DSM2", PROTOCOL_FRSKYX, TAERG, {2, 0, 1, 3, 4}},
        {"aileron first to elevator first", "Flysky", PROTOCOL_WK2601, AETRG, {1, 0, 2, 3, 4}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Build(c.from);
        struct Model before = Model;
        // The new order is found through Model.protocol, so this has to be set before the call.
        // The old order is passed in.
        Model.protocol = c.to;
        RemapChannelsForProtocol(c.oldmap);

        for (int i = 0; i < 5; i++) {
            SCOPED_TRACE(i);
            int to = c.chmap[i];
            // Build() gave the mixer of channel i the source i + 1, so that source shows where the
            // channel went.
            EXPECT_EQ(DestOfSource((u8)(i + 1)), to);
            EXPECT_EQ(Model.limits[to].max, before.limits[i].max);
            EXPECT_EQ(Model.limits[to].subtrim, before.limits[i].subtrim);
            EXPECT_EQ(Model.templates[to], before.templates[i]);
            EXPECT_EQ(Model.safety[CH1 + to], before.safety[CH1 + i]);
            // The same bit test as DatalogBit(), applied to the copy. In the first case bits 0 and
            // 1 were set, and afterwards bits 2 and 1 are.
            EXPECT_EQ(
                DatalogBit(DLOG_CHANNELS + to),
                (before.datalog.source[(DLOG_CHANNELS + i) / 8] >> ((DLOG_CHANNELS + i) % 8)) & 1);
        }
        // A mixer's own source and switch stay: it reads what it read before.
        EXPECT_EQ(DestOfSource(CH1 + 2), 5);
        for (const struct Mixer &m : Model.mixers) {
            if (m.src == CH1 + 2) {
                EXPECT_EQ(m.sw, CH1);
            }
        }
        // Trims and timers follow their channel, inverted or not.
        EXPECT_EQ(Model.trims[0].src, CH1 + c.chmap[2]);
        EXPECT_EQ(Model.trims[0].sw, (CH1 + c.chmap[0]) | INV);
        EXPECT_EQ(Model.trims[1].src, INP_ELEVATOR);
        EXPECT_EQ(Model.timer[0].src, CH1 + c.chmap[2]);
        EXPECT_EQ(Model.timer[0].resetsrc, (CH1 + c.chmap[1]) | INV);
        // Channel 6 lies outside the five reordered channels, so references to it keep their
        // number.
        EXPECT_EQ(Model.timer[1].src, CH1 + 5);
        // Layout elements that show a channel.
        EXPECT_EQ(Model.pagecfg2.elem[0].src, CH1 + c.chmap[2]);
        EXPECT_EQ(Model.pagecfg2.elem[1].src, 63 + c.chmap[2]);
        EXPECT_EQ(Model.pagecfg2.elem[2].src, 63 + c.chmap[0]);
        EXPECT_EQ(Model.pagecfg2.elem[3].src, 1 + c.chmap[2]);
        EXPECT_EQ(Model.pagecfg2.elem[4].src, 1 + c.chmap[0]);
        EXPECT_EQ(Model.pagecfg2.elem[5].src, 6);
        EXPECT_EQ(Model.pagecfg2.elem[6].src, 1);
        EXPECT_EQ(Model.pagecfg2.elem[7].src, INP_GEAR0);
        // The table is packed and grouped by destination again.
        int used = 0;
        // The mask removes the invert flag, and source 0 marks a free entry. A gap would end the
        // count before the five channel mixers and the one of channel 6 are reached.
        while (used < NUM_MIXERS && (Model.mixers[used].src & 0x7F))
            used++;
        EXPECT_EQ(used, 6);
        // Strictly ascending, because here no two mixers share a destination.
        for (int i = 1; i < used; i++)
            EXPECT_LT(Model.mixers[i - 1].dest, Model.mixers[i].dest);
    }
}

TEST_F(Remap, NothingChangesWithoutTwoDifferentOrders) {
    const struct {
        const char *what;
        const char *from;
        enum Protocols to;
        const u8 *oldmap;
    } cases[] = {
        {"the same table", "ZARN", PROTOCOL_WK2801, EATRG},
        {"the same protocol", "DSMX", PROTOCOL_DSMX, TAERG},
        {"no old order", "PPM", PROTOCOL_DSMX, nullptr},
        {"no new order", "DSMX", PROTOCOL_USBHID, TAERG},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Build(c.from);
        Model.protocol = c.to;
        // Copied after the protocol is set, so that this change does not count as a difference.
        struct Model before = Model;
        RemapChannelsForProtocol(c.oldmap);
        // Compares the whole model, including fields that the test above does not look at.
        EXPECT_EQ(memcmp(&before, &Model, sizeof(Model)), 0);
    }
}

// "automap" in a model file: its channels are in elevator-first order.
TEST_F(Remap, AutomapInAModelFile) {
    // FrskyX has aileron first, elevator second and throttle third. The elevator settings on Ch1
    // therefore move to Ch2 with their limit and safety value, while throttle and the timer that
    // reads it stay on Ch3.
    sim::WriteFile("models/model1.ini", "name=A\nautomap=1\n[radio]\nprotocol=FrskyX\n"
                                        "[channel1]\ntemplate=simple\nmax=90\n[mixer]\nsrc=ELE\n"
                                        "dest=Ch1\n[channel3]\ntemplate=simple\n[mixer]\nsrc=THR\n"
                                        "dest=Ch3\n[timer1]\nsrc=Ch3\n[safety]\nCh1=max\n");
    sim::ClearConsole();
    CONFIG_ReadModel(1);
    EXPECT_EQ(sim::Console(), "");
    EXPECT_EQ(DestOfSource(INP_ELEVATOR), 1);
    EXPECT_EQ(DestOfSource(INP_THROTTLE), 2);
    EXPECT_EQ(Model.limits[1].max, 90);
    // Index 0 must not keep the 90 that moved away.
    EXPECT_EQ(Model.limits[0].max, 150);
    EXPECT_EQ(Model.timer[0].src, CH1 + 2);
    EXPECT_EQ(Model.safety[CH1 + 1], SAFE_MAX);
    EXPECT_EQ(Model.safety[CH1 + 0], SAFE_NONE);
    // The remapped model is the one read: nothing to save, and it is written in its new order.
    EXPECT_FALSE(CONFIG_IsModelChanged());
    CONFIG_WriteModel(1);
    std::string written = sim::ReadFile("models/model1.ini");
    // If the key were written back, the next load would reorder the channels once more.
    EXPECT_EQ(written.find("automap"), std::string::npos);
    EXPECT_NE(written.find("[channel2]\nmax=90\ntemplate=simple\n[mixer]\nsrc=ELE\ndest=Ch2\n"),
              std::string::npos);
}

} // namespace
