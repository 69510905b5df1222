#include "protocol/interface.h"
#include "config/model.h"

// KN (WLToys and Feilun) helicopters on the nRF24L01. The radio side is not written yet: the
// handler answers what is fixed about the protocol, but starting or binding it sends nothing. Its
// option list comes with the radio side.

intptr_t KN_Cmds(enum ProtoCmds cmd) {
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
        return 0;
    case PROTOCMD_NUMCHAN:
        return 11;
    case PROTOCMD_DEFAULT_NUMCHAN:
        return 11;
    case PROTOCMD_CURRENT_ID:
        return Model.fixed_id;
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_TELEM_UNSUPPORTED;
    default:
        return 0;
    }
}
