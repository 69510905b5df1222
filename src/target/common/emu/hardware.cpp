/*
 * Emulates the transmitter's inputs and screen, mostly through the shared gui state. Keys, mouse
 * and gamepad write positions and buttons there, and ScanButtons, SPITouch_GetCoords and
 * EMU_ReadInput give them back in the form of hardware readings. For the screen, EMU_DrawWindow
 * sets a window and a cursor, the LCD pixel calls fill gui.image from that cursor and widen a
 * dirty rectangle, and LCD_DrawStop flags a change. The EMU_Take functions hand over the rectangle
 * and the flag and clear them.
 */
#include "target/common/emu/hardware.h"
#include "mixer.h"

#include <string.h>

#define STICK_STEPS   10
// A multiple of both 2 and 3, so the wrap from 5 to 0 skips no position: 5 % 3 is 2 and 5 % 2 is
// 1, the last position in each case.
#define SWITCH_COUNTS 6

struct Gui gui;

struct Calibration {
    s32 xscale, yscale, xoffset, yoffset;
};

// Scales count in 1/65536, so these values leave a coordinate unchanged.
static struct Calibration calibration = {65536, 65536, 0, 0};
static volatile int image_changed;
// Includes pixels that fall outside the screen.
static u32 pixels_drawn;
static u32 held_inputs; // bit n: input n is held at held_value[n]
static s32 held_value[NUM_TX_INPUTS + 1];
static void (*idle_hook)(void);
static u8 fine_sticks; // bit i: stick input i + 1 stands at fine_value[i], between the steps
static s32 fine_value[4];

// Index = button bit (button number - 1); the trim keys are Shift+letter.
static const int keymap[] = {
    'A',          'Q',           'D',          'E',        'S',           'W',
    'F',          'R',           'G',          'T',        'H',           'Y',
    EMU_KEY_LEFT, EMU_KEY_RIGHT, EMU_KEY_DOWN, EMU_KEY_UP, EMU_KEY_ENTER, EMU_KEY_ESCAPE,
};

struct stick_key {
    char key;
    int *position;
    int step;
};

// In the order of inputs 1..4; fine_value and the bits of fine_sticks use the same index.
static int *const stick_inputs[] = {&gui.aileron, &gui.elevator, &gui.throttle, &gui.rudder};

static const struct stick_key stick_keys[] = {
    {'r', &gui.aileron, 1},   {'f', &gui.aileron, -1}, {'q', &gui.elevator, 1},
    {'a', &gui.elevator, -1}, {'e', &gui.throttle, 1}, {'d', &gui.throttle, -1},
    {'w', &gui.rudder, 1},    {'s', &gui.rudder, -1},
};

struct switch_key {
    char key;
    int *counter;
};

static const struct switch_key switch_keys[] = {
    {'x', &gui.rud_dr}, {'c', &gui.ele_dr}, {'v', &gui.ail_dr},
    {'z', &gui.gear},   {'b', &gui.mix},    {'n', &gui.fmod},
};

// Input number -> the counter behind it, its position and how many positions it has.
struct switch_input {
    int *counter;
    int position;
    int positions;
};

// Entry 0 is input 5, so each input up to NUM_TX_INPUTS needs an entry. With gui.mix at 4, 4 % 3 =
// 1 and only the second of its three inputs is on.
static const struct switch_input switch_inputs[] = {
    {&gui.rud_dr, 0, 2}, {&gui.rud_dr, 1, 2}, {&gui.ele_dr, 0, 2}, {&gui.ele_dr, 1, 2},
    {&gui.ail_dr, 0, 2}, {&gui.ail_dr, 1, 2}, {&gui.gear, 0, 2},   {&gui.gear, 1, 2},
    {&gui.mix, 0, 3},    {&gui.mix, 1, 3},    {&gui.mix, 2, 3},    {&gui.fmod, 0, 3},
    {&gui.fmod, 1, 3},   {&gui.fmod, 2, 3},
};

// The values behind held_inputs and fine_sticks can stay, because they are not read while their
// bits are clear. The idle and watchdog hooks stay installed.
void EMU_ResetHardware(void) {
    memset(&gui, 0, sizeof(gui));
    calibration = (struct Calibration){65536, 65536, 0, 0};
    image_changed = 0;
    pixels_drawn = 0;
    held_inputs = 0;
    fine_sticks = 0;
}

