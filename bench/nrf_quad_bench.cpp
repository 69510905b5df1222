// Runs one of the quadcopter protocols on the nRF24L01 (the XN297 group, HonTai, FY326, ASSAN,
// FQ777, iNAV) on the simulated transmitter for a stretch of virtual time, for counting the
// instructions of its timer callback steps under callgrind (run it with
// bench/run_nrf_quad_bench.sh). The emulated chip and the simulated bus, which records every
// byte, are part of what a step costs.
//
//   nrf_quad_bench SCENARIO [SECONDS]

#include "target/sim/sim.h"
#include "config/model.h"
#include "mixer.h"
#include "protocol/protocol.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

struct scenario {
    const char *name;
    enum Protocols protocol;
    u8 channels;
    s16 option0;
    u8 bind; // started with a bind request
};

static const struct scenario scenarios[] = {
    {"cx10", PROTOCOL_CX10, 12, 0, 0},
    {"cx10-blue-a", PROTOCOL_CX10, 12, 1, 0},
    {"cx10-q282", PROTOCOL_CX10, 12, 3, 0},
    {"cg023", PROTOCOL_CG023, 9, 0, 0},
    {"h8-3d", PROTOCOL_H8_3D, 11, 0, 0},
    {"bayang", PROTOCOL_BAYANG, 11, 0, 0},
    {"bayang-telemetry", PROTOCOL_BAYANG, 11, 1, 0},
    {"mjxq", PROTOCOL_MJXQ, 12, 0, 0},
    {"mjxq-h26d", PROTOCOL_MJXQ, 12, 3, 0},
    {"mt99xx", PROTOCOL_MT99XX, 9, 0, 0},
    {"mt99xx-yz", PROTOCOL_MT99XX, 9, 2, 0},
    {"q303", PROTOCOL_Q303, 11, 0, 0},
    {"q303-cx10d", PROTOCOL_Q303, 11, 2, 0},
    {"hontai", PROTOCOL_HONTAI, 11, 0, 0},
    {"hontai-jjrcx1", PROTOCOL_HONTAI, 11, 1, 0},
    {"fy326", PROTOCOL_FY326, 11, 0, 0},
    {"fy319", PROTOCOL_FY326, 11, 1, 0},
    {"assan", PROTOCOL_ASSAN, 8, 0, 0},
    {"assan-bind", PROTOCOL_ASSAN, 8, 0, 1},
    {"fq777", PROTOCOL_FQ777, 10, 0, 0},
    {"inav", PROTOCOL_INAV, 12, 0, 0},
};

int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s SCENARIO [SECONDS]\n", argv[0]);
        return 2;
    }
    const struct scenario *s = NULL;
    for (const struct scenario &c : scenarios)
        if (strcmp(c.name, argv[1]) == 0) s = &c;
    if (!s) {
        fprintf(stderr, "unknown scenario %s\n", argv[1]);
        return 2;
    }
    unsigned seconds = argc > 2 ? (unsigned)atoi(argv[2]) : 200;

    sim::Reset();
    memset(&Model, 0, sizeof(Model));
    memset(&Transmitter, 0, sizeof(Transmitter));
    Transmitter.module_enable[NRF24L01] = {0xBBBBBBBB, 0x0010};
    Model.protocol = s->protocol;
    Model.num_channels = s->channels;
    Model.proto_opts[0] = s->option0;
    Model.fixed_id = 0x12345678;
    Model.tx_power = TXPOWER_10mW;
    for (int i = 0; i < NUM_OUT_CHANNELS; i++)
        Channels[i] = (i * 3001) % 20001 - 10000;
    PROTOCOL_Init(1);
    if (s->bind) PROTOCOL_Bind();
    // The desktop counts one protocol time unit as a millisecond.
    for (unsigned i = 0; i < seconds; i++) {
        sim::Advance(1000);
        sim::ClearBusLog();
        sim::ClearConsole();
    }
    PROTOCOL_DeInit();
    printf("%s: %u s of protocol time\n", s->name, seconds);
    return 0;
}
