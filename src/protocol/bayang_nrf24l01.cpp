#include "protocol/interface.h"
#include "config/model.h"
#include "telemetry.h"

// Bayang quadcopters on the nRF24L01 (XN297). The radio side of this protocol is not written yet:
// the handler answers what is fixed about the protocol, but starting or binding it sends nothing.

enum { PROTOOPTS_TELEMETRY };
enum { TELEMETRY_OPT_OFF, TELEMETRY_OPT_ON };

// clang-format off
static const char *bayang_opts[] = {
    "Telemetry", "Off", "On", NULL,
    NULL,
};
// clang-format on

intptr_t Bayang_Cmds(enum ProtoCmds cmd) {
    switch (cmd) {
    case PROTOCMD_INIT:
    case PROTOCMD_BIND:
        CLOCK_StopTimer();
        return 0;
    case PROTOCMD_DEINIT:
    case PROTOCMD_RESET:
        // The nRF24L01 has no identity register to test: its reset always succeeds.
        CLOCK_StopTimer();
        return 1;
    case PROTOCMD_CHECK_AUTOBIND:
        return 1;
    case PROTOCMD_NUMCHAN:
        return 11;
    case PROTOCMD_DEFAULT_NUMCHAN:
        return 11;
    case PROTOCMD_CURRENT_ID:
        return Model.fixed_id;
    case PROTOCMD_GETOPTIONS:
        return (intptr_t)bayang_opts;
    case PROTOCMD_TELEMETRYSTATE:
        return Model.proto_opts[PROTOOPTS_TELEMETRY] == TELEMETRY_OPT_ON ? PROTO_TELEM_ON
                                                                         : PROTO_TELEM_OFF;
    case PROTOCMD_TELEMETRYTYPE:
        return TELEM_DSM;
    default:
        return 0;
    }
}
