#include "protocol/interface.h"
#include "config/model.h"

// The one-way FrSky V8 protocol on the CC2500. The radio side is not written yet: the handler
// answers what is fixed about the protocol and resets its chip, but starting or binding it sends
// nothing. It publishes no options; the model file may still set the two frequency trims it reads
// from proto_opts[0] and [1].

intptr_t FRSKY1WAY_Cmds(enum ProtoCmds cmd) {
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
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_TELEM_UNSUPPORTED;
    default:
        return 0;
    }
}
