#include "protocol/interface.h"
#include "config/model.h"

// Futaba S-FHSS on the CC2500. The radio side of this protocol is not written yet: the handler
// answers what is fixed about the protocol and resets its chip, but starting or binding it sends
// nothing.

// clang-format off
static const char *sfhss_opts[] = {
    "Freq-Fine", "-127", "127", NULL,
    "Freq-Coarse", "-127", "127", NULL,
    NULL,
};
// clang-format on

intptr_t SFHSS_Cmds(enum ProtoCmds cmd) {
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
        return 1;
    case PROTOCMD_NUMCHAN:
        return 8;
    case PROTOCMD_DEFAULT_NUMCHAN:
        return 8;
    case PROTOCMD_CURRENT_ID:
        return Model.fixed_id;
    case PROTOCMD_GETOPTIONS:
        return (intptr_t)sfhss_opts;
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_TELEM_UNSUPPORTED;
    default:
        return 0;
    }
}
