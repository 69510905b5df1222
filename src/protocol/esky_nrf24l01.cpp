#include "protocol/interface.h"
#include "config/model.h"

// ESky helicopters on the nRF24L01. The radio side is not written yet: the handler answers what is
// fixed about the protocol, but starting or binding it sends nothing. It answers neither DEINIT
// nor RESET, so the module probe passes over it.

intptr_t ESKY_Cmds(enum ProtoCmds cmd) {
    switch (cmd) {
    case PROTOCMD_INIT:
    case PROTOCMD_BIND:
        CLOCK_StopTimer();
        return 0;
    case PROTOCMD_CHECK_AUTOBIND:
        return 0;
    case PROTOCMD_NUMCHAN:
        return 6;
    case PROTOCMD_DEFAULT_NUMCHAN:
        return 6;
    case PROTOCMD_CURRENT_ID:
        return Model.fixed_id;
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_TELEM_UNSUPPORTED;
    default:
        return 0;
    }
}