// Overrides an input until EMU_FreeInput. Stick and switch moves made meanwhile are still recorded
// and show once it is freed.
void EMU_SetInput(int channel, s32 value) {
    if (channel < 1 || channel > NUM_TX_INPUTS) return;
    held_value[channel] = value;
    held_inputs |= 1u << channel;
}

void EMU_FreeInput(int channel) {
    if (channel >= 1 && channel <= NUM_TX_INPUTS) held_inputs &= ~(1u << channel);
}

void EMU_SetIdleHook(void (*hook)(void)) {
    idle_hook = hook;
}

void EMU_Idle(void) {
    if (idle_hook) idle_hook();
}

// Returns the button bit or -1. With shift, 'a' (97) becomes 'A' (65) and matches bit 0; without
// it, 'a' finds no button and is left for EMU_KeyAction.
int EMU_KeyButton(int key, int shift) {
    if (shift && key > 96 && key < 128) key -= 32;
    for (unsigned i = 0; i < ARRAY_SIZE(keymap); i++)
        if (keymap[i] == key) return (int)i;
    return -1;
}

// Hides the stepped position of this stick until a stick key moves it or EMU_SetStickPositions
// runs.
void EMU_SetStick(int input, s32 value) {
    if (input < 1 || input > 4) return;
    fine_value[input - 1] = value < -10000 ? -10000 : value > 10000 ? 10000 : value;
    fine_sticks |= (u8)(1 << (input - 1));
}

// A stick between two steps goes to the step before the next one in the direction of travel,
// so that the key's step lands on the next step position.
static void leave_fine_position(int *position, int step) {
    for (int i = 0; i < 4; i++) {
        if (stick_inputs[i] != position || !(fine_sticks & (1 << i))) continue;
        fine_sticks &= (u8) ~(1 << i);
        s32 from_bottom = fine_value[i] + 10000;
        // A value of 1000 is 11000 from the bottom, so above is 6 and below is 5. Going up stores
        // 5 and going down stores 6, and the caller's step then lands on 6 or 5. A value exactly
        // on step 5 stores 5 either way, so the key moves one full step.
        int above = from_bottom / 2000 + 1;          // the first step position above it
        int below = (from_bottom + 1999) / 2000 - 1; // the first one below it
        *position = step > 0 ? above - 1 : below + 1;
    }
}

// Returns 1 for a key that has a meaning here, even when the stick is at its end and stays put.
int EMU_KeyAction(int key) {
    if (key == '\'' || key == '\\') {
        gui.powerdown = 1;
        return 1;
    }
    if (key >= 'A' && key <= 'Z') key += 32;
    for (unsigned i = 0; i < ARRAY_SIZE(stick_keys); i++) {
        if (stick_keys[i].key != key) continue;
        // Must come before pos is worked out, since it may rewrite the position.
        leave_fine_position(stick_keys[i].position, stick_keys[i].step);
        int pos = *stick_keys[i].position + stick_keys[i].step;
        if (pos >= 0 && pos <= STICK_STEPS) *stick_keys[i].position = pos;
        return 1;
    }
    for (unsigned i = 0; i < ARRAY_SIZE(switch_keys); i++) {
        if (switch_keys[i].key != key) continue;
        *switch_keys[i].counter = (*switch_keys[i].counter + 1) % SWITCH_COUNTS;
        return 1;
    }
    return 0;
}

static int clamp(int value, int lo, int hi) {
    return value < lo ? lo : value > hi ? hi : value;
}

void EMU_MouseAt(int win_x, int win_y) {
    EMU_TouchAt(win_x, win_y - EMU_IMAGE_Y);
}

void EMU_TouchAt(int screen_x, int screen_y) {
    // Limiting comes first, so a drag beyond the image still touches its nearest edge.
    s64 x = clamp(screen_x, 0, LCD_WIDTH - 1);
    s64 y = clamp(screen_y, 0, LCD_HEIGHT - 1);
    // With a scale of 32768 and an offset of 10, x = 100 becomes 50 + 10 = 60.
    gui.mousex = (u16)(x * calibration.xscale / 65536 + calibration.xoffset);
    gui.mousey = (u16)(y * calibration.yscale / 65536 + calibration.yoffset);
    gui.mouse = 1;
}

