// Runs one nRF24L01 toy-aircraft protocol on the simulated transmitter for a stretch of virtual
// time, for counting the instructions of its timer callback steps under callgrind (run it with
// bench/run_nrf24l01_protocol_bench.sh). The simulated bus, which records every byte, is part
// of what a step costs.
//
//   nrf24l01_protocol_bench SCENARIO [SECONDS]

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
    s16 options[4];
    u8 bind; // started with a bind request
    u32 fixed_id;
};

// clang-format off
static const struct scenario scenarios[] = {
    {"v202", PROTOCOL_V202, 12, {0, 0, 0, 0}, 0, 0},
    {"v202-bind", PROTOCOL_V202, 6, {0, 0, 1, 0}, 1, 0},
    {"jxd506", PROTOCOL_V202, 12, {1, 0, 0, 0}, 0, 5},
    {"slt", PROTOCOL_SLT, 6, {0, 0, 0, 0}, 0, 0},
    {"slt-full-round", PROTOCOL_SLT, 6, {0, 0, 0, 0}, 0, 0x95392A74},
    {"hisky", PROTOCOL_HiSky, 7, {0, 0, 0, 0}, 1, 0},
    {"hisky-hk310", PROTOCOL_HiSky, 7, {1, 0, 0, 0}, 0, 3},
    {"yd717", PROTOCOL_YD717, 9, {0, 0, 0, 0}, 0, 0},
    {"yd717-ack", PROTOCOL_YD717, 9, {2, 1, 0, 0}, 0, 0},
    {"symax", PROTOCOL_SymaX, 9, {0, 0, 0, 0}, 0, 0},
    {"symax-x5c", PROTOCOL_SymaX, 9, {1, 0, 0, 0}, 0, 0},
    {"cflie", PROTOCOL_CFlie, 5, {0, 0, 0, 0}, 0, 0},
    {"cflie-fixed", PROTOCOL_CFlie, 5, {1, 0, 0, 0}, 0, 180},
    {"h377", PROTOCOL_H377, 6, {0, 0, 0, 0}, 0, 0},
    {"hm830", PROTOCOL_HM830, 5, {0, 0, 0, 0}, 0, 0},
    {"kn", PROTOCOL_KN, 11, {1, 0, 0, 1}, 0, 0},
    {"kn-feilun", PROTOCOL_KN, 11, {0, 1, 1, 0}, 0, 0},
    {"esky150", PROTOCOL_ESKY150, 7, {1, 0, 0, 0}, 0, 0},
    {"esky", PROTOCOL_ESKY, 6, {0, 0, 0, 0}, 0, 0},
    {"esky-bind", PROTOCOL_ESKY, 6, {0, 0, 0, 0}, 1, 0},
    {"bluefly", PROTOCOL_BLUEFLY, 6, {0, 0, 0, 0}, 1, 0},
};
// clang-format on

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
    Transmitter.module_enable[NRF24L01] = {0xBBBBBBBB, 0x0010};
    Model.protocol = s->protocol;
    Model.num_channels = s->channels;
    for (int i = 0; i < 4; i++)
        Model.proto_opts[i] = s->options[i];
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
        sim::ClearConsole(); // the record of console text, not the printing, would grow
    }
    PROTOCOL_DeInit();
    printf("%s: %u s of protocol time\n", s->name, seconds);
    return 0;
}
