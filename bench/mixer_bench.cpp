// Cost of one mixer pass on a full model: 88 mixers over every curve type and mux kind, 12
// limits with speed, the swash plate on.
//   mixer_bench                 Google Benchmark timing
//   mixer_bench --passes N      runs N passes and exits; run twice under callgrind and take
//                               the difference per pass (bench/run_mixer_bench.sh does it)

#include "inputs.h"
#include "mixer.h"
#include "config/model.h"
#include "target/sim/sim.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <string.h>

static void build_full_model(void) {
    memset(&Model, 0, sizeof(Model));
    Transmitter.mode = MODE_2;
    Model.swash_type = SWASH_TYPE_120;
    Model.swashmix[0] = Model.swashmix[1] = Model.swashmix[2] = 60;
    for (int ch = 0; ch < NUM_CHANNELS; ch++)
        Model.templates[ch] = MIXERTEMPLATE_COMPLEX;
    for (int ch = 0; ch < 3; ch++)
        Model.templates[ch] = MIXERTEMPLATE_CYC1 + ch;
    for (int ch = 0; ch < NUM_OUT_CHANNELS; ch++) {
        MIXER_SetDefaultLimit(&Model.limits[ch]);
        Model.limits[ch].speed = (u8)(10 + ch);
        Model.limits[ch].subtrim = (s16)(ch * 3);
        Model.limits[ch].servoscale_neg = 80;
        Model.limits[ch].flags = ch % 2 ? CH_REVERSE : 0;
    }
    for (int t = 0; t < 4; t++) {
        Model.trims[t].src = (u8)(INP_AILERON + t);
        Model.trims[t].step = 5;
        Model.trims[t].value[0] = (s8)(t * 3);
    }
    // Destinations 3..21 (not the three cyclic outputs), 88 mixers in all.
    static struct Mixer group[NUM_MIXERS];
    int placed = 0;
    for (int dest = 3; dest < NUM_CHANNELS && placed < NUM_MIXERS; dest++) {
        int count = dest < 15 ? 5 : 4;
        if (placed + count > NUM_MIXERS) count = NUM_MIXERS - placed;
        for (int k = 0; k < count; k++) {
            int n = placed + k;
            struct Mixer &m = group[k];
            memset(&m, 0, sizeof(m));
            m.src = (u8)(1 + n % 30);
            m.dest = (u8)dest;
            m.sw = n % 7 == 0 ? (u8)INP_GEAR0 : 0;
            m.scalar = (s8)(50 + n % 50);
            m.offset = (s8)(n % 5);
            m.flags = (u8)((k == 0 ? MUX_REPLACE : 1 + n % (MUX_LAST - 1)) | MIXER_APPLY_TRIM);
            m.curve.type =
                (enum CurveType)((n % (CURVE_MAX + 1)) | (n % 3 == 0 ? CURVE_SMOOTH : 0));
            for (int p = 0; p < MAX_POINTS; p++)
                m.curve.points[p] = (s8)(p * 15 - 90);
        }
        if (!MIXER_SetMixers(group, count)) abort();
        placed += count;
    }
    int used = 0;
    while (used < NUM_MIXERS && Model.mixers[used].src)
        used++;
    if (used != NUM_MIXERS) abort();
    MIXER_Init();
    for (int i = 1; i <= NUM_TX_INPUTS; i++)
        sim::SetInput(i, i * 1100 - 10000);
}

static void BM_MixerPass(benchmark::State &state) {
    build_full_model();
    int step = 0;
    for (auto _ : state) {
        sim::SetInput(INP_AILERON, (step++ % 200) * 100 - 10000);
        MIXER_CalcChannels();
        benchmark::DoNotOptimize(Channels[0]);
    }
}
BENCHMARK(BM_MixerPass);

int main(int argc, char **argv) {
    sim::Reset();
    if (argc == 3 && strcmp(argv[1], "--passes") == 0) {
        build_full_model();
        long passes = atol(argv[2]);
        for (long i = 0; i < passes; i++) {
            sim::SetInput(INP_AILERON, (int)(i % 200) * 100 - 10000);
            MIXER_CalcChannels();
        }
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
