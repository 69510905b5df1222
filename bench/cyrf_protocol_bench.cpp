// Runs one CYRF6936 protocol on the simulated transmitter for a stretch of virtual time, for
// counting the instructions of its timer callback steps under callgrind (run it with
// bench/run_cyrf_protocol_bench.sh). The simulated bus, which records every byte, is part of
// what a step costs.
//
//   cyrf_protocol_bench SCENARIO [SECONDS]
//
// Scenarios: dsmx7 dsmx12-telemetry dsm2-12 dsmx-bind wk2801 wk2601 wk2401 j6pro j6pro-bind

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
    s16 option0; // telemetry for DSM, channel mode for the WK2601
    u8 bind;     // started with a bind request
    u32 fixed_id;
};

static const struct scenario scenarios[] = {
    {"dsmx7", PROTOCOL_DSMX, 7, 0, 0, 0},        {"dsmx12-telemetry", PROTOCOL_DSMX, 12, 1, 0, 0},
    {"dsm2-12", PROTOCOL_DSM2, 12, 0, 0, 0},     {"dsmx-bind", PROTOCOL_DSMX, 7, 0, 1, 0},
    {"wk2801", PROTOCOL_WK2801, 8, 0, 0, 99},    {"wk2601", PROTOCOL_WK2601, 7, 2, 0, 0},
    {"wk2401", PROTOCOL_WK2401, 4, 0, 0, 0},     {"j6pro", PROTOCOL_J6PRO, 12, 0, 0, 0},
    {"j6pro-bind", PROTOCOL_J6PRO, 12, 0, 1, 0},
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
    unsigned seconds = argc > 2 ? (unsigned)atoi(argv[2]) : 600;

    sim::Reset();
    memset(&Model, 0, sizeof(Model));
    memset(&Transmitter, 0, sizeof(Transmitter));
    Transmitter.module_enable[CYRF6936] = {0x1000, 0x0001};
    Model.protocol = s->protocol;
    Model.num_channels = s->channels;
    Model.proto_opts[0] = s->option0;
    Model.fixed_id = s->fixed_id;
    Model.tx_power = TXPOWER_10mW;
    for (int i = 0; i < NUM_OUT_CHANNELS; i++)
        Channels[i] = (i * 3001) % 20001 - 10000;
    if (s->bind)
        PROTOCOL_Bind();
    else
        PROTOCOL_Init(0);
    // The desktop counts one protocol time unit as a millisecond.
    for (unsigned i = 0; i < seconds; i++) {
        sim::Advance(1000);
        sim::ClearBusLog();
    }
    PROTOCOL_DeInit();
    printf("%s: %u s of protocol time\n", s->name, seconds);
    return 0;
}
