#include "protocol/interface.h"
#include "config/model.h"
#include "telemetry.h"

// iNAV flight controllers on the nRF24L01. The radio side is not written yet: the handler answers
// what is fixed about the protocol, but starting or binding it sends nothing. The two address
// options hold the address drawn at each start (two 16-bit halves whose high bytes have bit 7
// clear).

enum { PROTOOPTS_TELEMETRY };
enum { TELEMETRY_OPT_ON, TELEMETRY_OPT_OFF };

// clang-format off
static const char *inav_opts[] = {
    "Telemetry", "On", "Off", NULL,
    "RxTx Addr1", "0", "32767", NULL,
    "RxTx Addr2", "0", "32767", NULL,
    NULL,
};
// clang-format on

intptr_t INAV_Cmds(enum ProtoCmds cmd) {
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
        return 16;
    case PROTOCMD_DEFAULT_NUMCHAN:
        return 16;
    case PROTOCMD_GETOPTIONS:
        return (intptr_t)inav_opts;
    case PROTOCMD_TELEMETRYSTATE:
        return Model.proto_opts[PROTOOPTS_TELEMETRY] == TELEMETRY_OPT_ON ? PROTO_TELEM_ON
                                                                         : PROTO_TELEM_OFF;
    case PROTOCMD_TELEMETRYTYPE:
        return TELEM_DSM;
    default:
        return 0;
    }
}
