/*
 * Brings the hardware up, loads the stored settings and then runs the main loop, which sleeps
 * until a tick flag in priority_ready wakes it. Each wake polls the power switch, buttons, touch
 * panel and inputs; the slower screen, telemetry and logging work waits for the 100 ms flag.
 * Channel values are computed apart from the loop, in medium_priority_cb. Settings must be loaded
 * before the mixer, pages and protocol modules start, and the flags are cleared before the ticks
 * are requested.
 */
#include "main.h"
#include "autodimmer.h"
#include "battery.h"
#include "buttons.h"
#include "datalog.h"
#include "inputs.h"
#include "mixer.h"
#include "music.h"
#include "telemetry.h"
#include "timer.h"
#include "config/display.h"
#include "config/language.h"
#include "config/model.h"
#include "config/tx.h"
#include "gui/gui.h"
#include "pages/320x240x16/pages.h"
#include "protocol/protocol.h"
#include "protocol/spi/cyrf6936.h"
#include "screen/320x240x16/lcd_screen.h"
#include "screen/320x240x16/lcd_string.h"

// Bit of Enter in the ScanButtons mask. misc.cpp defines the same value, so change both together.
#define ENTER_BUTTON_BIT 0x10000

volatile u8 priority_ready;

// Pen state at the previous TOUCH_Handler call; comparing it with the current state tells a press
// or release from a hold.
static u32 pen_down_last;
static u32 pen_down_long_at;

// Takes a bit number, not a mask: LOW_PRIORITY (1) clears with 0xFD and leaves bit 0 alone.
static void clear_priority(enum MsecCallback cb) {
    // One atomic and-not, so a flag the tick raises at the same instant survives.
    __atomic_fetch_and(&priority_ready, (u8) ~(1 << cb), __ATOMIC_SEQ_CST);
}

// The UART comes up before the first message is printed. The backlight stays at level 1 until
// load_settings applies the stored level.
void Init(void) {
    PWR_Init();
    CLOCK_Init();
    UART_Initialize();
    tfp_printf("Start\n");
    Initialize_ButtonMatrix();
    SPIFlash_Init();
    LCD_Init();
    CHAN_Init();
    SPITouch_Init();
    SOUND_Init();
    BACKLIGHT_Init();
    BACKLIGHT_Brightness(1);
    AUTODIMMER_Init();
    SPI_FlashBlockWriteEnable(1);
    PPMin_TIM_Init();
}

// The transmitter settings come first because the language, backlight and contrast below are read
// from them; likewise the font needs Display to be filled.
static void load_settings(void) {
    CONFIG_LoadTx();
    SPI_ProtoInit();
    CONFIG_ReadDisplay();
    CONFIG_ReadModel(CONFIG_GetCurrentModel());
    CONFIG_ReadLang(Transmitter.language);
    BACKLIGHT_Brightness(Transmitter.backlight);
    LCD_Contrast(Transmitter.contrast);
    LCD_SetFont(Display.font[0].font);
    LCD_SetFontColor(Display.font[0].font_color);
}

static void wait_for_ui_tick(void) {
    // The tick source raises the flag; sleeping between looks keeps this wait cheap.
    while (!(priority_ready & (1 << LOW_PRIORITY)))
        _usleep(100);
}

int main(void) {
    Init();
    if (PWR_CheckPowerSwitch()) PWR_Shutdown();
    LCD_Clear(0);
    // Enter held at start, or a file system that does not mount, leads to USB mode. USB_Connect
    // never returns, so nothing below runs without a mounted file system.
    if ((ScanButtons() & ENTER_BUTTON_BIT) || !FS_Mount(NULL, NULL)) {
        LCD_DrawUSBLogo(LCD_WIDTH, LCD_HEIGHT);
        LCD_ForceUpdate();
        USB_Connect();
    }
    load_settings();
    MUSIC_Play(MUSIC_STARTUP);
    GUI_HandleButtons(1);
    MIXER_Init();
    TELEMETRY_Init();
    PAGE_Init();
    CLOCK_StartWatchdog();
    DATALOG_Init();

    // Cleared before the callbacks are requested, so the wait below ends on a fresh 100 ms tick
    // and not on a leftover flag.
    priority_ready = 0;
    CLOCK_SetMsecCallback(LOW_PRIORITY, 100);
    CLOCK_SetMsecCallback(MEDIUM_PRIORITY, 5);
    wait_for_ui_tick();
    PROTOCOL_InitModules();
    GUI_DrawScreen();
    for (;;) {
        if (priority_ready) EventLoop();
        PWR_Sleep();
    }
}

