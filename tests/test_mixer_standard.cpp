/*
 * Checks how the STDMIXER functions recognise, reorder and rewrite the mixers of a standard
 * helicopter model. The helpers build a model as ini text, the fixture's Load writes it to the
 * simulated file system and reads it back, and the tests then look at the globals Model and
 * mapped_std_channels. Tests that change something set Model.protocol or a switch in
 * mapped_std_channels first and then call the function that carries it into the mixer table.
 * Channel numbers in the checks count from zero with the virtual channels after the twelve
 * outputs, so Ch3 is 2, Virt1 is 12 and Virt10 is 21.
 */
#include "sim_fixture.h"
#include "config/model.h"
#include "inputs.h"
#include "mixer_standard.h"
#include "protocol/protocol.h"

#include <string>
#include <vector>

namespace {

// An empty sw leaves the switch line out, which makes a mixer without a condition. Text in more
// must end with a newline, because the next section header is appended straight after it.
std::string Mixer(const std::string &src, const std::string &dest, const std::string &sw = "",
                  const std::string &more = "") {
    return "[mixer]\nsrc=" + src + "\ndest=" + dest + "\n" +
           (sw.empty() ? "" : "switch=" + sw + "\n") + more;
}

// One mixer per position of a three-position switch.
std::string Group(const std::string &src, const std::string &dest, const std::string &sw,
                  const std::string &more = "") {
    // Position 0 gets no switch of its own: the unconditional mixer covers it. With sw "FMODE" the
    // three mixers have no switch, FMODE1 and FMODE2, so sw must be passed without its digit.
    return Mixer(src, dest, "", more) + Mixer(src, dest, sw + "1", more) +
           Mixer(src, dest, sw + "2", more);
}

// A standard helicopter in elevator-aileron-throttle order.
std::string StandardHeli(const std::string &protocol = "ZARN") {
    // Validation and the preset test replace the first "Standard" in this text, which has to be
    // the mixermode value; the model is therefore named Std. The mixer counts matter too: three
    // for throttle on Ch3, four for pitch on Virt3 and nine for the rates, three each of RUD, AIL
    // and ELE.
    return "name=Std\nmixermode=Standard\n[radio]\nprotocol=" + protocol + "\n" +
           "[channel1]\ntemplate=cyclic2\n[channel2]\ntemplate=cyclic1\n"
           "[channel3]\nsafetysw=!GEAR0\nsafetyval=-100\ntemplate=complex\n" +
           Group("THR", "Ch3", "FMODE", "curvetype=3point\npoints=-100,0,100\n") +
           "[channel4]\ntemplate=expo_dr\n" + Group("RUD", "Ch4", "FMODE") +
           "[channel5]\ntemplate=expo_dr\n" + Group("MIX0", "Ch5", "MIX", "curvetype=fixed\n") +
           "[channel6]\ntemplate=cyclic3\n" + "[virtchan1]\ntemplate=expo_dr\n" +
           Group("AIL", "Virt1", "FMODE") + "[virtchan2]\ntemplate=expo_dr\n" +
           Group("ELE", "Virt2", "FMODE") + "[virtchan3]\ntemplate=complex\n" +
           Group("THR", "Virt3", "FMODE", "usetrim=0\n") +
           Mixer("THR", "Virt3", "!GEAR0", "usetrim=0\nscalar=50\n") +
           "[swash]\ntype=120\n[timer1]\nsrc=Ch3\n[timer2]\ntype=countdown\ntime=60\n";
}

// Holds just the fields that identify a mixer. Scalar and curve take no part in the comparison, so
// a test that cares about them has to read Model.mixers itself.
struct Found {
    u8 src, dest, sw;
    bool operator==(const Found &o) const { return src == o.src && dest == o.dest && sw == o.sw; }
};

// Lets a failed comparison print readable values; without the casts the u8 fields would come out
// as characters.
std::ostream &operator<<(std::ostream &os, const Found &f) {
    return os << "{src " << (int)f.src << " dest " << (int)f.dest << " sw " << (int)f.sw << "}";
}

// The used mixers of one destination, in table order.
std::vector<Found> MixersOf(int dest) {
    std::vector<Found> list;
    // The keyword struct is needed because the helper function Mixer hides the type name here. The
    // mask drops the invert bit, so a slot counts as used only if a real source remains.
    for (const struct Mixer &m : Model.mixers)
        if ((m.src & 0x7F) && m.dest == dest) list.push_back({m.src, m.dest, m.sw});
    return list;
}

class StandardMixer : public SimTest {
  protected:
    void SetUp() override {
        SimTest::SetUp();
        sim::MakeFileSystem();
        ASSERT_TRUE(FS_Mount(NULL, NULL));
        for (int i = CYRF6936; i <= NRF24L01; i++)
            Transmitter.module_enable[i].port = 0xAAAAAAAA;
        sim::WriteFile("layout/default.ini", "[gui-320x240]\nModel=1,1\n");
    }
    // The console is cleared just before the read, so that any message found afterwards comes from
    // reading this model and fails the test.
    void Load(const std::string &text) {
        sim::WriteFile("models/model1.ini", text);
        sim::ClearConsole();
        CONFIG_ReadModel(1);
        EXPECT_EQ(sim::Console(), "");
    }
};

// Hold is on whenever the gear switch is not in position 0, the same condition as !GEAR0 in the
// model text.
const u8 HOLD_SW = INP_GEAR0 | INPUT_SOURCE_INVERT;

TEST_F(StandardMixer, PresetLeavesAnAdvancedModelAlone) {
    std::string text = StandardHeli();
    text.replace(text.find("Standard"), 8, "Advanced");
    Load(text);
    // A fill pattern makes any write to the mapping show up in the comparison below.
    memset(&mapped_std_channels, 0x5A, sizeof(mapped_std_channels));
    struct Model before = Model;
    struct MappedSimpleChannels mapped = mapped_std_channels;
    STDMIXER_Preset();
    EXPECT_EQ(memcmp(&before, &Model, sizeof(Model)), 0);
    EXPECT_EQ(memcmp(&mapped, &mapped_std_channels, sizeof(mapped)), 0);
}

TEST_F(StandardMixer, PresetFindsChannelsAndSwitches) {
    Load(StandardHeli());
    const struct MappedSimpleChannels &m = mapped_std_channels;
    EXPECT_EQ(m.aile, 12);
    EXPECT_EQ(m.elev, 13);
    EXPECT_EQ(m.throttle, 2);
    EXPECT_EQ(m.rudd, 3);
    EXPECT_EQ(m.pitch, 14);
    EXPECT_EQ(m.gear, GYROOUTPUT_GEAR);
    EXPECT_EQ(m.aux2, GYROOUTPUT_AUX2);
    // The mapping keeps the plain switch, without the invert bit that the hold mixer carries.
    EXPECT_EQ(m.switches[SWITCHFUNC_HOLD], INP_GEAR0);
    // The value comes from the first mixer that has a switch, hence position 1 and not 0.
    EXPECT_EQ(m.switches[SWITCHFUNC_GYROSENSE], INP_MIX1);
    for (int f :
         {SWITCHFUNC_FLYMODE, SWITCHFUNC_DREXP_AIL, SWITCHFUNC_DREXP_ELE, SWITCHFUNC_DREXP_RUD})
        EXPECT_EQ(m.switches[f], INP_FMOD1) << f;
    // The rebuild left the model as it was read.
    EXPECT_FALSE(CONFIG_IsModelChanged());
    EXPECT_EQ(STDMIXER_ValidateTraditionModel(), 1u);

    // Functions without mixers keep the preset switch.
    std::string text = StandardHeli();
    // Cuts everything from one header up to the next, so the three MIX0 mixers go along with the
    // channel. The reference m still sees the result, as it refers to the global.
    text.replace(text.find("[channel5]"), text.find("[channel6]") - text.find("[channel5]"), "");
    Load(text);
    EXPECT_EQ(m.switches[SWITCHFUNC_GYROSENSE], INP_MIX0);

    // Only the protocol differs: the text still puts the throttle on Ch3, yet after the read it is
    // on the first channel.
    Load(StandardHeli("DSMX"));
    EXPECT_EQ(m.throttle, 0);
    EXPECT_EQ(m.actual_aile, 1);
    EXPECT_EQ(m.actual_elev, 2);
}

TEST_F(StandardMixer, Validation) {
    const std::string good = StandardHeli();
    // Each case appends to the good model. Naming a section a second time adds to that channel, so
    // one more THR mixer on Ch3 makes four where three are allowed.
    const struct {
        const char *what;
        std::string text;
        unsigned valid;
    } cases[] = {
        {"the standard structure", good, 1},
        {"a multiplying mixer is not counted",
         good + "[channel3]\n" + Mixer("AIL", "Ch3", "", "muxtype=multiply\n"), 1},
        {"more gyro mixers are fine", good + "[channel7]\ntemplate=simple\n" + Mixer("MIX0", "Ch7"),
         1},
        {"a fourth throttle mixer", good + "[channel3]\n" + Mixer("THR", "Ch3", "GEAR1"), 0},
        {"a fifth pitch mixer", good + "[virtchan3]\n" + Mixer("THR", "Virt3", "GEAR1"), 0},
        {"a tenth rate mixer", good + "[channel4]\n" + Mixer("RUD", "Ch4", "GEAR1"), 0},
        {"anything on virtual channel 10",
         good + "[virtchan10]\ntemplate=simple\n" + Mixer("AIL", "Virt10"), 0},
        {"but only a replacing one",
         good + "[virtchan10]\ntemplate=simple\n" + Mixer("AIL", "Virt10", "", "muxtype=add\n"), 1},
        {"a fourth cyclic channel", good + "[channel8]\ntemplate=cyclic1\n", 0},
        {"two cyclic channels", good + "[channel6]\ntemplate=none\n", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = c.text;
        // Checked while the model is still advanced, as the model page does.
        text.replace(text.find("Standard"), 8, "Advanced");
        Load(text);
        // Wipes the mapping so that the verdict cannot lean on values left from the load or the
        // case before.
        memset(&mapped_std_channels, 0xFF, sizeof(mapped_std_channels));
        EXPECT_EQ(STDMIXER_ValidateTraditionModel(), c.valid);
    }
}

// The throttle moves from channel 3 to channel 1 with its mixers, hold and template; the
// cyclic outputs go to channels 2 and 3.
TEST_F(StandardMixer, ElevatorFirstToThrottleFirstProtocol) {
    // The extra mixer on Virt10 is there to be removed: it would make the model invalid, and the
    // reordering is expected to clear both it and its template.
    Load(StandardHeli() + "[virtchan10]\ntemplate=simple\n" + Mixer("AIL", "Virt10"));
    std::vector<Found> throttle = MixersOf(2);
    ASSERT_EQ(throttle.size(), 3u);
    ASSERT_EQ(MixersOf(21).size(), 1u);
    Model.protocol = PROTOCOL_DSMX;
    STDMIXER_SetChannelOrderByProtocol();

    // Only the destination may change, so relabelling the old list gives the expected one, with
    // sources, switches and order intact.
    for (Found &f : throttle)
        f.dest = 0;
    EXPECT_EQ(MixersOf(0), throttle);
    EXPECT_TRUE(MixersOf(2).empty());
    EXPECT_TRUE(MixersOf(21).empty());
    EXPECT_EQ(Model.templates[21], MIXERTEMPLATE_NONE);
    EXPECT_EQ(Model.limits[0].safetysw, HOLD_SW);
    EXPECT_EQ(Model.limits[0].safetyval, -100);
    // The hold must leave the old channel, which now carries a cyclic output.
    EXPECT_EQ(Model.limits[2].safetysw, 0);
    EXPECT_EQ(Model.limits[2].safetyval, 0);
    EXPECT_EQ(Model.templates[0], MIXERTEMPLATE_COMPLEX);
    EXPECT_EQ(Model.templates[1], MIXERTEMPLATE_CYC1);
    EXPECT_EQ(Model.templates[2], MIXERTEMPLATE_CYC2);
    EXPECT_EQ(Model.templates[5], MIXERTEMPLATE_CYC3);
    // The pitch curve, which also reads the throttle stick, stays where it is.
    EXPECT_EQ(MixersOf(14).size(), 4u);
    // The actual_ fields follow the outputs, here the channels with the CYC1 and CYC2 templates,
    // while aile and elev stay on the virtual channels 12 and 13.
    const struct MappedSimpleChannels &m = mapped_std_channels;
    EXPECT_EQ(m.throttle, 0);
    EXPECT_EQ(m.actual_aile, 1);
    EXPECT_EQ(m.actual_elev, 2);
    EXPECT_EQ(m.aile, 12);
    EXPECT_EQ(m.elev, 13);
    // A timer with a source runs on the throttle channel; one without stays without.
    EXPECT_EQ(Model.timer[0].src, INPUT_FIRST_CHANNEL);
    EXPECT_EQ(Model.timer[1].src, 0);
    // The table is packed, and the model is still a standard one.
    int used = 0;
    // Counts up to the first free slot; any used mixer beyond it would mean a gap. The check that
    // follows compares the whole source byte, so a leftover invert bit fails as well.
    while (used < NUM_MIXERS && (Model.mixers[used].src & 0x7F))
        used++;
    for (int i = used; i < NUM_MIXERS; i++)
        EXPECT_EQ(Model.mixers[i].src, 0);
    EXPECT_EQ(STDMIXER_ValidateTraditionModel(), 1u);

    // And back to elevator first.
    Model.protocol = PROTOCOL_ZARN;
    STDMIXER_SetChannelOrderByProtocol();
    EXPECT_EQ(MixersOf(2).size(), 3u);
    EXPECT_EQ(Model.limits[2].safetysw, HOLD_SW);
    EXPECT_EQ(Model.templates[0], MIXERTEMPLATE_CYC2);
    EXPECT_EQ(Model.templates[2], MIXERTEMPLATE_COMPLEX);
}

TEST_F(StandardMixer, TwoPositionRateSwitchKeepsTwoMixers) {
    Load(StandardHeli());
    ASSERT_EQ(MixersOf(12).size(), 3u);
    // Tests set the wanted switch in the mapping; STDMIXER_SaveSwitches then rewrites the mixers
    // from it. This switch has two positions, so the base mixer and one for AIL_DR1 remain of the
    // three.
    mapped_std_channels.switches[SWITCHFUNC_DREXP_AIL] = INP_AIL_DR0;
    STDMIXER_SaveSwitches();
    EXPECT_EQ(MixersOf(12),
              (std::vector<Found>{{INP_AILERON, 12, 0}, {INP_AILERON, 12, INP_AIL_DR1}}));
    // Back to three positions: the missing mixer is a copy of the one before.
    mapped_std_channels.switches[SWITCHFUNC_DREXP_AIL] = INP_MIX2; // any position names the switch
    STDMIXER_SaveSwitches();
    EXPECT_EQ(MixersOf(12),
              (std::vector<Found>{
                  {INP_AILERON, 12, 0}, {INP_AILERON, 12, INP_MIX1}, {INP_AILERON, 12, INP_MIX2}}));
}

TEST_F(StandardMixer, PitchHoldMixerStaysLast) {
    Load(StandardHeli());
    const std::vector<Found> pitch = {{INP_THROTTLE, 14, 0},
                                      {INP_THROTTLE, 14, INP_FMOD1},
                                      {INP_THROTTLE, 14, INP_FMOD2},
                                      {INP_THROTTLE, 14, HOLD_SW}};
    EXPECT_EQ(MixersOf(14), pitch);
    // Starts at a value that cannot pass, in case no hold mixer is found.
    int hold_scalar = -1;
    for (const struct Mixer &m : Model.mixers)
        if (m.dest == 14 && m.sw == HOLD_SW) hold_scalar = m.scalar;
    EXPECT_EQ(hold_scalar, 50);

    // A new hold switch and a new flight-mode switch.
    mapped_std_channels.switches[SWITCHFUNC_HOLD] = INP_RUD_DR0;
    mapped_std_channels.switches[SWITCHFUNC_FLYMODE] = INP_MIX0;
    STDMIXER_SaveSwitches();
    EXPECT_EQ(MixersOf(14), (std::vector<Found>{{INP_THROTTLE, 14, 0},
                                                {INP_THROTTLE, 14, INP_MIX1},
                                                {INP_THROTTLE, 14, INP_MIX2},
                                                {INP_THROTTLE, 14, INP_RUD_DR0 | 0x80}}));
    // The hold mixer is still the one that was last, with its own curve scale.
    for (const struct Mixer &m : Model.mixers) {
        // Only the hold mixer has an inverted switch, so the bit is enough to pick it out.
        if (m.dest == 14 && (m.sw & 0x80)) {
            EXPECT_EQ(m.scalar, 50);
        }
    }

    // A two-position flight-mode switch: base, one flight mode, hold.
    mapped_std_channels.switches[SWITCHFUNC_FLYMODE] = INP_GEAR0;
    // Four pitch mixers shrink to three. The one to go must be a flight-mode mixer, not simply the
    // last in the table, or hold would be lost.
    STDMIXER_SaveSwitches();
    EXPECT_EQ(MixersOf(14), (std::vector<Found>{{INP_THROTTLE, 14, 0},
                                                {INP_THROTTLE, 14, INP_GEAR1},
                                                {INP_THROTTLE, 14, INP_RUD_DR0 | 0x80}}));
    EXPECT_EQ(MixersOf(2).size(), 2u); // the throttle follows the flight modes too
}

TEST_F(StandardMixer, ModeNames) {
    // These are the same words that the mixermode key takes in the model text.
    EXPECT_STREQ(STDMIXER_ModeName(MIXER_ADVANCED), "Advanced");
    EXPECT_STREQ(STDMIXER_ModeName(MIXER_STANDARD), "Standard");
    EXPECT_STREQ(STDMIXER_ModeName(0), "Standard");
}

} // namespace
