/*
 * Sweeps the band by passing one channel at a time between the timer callback scan_cb and the page
 * event. scan_cb tunes sp->channel, gathers its readings in channelnoise and sets sp->sampled;
 * PAGE_ScannerEvent then redraws that bar, picks the next channel and clears the flag. The
 * protocol and the scan share the timer and the radio chip, so start_scan shuts the protocol down
 * first and stop_scan brings it back.
 */
#include "pages/320x240x16/scanner_page.h"
#include "pages/320x240x16/pages.h"
#include "config/language.h"
#include "protocol/interface.h"
#include "protocol/protocol.h"
#include "protocol/spi/cyrf6936.h"

#include <stdint.h>
#include <string.h>

// One channel takes four waits of 300 and a closing one of 50: 4 * 300 + 50 = 1250.
#define SCAN_PERIOD_US 1250
#define STEP_US        300
#define CYCLE_END_US   50
#define SAMPLE_STEPS   4
#define RSSI_MIN       2
#define RSSI_MAX       31
#define RSSI_BITS      0x1F
#define RX_CFG_LNA     0x40
#define RX_CFG_BASE    0x0A
#define BAR_Y          70
#define BAR_W          4
#define BAR_H          162
#define BUTTON_Y       40
#define SETTLE_COUNT   10
#define READ_COUNT     15
#define LOOPBACK_FLOOR 3

enum { BUT_ENABLE, BUT_MODE, BUT_ATTENUATOR };

// Static prototypes
static void start_scan(void);
static void stop_scan(void);
static u16 scan_cb(void);
static u8 read_sample(void);
static s32 bar_cb(void *data);
static const char *button_text_cb(guiObject_t *obj, const void *data);
static void press_cb(guiObject_t *obj, const void *data);

static struct scanner_obj *const gui = &gui_objs.u.scanner;
static struct scanner_page *const sp = &pagemem.u.scanner_page;
static u8 scan_state; // the measuring step of scan_cb
static u32 noise_seed = 0x5EED1234;

void PAGE_ScannerInit(int page) {
    (void)page;
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    memset(sp, 0, sizeof(*sp));
    PAGE_ShowHeader(PAGE_GetName(PAGEID_SCANNER));
    GUI_CreateButton(&gui->enable, 8, BUTTON_Y, BUTTON_96, button_text_cb, 0, press_cb,
                     (const void *)BUT_ENABLE);
    GUI_CreateButton(&gui->scan_mode, 112, BUTTON_Y, BUTTON_96, button_text_cb, 0, press_cb,
                     (const void *)BUT_MODE);
    GUI_CreateButton(&gui->attenuator, 216, BUTTON_Y, BUTTON_96, button_text_cb, 0, press_cb,
                     (const void *)BUT_ATTENUATOR);
    // 80 bars of 4 pixels fill the screen width of 320; each gets its channel number as data.
    for (int c = 0; c < SCANNER_CHANNELS; c++)
        GUI_CreateBarGraph(&gui->bar[c], (u16)(c * BAR_W), BAR_Y, BAR_W, BAR_H, RSSI_MIN, RSSI_MAX,
                           BAR_VERTICAL, bar_cb, (void *)(intptr_t)c);
}

// Every user-interface tick: on to the next channel, once the current one is measured.
void PAGE_ScannerEvent(void) {
    if (!sp->enable || !sp->sampled) return;
    _GUI_Redraw(&gui->bar[sp->channel].header);
    u8 next = (u8)((sp->channel + 1) % SCANNER_CHANNELS);
    // Peak mode only ever raises the value, so without this the level of the previous sweep would
    // remain.
    sp->channelnoise[next] = 0;
    sp->time_to_scan = 0;
    sp->channel = next;
    // Cleared last, since this lets scan_cb start: the channel and its cleared level must already
    // be in place.
    sp->sampled = 0;
}

void PAGE_ScannerExit(void) {
    // If the scan is off the protocol is already running and needs no restart.
    if (sp->enable) stop_scan();
}

