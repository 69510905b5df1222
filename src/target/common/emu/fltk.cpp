// The desktop window (FLTK) and the clock and power services that live beside it.

#include "target/common/emu/hardware.h"
#include "target/common/emu/interrupt.h"
#include "target/common/emu/tick.h"
#include "target/common/emu/screenshot.h"
#include "inputs.h"
#include "main.h"
#include "mixer.h"
#include "config/language.h"
#include "config/model.h"
#include "config/tx.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Window.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#define WINDOW_WIDTH     (LCD_WIDTH + 340)
#define WINDOW_HEIGHT    (LCD_HEIGHT > 284 ? LCD_HEIGHT : 284)
#define TICK_FIRST_US    100000
#define TICK_PERIOD_US   1000
#define SLEEP_SECONDS    0.1
#define SCREENSHOT_KEY   (FL_F + 12)
#define PRINT_VALUES_KEY (FL_F + 11)
#define VALUE_TEXT_SIZE  10
#define LABEL_LEN        32

// The screen widget uploads only the part of the image that changed, unless the toolkit asks
// for all of it (the window was exposed).
class image_box : public Fl_Box {
  public:
    image_box(int x, int y, int w, int h) : Fl_Box(x, y, w, h) {}
    void changed(int dx, int dy, int dw, int dh);
    void draw() override;

  private:
    int change_x0 = 0, change_y0 = 0, change_x1 = -1, change_y1 = -1;
};

void image_box::changed(int dx, int dy, int dw, int dh) {
    if (change_x1 < change_x0) {
        change_x0 = dx, change_y0 = dy, change_x1 = dx + dw - 1, change_y1 = dy + dh - 1;
    } else {
        if (dx < change_x0) change_x0 = dx;
        if (dy < change_y0) change_y0 = dy;
        if (dx + dw - 1 > change_x1) change_x1 = dx + dw - 1;
        if (dy + dh - 1 > change_y1) change_y1 = dy + dh - 1;
    }
    damage(FL_DAMAGE_USER1, x() + change_x0, y() + change_y0, change_x1 - change_x0 + 1,
           change_y1 - change_y0 + 1);
}

void image_box::draw() {
    int dx = 0, dy = 0, dw = LCD_WIDTH, dh = LCD_HEIGHT;
    if (!(damage() & FL_DAMAGE_ALL) && change_x1 >= change_x0) {
        dx = change_x0, dy = change_y0;
        dw = change_x1 - change_x0 + 1, dh = change_y1 - change_y0 + 1;
    }
    fl_draw_image(gui.image + (dy * LCD_WIDTH + dx) * 3, x() + dx, y() + dy, dw, dh, 3,
                  LCD_WIDTH * 3);
    change_x0 = change_y0 = 0, change_x1 = change_y1 = -1;
}

class mywin : public Fl_Window {
  public:
    mywin(int w, int h) : Fl_Window(w, h) {}
    int handle(int event) override;

  private:
    int handle_key(int event);
    static int event_key_or_text();
};

static mywin *main_window;
static image_box *image;
static char start_dir[PATH_MAX];

// The key hint shown after the name of each input.
static const char *const emu_shortcuts[NUM_TX_INPUTS] = {
    "r/f", "q/a", "e/d", "w/s", "x", "x", "c", "c", "v",
    "v",   "z",   "z",   "b",   "b", "b", "n", "n", "n",
};
static char raw_labels[NUM_TX_INPUTS][LABEL_LEN];
static char final_labels[NUM_OUT_CHANNELS][LABEL_LEN];

// A read-only value field. It draws its text itself, without the clip regions a text input
// sets up on every draw, so that updating a value costs no allocation.
class value_field : public Fl_Widget {
  public:
    value_field(int x, int y, int w, int h, const char *label) : Fl_Widget(x, y, w, h, label) {
        box(FL_DOWN_BOX);
        color(FL_BACKGROUND2_COLOR);
    }
    const char *value() const { return text; }
    void value(const char *new_text) {
        if (strcmp(text, new_text) == 0) return;
        strlcpy(text, new_text, sizeof(text));
        redraw();
    }
    void draw() override {
        draw_box();
        fl_color(FL_FOREGROUND_COLOR);
        fl_font(FL_HELVETICA, VALUE_TEXT_SIZE);
        fl_draw(text, x() + Fl::box_dx(box()) + 1, y(), w() - Fl::box_dw(box()) - 2, h(),
                FL_ALIGN_LEFT | FL_ALIGN_INSIDE, NULL, 0);
    }

