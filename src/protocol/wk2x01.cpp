#include "protocol/interface.h"
#include "config/model.h"

// WK2801, WK2601 and WK2401 on the CYRF6936, one handler for the three. The radio side is not
// written yet: the handler answers what is fixed about the protocols, but starting or binding them
// sends nothing. It answers neither DEINIT nor RESET, so the module probe passes over it.

// clang-format off
static const char *wk2601_opts[] = {
    "Chan mode", "5+1", "Heli", "6+1", NULL,
    "COL Inv", "Normal", "Inverted", NULL,
    "COL Limit", "-100", "100", NULL,
    NULL,
};
// clang-format on

// Maximum and default channel counts of the WK2801, WK2601 and WK2401.
static const u8 channel_counts[3][2] = {{8, 8}, {7, 6}, {4, 4}};

static const u8 *counts(void) {
    int variant = Model.protocol - PROTOCOL_WK2801;
    return channel_counts[variant >= 0 && variant < 3 ? variant : 0];
}

intptr_t WK2x01_Cmds(enum ProtoCmds cmd) {
    switch (cmd) {
    case PROTOCMD_INIT:
    case PROTOCMD_BIND:
        CLOCK_StopTimer();
        return 0;
    case PROTOCMD_CHECK_AUTOBIND:
        return Model.protocol == PROTOCOL_WK2801 && Model.fixed_id ? 0 : 1;
    case PROTOCMD_NUMCHAN:
        return counts()[0];
    case PROTOCMD_DEFAULT_NUMCHAN:
        return counts()[1];
    case PROTOCMD_GETOPTIONS:
        if (Model.protocol != PROTOCOL_WK2601) return 0; // only the WK2601 has options
        return (intptr_t)wk2601_opts;
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_TELEM_UNSUPPORTED;
    default:
        return 0;
    }
}
