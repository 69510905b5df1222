#include "protocol/interface.h"
#include "config/model.h"
#include "telemetry.h"

// Hubsan quadcopters on the A7105. The radio side of this protocol is not written yet: the handler
// answers what is fixed about the protocol and resets its chip, but starting or binding it sends
// nothing.

enum { PROTOOPTS_FORMAT, PROTOOPTS_VTX_FREQ, PROTOOPTS_TELEMETRY };
enum { FORMAT_H107, FORMAT_H301, FORMAT_H501 };
enum { TELEMETRY_OPT_ON, TELEMETRY_OPT_OFF };
#define VTX_FREQ_DEFAULT 5885

// clang-format off
static const char *hubsan4_opts[] = {
    "Format", "H107", "H301", "H501", NULL,
    "vTX MHz", "5645", "5945", "5", NULL,
    "Telemetry", "On", "Off", NULL,
    NULL,
};
// clang-format on

intptr_t HUBSAN_Cmds(enum ProtoCmds cmd) {
    switch (cmd) {
    case PROTOCMD_INIT:
    case PROTOCMD_BIND:
        CLOCK_StopTimer();
        return 0;
    case PROTOCMD_DEINIT:
    case PROTOCMD_RESET:
        CLOCK_StopTimer();
        return A7105_Reset() ? 1 : -1;
    case PROTOCMD_CHECK_AUTOBIND:
        return Model.proto_opts[PROTOOPTS_FORMAT] == FORMAT_H107;
    case PROTOCMD_NUMCHAN:
        return 11;
    case PROTOCMD_DEFAULT_NUMCHAN:
        return 11;
    case PROTOCMD_GETOPTIONS:
        if (!Model.proto_opts[PROTOOPTS_VTX_FREQ])
            Model.proto_opts[PROTOOPTS_VTX_FREQ] = VTX_FREQ_DEFAULT;
        return (intptr_t)hubsan4_opts;
    case PROTOCMD_TELEMETRYSTATE:
        return Model.proto_opts[PROTOOPTS_TELEMETRY] == TELEMETRY_OPT_ON ? PROTO_TELEM_ON
                                                                         : PROTO_TELEM_OFF;
    case PROTOCMD_TELEMETRYTYPE:
        return TELEM_ZARN;
    default:
        return 0;
    }
}