static void power_off(void) {
    // With the battery critical, neither the model nor the transmitter settings are written.
    if (!(BATTERY_Check() & BATTERY_CRITICAL)) {
        PAGE_Test();
        CONFIG_SaveModelIfNeeded();
        CONFIG_SaveTxIfNeeded();
    }
    if (Transmitter.music_shutdown) {
        MUSIC_Play(MUSIC_SHUTDOWN);
        u32 start = CLOCK_getms();
        // The unsigned difference survives a wrap of the counter: from 0xFFFFFF00 to 0x100 gives
        // 512 ms.
        while (CLOCK_getms() - start < SHUTDOWN_TUNE_MS)
            _usleep(1000);
    }
    PWR_Shutdown();
}

void EventLoop(void) {
    CLOCK_ResetWatchdog();
    // Cleared before the work, so a tick that arrives during this pass leaves its flag set and
    // causes another pass.
    clear_priority(MEDIUM_PRIORITY);
    if (PWR_CheckPowerSwitch()) power_off();

    BUTTON_Handler();
    TOUCH_Handler();
    INPUT_CheckChanges();

    if (priority_ready & (1 << LOW_PRIORITY)) {
        clear_priority(LOW_PRIORITY);
        PAGE_Event();
        PROTOCOL_CheckDialogs();
        TIMER_Update();
        TELEMETRY_Alarm();
        BATTERY_Check();
        AUTODIMMER_Update();
        DATALOG_Update();
        GUI_RefreshScreen();
    }
}

void TOUCH_Handler(void) {
    u32 pen_down = SPITouch_IRQ() ? 1 : 0;
    struct touch coords = {0, 0, 0, 0};
    if (pen_down) {
        coords = SPITouch_GetCoords();
        // A pen put down at 1000 ms sends its first long press just after 1500 ms and the next
        // after 1600 ms, and so on until release.
        if (!pen_down_last) pen_down_long_at = CLOCK_getms() + LONG_PRESS_DELAY_MS;
    }
    if (pen_down && !pen_down_last) {
        AUTODIMMER_Check();
        GUI_CheckTouch(&coords, 0);
    } else if (!pen_down && pen_down_last) {
        GUI_TouchRelease();
    } else if (pen_down && (s32)(CLOCK_getms() - pen_down_long_at) > 0) {
        GUI_CheckTouch(&coords, 1);
        pen_down_long_at += LONG_PRESS_REPEAT_MS;
    }
    pen_down_last = pen_down;
}

// While a model change is reported the pass is skipped, and Channels keep their last values.
void medium_priority_cb(void) {
    if (!PROTOCOL_ModelChanging()) MIXER_CalcChannels();
}

void Banner(void) {
    u8 name[12];
    u8 mfg[6];
    TxName(name, sizeof(name));
    CYRF_GetMfgData(mfg);
    tfp_printf("\nTavrin\n");
    tfp_printf("BootLoader    : '%s'\n", (const char *)name);
    tfp_printf("Power         : '%s'\n", CYRF_MaxPower() ? "100mW" : "10mW");
    tfp_printf("SPI Flash     : '%X'\n", (unsigned)SPIFlash_ReadID());
    tfp_printf("CYRF Mfg Data : '%02X %02X %02X %02X %02X %02X'\n", mfg[0], mfg[1], mfg[2], mfg[3],
               mfg[4], mfg[5]);
}

void debug_switches(void) {
    // Starting from zeros, the first round prints each switch input that does not read 0. Index 0
    // and the sticks are not scanned.
    s32 last[NUM_TX_INPUTS + 1] = {0};
    char name[32];
    while (!PWR_CheckPowerSwitch()) {
        int changed = 0;
        for (int i = INP_RUD_DR0; i <= NUM_TX_INPUTS; i++) {
            s32 value = CHAN_ReadRawInput(i);
            if (value == last[i]) continue;
            last[i] = value;
            tfp_printf("%s=%d  ", INPUT_SourceName(name, sizeof(name), (unsigned)i), value);
            changed = 1;
        }
        if (changed) tfp_printf("\n");
        PWR_Sleep();
    }
    PWR_Shutdown();
}

void debug_buttons(void) {
    u32 last = 0;
    while (!PWR_CheckPowerSwitch()) {
        u32 buttons = ScanButtons();
        if (buttons != last) {
            for (unsigned b = BUT_TRIM_LV_NEG; b < BUT_LAST; b++) {
                u32 mask = CHAN_ButtonMask(b);
                // The exclusive-or keeps just the buttons that changed: 0110 followed by 0011
                // gives 0101, one button released and one pressed.
                if ((buttons ^ last) & mask)
                    tfp_printf("%s(%s)  ", INPUT_ButtonName(b), buttons & mask ? "Down" : "Up");
            }
            tfp_printf("\n");
            last = buttons;
        }
        PWR_Sleep();
    }
    PWR_Shutdown();
}
