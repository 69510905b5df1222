#include "protocol/interface.h"
#include "config/model.h"

// YD717 and related toy aircraft on the nRF24L01. The radio side is not written yet: the handler
// answers what is fixed about the protocol, but starting or binding it sends nothing. Its option
// list (the formats and "USE A.ACK") comes with the radio side.

intptr_t YD717_Cmds(enum ProtoCmds cmd) {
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
        return 1;
    case PROTOCMD_NUMCHAN:
        return 9;
    case PROTOCMD_DEFAULT_NUMCHAN:
        return 5;
    case PROTOCMD_CURRENT_ID:
        return Model.fixed_id;
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_TELEM_UNSUPPORTED;
    default:
        return 0;
    }
}
