// Runs one CC2500 protocol on the simulated transmitter for a stretch of virtual time, for
// counting the instructions of its timer callback steps under callgrind (run it with
// bench/run_cc2500_protocol_bench.sh). The simulated bus with its emulated chip, which records
// every byte, is part of what a step costs.
//
//   cc2500_protocol_bench SCENARIO [SECONDS]
//
// Scenarios: frskyx8 frskyx12-replay frskyx-bind frsky2way-replay frsky2way-bind frsky1way
// frsky1way-bind sfhss skyartec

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
    u8 bind;     // started with a bind request
    u8 loopback; // the desktop's bare bus: recorded telemetry is replayed
};

static const struct scenario scenarios[] = {
    {"frskyx8", PROTOCOL_FRSKYX, 8, 0, 0},
    {"frskyx12-replay", PROTOCOL_FRSKYX, 12, 0, 1},
    {"frskyx-bind", PROTOCOL_FRSKYX, 8, 1, 0},
    {"frsky2way-replay", PROTOCOL_FRSKY2WAY, 8, 0, 1},
    {"frsky2way-bind", PROTOCOL_FRSKY2WAY, 8, 1, 0},
    {"frsky1way", PROTOCOL_FRSKY1WAY, 8, 0, 0},
    {"frsky1way-bind", PROTOCOL_FRSKY1WAY, 8, 1, 0},
    {"sfhss", PROTOCOL_SFHSS, 8, 0, 0},
    {"skyartec", PROTOCOL_SKYARTEC, 7, 0, 0},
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
    Transmitter.module_enable[CC2500] = {0xAAAAAAAA, 0x4000};
    sim::SetLoopback(s->loopback);
    Model.protocol = s->protocol;
    Model.num_channels = s->channels;
    Model.tx_power = TXPOWER_10mW;
    for (int i = 0; i < NUM_OUT_CHANNELS; i++) {
        Channels[i] = (i * 3001) % 20001 - 10000;
        Model.limits[i].flags = CH_FAILSAFE_EN; // FrSky X sends every failsafe value
    }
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
