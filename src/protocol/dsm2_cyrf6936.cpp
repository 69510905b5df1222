#include "protocol/interface.h"
#include "config/model.h"
#include "telemetry.h"

// DSM2 and DSMX on the CYRF6936, one handler for both. The radio side of this protocol is not
// written yet: the handler answers what is fixed about the protocol and resets its chip, but
// starting or binding it sends nothing.

enum { PROTOOPTS_TELEMETRY };
enum { TELEMETRY_OPT_OFF, TELEMETRY_OPT_ON };

// clang-format off
static const char *dsm_opts[] = {
    "Telemetry", "Off", "On", NULL,
    "OrangeRx", "No", "Yes", NULL,
    "HighSpeed", "Off", "On", NULL,
    "F.Log filter", "Off", "On", NULL,
    NULL,
};
// clang-format on

intptr_t DSM2_Cmds(enum ProtoCmds cmd) {
    switch (cmd) {
    case PROTOCMD_INIT:
    case PROTOCMD_BIND:
        CLOCK_StopTimer();
        return 0;
    case PROTOCMD_DEINIT:
    case PROTOCMD_RESET:
        CLOCK_StopTimer();
        return CYRF_Reset() ? 1 : -1;
    case PROTOCMD_CHECK_AUTOBIND:
        return 0;
    case PROTOCMD_NUMCHAN:
        return 12;
    case PROTOCMD_DEFAULT_NUMCHAN:
        return 7;
    case PROTOCMD_CURRENT_ID:
        return Model.fixed_id;
    case PROTOCMD_GETOPTIONS:
        return (intptr_t)dsm_opts;
    case PROTOCMD_TELEMETRYSTATE:
        return Model.proto_opts[PROTOOPTS_TELEMETRY] == TELEMETRY_OPT_ON ? PROTO_TELEM_ON
                                                                         : PROTO_TELEM_OFF;
    case PROTOCMD_TELEMETRYTYPE:
        return TELEM_DSM;
    default:
        return 0;
    }
}
