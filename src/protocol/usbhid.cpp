/*
 * Feeds the channels to a USB host instead of a radio chip. INIT and BIND both run usbhid_start,
 * which fixes the channel count, enables HID and starts the timer; from then on usbhid_cb builds a
 * report and writes it. A change of the model's channel count is picked up at the next start.
 */
#include "protocol/interface.h"
#include "config/model.h"
#include "mixer.h"

// The transmitter as a USB joystick: every 50 ms a report of eight axes and four buttons made
// from the channels.

#define REPORT_LEN      9
#define NUM_AXES        8
#define NUM_BUTTONS     4
#define AXIS_LIMIT      127
#define REPORT_US       50000
#define FIRST_REPORT_US 1000

static s8 packet[REPORT_LEN];
static u8 num_channels;
static volatile u8 PrevXferComplete;

static s8 axis(s32 value) {
    // Full throw of 10000 gives 100; the limit is reached from 12700 on.
    s32 v = value / 100;
    return (s8)(v > AXIS_LIMIT ? AXIS_LIMIT : v < -AXIS_LIMIT ? -AXIS_LIMIT : v);
}

static void build_report(void) {
    for (int i = 0; i < NUM_AXES; i++)
        packet[i] = i < num_channels ? axis(Channels[i]) : 0;
    u8 buttons = 0;
    // Channels 9 to 12 become bits 0 to 3. The division means a button needs a value of at least
    // 100.
    for (int i = 0; i < NUM_BUTTONS; i++)
        if (NUM_AXES + i < num_channels && Channels[NUM_AXES + i] / 100 > 0) buttons |= 1 << i;
    packet[NUM_AXES] = (s8)buttons;
}

static u16 usbhid_cb(void) {
    if (PrevXferComplete) {
        build_report();
        HID_Write(packet, REPORT_LEN);
    }
    return REPORT_US;
}

static void usbhid_start(void) {
    CLOCK_StopTimer();
    // The cap keeps build_report from reading past the end of Channels.
    num_channels = Model.num_channels > NUM_OUT_CHANNELS ? NUM_OUT_CHANNELS : Model.num_channels;
    PrevXferComplete = 1;
    HID_Enable();
    CLOCK_StartTimer(FIRST_REPORT_US, usbhid_cb);
}

intptr_t USBHID_Cmds(enum ProtoCmds cmd) {
    switch (cmd) {
    case PROTOCMD_INIT:
    case PROTOCMD_BIND:
        usbhid_start();
        return 0;
    case PROTOCMD_DEINIT:
        HID_Disable();
        return 0;
    case PROTOCMD_CHECK_AUTOBIND:
    case PROTOCMD_RADIO_BUILT:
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
