// The mixer pass is tuned for speed; what it computes must never move. These figures were taken
// from the straightforward pass (every tangent and segment end computed on each evaluation) and
// guard every later rewrite, pass for pass over a sweep of every input.

#include "sim_fixture.h"
#include "mixer_models.h"
#include "misc.h"

namespace {

// Every stick sweeps a triangle of its own period, every switch flips at its own rate.
void set_sweep_inputs(int pass) {
    for (int i = 1; i <= 4; i++) {
        int period = 40 + 14 * i;
        int phase = (pass * 3 + i * 11) % (2 * period);
        int tri = phase < period ? phase : 2 * period - phase;
        sim::SetInput(i, tri * 20000 / period - 10000);
    }
    for (int i = 5; i <= NUM_TX_INPUTS; i++)
        sim::SetInput(i, (pass / (3 + i)) % 2 ? CHAN_MAX_VALUE : CHAN_MIN_VALUE);
}

// A delay mixer's trim handling is a separate matter of behaviour; leave it out of what this
// guards so that only the pass's arithmetic is pinned.
void drop_delay_trims(void) {
    for (auto &m : Model.mixers)
        if ((m.flags & 0x0F) == MUX_DELAY) m.flags &= (u8)~MIXER_APPLY_TRIM;
}

struct Sweep {
    u32 crc;                          // of Channels after every pass
    s32 at_pass[4][NUM_OUT_CHANNELS]; // Channels after passes 99, 199, 299 and 399
};

Sweep run_sweep(void) {
    Sweep s = {};
    u32 crc_input[NUM_OUT_CHANNELS + 1];
    s.crc = 0;
    for (int pass = 0; pass < 400; pass++) {
        set_sweep_inputs(pass);
        MIXER_CalcChannels();
        crc_input[0] = s.crc;
        for (int ch = 0; ch < NUM_OUT_CHANNELS; ch++)
            crc_input[ch + 1] = (u32)Channels[ch];
        s.crc = Crc(crc_input, sizeof(crc_input));
        if (pass % 100 == 99)
            for (int ch = 0; ch < NUM_OUT_CHANNELS; ch++)
                s.at_pass[pass / 100][ch] = Channels[ch];
    }
    return s;
}

struct Expected {
    const char *name;
    void (*build)(void);
    u32 crc;
    s32 at_pass[4][NUM_OUT_CHANNELS];
};

class MixerIdentity : public SimTest {};

TEST_F(MixerIdentity, SweepGivesTheRecordedChannels) {
    const Expected cases[] = {
        {"bench model",
         mixer_models::build_bench_model,
         0x2816038B,
         {{545, -4066, -4836, -5910, 192, 3571, 888, 1053, 1582, -8730, 360, 965},
          {763, -4912, -5490, -5960, -232, 4390, 2317, 1501, 78, -8780, 105, 1642},
          {721, -5053, -5569, -5960, -219, 4303, 3745, 2380, 523, -8780, 108, 2410},
          {863, -4453, -4873, -5960, 95, 4454, 3732, 2514, 500, -8730, 301, 3102}}},
        {"worst case",
         mixer_models::build_worst_model,
         0x3F587463,
         {{3241, -2184, 200, 784, -1705, 3700, 1394, 3714, 479, -310, 4292, -1199},
          {59, -1106, -1847, 1253, -1208, 3128, 406, 5229, -704, -1630, 4898, -1854},
          {-2704, 4718, -5444, -761, 96, 3178, -440, 5360, -1157, 1265, 5894, -1899},
          {450, -1050, -795, 2979, 1474, 3128, 1829, 2621, 3125, 2285, 6708, -1350}}},
    };
    for (const Expected &e : cases) {
        SCOPED_TRACE(e.name);
        sim::Reset();
        e.build();
        drop_delay_trims();
        Sweep got = run_sweep();
        for (int row = 0; row < 4; row++) {
            for (int ch = 0; ch < NUM_OUT_CHANNELS; ch++)
                EXPECT_EQ(got.at_pass[row][ch], e.at_pass[row][ch])
                    << "pass " << row * 100 + 99 << " channel " << ch + 1;
        }
        EXPECT_EQ(got.crc, e.crc);
    }
}

} // namespace
