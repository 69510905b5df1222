#ifndef EMU_HARDWARE_H
#define EMU_HARDWARE_H

// The emulated transmitter hardware that every desktop host shares: the screen image, sticks,
// switches, buttons, power switch and touch panel, and how keys and mouse positions move them.
// The hosts feed it events; the firmware reads it through the functions of target.h.

#include "common.h"

struct Gui {
    u16 xstart, xend, ystart, yend;              // drawing window
    u16 x, y;                                    // drawing cursor
    s8 dir;                                      // row step: +1 top-down, -1 bottom-up
    u32 buttons;                                 // pressed buttons, bit n-1 for button n
    int throttle, rudder, elevator, aileron;     // stick positions 0..10, 5 = centre
    int rud_dr, ail_dr, ele_dr, gear, mix, fmod; // switch counters 0..5
    u8 powerdown;
    u8 mouse;
    u16 mousex, mousey;
    void *raw[NUM_TX_INPUTS];
    void *final[NUM_OUT_CHANNELS];
    u8 image[LCD_WIDTH * LCD_HEIGHT * 3]; // red, green, blue per pixel, rows from the top
    u8 init;
};

extern struct Gui gui;

// Key codes of the keys that are not characters (the X key symbols).
enum EmuKey {
    EMU_KEY_ENTER = 0xff0d,
    EMU_KEY_ESCAPE = 0xff1b,
    EMU_KEY_LEFT = 0xff51,
    EMU_KEY_UP = 0xff52,
    EMU_KEY_RIGHT = 0xff53,
    EMU_KEY_DOWN = 0xff54,
};

#define EMU_IMAGE_Y 22 // the screen's top edge in the window

void EMU_ResetHardware(void);
// The folder FS_Mount makes the file system's root (FILESYSTEM_ROOT unless set), and, when the
// host found it unusable, why: FS_Mount then says so on the console and the screen and fails.
void EMU_SetFileSystem(const char *root, const char *problem);
// Called at every watchdog feed when set: the simulated host runs the tick there, as a real
// tick would interrupt a long piece of work.
extern void (*EMU_WatchdogHook)(void);
// The button bit a key stands for (Shift held or not), or -1.
int EMU_KeyButton(int key, int shift);
// A key that is not a button: power, a stick step or a switch flip. Returns 1 if it was one.
int EMU_KeyAction(int key);
// A key going down or up: its text (first character, or the code when it has none) and code.
// Returns 1 when the key meant something.
int EMU_KeyEvent(int text_key, int code_key, int shift, int down);
// Mouse pressed or dragged at window coordinates; released.
void EMU_MouseAt(int win_x, int win_y);
void EMU_MouseRelease(void);
// The pen at screen coordinates (clamped to the screen, then calibrated).
void EMU_TouchAt(int screen_x, int screen_y);
// Puts stick input 1..4 at any value (-10000..10000, clamped), finer than the keys' steps; a
// key step then moves on to the next step position in its direction.
void EMU_SetStick(int input, s32 value);
void EMU_SetStickPositions(void);
// Sets the drawing window for LCD_DrawStart; the host adds its own toolkit work.
void EMU_DrawWindow(unsigned x0, unsigned y0, unsigned x1, unsigned y1, enum DrawDir dir);
// The value of input 1..18 as the sticks and switch counters stand.
s32 EMU_ReadInput(int channel);
// Pixels drawn since the hardware was reset, on or off the screen.
u32 EMU_PixelsDrawn(void);
// Whether the image changed since the last call, clearing the mark.
int EMU_TakeImageChanged(void);
// Holds input 1..18 at value whatever the sticks and switches do, until freed.
void EMU_SetInput(int channel, s32 value);
void EMU_FreeInput(int channel);
// A function the hosts run between main-loop passes (when the firmware goes to sleep), on the
// firmware's side; none by default.
void EMU_SetIdleHook(void (*hook)(void));
void EMU_Idle(void);
// The rectangle of every pixel stored since the last call (0 when none), clearing it.
int EMU_TakeDirtyRect(int *x, int *y, int *w, int *h);

#endif
