// Runs one A7105 protocol on the simulated transmitter for a stretch of virtual time, for
// counting the instructions of its timer callback steps under callgrind (run it with
// bench/run_a7105_protocol_bench.sh). The simulated bus, with its emulated chip, is part of
// what a step costs.
//
//   a7105_protocol_bench SCENARIO [SECONDS]
//
// Scenarios: flysky flysky-v6x6 flysky-cx20 afhds2a afhds2a-bind hubsan-h107-bind
// hubsan-h301 hubsan-h501 joysway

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
    s16 option0; // variant or format
    u8 bind;     // started with a bind request
    u32 fixed_id;
};

static const struct scenario scenarios[] = {
    {"flysky", PROTOCOL_FLYSKY, 8, 0, 0, 0x1234},
    {"flysky-v6x6", PROTOCOL_FLYSKY, 12, 2, 0, 0x1234},
    {"flysky-cx20", PROTOCOL_FLYSKY, 8, 4, 0, 0},
    {"afhds2a", PROTOCOL_AFHDS2A, 12, 0, 0, 0},
    {"afhds2a-bind", PROTOCOL_AFHDS2A, 8, 0, 1, 0},
    {"hubsan-h107-bind", PROTOCOL_HUBSAN, 11, 0, 0, 0},
    {"hubsan-h301", PROTOCOL_HUBSAN, 11, 1, 0, 0},
    {"hubsan-h501", PROTOCOL_HUBSAN, 11, 2, 0, 0},
    {"joysway", PROTOCOL_JOYSWAY, 4, 0, 0, 0},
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
    Transmitter.module_enable[A7105] = {0x1000, 0x0002};
    Model.protocol = s->protocol;
    Model.num_channels = s->channels;
    Model.proto_opts[0] = s->option0;
    Model.proto_opts[1] = s->protocol == PROTOCOL_AFHDS2A ? 50 : 0;
    Model.fixed_id = s->fixed_id;
    Model.tx_power = TXPOWER_10mW;
    for (int i = 0; i < NUM_OUT_CHANNELS; i++)
        Channels[i] = (i * 3001) % 20001 - 10000;
    PROTOCOL_Init(0);
    if (s->bind) PROTOCOL_Bind();
    // The desktop counts one protocol time unit as a millisecond.
    for (unsigned i = 0; i < seconds; i++) {
        sim::Advance(1000);
        sim::ClearBusLog();
    }
    PROTOCOL_DeInit();
    printf("%s: %u s of protocol time\n", s->name, seconds);
    return 0;
}