void EMU_MouseRelease(void) {
    gui.mouse = 0;
}

// Buttons are tried first and follow both press and release; other keys act on the press alone.
// Shift+a holds bit 0, while a plain press of a goes on to EMU_KeyAction and lowers the elevator.
int EMU_KeyEvent(int text_key, int code_key, int shift, int down) {
    int bit = EMU_KeyButton(text_key, shift);
    if (bit < 0) bit = EMU_KeyButton(code_key, shift);
    // Shift may go up before the letter does; the letter still releases its trim button.
    if (bit < 0 && !down) bit = EMU_KeyButton(code_key, 1);
    if (bit >= 0) {
        if (down)
            gui.buttons |= 1u << bit;
        else
            gui.buttons &= ~(1u << bit);
        return 1;
    }
    return down ? EMU_KeyAction(text_key) : 0;
}

void EMU_SetStickPositions(void) {
    // Without this, an earlier EMU_SetStick value would go on hiding the positions set below.
    fine_sticks = 0;
    gui.aileron = gui.elevator = gui.throttle = gui.rudder = STICK_STEPS / 2;
    if (Transmitter.mode == MODE_2 || Transmitter.mode == MODE_4)
        gui.elevator = 0;
    else
        gui.throttle = 0;
}

void (*EMU_WatchdogHook)(void);

// The first feed after the window came up puts the sticks at their start positions.
void CLOCK_ResetWatchdog(void) {
    if (EMU_WatchdogHook) EMU_WatchdogHook();
    if (!gui.init) return;
    gui.init = 0;
    EMU_SetStickPositions();
}

// Both corners belong to the window. DRAW_SWNE starts on the bottom row and moves up; other
// directions start at the top and move down.
void EMU_DrawWindow(unsigned x0, unsigned y0, unsigned x1, unsigned y1, enum DrawDir dir) {
    gui.xstart = (u16)x0;
    gui.ystart = (u16)y0;
    gui.xend = (u16)x1;
    gui.yend = (u16)y1;
    gui.x = (u16)x0;
    gui.y = (u16)(dir == DRAW_SWNE ? y1 : y0);
    gui.dir = dir == DRAW_SWNE ? -1 : 1;
}

u32 EMU_PixelsDrawn(void) {
    return pixels_drawn;
}

// The rectangle of the pixels stored since it was last taken (x1 < x0 when none).
static int dirty_x0 = LCD_WIDTH, dirty_y0 = LCD_HEIGHT, dirty_x1 = -1, dirty_y1 = -1;

static void mark_dirty(int x0, int y, int x1) {
    if (x0 < dirty_x0) dirty_x0 = x0;
    if (x1 > dirty_x1) dirty_x1 = x1;
    if (y < dirty_y0) dirty_y0 = y;
    if (y > dirty_y1) dirty_y1 = y;
}

// Returns 0 and leaves the outputs alone when nothing was stored. The emptied rectangle is inside
// out, so the next stored pixel sets all four edges.
int EMU_TakeDirtyRect(int *x, int *y, int *w, int *h) {
    if (dirty_x1 < dirty_x0) return 0;
    *x = dirty_x0, *y = dirty_y0;
    *w = dirty_x1 - dirty_x0 + 1, *h = dirty_y1 - dirty_y0 + 1;
    dirty_x0 = LCD_WIDTH, dirty_y0 = LCD_HEIGHT, dirty_x1 = -1, dirty_y1 = -1;
    return 1;
}

int EMU_TakeImageChanged(void) {
    int changed = image_changed;
    image_changed = 0;
    return changed;
}

// Expands 5-6-5 colour with the low bits left at 0, so 0xFFFF is stored as 248, 252, 248. The
// cursor advances for a pixel off the screen too, which keeps the following ones in place.
void LCD_DrawPixel(unsigned int color) {
    pixels_drawn++;
    if (gui.x < LCD_WIDTH && gui.y < LCD_HEIGHT) {
        mark_dirty(gui.x, gui.y, gui.x);
        u8 *p = &gui.image[(gui.y * LCD_WIDTH + gui.x) * 3];
        p[0] = (u8)((color >> 8) & 0xF8);
        p[1] = (u8)((color >> 3) & 0xFC);
        p[2] = (u8)((color << 3) & 0xF8);
    }
    gui.x++;
    if (gui.x > gui.xend) {
        gui.x = gui.xstart;
        gui.y = (u16)(gui.y + gui.dir);
    }
}