  private:
    char text[16] = "";
};

static value_field *value_box(int x, int y, int w, const char *label) {
    value_field *box = new value_field(x, y, w, 15, label);
    box->labelsize(VALUE_TEXT_SIZE);
    box->align(FL_ALIGN_LEFT);
    return box;
}

static void create_value_panel(void) {
    char name[LABEL_LEN];
    for (int i = 0; i < NUM_TX_INPUTS; i++) {
        int n = i + 1;
        const char *base =
            n <= 4 ? tx_stick_names[i] : INPUT_SourceName(name, sizeof(name), (unsigned)n);
        snprintf(raw_labels[i], LABEL_LEN, "%s [%s]", base, emu_shortcuts[i]);
        int x = n <= 9 ? 430 : 590;
        int y = 5 + 20 * (n <= 9 ? n - 1 : n - 10);
        gui.raw[i] = value_box(x, y, 60, raw_labels[i]);
    }
    for (int ch = 0; ch < NUM_OUT_CHANNELS; ch++) {
        snprintf(final_labels[ch], LABEL_LEN, "Ch%d", ch + 1);
        gui.final[ch] = value_box(380 + 110 * (ch / 4), 199 + 20 * (ch % 4), 50, final_labels[ch]);
    }
}

static void format_value(char *text, size_t len, s32 value) {
    snprintf(text, len, "%6.2f%%", value * 100.0 / 10000);
}

// Values shown in the boxes; a box's text is rebuilt only when its value moved.
static s32 shown_raw[NUM_TX_INPUTS];
static s32 shown_final[NUM_OUT_CHANNELS];
static bool shown_valid;

static void set_if_changed(void *box, s32 value, s32 *shown) {
    if (shown_valid && *shown == value) return;
    *shown = value;
    char text[16];
    format_value(text, sizeof(text), value);
    ((value_field *)box)->value(text);
}

// Runs whenever the toolkit processes events.
static void update_channels(void *data) {
    (void)data;
    if (!gui.raw[0]) return;
    for (int i = 0; i < NUM_TX_INPUTS; i++)
        set_if_changed(gui.raw[i], CHAN_ReadInput(i + 1), &shown_raw[i]);
    for (int ch = 0; ch < NUM_OUT_CHANNELS; ch++)
        set_if_changed(gui.final[ch], Channels[ch], &shown_final[ch]);
    shown_valid = true;
}

// Prints what the value panel shows, one line for the inputs and one for the channels.
static void print_values(void) {
    printf("Inputs:");
    for (int i = 0; i < NUM_TX_INPUTS; i++)
        printf(" %s=%s", raw_labels[i], ((value_field *)gui.raw[i])->value());
    printf("\nChannels:");
    for (int ch = 0; ch < NUM_OUT_CHANNELS; ch++)
        printf(" %s=%s", final_labels[ch], ((value_field *)gui.final[ch])->value());
    printf("\nTouch: %s %d,%d\n", SPITouch_IRQ() ? "down" : "up", SPITouch_GetCoords().x,
           SPITouch_GetCoords().y);
    fflush(stdout);
}

static void save_screenshot(void) {
    char path[PATH_MAX + 32];
    if (EMU_SaveScreenshot(start_dir, gui.image, path, sizeof(path)))
        printf("Screenshot saved: %s\n", path);
    else
        printf("Screenshot failed: %s\n", path);
    fflush(stdout);
}

// The first character of the key's text, or the key code for keys without text.
int mywin::event_key_or_text() {
    const char *text = Fl::event_text();
    if (text && text[0] && (unsigned char)text[0] >= ' ') return (unsigned char)text[0];
    return Fl::event_key();
}

int mywin::handle_key(int event) {
    int shift = Fl::event_state(FL_SHIFT) ? 1 : 0;
    return EMU_KeyEvent(event_key_or_text(), Fl::event_key(), shift, event == FL_KEYDOWN);
}

