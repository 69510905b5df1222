/*
 * Drives the mixer along its whole path: simulated inputs go in, MIXER_CalcChannels runs one or
 * more passes, and the result is read from the raw source array or, after the limits, from
 * Channels. A common fixture sets up a neutral model first, and rules are loaded through
 * MIXER_SetMixers, which also orders them by destination. Some tests skip the pass and call the
 * swash, limit or trim functions on prepared values. On the value scale 10000 stands for 100 %.
 */
#include "sim_fixture.h"
#include "buttons.h"
#include "inputs.h"
#include "mixer.h"

#include <string>
#include <vector>

namespace {

class MixerTest : public SimTest {
  protected:
    // Table tests also call this by hand between cases, so that no output or delay state of one
    // case leaks into the next. The complex template matters: with the simple one MIXER_SetMixers
    // forces the trim flag on, and the rules would no longer be what a test wrote.
    void SetUp() override {
        SimTest::SetUp();
        Transmitter.mode = MODE_1;
        Model.mixer_mode = MIXER_ADVANCED;
        for (auto &limit : Model.limits)
            MIXER_SetDefaultLimit(&limit);
        for (auto &trim : Model.trims)
            trim.step = 1;
        for (auto &t : Model.templates)
            t = MIXERTEMPLATE_COMPLEX;
        Model.swashmix[0] = Model.swashmix[1] = Model.swashmix[2] = 60;
        for (int i = 1; i <= NUM_TX_INPUTS; i++)
            sim::SetInput(i, 0);
        ppmSync = 0;
        for (auto &c : ppmChannels)
            c = 0;
        MIXER_Init();
    }

    // A mixer from src into dest, straight through unless told otherwise.
    static struct Mixer mixer(u8 src, u8 dest, enum MuxType mux = MUX_REPLACE, s8 scalar = 100) {
        // Zeroing leaves the rule without a switch, an offset or the trim flag; tests add these to
        // the returned copy.
        struct Mixer m = {};
        m.src = src;
        m.dest = dest;
        m.scalar = scalar;
        m.flags = mux;
        return m;
    }

    // Loads the rules for their destination in place of the ones it had; other destinations keep
    // theirs, so several calls build up a model.
    static void set(std::vector<struct Mixer> mixers) {
        ASSERT_EQ(MIXER_SetMixers(mixers.data(), (int)mixers.size()), 1);
    }

    // Reads the mixer result before scaling, reversing and travel limits. Channels holds the value
    // after them, so the two can differ for the same output.
    static s32 out(int dest) { return MIXER_GetInputs()[INPUT_FIRST_CHANNEL + dest]; }

