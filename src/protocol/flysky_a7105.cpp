#include "protocol/interface.h"
#include "config/model.h"

// FlySky on the A7105. The radio side is not written yet: the handler answers what is fixed about
// the protocol and resets its chip, but starting or binding it sends nothing. The id in use is
// derived at start, so none is reported.

// clang-format off
static const char *flysky_opts[] = {
    "WLToys ext.", "Off", "V9x9", "V6x6", "V912", "CX20", NULL,
    NULL,
};
// clang-format on

intptr_t FLYSKY_Cmds(enum ProtoCmds cmd) {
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
        return Model.fixed_id ? 0 : 1;
    case PROTOCMD_NUMCHAN:
        return 12;
    case PROTOCMD_DEFAULT_NUMCHAN:
        return 8;
    case PROTOCMD_GETOPTIONS:
        return (intptr_t)flysky_opts;
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_TELEM_UNSUPPORTED;
    default:
        return 0;
    }
}
