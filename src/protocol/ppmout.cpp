#include "protocol/interface.h"
#include "config/model.h"
#include "mixer.h"

// PPM pulse train on the trainer port, for an external RF module or a simulator cable: one
// frame of pulse widths every 3 ms, the channel values scaled around the centre width.

enum { CENTER_PW, DELTA_PW, NOTCH_PW, FRAME_SIZE };

// Written into all four options while "Center PW" is unset.
static const s16 ppm_defaults[NUM_PROTO_OPTS] = {1100, 400, 400, 22500};
#define UNSET_NUMCHAN  10
#define FRAME_US       3000
#define FIRST_FRAME_US 1000
#define PPM_IN_SHIFT   6 // Model.num_ppmin: trainer-input mode in bits 6-7
// A width of 0 would end the frame; anything the port's 16 bits can hold is kept to them.
#define MIN_PULSE_US 1
#define MAX_PULSE_US 0xFFFF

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

static volatile u16 pulses[NUM_OUT_CHANNELS + 1];
static u8 num_channels;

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

static u16 pulse_width(s32 value) {
    s32 width =
        Model.proto_opts[CENTER_PW] + (s32)((s64)value * Model.proto_opts[DELTA_PW] / 10000);
    if (width < MIN_PULSE_US) return MIN_PULSE_US;
    if (width > MAX_PULSE_US) return MAX_PULSE_US;
    return (u16)width;
}

static u16 ppmout_cb(void) {
    for (int i = 0; i < num_channels; i++)
        pulses[i] = pulse_width(Channels[i]);
    pulses[num_channels] = 0;
    PPM_Enable((unsigned)Model.proto_opts[NOTCH_PW], pulses);
    return FRAME_US;
}

static void ppmout_start(void) {
    CLOCK_StopTimer();
    if ((Model.num_ppmin >> PPM_IN_SHIFT) != PPM_IN_OFF) return; // the port reads a trainer
    PWM_Initialize();
    num_channels = Model.num_channels > NUM_OUT_CHANNELS ? NUM_OUT_CHANNELS : Model.num_channels;
    apply_defaults();
    CLOCK_StartTimer(FIRST_FRAME_US, ppmout_cb);
}

intptr_t PPMOUT_Cmds(enum ProtoCmds cmd) {
    switch (cmd) {
    case PROTOCMD_INIT:
    case PROTOCMD_BIND:
        ppmout_start();
        return 0;
    case PROTOCMD_DEINIT:
        PWM_Stop();
        return 0;
    case PROTOCMD_CHECK_AUTOBIND:
    case PROTOCMD_RADIO_BUILT:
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
