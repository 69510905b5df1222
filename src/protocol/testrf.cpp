#include "protocol/interface.h"

// RF test: keys one transceiver with a fixed packet. The transmission is not written yet: the
// handler answers what is fixed about it, but starting it keys nothing.

// "Radio" uses the module numbering.
// clang-format off
static const char *testrf_opts[] = {
    "Radio", "CYRF6936", "A7105", "CC2500", "NRF24L01", NULL,
    "Tx Power", "0", "7", NULL,
    "RF Channel", "1", "85", NULL,
    "Rate(ms)", "5", "50", NULL,
    NULL,
};
// clang-format on

intptr_t TESTRF_Cmds(enum ProtoCmds cmd) {
    switch (cmd) {
    case PROTOCMD_INIT:
    case PROTOCMD_BIND:
    case PROTOCMD_SETOPTIONS: // starts again with the new options
    case PROTOCMD_DEINIT:
        CLOCK_StopTimer();
        return 0;
    case PROTOCMD_CHECK_AUTOBIND:
        return 1;
    case PROTOCMD_NUMCHAN:
        return 12;
    case PROTOCMD_DEFAULT_NUMCHAN:
        return 6;
    case PROTOCMD_GETOPTIONS:
        return (intptr_t)testrf_opts;
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_TELEM_UNSUPPORTED;
    default:
        return 0;
    }
}