// Runs of pixels along the window's current row, as LCD_DrawPixel would place them one by one.
static void put_row_run(const u16 *colors, unsigned color, unsigned count) {
    while (count) {
        unsigned run = (unsigned)(gui.xend - gui.x) + 1u;
        // Past the right edge the subtraction above is negative; a single pixel followed by the
        // wrap matches LCD_DrawPixel.
        if (gui.x > gui.xend) run = 1;
        if (run > count) run = count;
        pixels_drawn += run;
        if (gui.y < LCD_HEIGHT && gui.x < LCD_WIDTH) {
            // Only the part on the screen is stored, but the full run still advances colors and
            // the cursor.
            unsigned shown = gui.x + run <= LCD_WIDTH ? run : LCD_WIDTH - gui.x;
            mark_dirty(gui.x, gui.y, gui.x + (int)shown - 1);
            u8 *p = &gui.image[(gui.y * LCD_WIDTH + gui.x) * 3];
            if (colors) {
                for (unsigned i = 0; i < shown; i++, p += 3) {
                    p[0] = (u8)((colors[i] >> 8) & 0xF8);
                    p[1] = (u8)((colors[i] >> 3) & 0xFC);
                    p[2] = (u8)((colors[i] << 3) & 0xF8);
                }
            } else {
                const u8 red = (u8)((color >> 8) & 0xF8), green = (u8)((color >> 3) & 0xFC),
                         blue = (u8)((color << 3) & 0xF8);
                for (unsigned i = 0; i < shown; i++, p += 3)
                    p[0] = red, p[1] = green, p[2] = blue;
            }
        }
        if (colors) colors += run;
        count -= run;
        gui.x = (u16)(gui.x + run);
        if (gui.x > gui.xend) {
            gui.x = gui.xstart;
            gui.y = (u16)(gui.y + gui.dir);
        }
    }
}

void LCD_DrawPixels(const uint16_t *colors, unsigned count) {
    put_row_run(colors, 0, count);
}

void LCD_FillPixels(unsigned int color, unsigned count) {
    put_row_run(NULL, color, count);
}

void LCD_DrawPixelXY(unsigned int x, unsigned int y, unsigned int color) {
    gui.xstart = (u16)x;
    gui.x = (u16)x;
    gui.y = (u16)y;
    LCD_DrawPixel(color);
}

void LCD_DrawStop(void) {
    image_changed = 1;
}

// A held value wins over a fine stick value, and that over the stepped position. Steps 0, 5 and 10
// read as -10000, 0 and 10000. Numbers outside 1..NUM_TX_INPUTS read as 0.
s32 EMU_ReadInput(int channel) {
    if (channel >= 1 && channel <= NUM_TX_INPUTS && (held_inputs >> channel & 1))
        return held_value[channel];
    if (channel >= 1 && channel <= 4 && (fine_sticks >> (channel - 1) & 1))
        return fine_value[channel - 1];
    if (channel >= 1 && channel <= 4) return *stick_inputs[channel - 1] * 2000 - 10000;
    if (channel >= 5 && channel <= NUM_TX_INPUTS) {
        const struct switch_input *sw = &switch_inputs[channel - 5];
        return *sw->counter % sw->positions == sw->position ? 10000 : -10000;
    }
    return 0;
}

u32 ScanButtons(void) {
    return gui.buttons;
}

int SPITouch_IRQ(void) {
    return gui.mouse;
}

// The coordinates remain after release, so SPITouch_IRQ has to tell whether a touch is present.
struct touch SPITouch_GetCoords(void) {
    struct touch t = {gui.mousex, gui.mousey, 0, 0};
    return t;
}

// Takes effect at the next EMU_TouchAt; coordinates already stored are not converted again.
void SPITouch_Calibrate(s32 xscale, s32 yscale, s32 xoffset, s32 yoffset) {
    calibration = (struct Calibration){xscale, yscale, xoffset, yoffset};
}