int mywin::handle(int event) {
    switch (event) {
    case FL_KEYDOWN:
        if (Fl::event_key() == SCREENSHOT_KEY) {
            save_screenshot();
            return 1;
        }
        if (Fl::event_key() == PRINT_VALUES_KEY) {
            update_channels(NULL);
            print_values();
            return 1;
        }
        if (handle_key(event)) return 1;
        break;
    case FL_KEYUP:
        if (handle_key(event)) return 1;
        break;
    case FL_PUSH:
    case FL_DRAG:
        EMU_MouseAt(Fl::event_x(), Fl::event_y());
        return 1;
    case FL_RELEASE:
        EMU_MouseRelease();
        return 1;
    case FL_FOCUS:
    case FL_UNFOCUS:
        return 1;
    default:
        break;
    }
    return Fl_Window::handle(event);
}

static void close_window(Fl_Widget *widget, void *data) {
    (void)widget;
    (void)data;
    char save_exit[64];
    tfp_snprintf(save_exit, sizeof(save_exit), "%s && %s\n", _tr("Save"), _tr("Exit"));
    if (fl_choice(" ", save_exit, _tr("Exit"), NULL) == 0) {
        CONFIG_SaveModelIfNeeded();
        CONFIG_SaveTxIfNeeded();
    }
    exit(0);
}

// Ctrl+C and a termination request end the program as the power switch does: the main loop
// sees the request at its next look at the switch, saves what changed and ends. The handler
// itself only raises the flag; a second signal ends the program at once.
static volatile sig_atomic_t stop_requested;

static void on_stop_signal(int sig) {
    (void)sig;
    stop_requested = 1;
}

static void catch_stop_signals(void) {
    struct sigaction sa;
    memset(&sa, 0, sizeof(sa));
    sa.sa_handler = on_stop_signal;
    sa.sa_flags = SA_RESTART | SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, NULL);
    sigaction(SIGTERM, &sa, NULL);
}

void LCD_Init(void) {
    if (!getcwd(start_dir, sizeof(start_dir))) strcpy(start_dir, ".");
    catch_stop_signals();
    EMU_ResetHardware();
    main_window = new mywin(WINDOW_WIDTH, WINDOW_HEIGHT);
    main_window->label("Tavrin");
    image = new image_box(0, EMU_IMAGE_Y, LCD_WIDTH, LCD_HEIGHT);
    create_value_panel();
    main_window->end();
    main_window->callback(close_window);
    Fl::add_check(update_channels);
    main_window->show();
    Fl::check();
    gui.init = 1;
}

// Window events are handled when a draw is finished (LCD_ForceUpdate), not for every window a
// draw opens.
void LCD_DrawStart(unsigned x0, unsigned y0, unsigned x1, unsigned y1, enum DrawDir dir) {
    EMU_DrawWindow(x0, y0, x1, y1, dir);
}

void LCD_ForceUpdate(void) {
    if (!EMU_TakeImageChanged()) return;
    int x, y, w, h;
    if (EMU_TakeDirtyRect(&x, &y, &w, &h)) image->changed(x, y, w, h);
    Fl::check();
}

void CLOCK_Init(void) {
    TICK_Reset();
    if (!IRQ_StartPeriodic(ALARMhandler, TICK_FIRST_US, TICK_PERIOD_US)) {
        tfp_printf("Couldn't start timer");
        exit(1);
    }
}

// Every due time of the firmware is measured on this clock, so it must never jump: the wall
// clock can be set back or forward while the program runs, the monotonic clock cannot. The
// date shown to the user comes from the real-time clock instead.
u32 CLOCK_getms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (u32)((u64)ts.tv_sec * 1000 + (u64)ts.tv_nsec / 1000000);
}

int PWR_CheckPowerSwitch(void) {
    Fl::check();
    return gui.powerdown || stop_requested;
}

// The tick's signal cuts every wait short; wait on until a window event came, a tick flag
// is up or the time is over, so the loop does not spin once per millisecond.
void PWR_Sleep(void) {
    EMU_Idle();
    u32 start = CLOCK_getms();
    double left = SLEEP_SECONDS;
    while (Fl::wait(left) < 0 && !priority_ready) {
        left = SLEEP_SECONDS - (CLOCK_getms() - start) / 1000.0;
        if (left <= 0) break;
    }
}

void PWR_Shutdown(void) {
    exit(0);
}

// The desktop's battery is always full.
unsigned PWR_ReadVoltage(void) {
    return 5000;
}

s32 CHAN_ReadInput(int channel) {
    return EMU_ReadInput(channel);
}

s32 CHAN_ReadRawInput(int channel) {
    return EMU_ReadInput(channel);
}
