/*
 * Latches an alarm and a critical flag when the voltage falls below their limits, and clears each
 * only above its limit plus the hysteresis, so a wavering reading does not set it off again.
 */
#include "battery.h"
#include "mixer.h"
#include "music.h"
#include "config/model.h"
#include "config/tx.h"
#include "pages/320x240x16/dialogs.h"
#include "pages/320x240x16/pages.h"

static u8 warned;
static u32 next_battery_warning;

static int time_reached(u32 now, u32 when) {
    // The signed difference survives the counter's wrap: now = 5 and when = 0xFFFFFFFB give 10, so
    // the time is reached.
    return (s32)(now - when) >= 0;
}

u8 BATTERY_Check(void) {
    unsigned v = PWR_ReadVoltage();
    u32 now = CLOCK_getms();

    if (v < Transmitter.batt_alarm && !(warned & BATTERY_ALARM)) {
        warned |= BATTERY_ALARM;
        // Due at once, so the first alarm sounds in this same call.
        next_battery_warning = now;
    } else if (v > (unsigned)Transmitter.batt_alarm + BATTERY_HYSTERESIS_MV) {
        warned &= (u8)~BATTERY_ALARM;
    }

    if ((warned & BATTERY_ALARM) && time_reached(now, next_battery_warning)) {
        MUSIC_Play(MUSIC_BATT_ALARM);
        next_battery_warning = now + (u32)Transmitter.batt_warning_interval * 1000;
    }

    if (v < Transmitter.batt_critical && !(warned & BATTERY_CRITICAL)) {
        PAGE_Test();
        CONFIG_SaveModelIfNeeded();
        CONFIG_SaveTxIfNeeded();
        SPI_FlashBlockWriteEnable(0);
        warned |= BATTERY_CRITICAL;
        PAGE_ShowLowBattDialog();
    } else if (v > (unsigned)Transmitter.batt_critical + BATTERY_HYSTERESIS_MV) {
        warned &= (u8)~BATTERY_CRITICAL;
        SPI_FlashBlockWriteEnable(1);
    }

    return warned;
}
