// Cost of the transceiver drivers and of a PPM frame on the desktop bus (the emulated chips):
// one 16-byte packet written through each chip's driver, one XN297 frame of 16 bytes, one PPM
// frame of 8 channels (with the console line the desktop prints for it, and without any output).
//   radio_bench                       Google Benchmark timing
//   radio_bench --calls WHAT N        N calls of WHAT (a7105, cc2500, nrf24l01, xn297, ppm,
//   ppm-frame)
//                                     exits; run under callgrind with N and 0 and take the
//                                     difference per call (bench/run_radio_bench.sh does it)

#include "common.h"
#include "mixer.h"
#include "config/model.h"
#include "protocol/interface.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <string.h>

static u16 (*protocol_callback)(void);

// The protocol timer of the desktop host, kept so that a frame can be made on demand.
extern "C" void __real__Z16CLOCK_StartTimerjPFtvE(unsigned us, u16 (*cb)(void));
extern "C" void __wrap__Z16CLOCK_StartTimerjPFtvE(unsigned us, u16 (*cb)(void)) {
    protocol_callback = cb;
    __real__Z16CLOCK_StartTimerjPFtvE(us, cb);
    CLOCK_StopTimer();
}

// The desktop's PPM output (a console line per frame), or nothing, to count the frame alone.
static bool ppm_output = true;
extern "C" void __real__Z10PPM_EnablejPVt(unsigned low_time, volatile u16 *pulses);
extern "C" void __wrap__Z10PPM_EnablejPVt(unsigned low_time, volatile u16 *pulses) {
    if (ppm_output) __real__Z10PPM_EnablejPVt(low_time, pulses);
}

static u8 packet[16] = {0x55, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0xAA};

static void set_up(void) {
    memset(&Model, 0, sizeof(Model));
    memset(&Transmitter, 0, sizeof(Transmitter));
    for (int m = CYRF6936; m <= NRF24L01; m++)
        Transmitter.module_enable[m] = {0xAAAAAAAA, (u16)(1 << (12 + m))};
    A7105_Reset();
    CC2500_Reset();
    NRF24L01_Reset();
    NRF24L01_Initialize();
    NRF24L01_WriteReg(NRF24L01_01_EN_AA, 0); // every payload goes at once
    NRF24L01_SetTxRxMode(TX_EN);
    const u8 addr[5] = {0x12, 0x34, 0x56, 0x78, 0x9A};
    XN297_SetTXAddr(addr, 5);
    XN297_Configure(0x0E);
    Model.protocol = PROTOCOL_PPM;
    Model.num_channels = 8;
    for (int i = 0; i < 8; i++)
        Channels[i] = i * 2500 - 10000;
    PPMOUT_Cmds(PROTOCMD_INIT);
}

static void a7105_packet(void) {
    A7105_WriteData(packet, 16, 0x8C);
}
static void cc2500_packet(void) {
    CC2500_WriteData(packet, 16);
}
static void nrf24l01_packet(void) {
    NRF24L01_WritePayload(packet, 16);
}
static void xn297_packet(void) {
    XN297_WritePayload(packet, 16);
}
static void ppm_frame(void) {
    ppm_output = true;
    protocol_callback();
}
static void ppm_frame_alone(void) {
    ppm_output = false;
    protocol_callback();
}

static const struct {
    const char *name;
    void (*call)(void);
} calls[] = {
    {"a7105", a7105_packet}, {"cc2500", cc2500_packet}, {"nrf24l01", nrf24l01_packet},
    {"xn297", xn297_packet}, {"ppm", ppm_frame},        {"ppm-frame", ppm_frame_alone},
};

static void call(const char *what) {
    for (const auto &c : calls)
        if (!strcmp(what, c.name)) return c.call();
    abort();
}

static void BM_Call(benchmark::State &state, const char *what) {
    for (auto _ : state)
        call(what);
}
BENCHMARK_CAPTURE(BM_Call, a7105_write_data_16, "a7105");
BENCHMARK_CAPTURE(BM_Call, cc2500_write_data_16, "cc2500");
BENCHMARK_CAPTURE(BM_Call, nrf24l01_write_payload_16, "nrf24l01");
BENCHMARK_CAPTURE(BM_Call, xn297_write_payload_16, "xn297");
BENCHMARK_CAPTURE(BM_Call, ppm_frame_8_channels, "ppm");
BENCHMARK_CAPTURE(BM_Call, ppm_frame_8_channels_no_output, "ppm-frame");

int main(int argc, char **argv) {
    set_up();
    if (argc == 4 && strcmp(argv[1], "--calls") == 0) {
        long calls = atol(argv[3]);
        for (long i = 0; i < calls; i++)
            call(argv[2]);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
