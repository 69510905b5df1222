// Measures the desktop tick: first the bare tick in a process of its own, mixer passes per
// second with the main thread asleep and with it never giving up the CPU (200 expected); then
// ten seconds of a real, idle emulator: mixer passes per second, how late the 1 ms interrupt
// comes (50th and 99th percentile), and the CPU time the idle emulator costs per second. Run it
// with a display (bench/run_tick_bench.sh uses Xvfb).

#include "main.h"
#include "target/common/emu/hardware.h"
#include "target/common/emu/interrupt.h"
#include "target/common/emu/tick.h"

#include <algorithm>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>

#define BENCH_SECONDS 10

static double wall_start;
static double cpu_start;
static unsigned passes_start;

static double monotonic_seconds() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

static double cpu_seconds() {
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec +
           ru.ru_stime.tv_usec / 1e6;
}

static void report(void) {
    double wall = monotonic_seconds() - wall_start;
    double cpu = cpu_seconds() - cpu_start;
    unsigned passes = TICK_MixerPasses() - passes_start;
    struct IRQ_Lateness late = IRQ_GetLateness();
    fprintf(stderr,
            "\ntick_bench: %.1f s measured\n"
            "  mixer passes per second: %.1f\n"
            "  tick lateness: p50 %u us, p99 %u us, max %u us (%u ticks)\n"
            "  CPU time of the idle emulator: %.1f ms per second\n",
            wall, passes / wall, late.p50_us, late.p99_us, late.max_us, late.count,
            cpu * 1000 / wall);
}

static double mixer_rate(void (*wait)(double), double seconds) {
    unsigned before = TICK_MixerPasses();
    double start = monotonic_seconds();
    wait(seconds);
    return (TICK_MixerPasses() - before) / (monotonic_seconds() - start);
}

static void sleep_seconds(double seconds) {
    double end = monotonic_seconds() + seconds;
    while (monotonic_seconds() < end)
        _usleep(10000);
}

static void spin_seconds(double seconds) {
    double end = monotonic_seconds() + seconds;
    while (monotonic_seconds() < end) {}
}

// In a child process, so that its tick is gone before the emulator starts its own.
static void bare_tick_rates(void) {
    pid_t child = fork();
    if (child == 0) {
        CLOCK_Init();
        CLOCK_SetMsecCallback(MEDIUM_PRIORITY, 5);
        sleep_seconds(0.3);
        double idle = mixer_rate(sleep_seconds, 3.0);
        double busy = mixer_rate(spin_seconds, 3.0);
        fprintf(stderr,
                "tick_bench: bare tick, 3 s each\n"
                "  mixer passes per second, main thread asleep: %.1f\n"
                "  mixer passes per second, main thread busy: %.1f\n",
                idle, busy);
        _exit(0);
    }
    if (child > 0) waitpid(child, NULL, 0);
}

int main() {
    if (!getenv("DISPLAY")) {
        fprintf(stderr, "tick_bench needs a display (run it under xvfb-run)\n");
        return 1;
    }
    bare_tick_rates();
    // Power the firmware off after the measuring time; the report runs at exit.
    std::thread([] {
        sleep(1);
        wall_start = monotonic_seconds();
        cpu_start = cpu_seconds();
        passes_start = TICK_MixerPasses();
        IRQ_ResetLateness();
        sleep(BENCH_SECONDS);
        atexit(report);
        gui.powerdown = 1;
    }).detach();
    firmware_main();
}
