#include "protocol/interface.h"

// The transmitter as a USB joystick. The joystick reports are not written yet: the handler
// answers what is fixed about it, but starting it sends nothing.

intptr_t USBHID_Cmds(enum ProtoCmds cmd) {
    switch (cmd) {
    case PROTOCMD_INIT:
    case PROTOCMD_BIND:
        CLOCK_StopTimer();
        return 0;
    case PROTOCMD_DEINIT:
        HID_Disable();
        return 0;
    case PROTOCMD_CHECK_AUTOBIND:
        return 1;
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
