#include "protocol/interface.h"
#include "config/model.h"
#include "telemetry.h"

// The Crazyflie (CRTP) on the nRF24L01. The radio side is not written yet: the handler answers
// what is fixed about the protocol, but starting or binding it sends nothing. Every command is
// logged; DEINIT answers 0 and RESET is not answered, so the module probe passes over it.

enum { PROTOOPTS_TELEMETRY };
enum { TELEMETRY_OPT_OFF, TELEMETRY_OPT_ON };

// clang-format off
static const char *cflie_opts[] = {
    "Telemetry", "Off", "On", NULL,
    NULL,
};
// clang-format on

intptr_t CFlie_Cmds(enum ProtoCmds cmd) {
    tfp_printf("CFlie_Cmds %d\n", cmd);
    switch (cmd) {
    case PROTOCMD_INIT:
    case PROTOCMD_BIND:
        CLOCK_StopTimer();
        return 0;
    case PROTOCMD_DEINIT:
        CLOCK_StopTimer();
        return 0;
    case PROTOCMD_CHECK_AUTOBIND:
        return 0;
    case PROTOCMD_NUMCHAN:
        return 5;
    case PROTOCMD_DEFAULT_NUMCHAN:
        return 5;
    case PROTOCMD_CURRENT_ID:
        return Model.fixed_id;
    case PROTOCMD_GETOPTIONS:
        return (intptr_t)cflie_opts;
    case PROTOCMD_TELEMETRYSTATE:
        return Model.proto_opts[PROTOOPTS_TELEMETRY] == TELEMETRY_OPT_ON ? PROTO_TELEM_ON
                                                                         : PROTO_TELEM_OFF;
    case PROTOCMD_TELEMETRYTYPE:
        return TELEM_DSM;
    default:
        return 0;
    }
}
