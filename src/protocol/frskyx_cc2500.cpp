#include "protocol/interface.h"
#include "config/model.h"
#include "telemetry.h"

// FrSky X (D16) on the CC2500. The radio side of this protocol is not written yet: the handler
// answers what is fixed about the protocol and resets its chip, but starting or binding it
// sends nothing.

enum { PROTO_OPTS_FAILSAFE, PROTO_OPTS_AD2GAIN, PROTO_OPTS_FREQFINE };
#define AD2GAIN_DEFAULT 100

// clang-format off
static const char *frskyx_opts[] = {
    "Failsafe", "Hold", "NoPulse", "RX", NULL,
    "AD2GAIN", "0", "2000", "655361", NULL,
    "Freq-Fine", "-127", "127", NULL,
    NULL,
};
// clang-format on

intptr_t FRSKYX_Cmds(enum ProtoCmds cmd) {
    switch (cmd) {
    case PROTOCMD_INIT:
    case PROTOCMD_BIND:
        CLOCK_StopTimer();
        return 0;
    case PROTOCMD_DEINIT:
    case PROTOCMD_RESET:
        UART_SetDataRate(0); // the telemetry echo leaves the serial port at its default rate
        CLOCK_StopTimer();
        return CC2500_Reset() ? 1 : -1;
    case PROTOCMD_CHECK_AUTOBIND:
        return 0;
    case PROTOCMD_NUMCHAN:
        return 12;
    case PROTOCMD_DEFAULT_NUMCHAN:
        return 8;
    case PROTOCMD_CURRENT_ID:
        return Model.fixed_id;
    case PROTOCMD_GETOPTIONS:
        if (!Model.proto_opts[PROTO_OPTS_AD2GAIN])
            Model.proto_opts[PROTO_OPTS_AD2GAIN] = AD2GAIN_DEFAULT;
        return (intptr_t)frskyx_opts;
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_TELEM_ON;
    case PROTOCMD_TELEMETRYTYPE:
        return TELEM_FRSKY;
    default:
        return 0;
    }
}
