#include "protocol/interface.h"
#include "config/model.h"
#include "telemetry.h"

// The ZARN protocol on the CYRF6936. The radio side is not written yet: the handler answers what
// is fixed about the protocol and resets its chip, but starting or binding it sends nothing.
// Without a fixed id the id in use is derived at start, so none is reported.

enum { PROTOOPTS_TELEMETRY };
enum { TELEMETRY_OPT_ON, TELEMETRY_OPT_OFF };

// clang-format off
static const char *zarn_opts[] = {
    "Telemetry", "On", "Off", NULL,
    NULL,
};
// clang-format on

intptr_t ZARN_Cmds(enum ProtoCmds cmd) {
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
        return Model.fixed_id ? 0 : 1;
    case PROTOCMD_NUMCHAN:
        return 12;
    case PROTOCMD_DEFAULT_NUMCHAN:
        return 8;
    case PROTOCMD_CURRENT_ID:
        return Model.fixed_id;
    case PROTOCMD_GETOPTIONS:
        return (intptr_t)zarn_opts;
    case PROTOCMD_SETOPTIONS:
        PROTOCOL_Init(0); // the telemetry choice takes effect at start
        return 0;
    case PROTOCMD_TELEMETRYSTATE:
        return Model.proto_opts[PROTOOPTS_TELEMETRY] == TELEMETRY_OPT_ON ? PROTO_TELEM_ON
                                                                         : PROTO_TELEM_OFF;
    case PROTOCMD_TELEMETRYTYPE:
        return TELEM_ZARN;
    default:
        return 0;
    }
}
