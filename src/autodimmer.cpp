#include "autodimmer.h"
#include "mixer.h"

enum AutoDimmerState {
    AUTODIMMER_STOP,  // normal brightness
    AUTODIMMER_START, // dimmed
};

static enum AutoDimmerState auto_dimmer_state;
static u32 last_time;

static int dimmer_on(void) {
    return Transmitter.auto_dimmer.timer != 0 &&
           Transmitter.auto_dimmer.backlight_dim_value < Transmitter.backlight;
}

void AUTODIMMER_Init(void) {
    last_time = CLOCK_getms();
    auto_dimmer_state = AUTODIMMER_STOP;
}

// A dimmed backlight is woken even when the dimmer settings changed meanwhile (a held value
// selector changes them with no new press); otherwise it would stay dim, perhaps dark, until
// the backlight level is set again.
void AUTODIMMER_Check(void) {
    last_time = CLOCK_getms();
    if (auto_dimmer_state == AUTODIMMER_START) {
        BACKLIGHT_Brightness(Transmitter.backlight);
        auto_dimmer_state = AUTODIMMER_STOP;
    }
}

void AUTODIMMER_Update(void) {
    if (!dimmer_on() || auto_dimmer_state == AUTODIMMER_START) return;
    u32 now = CLOCK_getms();
    if (now - last_time >= Transmitter.auto_dimmer.timer) {
        last_time = now;
        BACKLIGHT_Brightness(Transmitter.auto_dimmer.backlight_dim_value);
        auto_dimmer_state = AUTODIMMER_START;
    }
}
