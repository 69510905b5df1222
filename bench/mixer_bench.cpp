// Cost of one mixer pass on the two full models of tests/mixer_models.h.
//   mixer_bench                       Google Benchmark timing of both
//   mixer_bench --passes N [worst]    runs N passes on the bench (or worst-case) model and
//                                     exits; run twice under callgrind and take the difference
//                                     per pass (bench/run_mixer_bench.sh does it)

#include "inputs.h"
#include "mixer.h"
#include "config/model.h"
#include "target/sim/sim.h"
#include "mixer_models.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <string.h>

static void set_inputs(void) {
    for (int i = 1; i <= NUM_TX_INPUTS; i++)
        sim::SetInput(i, i * 1100 - 10000);
}

static void run_passes(benchmark::State &state, void (*build)(void)) {
    build();
    set_inputs();
    int step = 0;
    for (auto _ : state) {
        sim::SetInput(INP_AILERON, (step++ % 200) * 100 - 10000);
        MIXER_CalcChannels();
        benchmark::DoNotOptimize(Channels[0]);
    }
}
static void BM_MixerPass(benchmark::State &state) {
    run_passes(state, mixer_models::build_bench_model);
}
BENCHMARK(BM_MixerPass);

static void BM_MixerPassWorstCase(benchmark::State &state) {
    run_passes(state, mixer_models::build_worst_model);
}
BENCHMARK(BM_MixerPassWorstCase);

int main(int argc, char **argv) {
    sim::Reset();
    if (argc >= 3 && strcmp(argv[1], "--passes") == 0) {
        if (argc == 4 && strcmp(argv[3], "worst") == 0)
            mixer_models::build_worst_model();
        else
            mixer_models::build_bench_model();
        set_inputs();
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
