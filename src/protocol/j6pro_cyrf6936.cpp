#include "protocol/interface.h"
#include "config/model.h"

// J6Pro on the CYRF6936. The radio side of this protocol is not written yet: the handler answers
// what is fixed about the protocol and resets its chip, but starting or binding it sends nothing.

intptr_t J6PRO_Cmds(enum ProtoCmds cmd) {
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
        return 6;
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_TELEM_UNSUPPORTED;
    default:
        return 0;
    }
}
