#ifndef MAIN_H
#define MAIN_H

// Start-up, the main loop and the tick flags shared with the tick source.

#include "common.h"

enum MsecCallback {
    MEDIUM_PRIORITY, // bit 0: set after every 5 ms mixer pass
    LOW_PRIORITY,    // bit 1: set every 100 ms, the user-interface tick
    LAST_PRIORITY,
};

#define SHUTDOWN_TUNE_MS     700
#define LONG_PRESS_DELAY_MS  500
#define LONG_PRESS_REPEAT_MS 100

extern volatile u8 priority_ready;

// The firmware's entry point, `main` in main.cpp: the build compiles it under this name so that
// each host owns the process entry (the desktop reads its command line first).
[[noreturn]] int firmware_main(void);
void Init(void);
void EventLoop(void);
void TOUCH_Handler(void);
void medium_priority_cb(void);

// Diagnostics, not called in normal operation: the start-up banner; every switch or button
// change printed on the console until the power switch is turned off.
void Banner(void);
void debug_switches(void);
void debug_buttons(void);

#endif