static void start_scan(void) {
    PROTOCOL_DeInit();
    ZARN_Cmds(PROTOCMD_INIT);
    PROTOCOL_SetBindState(0);
    CLOCK_StopTimer();
    CYRF_SetTxRxMode(RX_EN);
    // The first callback must tune before it reads, even if an earlier scan was stopped between
    // two readings. The channel is kept, so the sweep resumes where it stopped.
    scan_state = 0;
    sp->channelnoise[sp->channel] = 0;
    sp->time_to_scan = 0;
    sp->sampled = 0;
    CLOCK_StartTimer(SCAN_PERIOD_US, scan_cb);
}

static void stop_scan(void) {
    // The timer stops first, so that scan_cb cannot touch the chip while the protocol sets it up.
    CLOCK_StopTimer();
    PROTOCOL_Init(0);
}

// Step 0 tunes the channel; steps 1-4 each take one reading. A channel whose readings are
// complete waits for the page to move on.
static u16 scan_cb(void) {
    if (scan_state == 0) {
        if (sp->sampled) return CYCLE_END_US;
        if (!sp->time_to_scan) {
            CYRF_ConfigRFChannel(sp->channel);
            // The attenuator setting works by leaving out the amplifier bit: 0x0A is written
            // instead of 0x4A.
            CYRF_WriteRegister(CYRF_06_RX_CFG,
                               (u8)(sp->attenuator ? RX_CFG_BASE : RX_CFG_BASE | RX_CFG_LNA));
            sp->time_to_scan = 1;
        }
        scan_state = 1;
        return STEP_US;
    }
    u8 sample = read_sample();
    u8 *value = &sp->channelnoise[sp->channel];
    // Averaging halves the sum at each reading, so later readings weigh more: four readings of 16
    // take the value from 0 through 8, 12 and 14 to 15. Peak mode keeps the largest.
    if (sp->scan_mode)
        *value = (u8)((*value + sample) / 2);
    else if (sample > *value)
        *value = sample;
    // The comparison uses the step before it is incremented, so steps 1 to 3 ask for another
    // reading and step 4 completes the channel.
    if (scan_state++ < SAMPLE_STEPS) return STEP_US;
    scan_state = 0;
    sp->sampled = 1;
    return CYCLE_END_US;
}

static u8 read_sample(void) {
    // A receiver that is not yet running is started and given time to settle, and its first
    // reading is thrown away.
    if (!(CYRF_ReadRegister(CYRF_05_RX_CTRL) & CYRF_RX_GO)) {
        CYRF_WriteRegister(CYRF_05_RX_CTRL, CYRF_RX_GO);
        Delay(SETTLE_COUNT);
        CYRF_ReadRegister(CYRF_13_RSSI);
        Delay(READ_COUNT);
    }
    // Only the low five bits are the level, giving 0 to 31, the top of the bar's range. The
    // made-up noise lies between 3 and 11, or 3 and 5 with the attenuator.
    u8 sample = CYRF_ReadRegister(CYRF_13_RSSI) & RSSI_BITS;
    // An echo is no reading: a quiet band with some noise, lower behind the attenuator.
    if (SPI_ProtoLoopback())
        sample = (u8)(LOOPBACK_FLOOR + rand32_r(&noise_seed, 0) % (sp->attenuator ? 3 : 9));
    return sample;
}

static s32 bar_cb(void *data) {
    return sp->channelnoise[(intptr_t)data];
}

static const char *button_text_cb(guiObject_t *obj, const void *data) {
    (void)obj;
    switch ((intptr_t)data) {
    case BUT_ENABLE:
        return sp->enable ? _tr("Turn Off") : _tr("Turn On");
    case BUT_MODE:
        return sp->scan_mode ? _tr("Average") : _tr("Peak");
    default:
        return sp->attenuator ? _tr("Att.: -20dB") : _tr("Att.: 0dB");
    }
}

static void press_cb(guiObject_t *obj, const void *data) {
    switch ((intptr_t)data) {
    case BUT_ENABLE:
        sp->enable = !sp->enable;
        if (sp->enable)
            start_scan();
        else
            stop_scan();
        break;
    case BUT_MODE:
        sp->scan_mode = !sp->scan_mode;
        break;
    default:
        sp->attenuator = !sp->attenuator;
        sp->time_to_scan = 0; // tuned again with the new setting
        break;
    }
    _GUI_Redraw(obj);
}
