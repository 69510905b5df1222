// Speed of the headless runner: a script that sweeps all four sticks for 60 s of transmitter
// time on the main screen of model 1, whose bar graphs redraw as the sticks move. Reports
// virtual seconds run per wall-clock second.
//   script_bench DIR         Google Benchmark timing; DIR holds filesystem/zarn8 (a build dir)
//   script_bench DIR --print writes the sweep script to standard output and exits

#include "target/sim/runner.h"

#include <benchmark/benchmark.h>
#include <stdio.h>
#include <string.h>
#include <string>

namespace {

const int kBootMs = 4000;
const int kSweepMs = 60000;
const int kStepMs = 20; // a new stick position every 20 ms: every screen refresh has work

std::string fs_dir;

// A triangle wave per stick, each at its own speed, between -100 % and +100 %.
std::string SweepScript() {
    std::string text = "model 1\nwait " + std::to_string(kBootMs) + "\n";
    const char *sticks[] = {"RIGHT_H", "LEFT_V", "RIGHT_V", "LEFT_H"};
    const int periods[] = {2000, 3000, 5000, 7000};
    char line[64];
    for (int t = 0; t < kSweepMs; t += kStepMs) {
        for (int s = 0; s < 4; s++) {
            int phase = t % periods[s];
            int half = periods[s] / 2;
            int value = phase < half ? -10000 + 20000 * phase / half
                                     : 10000 - 20000 * (phase - half) / half;
            int magnitude = value < 0 ? -value : value;
            snprintf(line, sizeof(line), "set %s %s%d.%02d\n", sticks[s], value < 0 ? "-" : "",
                     magnitude / 100, magnitude % 100);
            text += line;
        }
        text += "wait " + std::to_string(kStepMs) + "\n";
    }
    return text + "print\n";
}

void BM_SweepSixtySeconds(benchmark::State &state) {
    std::string text = SweepScript();
    std::vector<ScriptCommand> cmds;
    ScriptError err;
    if (!SCRIPT_Parse(text.data(), text.size(), &cmds, &err)) {
        state.SkipWithError(err.reason);
        return;
    }
    RunnerOptions opts;
    opts.fs_root = fs_dir + "/filesystem/zarn8";
    opts.out_dir = "/tmp";
    FILE *out = fopen("/dev/null", "w");
    for (auto _ : state) {
        if (RUNNER_Run(cmds, opts, out) != RUNNER_OK) state.SkipWithError("the run failed");
    }
    fclose(out);
    double virtual_s = (kBootMs + kSweepMs) / 1000.0;
    state.counters["virtual_s_per_wall_s"] =
        benchmark::Counter(virtual_s * (double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SweepSixtySeconds)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s BUILD_DIR [--print | benchmark options]\n", argv[0]);
        return 2;
    }
    fs_dir = argv[1];
    if (argc > 2 && strcmp(argv[2], "--print") == 0) {
        fputs(SweepScript().c_str(), stdout);
        return 0;
    }
    argv[1] = argv[0]; // the build folder is not a benchmark option
    int bench_argc = argc - 1;
    benchmark::Initialize(&bench_argc, argv + 1);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