    // Delays and servo speed advance once per pass, so the number of passes stands for time: 2000
    // passes are 10 s, or 5 ms each.
    static void passes(int n) {
        for (int i = 0; i < n; i++)
            MIXER_CalcChannels();
    }
};

TEST_F(MixerTest, MuxTypesCombineWithEarlierRules) {
    const struct {
        enum MuxType mux;
        // Products are scaled back by 10000: 5000 times 5000 gives 2500. Sums are not cut at 100
        // %, so 10000 plus 10000 stays 20000.
        s32 first, second, expected;
    } cases[] = {
        {MUX_REPLACE, 3000, -2000, -2000},  {MUX_MULTIPLY, 5000, 5000, 2500},
        {MUX_MULTIPLY, -5000, 5000, -2500}, {MUX_ADD, 3000, -2000, 1000},
        {MUX_ADD, 10000, 10000, 20000},     {MUX_MAX, 3000, -2000, 3000},
        {MUX_MAX, -3000, 2000, 2000},       {MUX_MIN, 3000, -2000, -2000},
        {MUX_MIN, -3000, 2000, -3000},
    };
    for (const auto &c : cases) {
        SetUp();
        sim::SetInput(INP_AILERON, c.first);
        sim::SetInput(INP_ELEVATOR, c.second);
        set({mixer(INP_AILERON, 0), mixer(INP_ELEVATOR, 0, c.mux)});
        passes(1);
        EXPECT_EQ(out(0), c.expected) << "mux " << c.mux;
    }
}

TEST_F(MixerTest, ScalarOffsetAndClamp) {
    sim::SetInput(INP_AILERON, 10000);
    struct Mixer m = mixer(INP_AILERON, 0, MUX_REPLACE, 50);
    // The offset is in percent and comes after the scalar: 10000 at 50 % is 5000, less 1000 is
    // 4000.
    m.offset = -10;
    set({m});
    passes(1);
    EXPECT_EQ(out(0), 4000);
    set({mixer(INP_AILERON, 0, MUX_REPLACE, 127), mixer(INP_AILERON, 0, MUX_ADD, 127),
         mixer(INP_AILERON, 0, MUX_ADD, 127)});
    // Three times 12700 would be 38100, so the raw value stops at 32767, the largest 16-bit signed
    // number.
    passes(1);
    EXPECT_EQ(out(0), 32767);
    EXPECT_EQ(Channels[0], 15000); // the travel limit of 150 %
}

TEST_F(MixerTest, SwitchOffKeepsTheLastValueAndEmptyDestinationsStayPut) {
    sim::SetInput(INP_AILERON, 4000);
    sim::SetInput(INP_GEAR0, 10000);
    struct Mixer m = mixer(INP_AILERON, 0);
    m.sw = INP_GEAR0;
    set({m});
    passes(1);
    EXPECT_EQ(out(0), 4000);
    sim::SetInput(INP_GEAR0, -10000);
    // The source moves while the switch is off. A rule that still ran would give -7000, and a
    // cleared destination 0; holding 4000 tells the cases apart.
    sim::SetInput(INP_AILERON, -7000);
    passes(50);
    EXPECT_EQ(out(0), 4000);
    EXPECT_EQ(out(5), 0);
    m.sw = INP_GEAR0 | INPUT_SOURCE_INVERT; // an inverted switch is on now
    set({m});
    passes(1);
    EXPECT_EQ(out(0), -7000);
}

TEST_F(MixerTest, InvertedSourceAndCurve) {
    sim::SetInput(INP_AILERON, 2500);
    struct Mixer m = mixer(INP_AILERON | INPUT_SOURCE_INVERT, 0);
    // This curve sends the inverted 2500 to the full negative end, so the result is -10000 and not
    // -2500.
    m.curve.type = CURVE_MIN_MAX;
    set({m});
    passes(1);
    EXPECT_EQ(out(0), -10000);
}

TEST_F(MixerTest, DelayLimitsTheSpeedOfTheDestination) {
    struct Mixer fixed = mixer(0, 0, MUX_DELAY);
    fixed.curve.type = CURVE_FIXED; // source 0 with a fixed curve is kept as a rule
    sim::SetInput(INP_AILERON, -10000);
    set({mixer(INP_AILERON, 0), fixed});
    // From 0 down to -10000 at 10 units per pass takes exactly these 1000 passes, so the sweep
    // below starts from a settled output.
    passes(1000);
    EXPECT_EQ(out(0), -10000);
    sim::SetInput(INP_AILERON, 10000);
    passes(1);
    EXPECT_EQ(out(0), -9990); // 10 units per pass at 100 %
    passes(1998);
    EXPECT_EQ(out(0), 9990);
    passes(1);
    EXPECT_EQ(out(0), 10000); // 2000 passes, 10 s, for the full sweep
}

TEST_F(MixerTest, DelayRateFollowsTheMixerResult) {
    const struct {
        // The rate is 1000 divided by the percentage: 50 gives 20 units per pass, 1 gives 1000. A
        // smaller value therefore means a faster output.
        s8 scalar;
        s32 per_pass;
    } cases[] = {{50, 20}, {25, 40}, {10, 100}, {1, 1000}};
    for (const auto &c : cases) {
        SetUp();
        struct Mixer delay = mixer(INP_RUDDER, 0, MUX_DELAY, c.scalar);
        sim::SetInput(INP_RUDDER, 10000);
        sim::SetInput(INP_AILERON, 10000);
        set({mixer(INP_AILERON, 0), delay});
        // The target 10000 lies farther away than the largest rate, so a single pass from 0 shows
        // the bare rate.
        passes(1);
        EXPECT_EQ(out(0), c.per_pass) << "scalar " << (int)c.scalar;
    }
    // Below 1 % the destination passes through undelayed.
    SetUp();
    sim::SetInput(INP_RUDDER, 50);
    sim::SetInput(INP_AILERON, 10000);
    set({mixer(INP_AILERON, 0), mixer(INP_RUDDER, 0, MUX_DELAY)});
    passes(1);
    EXPECT_EQ(out(0), 10000);
}

// The trim of a delay mixer belongs to the target it moves toward: added after the delay on
// every pass, a trim larger than the rate would carry the output away to the limit.
TEST_F(MixerTest, DelayMovesTowardTheTrimmedTarget) {
    sim::SetInput(INP_AILERON, 5000);
    sim::SetInput(INP_RUDDER, 10000); // 100 %: 10 units per pass
    Model.trims[0].src = INP_RUDDER;
    Model.trims[0].step = 10;
    Model.trims[0].value[0] = 5; // 5 %, 500 units: far more than the rate
    struct Mixer delay = mixer(INP_RUDDER, 0, MUX_DELAY);
    delay.flags |= MIXER_APPLY_TRIM;
    set({mixer(INP_AILERON, 0), delay});
    passes(1);
    EXPECT_EQ(out(0), 10);
    // 10 from the first pass and 548 times 10 make 5490, one step short of the target.
    passes(548);
    EXPECT_EQ(out(0), 5490);
    passes(1);
    EXPECT_EQ(out(0), 5500); // 5000 and the trim
    passes(2000);
    EXPECT_EQ(out(0), 5500);
    // The new target is -5000 plus 500. The way from 5500 to -4500 is 10000 units, which is 1000
    // passes.
    sim::SetInput(INP_AILERON, -5000);
    passes(1000);
    EXPECT_EQ(out(0), -4500); // down at the same rate, the trim still added to the target
}

TEST_F(MixerTest, DelayInAPreviewLeavesTheDestination) {
    s32 preview[MIXER_RAW_SIZE] = {};
    preview[INP_AILERON] = 6000;
    preview[INP_RUDDER] = 10000;
    struct Mixer first = mixer(INP_AILERON, 3);
    struct Mixer delay = mixer(INP_RUDDER, 3, MUX_DELAY);
    // The rules are applied by hand to a private array, in list order. With the rudder at 100 % a
    // working delay would cut 6000 down to 10, so the unchanged value shows that the delay was
    // skipped.
    MIXER_ApplyMixer(&first, preview, NULL);
    MIXER_ApplyMixer(&delay, preview, NULL);
    EXPECT_EQ(preview[INPUT_FIRST_CHANNEL + 3], 6000);
    EXPECT_EQ(out(3), 0); // the live source array is untouched
}

TEST_F(MixerTest, TrimIsAddedAfterTheCombination) {
    sim::SetInput(INP_AILERON, 5000);
    sim::SetInput(INP_ELEVATOR, 5000);
    Model.trims[0].src = INP_ELEVATOR;
    Model.trims[0].step = 10;
    Model.trims[0].value[0] = 10; // 10 %
    struct Mixer with_trim = mixer(INP_ELEVATOR, 0, MUX_MULTIPLY);
    with_trim.flags |= MIXER_APPLY_TRIM;
    set({mixer(INP_AILERON, 0), with_trim});
    passes(1);
    // The product is 2500 and the trim adds 1000. Trimming the source before multiplying would
    // give 6000 times 5000, or 3000.
    EXPECT_EQ(out(0), 2500 + 1000);
    // Inverting the source turns the trim around as well, so both parts become negative.
    with_trim.src |= INPUT_SOURCE_INVERT;
    set({mixer(INP_AILERON, 0), with_trim});
    passes(1);
    EXPECT_EQ(out(0), -2500 - 1000);
}

TEST_F(MixerTest, TrimValueOnTheChannelScale) {
    // The result is value times step times 10, with the step counted as 10 at most: -33 at step 9
    // gives -2970, and 7 at step 55 gives 700.
    const struct {
        u8 step;
        s8 value;
        s32 expected;
    } cases[] = {{1, 100, 1000}, {5, 100, 5000},      {9, -33, -2970},          {10, 100, 10000},
                 {55, 7, 700},   {190, -100, -10000}, {TRIM_TOGGLE, 100, 10000}};
    for (const auto &c : cases) {
        Model.trims[2].step = c.step;
        Model.trims[2].value[0] = c.value;
        EXPECT_EQ(MIXER_GetTrimValue(2), c.expected) << (int)c.step;
    }
}

TEST_F(MixerTest, TrimSwitchSelectsTheValueInUse) {
    struct Trim &trim = Model.trims[0];
    // Naming the first position makes the three neighbouring inputs choose among the values. With
    // none of them on, as in the last row, the first value is used.
    trim.sw = INP_FMOD0;
    trim.value[0] = 1;
    trim.value[1] = 2;
    trim.value[2] = 3;
    const struct {
        int on;
        s8 expected;
    } cases[] = {{INP_FMOD0, 1}, {INP_FMOD1, 2}, {INP_FMOD2, 3}, {0, 1}};
    for (const auto &c : cases) {
        for (int i = INP_FMOD0; i <= INP_FMOD2; i++)
            sim::SetInput(i, i == c.on ? 10000 : -10000);
        // The lookup works on inputs that a pass has taken in, so a pass must follow each change
        // of the switch.
        passes(1);
        EXPECT_EQ(*MIXER_GetTrim(0), c.expected) << c.on;
    }
}

TEST_F(MixerTest, StickModeMapsInputsAndTrimsFollowThePhysicalStick) {
    const struct {
        enum Mode mode;
        // Mode 2 swaps entries 2 and 3, mode 3 swaps 1 and 4, and mode 4 does both. Each swap
        // undoes itself, so the same table serves in either direction. Numbers above 4 pass
        // unchanged.
        unsigned map[4];
    } modes[] = {{MODE_1, {1, 2, 3, 4}},
                 {MODE_2, {1, 3, 2, 4}},
                 {MODE_3, {4, 2, 3, 1}},
                 {MODE_4, {4, 3, 2, 1}}};
    for (const auto &m : modes) {
        Transmitter.mode = m.mode;
        for (unsigned i = 0; i < 4; i++)
            EXPECT_EQ(MIXER_MapChannel(i + 1), m.map[i]);
        EXPECT_EQ(MIXER_MapChannel(7), 7u);
    }
    Transmitter.mode = MODE_2;
    sim::SetInput(3, 4000); // the physical right vertical stick
    // A trim source names the stick, not the function. In mode 2 elevator and throttle change
    // places, so this trim serves the throttle: 5 times 10 times 10 is 500.
    Model.trims[0].src = INP_ELEVATOR;
    Model.trims[0].step = 10;
    Model.trims[0].value[0] = 5;
    struct Mixer m = mixer(INP_THROTTLE, 0);
    m.flags |= MIXER_APPLY_TRIM;
    set({m});
    passes(1);
    EXPECT_EQ(MIXER_GetInputs()[INP_ELEVATOR], 4000);
    EXPECT_EQ(out(0), 500); // the throttle input is the left stick: 0, plus its trim
    EXPECT_EQ(MIXER_SourceHasTrim(INP_THROTTLE), 1u);
    EXPECT_EQ(MIXER_SourceHasTrim(INP_ELEVATOR), 0u);
}

struct SwashCase {
    enum SwashType type;
    // A bit mask: 1 turns the elevator around, 2 the aileron and 4 the collective. Without a swash
    // type the mask has no effect and the inputs come out unmixed.
    u8 invert;
    // For type 120 these are C - E, C + E/2 + A and C + E/2 - A. Type 140 takes the whole E in the
    // last two, type 90 takes none there, and 120X exchanges the roles of A and E.
    s32 out1, out2, out3;
};

TEST_F(MixerTest, SwashOutputsForEveryType) {
    // Aileron 50 %, elevator 20 %, collective 10 %, all mixed at 60 %: A 3000, E 1200, C 600.
    const SwashCase cases[] = {
        {SWASH_TYPE_120, 0, 600 - 1200, 600 + 600 + 3000, 600 + 600 - 3000},
        {SWASH_TYPE_120X, 0, 600 - 3000, 1500 + 600 + 1200, 1500 + 600 - 1200},
        {SWASH_TYPE_140, 0, 600 - 1200, 1200 + 600 + 3000, 1200 + 600 - 3000},
        {SWASH_TYPE_90, 0, 600 - 1200, 3000 + 600, 600 - 3000},
        {SWASH_TYPE_120, 1, 600 + 1200, -600 + 600 + 3000, -600 + 600 - 3000},
        {SWASH_TYPE_120, 2, 600 - 1200, 600 + 600 - 3000, 600 + 600 + 3000},
        {SWASH_TYPE_120, 4, -600 - 1200, 600 - 600 + 3000, 600 - 600 - 3000},
        {SWASH_TYPE_NONE, 7, 5000, 2000, 1000},
    };
    for (const SwashCase &c : cases) {
        Model.swash_type = c.type;
        Model.swash_invert = c.invert;
        // The swash reads its aileron, elevator and collective from the first three virtual
        // channels. They are written directly and no pass runs, so the sums depend on nothing
        // else.
        volatile s32 *raw = MIXER_GetInputs();
        raw[INPUT_FIRST_VIRT] = 5000;
        raw[INPUT_FIRST_VIRT + 1] = 2000;
        raw[INPUT_FIRST_VIRT + 2] = 1000;
        EXPECT_EQ(MIXER_CreateCyclicOutput(raw, 1), c.out1) << c.type << "/" << (int)c.invert;
        EXPECT_EQ(MIXER_CreateCyclicOutput(raw, 2), c.out2) << c.type << "/" << (int)c.invert;
        EXPECT_EQ(MIXER_CreateCyclicOutput(raw, 3), c.out3) << c.type << "/" << (int)c.invert;
    }
}

TEST_F(MixerTest, SwashHalvesTruncateBeforeAdding) {
    Model.swash_type = SWASH_TYPE_120;
    Model.swashmix[0] = Model.swashmix[1] = Model.swashmix[2] = 100;
    volatile s32 *raw = MIXER_GetInputs();
    raw[INPUT_FIRST_VIRT] = 0;
    // Half of -3 is -1 when the division drops the fraction; an arithmetic shift would round down
    // to -2.
    raw[INPUT_FIRST_VIRT + 1] = -3;
    raw[INPUT_FIRST_VIRT + 2] = 0;
    EXPECT_EQ(MIXER_CreateCyclicOutput(raw, 2), -1);
}

TEST_F(MixerTest, CyclicTemplatesFeedTheOutputsFromTheSwash) {
    Model.swash_type = SWASH_TYPE_120;
    for (int i = 0; i < 3; i++)
        Model.templates[i] = MIXERTEMPLATE_CYC1 + i;
    // The rules below fill destinations 12 to 14, the virtual channels the swash reads. The
    // outputs have no rules of their own and get C - E = -600, then 4200 and -1800.
    sim::SetInput(INP_AILERON, 5000);
    sim::SetInput(INP_ELEVATOR, 2000);
    sim::SetInput(INP_THROTTLE, 1000);
    set({mixer(INP_AILERON, 12), mixer(INP_ELEVATOR, 13), mixer(INP_THROTTLE, 14)});
    passes(1);
    EXPECT_EQ(Channels[0], -600);
    EXPECT_EQ(Channels[1], 4200);
    EXPECT_EQ(Channels[2], -1800);
}

class Limits : public MixerTest {
  protected:
    // A limit of the test's own, handed straight to MIXER_ApplyLimits, so changing it leaves the
    // model alone.
    struct Limit limit = {};
    void SetUp() override {
        MixerTest::SetUp();
        MIXER_SetDefaultLimit(&limit);
    }
    // Runs the limit stages on one value in a private array where just the channel and the gear
    // switch are filled. Flags choose the stages; without a last array the speed stage has no
    // effect.
    s32 apply(s32 value, enum LimitMask flags = APPLY_ALL, volatile s32 *last = NULL) {
        s32 values[MIXER_RAW_SIZE] = {};
        values[INPUT_FIRST_CHANNEL] = value;
        values[INP_GEAR0] = gear;
        return MIXER_ApplyLimits(0, &limit, values, last, flags);
    }
    // Off by default, so a safety switch on the gear input acts only after a test sets this to
    // 10000.
    s32 gear = -10000;
};

TEST_F(Limits, ReverseAfterScaleAndSubtrimNotMirrored) {
    limit.servoscale_neg = 50;
    limit.flags = CH_REVERSE;
    EXPECT_EQ(apply(-10000, APPLY_SCALAR), -5000);
    EXPECT_EQ(apply(-10000, (enum LimitMask)(APPLY_SCALAR | APPLY_REVERSE)), 5000);
    EXPECT_EQ(apply(10000, APPLY_ALL), -10000); // the positive side keeps servoscale 100
    // The subtrim counts in tenths of a percent, so 15 is 150 units. It is added after the
    // reversal: 5000 + 150 is 5150, while adding it before would give 4850.
    limit.subtrim = 15;
    EXPECT_EQ(apply(-10000), 5150);
    EXPECT_EQ(apply(0), 150);
}

TEST_F(Limits, ServoscaleNegZeroMeansServoscale) {
    limit.servoscale = 80;
    EXPECT_EQ(apply(-10000), -8000);
    EXPECT_EQ(apply(10000), 8000);
}

TEST_F(Limits, TravelLimits) {
    EXPECT_EQ(apply(20000), 15000);
    EXPECT_EQ(apply(-20000), -15000);
    limit.max = 100;
    // The lower limit is stored as a positive amount: 50 stops the output at -5000.
    limit.min = 50;
    EXPECT_EQ(apply(12000), 10000);
    EXPECT_EQ(apply(-12000), -5000);
    EXPECT_EQ(apply(30000, APPLY_SCALAR), 30000);
    limit.servoscale = 200;
    EXPECT_EQ(apply(30000, APPLY_SCALAR), 32767); // clamped without the travel limits
}

TEST_F(Limits, SafetyForcesAValueThatStillPassesTheLaterStages) {
    limit.safetysw = INP_GEAR0;
    limit.safetyval = 120;
    limit.max = 100;
    gear = 10000;
    EXPECT_EQ(apply(-3000), 10000); // forced to 120 %, stopped by max 100
    limit.flags = CH_REVERSE;
    limit.min = 110;
    // The forced 12000 is reversed to -12000 and then stopped by the lower limit of 110 %.
    EXPECT_EQ(apply(-3000), -11000);
    gear = -10000;
    EXPECT_EQ(apply(-3000), 3000);
}

TEST_F(Limits, SpeedSlowsTheOutputButNeverTheSafetyValue) {
    volatile s32 last[NUM_OUT_CHANNELS] = {};
    limit.speed = 1;
    // Speed 60 allows 500 units per pass, so speed 1 allows 500 / 60, cut down to 8.
    EXPECT_EQ(apply(10000, APPLY_ALL, last), 8);
    limit.speed = 60;
    EXPECT_EQ(apply(10000, APPLY_ALL, last), 500);
    // Both directions start from 0, which shows that the call reads the last value but does not
    // store the new one; keeping it is up to the output stage.
    EXPECT_EQ(apply(-10000, APPLY_ALL, last), -500);
    EXPECT_EQ(apply(10000, APPLY_ALL, NULL), 10000);
    limit.safetysw = INP_GEAR0;
    limit.safetyval = -100;
    gear = 10000;
    // The safety value has to arrive at once: the full -10000 appears in one pass in spite of the
    // speed limit.
    EXPECT_EQ(apply(10000, APPLY_ALL, last), -10000);
}

TEST_F(Limits, OutputStageKeepsTheSpeedAcrossPasses) {
    Model.limits[0].speed = 60;
    sim::SetInput(INP_AILERON, 10000);
    set({mixer(INP_AILERON, 0)});
    passes(1);
    EXPECT_EQ(Channels[0], 500);
    // With the first pass these make 20 steps of 500, which reach 10000 only if each pass goes on
    // from the output before it.
    passes(19);
    EXPECT_EQ(Channels[0], 10000);
}

TEST_F(MixerTest, SourceAsBoolean) {
    const struct {
        unsigned src;
        // A source counts as on only above -9000, so a centred stick is on as well. Inversion
        // comes first: 9500 becomes -9500 and is off. Source 0 is off whatever the inputs are.
        s32 value;
        int expected;
    } cases[] = {
        {INP_AILERON, -9500, 0},
        {INP_AILERON, -8500, 1},
        {INP_AILERON, -9000, 0},
        {INP_AILERON | INPUT_SOURCE_INVERT, 9500, 0},
        {INP_AILERON | INPUT_SOURCE_INVERT, -9500, 1},
        {0, 10000, 0},
    };
    for (const auto &c : cases) {
        sim::SetInput(INP_AILERON, c.value);
        passes(1);
        EXPECT_EQ(MIXER_SourceAsBoolean(c.src), c.expected) << c.src << " " << c.value;
    }
}

TEST_F(MixerTest, TrainerInputs) {
    Model.train_sw = INP_GEAR1;
    sim::SetInput(INP_GEAR1, 10000);
    // -1 leaves a trainer channel unmapped, so each stage below can assign the ones it needs.
    for (auto &m : Model.ppm_map)
        m = -1;
    ppmChannels[0] = 1234;
    ppmChannels[1] = -4321;
    ppmSync = 1;

    // The trainer mode sits above the low six bits, and those hold the number of trainer channels.
    Model.num_ppmin = (PPM_IN_TRAIN2 << 6) | 2;
    Model.ppm_map[1] = INP_ELEVATOR;
    passes(2); // the first pass reads the trainer switch
    EXPECT_EQ(MIXER_GetInputs()[INP_ELEVATOR], -4321);

    Model.num_ppmin = (PPM_IN_SOURCE << 6) | 2;
    passes(1);
    EXPECT_EQ(MIXER_GetInputs()[INPUT_FIRST_PPM], 1234);
    EXPECT_EQ(MIXER_GetInputs()[INPUT_FIRST_PPM + 1], -4321);
    EXPECT_EQ(MIXER_GetChannel(22, APPLY_ALL), 1234); // timers read trainer inputs so

    Model.num_ppmin = (PPM_IN_TRAIN1 << 6) | 2;
    // In this mode the map names an output channel, so the trainer value goes to channel 4
    // directly, with no mixer rule behind it.
    Model.ppm_map[0] = 4;
    passes(1);
    EXPECT_EQ(Channels[4], 1234);
    ppmSync = 0;
    passes(1);
    EXPECT_EQ(Channels[4], 1234); // no signal: the last output stays
    sim::SetInput(INP_GEAR1, -10000);
    // The switch is again noticed one pass late; after that the channel falls back to its own
    // mixer value, 0.
    passes(2);
    EXPECT_EQ(Channels[4], 0);
}

TEST_F(MixerTest, CapacityRefusal) {
    // 80 mixers over destinations 1..20, four each, and three for destination 0.
    for (int d = 1; d <= 20; d++)
        set(std::vector<struct Mixer>(4, mixer(INP_AILERON, (u8)d)));
    std::vector<struct Mixer> three(3, mixer(INP_RUDDER, 0));
    set(three);
    sim::ClearConsole();
    struct Mixer before[NUM_MIXERS];
    memcpy(before, Model.mixers, sizeof(before));
    // 83 slots are taken. The 8 available ones are the 5 free slots and the 3 that destination 0
    // would give back, so 10 must be refused without touching the list, and 8 just fit.
    std::vector<struct Mixer> ten(10, mixer(INP_ELEVATOR, 0));
    EXPECT_EQ(MIXER_SetMixers(ten.data(), 10), 0);
    EXPECT_EQ(sim::Console(), "Need 10 free mixers, but only 8 are available\n");
    EXPECT_EQ(memcmp(before, Model.mixers, sizeof(before)), 0);
    std::vector<struct Mixer> eight(8, mixer(INP_ELEVATOR, 0));
    EXPECT_EQ(MIXER_SetMixers(eight.data(), 8), 1);
    struct Mixer got[NUM_MIXERS];
    EXPECT_EQ(MIXER_GetMixers(0, got, NUM_MIXERS), 8);
}

// Lists the destination of each run of rules up to the first free slot, so a destination split
// into two runs appears twice. The returned count covers the whole table: rules behind a gap are
// counted but missing from the order, which lets a test notice the gap.
int destinations_in_order(std::vector<int> &order) {
    order.clear();
    for (int i = 0; i < NUM_MIXERS && Model.mixers[i].src; i++)
        if (order.empty() || order.back() != Model.mixers[i].dest)
            order.push_back(Model.mixers[i].dest);
    int used = 0;
    for (int i = 0; i < NUM_MIXERS; i++)
        used += Model.mixers[i].src != 0;
    return used;
}

TEST_F(MixerTest, RegroupingPutsSourcesFirstAndSurvivesCycles) {
    set({mixer(INP_AILERON, 5)});
    set({mixer(INP_ELEVATOR, 2), mixer(INPUT_FIRST_CHANNEL + 5, 2, MUX_ADD)}); // 2 reads 5
    set({mixer(INPUT_FIRST_CHANNEL + 1, 0)});                                  // 0 reads 1
    set({mixer(INPUT_FIRST_CHANNEL + 0, 1)});                                  // 1 reads 0
    struct Mixer by_switch = mixer(INP_THROTTLE, 3);
    by_switch.sw = INPUT_FIRST_CHANNEL + 2; // 3 reads 2 through its switch
    set({by_switch});
    std::vector<int> order;
    EXPECT_EQ(destinations_in_order(order), 6);
    auto position = [&](int d) { return std::find(order.begin(), order.end(), d) - order.begin(); };
    ASSERT_EQ(order.size(), 5u); // every destination in one group
    EXPECT_LT(position(5), position(2));
    EXPECT_LT(position(2), position(3));
    // Destinations 0 and 1 read each other, so no order suits both. The test asks only that
    // neither gets lost.
    EXPECT_NE(position(0), (long)order.size());
    EXPECT_NE(position(1), (long)order.size());
    // Destination 2's two mixers stay in their order.
    struct Mixer got[4];
    ASSERT_EQ(MIXER_GetMixers(2, got, 4), 2);
    EXPECT_EQ(got[0].src, INP_ELEVATOR);
    EXPECT_EQ(got[1].src, INPUT_FIRST_CHANNEL + 5);
}

TEST_F(MixerTest, RegroupingWithoutCrossReferencesIsAscending) {
    // Loaded out of order on purpose, two rules each, which makes 10 used slots in five groups.
    for (int d : {7, 3, 12, 0, 21})
        set({mixer(INP_AILERON, (u8)d), mixer(INP_RUDDER, (u8)d, MUX_ADD)});
    std::vector<int> order;
    EXPECT_EQ(destinations_in_order(order), 10);
    EXPECT_EQ(order, (std::vector<int>{0, 3, 7, 12, 21}));
}

TEST_F(MixerTest, CurrentPassValueReachesADependentChannel) {
    sim::SetInput(INP_AILERON, 3000);
    set({mixer(INPUT_FIRST_CHANNEL + 4, 1)}); // channel 2 copies channel 5
    set({mixer(INP_AILERON, 4)});
    // One pass is enough only because destination 4 is worked out before destination 1, in spite
    // of its higher number and later loading.
    passes(1);
    EXPECT_EQ(Channels[1], 3000); // in the same pass, not one pass late
}

TEST_F(MixerTest, SetMixersPacksAndDropsFreeSlotsAndTemplatelessDestinations) {
    set({mixer(INP_AILERON, 0), mixer(INP_AILERON, 1)});
    // Source 0 marks a free slot, so this entry must vanish and the two rules around it move
    // together.
    struct Mixer empty = mixer(0, 3);
    std::vector<struct Mixer> list = {mixer(INP_RUDDER, 3), empty, mixer(INP_THROTTLE, 3)};
    set(list);
    Model.templates[1] = MIXERTEMPLATE_NONE;
    // A call without rules still tidies the list. Destination 1 has lost its template and is
    // dropped, which leaves one rule for 0 and two for 3.
    ASSERT_EQ(MIXER_SetMixers(NULL, 0), 1);
    std::vector<int> order;
    EXPECT_EQ(destinations_in_order(order), 3);
    EXPECT_EQ(order, (std::vector<int>{0, 3}));
    Model.templates[0] = MIXERTEMPLATE_SIMPLE;
    set({mixer(INP_ELEVATOR, 0)});
    EXPECT_TRUE(Model.mixers[0].flags & MIXER_APPLY_TRIM); // forced on outside complex
}

class Trims : public MixerTest {
  protected:
    void SetUp() override {
        MixerTest::SetUp();
        Transmitter.volume = 5;
        struct Trim &trim = Model.trims[0];
        trim.src = INP_ELEVATOR;
        trim.pos = BUT_TRIM_LV_POS;
        trim.neg = BUT_TRIM_LV_NEG;
        // At step 50 a short press moves the trim by 5.
        trim.step = 50;
    }
    static void press(enum Buttons button, unsigned flags = BUTTON_PRESS) {
        MIXER_UpdateTrim(CHAN_ButtonMask(button), flags, NULL);
    }
    s8 value() { return Model.trims[0].value[0]; }
};

TEST_F(Trims, StepsStopAtTheCentreAndTheEnds) {
    // 3 less 5 would cross the centre, so the trim rests at 0 and needs a second press to go on.
    // At the end 98 plus 5 stops at 100.
    Model.trims[0].value[0] = 3;
    press(BUT_TRIM_LV_NEG);
    EXPECT_EQ(value(), 0); // not -2
    press(BUT_TRIM_LV_NEG);
    EXPECT_EQ(value(), -5);
    Model.trims[0].value[0] = 98;
    press(BUT_TRIM_LV_POS);
    EXPECT_EQ(value(), 100);
    press(BUT_TRIM_LV_POS, BUTTON_RELEASE);
    EXPECT_EQ(value(), 100);
}

TEST_F(Trims, StepSizes) {
    const struct {
        // A short press moves by a tenth of the step without the fraction, but at least 1: 99
        // gives 9. A long press moves nine times as far in the rows up to 50; step 150 moves 60.
        u8 step;
        unsigned flags;
        int size;
    } cases[] = {
        {1, BUTTON_PRESS, 1},        {10, BUTTON_PRESS, 1},     {10, BUTTON_LONGPRESS, 9},
        {11, BUTTON_PRESS, 1},       {11, BUTTON_LONGPRESS, 9}, {50, BUTTON_PRESS, 5},
        {50, BUTTON_LONGPRESS, 45},  {99, BUTTON_PRESS, 9},     {100, BUTTON_PRESS, 10},
        {150, BUTTON_LONGPRESS, 60},
    };
    for (const auto &c : cases) {
        Model.trims[0].step = c.step;
        // From -100 even the largest move, 60, ends before the centre, so the stop there cannot
        // hide a wrong size.
        Model.trims[0].value[0] = -100;
        press(BUT_TRIM_LV_POS, c.flags);
        EXPECT_EQ(value(), -100 + c.size) << (int)c.step << " flags " << c.flags;
    }
}

TEST_F(Trims, SwitchKinds) {
    struct Trim &trim = Model.trims[0];
    // Momentary holds 100 while the button is down, even the negative one, and returns to -100 on
    // release.
    trim.step = TRIM_MOMENTARY;
    trim.value[0] = -100;
    press(BUT_TRIM_LV_NEG);
    EXPECT_EQ(value(), 100);
    press(BUT_TRIM_LV_NEG, BUTTON_RELEASE);
    EXPECT_EQ(value(), -100);
    trim.step = TRIM_ONOFF;
    press(BUT_TRIM_LV_POS);
    EXPECT_EQ(value(), 100);
    press(BUT_TRIM_LV_NEG);
    EXPECT_EQ(value(), -100);
    // With toggle each new press flips the value whichever button it is, and a long press must not
    // flip it again.
    trim.step = TRIM_TOGGLE;
    press(BUT_TRIM_LV_POS);
    EXPECT_EQ(value(), 100);
    press(BUT_TRIM_LV_POS, BUTTON_LONGPRESS);
    EXPECT_EQ(value(), 100);
    press(BUT_TRIM_LV_NEG);
    EXPECT_EQ(value(), -100);
}

TEST_F(Trims, SoundsAtTheCentreAndWhileMoving) {
    sim::Reset(500000); // a clock far from the clicks of other tests
    Model.trims[0].value[0] = 5;
    press(BUT_TRIM_LV_NEG);
    ASSERT_EQ(sim::Notes().size(), 1u);
    EXPECT_EQ(sim::Notes()[0].freq, 3951u);
    EXPECT_EQ(sim::Notes()[0].volume, 50u);
    EXPECT_EQ(sim::Notes()[0].duration_ms, 100u);
    sim::Advance(200);
    press(BUT_TRIM_LV_NEG);
    ASSERT_EQ(sim::Notes().size(), 2u);
    EXPECT_EQ(sim::Notes()[1].freq, 1300u); // away from the centre
    press(BUT_TRIM_LV_POS);
    EXPECT_EQ(sim::Notes().size(), 3u); // back at the centre: always the centre tone
    // The trim now stands at 0. The next press sounds at 5, the one after it moves silently to 10,
    // and the last step back to 5 gives the tone toward the centre.
    sim::Advance(200);
    press(BUT_TRIM_LV_POS);
    sim::Advance(150);
    press(BUT_TRIM_LV_POS);
    EXPECT_EQ(sim::Notes().size(), 4u); // not more than 150 ms since the last click: silent
    sim::Advance(200);
    press(BUT_TRIM_LV_NEG);
    EXPECT_EQ(sim::Notes().back().freq, 1000u); // toward the centre
    Model.trims[0].step = 150;                  // big steps sound their position
    sim::Advance(200);
    press(BUT_TRIM_LV_POS);
    // The pitch follows the position by 10 Hz per unit around 1000 Hz, so a value of 20 would
    // sound at 1200 Hz.
    EXPECT_EQ(sim::Notes().back().freq, (unsigned)value() * 10 + 1000);
}

} // namespace
