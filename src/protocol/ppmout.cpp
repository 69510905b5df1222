#include "protocol/interface.h"
#include "config/model.h"

// PPM pulse train on the trainer port. The pulse output is not written yet: the handler answers
// what is fixed about it (the channel count follows from the pulse and frame widths), but
// starting it sends nothing.

enum { CENTER_PW, DELTA_PW, NOTCH_PW, FRAME_SIZE };

// Written into all four options while "Center PW" is unset.
static const s16 ppm_defaults[NUM_PROTO_OPTS] = {1100, 400, 400, 22500};
#define UNSET_NUMCHAN 10

// Steps: 10 and 50 (50 * 65536 + 10); the frame size 100 and 500.
// clang-format off
static const char *ppm_opts[] = {
    "Center PW", "1000", "1800", "3276810", NULL,
    "Delta PW", "100", "700", "3276810", NULL,
    "Notch PW", "100", "500", "3276810", NULL,
    "Frame Size", "10000", "30000", "32768100", NULL,
    NULL,
};
// clang-format on

static void apply_defaults(void) {
    if (Model.proto_opts[CENTER_PW]) return;
    for (int i = 0; i < NUM_PROTO_OPTS; i++)
        Model.proto_opts[i] = ppm_defaults[i];
}

static int max_channels(void) {
    const s16 *opt = Model.proto_opts;
    if (!opt[CENTER_PW]) return UNSET_NUMCHAN;
    // The options come from the model file unchecked; a pulse of no width fits no frame.
    s32 pulse = (s32)opt[CENTER_PW] + opt[DELTA_PW] + opt[NOTCH_PW];
    if (pulse <= 0) return UNSET_NUMCHAN;
    s32 n = ((s32)opt[FRAME_SIZE] - opt[NOTCH_PW]) / pulse;
    return n > NUM_OUT_CHANNELS ? NUM_OUT_CHANNELS : n;
}

intptr_t PPMOUT_Cmds(enum ProtoCmds cmd) {
    switch (cmd) {
    case PROTOCMD_INIT:
    case PROTOCMD_BIND:
        CLOCK_StopTimer();
        return 0;
    case PROTOCMD_DEINIT:
        PWM_Stop();
        return 0;
    case PROTOCMD_CHECK_AUTOBIND:
        return 1;
    case PROTOCMD_NUMCHAN:
        return max_channels();
    case PROTOCMD_DEFAULT_NUMCHAN:
        return 6;
    case PROTOCMD_GETOPTIONS:
        apply_defaults();
        return (intptr_t)ppm_opts;
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_TELEM_UNSUPPORTED;
    default:
        return 0;
    }
}
