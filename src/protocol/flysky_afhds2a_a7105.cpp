#include "protocol/interface.h"
#include "config/model.h"
#include "telemetry.h"

// AFHDS 2A on the A7105. The radio side of this protocol is not written yet: the handler answers
// what is fixed about the protocol and resets its chip, but starting or binding it sends nothing.

enum { PROTOOPTS_OUTPUTS, PROTOOPTS_SERVO_HZ, PROTOOPTS_RXID, PROTOOPTS_RXID2 };
#define SERVO_HZ_MIN 50
#define SERVO_HZ_MAX 400

// clang-format off
static const char *afhds2a_opts[] = {
    "Outputs", "PWM/IBUS", "PPM/IBUS", "PWM/SBUS", "PPM/SBUS", NULL,
    "Servo Hz", "50", "400", "5", NULL,
    "RX ID", "-32768", "32767", NULL,
    "RX ID2", "-32768", "32767", NULL,
    NULL,
};
// clang-format on

intptr_t AFHDS2A_Cmds(enum ProtoCmds cmd) {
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
        return 0;
    case PROTOCMD_NUMCHAN:
        return 12;
    case PROTOCMD_DEFAULT_NUMCHAN:
        return 8;
    case PROTOCMD_CURRENT_ID:
        return Model.fixed_id;
    case PROTOCMD_GETOPTIONS:
        if (Model.proto_opts[PROTOOPTS_SERVO_HZ] < SERVO_HZ_MIN ||
            Model.proto_opts[PROTOOPTS_SERVO_HZ] > SERVO_HZ_MAX)
            Model.proto_opts[PROTOOPTS_SERVO_HZ] = SERVO_HZ_MIN;
        return (intptr_t)afhds2a_opts;
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_TELEM_ON;
    case PROTOCMD_TELEMETRYTYPE:
        return TELEM_FRSKY;
    default:
        return 0;
    }
}
