#include "protocol/interface.h"
#include "config/model.h"
#include "telemetry.h"

// The two-way FrSky D8 protocol on the CC2500. The radio side of this protocol is not written yet:
// the handler answers what is fixed about the protocol and resets its chip, but starting or
// binding it sends nothing.

enum { PROTO_OPTS_TELEM, PROTO_OPTS_FREQFINE, PROTO_OPTS_FREQCOURSE, PROTO_OPTS_AD2GAIN };
enum { TELEMETRY_OPT_ON, TELEMETRY_OPT_OFF };

// clang-format off
static const char *frsky_opts[] = {
    "Telemetry", "On", "Off", NULL,
    "Freq-Fine", "-127", "127", NULL,
    "Freq-Course", "-127", "127", NULL,
    "AD2GAIN", "1", "255", NULL,
    NULL,
};
// clang-format on

intptr_t FRSKY2WAY_Cmds(enum ProtoCmds cmd) {
    switch (cmd) {
    case PROTOCMD_INIT:
    case PROTOCMD_BIND:
        CLOCK_StopTimer();
        return 0;
    case PROTOCMD_DEINIT:
    case PROTOCMD_RESET:
        CLOCK_StopTimer();
        return CC2500_Reset() ? 1 : -1;
    case PROTOCMD_CHECK_AUTOBIND:
        return 0;
    case PROTOCMD_NUMCHAN:
        return 8;
    case PROTOCMD_DEFAULT_NUMCHAN:
        return 8;
    case PROTOCMD_CURRENT_ID:
        return Model.fixed_id;
    case PROTOCMD_GETOPTIONS:
        return (intptr_t)frsky_opts;
    case PROTOCMD_TELEMETRYSTATE:
        return Model.proto_opts[PROTO_OPTS_TELEM] == TELEMETRY_OPT_ON ? PROTO_TELEM_ON
                                                                      : PROTO_TELEM_OFF;
    case PROTOCMD_TELEMETRYTYPE:
        return TELEM_FRSKY;
    default:
        return 0;
    }
}
