// The desktop window (FLTK) and the clock and power services that live beside it.

#include "target/common/emu/fltk.h"
#include "target/common/emu/hardware.h"
#include "target/common/emu/gamepad.h"
#include "target/common/emu/telempanel.h"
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

#define TICK_FIRST_US    100000
#define TICK_PERIOD_US   1000
#define SLEEP_SECONDS    0.1
#define SCREENSHOT_KEY   (FL_F + 12) // with Shift: the whole window
#define ZOOM_KEY         (FL_F + 9)
#define TELEMETRY_KEY    (FL_F + 8)
#define PRINT_VALUES_KEY (FL_F + 11)
#define VALUE_TEXT_SIZE  10
#define LABEL_LEN        32
#define PANEL_WIDTH      340
#define MIN_HEIGHT       284
#define STICK_DRAG_STEP  100 // one pixel of mouse travel moves a dragged stick by 1 %
#define MIN_TEXT_SIZE    7

// The screen is shown zoom times larger, each pixel a zoom x zoom square; the value panel sits
// to its right.
static int zoom = 1;
static int image_ypos = EMU_IMAGE_Y;

static int window_width(void) {
    return LCD_WIDTH * zoom + PANEL_WIDTH;
}

static int window_height(void) {
    return LCD_HEIGHT * zoom + 2 * EMU_IMAGE_Y > MIN_HEIGHT ? LCD_HEIGHT * zoom + 2 * EMU_IMAGE_Y
                                                            : MIN_HEIGHT;
}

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

static u8 zoomed[LCD_WIDTH * EMU_MAX_ZOOM * LCD_HEIGHT * EMU_MAX_ZOOM * 3];

// Paints the screen rectangle dx, dy, dw x dh at the widget's position, each pixel zoom x zoom.
static void paint_image(int wx, int wy, int dx, int dy, int dw, int dh) {
    if (zoom == 1) {
        fl_draw_image(gui.image + (dy * LCD_WIDTH + dx) * 3, wx + dx, wy + dy, dw, dh, 3,
                      LCD_WIDTH * 3);
        return;
    }
    const int row_bytes = dw * zoom * 3;
    for (int y = 0; y < dh; y++) {
        u8 *row = zoomed + (size_t)y * zoom * row_bytes;
        const u8 *src = gui.image + ((dy + y) * LCD_WIDTH + dx) * 3;
        for (int x = 0; x < dw; x++, src += 3)
            for (int r = 0; r < zoom; r++, row += 3)
                row[0] = src[0], row[1] = src[1], row[2] = src[2];
        for (int r = 1; r < zoom; r++)
            memcpy(zoomed + ((size_t)y * zoom + r) * row_bytes,
                   zoomed + (size_t)y * zoom * row_bytes, row_bytes);
    }
    fl_draw_image(zoomed, wx + dx * zoom, wy + dy * zoom, dw * zoom, dh * zoom, 3, row_bytes);
}

void image_box::changed(int dx, int dy, int dw, int dh) {
    if (change_x1 < change_x0) {
        change_x0 = dx, change_y0 = dy, change_x1 = dx + dw - 1, change_y1 = dy + dh - 1;
    } else {
        if (dx < change_x0) change_x0 = dx;
        if (dy < change_y0) change_y0 = dy;
        if (dx + dw - 1 > change_x1) change_x1 = dx + dw - 1;
        if (dy + dh - 1 > change_y1) change_y1 = dy + dh - 1;
    }
    damage(FL_DAMAGE_USER1, x() + change_x0 * zoom, y() + change_y0 * zoom,
           (change_x1 - change_x0 + 1) * zoom, (change_y1 - change_y0 + 1) * zoom);
}

void image_box::draw() {
    int dx = 0, dy = 0, dw = LCD_WIDTH, dh = LCD_HEIGHT;
    if (!(damage() & FL_DAMAGE_ALL) && change_x1 >= change_x0) {
        dx = change_x0, dy = change_y0;
        dw = change_x1 - change_x0 + 1, dh = change_y1 - change_y0 + 1;
    }
    paint_image(x(), y(), dx, dy, dw, dh);
    change_x0 = change_y0 = 0, change_x1 = change_y1 = -1;
}

class mywin : public Fl_Window {
  public:
    mywin(int w, int h) : Fl_Window(w, h) {}
    int handle(int event) override;

  private:
    int handle_key(int event);
    int handle_mouse(int event);
    static int event_key_or_text();
    int dragged_stick = 0; // input 1..4 whose value box the mouse drags, 0 for none
    s32 drag_start_value = 0;
    int drag_start_x = 0, drag_start_y = 0;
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
        // The text size of the panel, made smaller where a long value would be clipped.
        int room = w() - Fl::box_dw(box()) - 2, size = VALUE_TEXT_SIZE;
        fl_font(FL_HELVETICA, size);
        while (size > MIN_TEXT_SIZE && fl_width(text) > room)
            fl_font(FL_HELVETICA, --size);
        fl_draw(text, x() + Fl::box_dx(box()) + 1, y(), room, h(), FL_ALIGN_LEFT | FL_ALIGN_INSIDE,
                NULL, 0);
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

// The value panel's places at zoom 1; a larger screen pushes the panel to the right.
static int panel_x[NUM_TX_INPUTS + NUM_OUT_CHANNELS];

static void place_widgets(void) {
    const int shift = LCD_WIDTH * (zoom - 1);
    main_window->size(window_width(), window_height());
    image_ypos = (window_height() - LCD_HEIGHT * zoom) / 2;
    image->resize(0, image_ypos, LCD_WIDTH * zoom, LCD_HEIGHT * zoom);
    for (int i = 0; i < NUM_TX_INPUTS + NUM_OUT_CHANNELS; i++) {
        Fl_Widget *box =
            (Fl_Widget *)(i < NUM_TX_INPUTS ? gui.raw[i] : gui.final[i - NUM_TX_INPUTS]);
        if (!panel_x[i]) panel_x[i] = box->x();
        box->position(panel_x[i] + shift, box->y());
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

// Prints what the value panel shows, one value per line.
static void print_values(void) {
    printf("Inputs:\n");
    for (int i = 0; i < NUM_TX_INPUTS; i++)
        printf("%s=%s\n", raw_labels[i], ((value_field *)gui.raw[i])->value());
    printf("Channels:\n");
    for (int ch = 0; ch < NUM_OUT_CHANNELS; ch++)
        printf("%s=%s\n", final_labels[ch], ((value_field *)gui.final[ch])->value());
    printf("Touch: %s %d,%d\n", SPITouch_IRQ() ? "down" : "up", SPITouch_GetCoords().x,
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

// The whole window as it is on the display: screen (zoomed) and value panel.
static void save_window_shot(void) {
    char path[PATH_MAX + 32];
    int w = main_window->w(), h = main_window->h();
    Fl::flush();
    main_window->make_current();
    uchar *rgb = fl_read_image(NULL, 0, 0, w, h);
    if (rgb && EMU_SaveWindowShot(start_dir, rgb, w, h, path, sizeof(path)))
        printf("Window screenshot saved: %s\n", path);
    else
        printf("Window screenshot failed: %s\n", rgb ? path : "cannot read the window");
    delete[] rgb;
    fflush(stdout);
}

static void place_widgets(void);

void EMU_SetZoom(int factor) {
    if (factor < 1 || factor > EMU_MAX_ZOOM) return;
    zoom = factor;
    if (!main_window) return;
    place_widgets();
    main_window->redraw();
}

static bool telemetry_at_start;

void EMU_OpenTelemetryPanelAtStart(void) {
    telemetry_at_start = true;
}

int EMU_Zoom(void) {
    return zoom;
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
            if (Fl::event_state(FL_SHIFT))
                save_window_shot();
            else
                save_screenshot();
            return 1;
        }
        if (Fl::event_key() == ZOOM_KEY) {
            EMU_SetZoom(zoom % EMU_MAX_ZOOM + 1);
            return 1;
        }
        if (Fl::event_key() == TELEMETRY_KEY) {
            TELEMPANEL_Toggle();
            return 1;
        }
        if (Fl::event_key() == PRINT_VALUES_KEY) {
            update_channels(NULL);
            print_values();
            TELEMPANEL_Print();
            fflush(stdout);
            return 1;
        }
        if (handle_key(event)) return 1;
        break;
    case FL_KEYUP:
        if (handle_key(event)) return 1;
        break;
    case FL_PUSH:
    case FL_DRAG:
    case FL_RELEASE:
    case FL_MOUSEWHEEL:
        return handle_mouse(event);
    case FL_FOCUS:
    case FL_UNFOCUS:
        return 1;
    default:
        break;
    }
    return Fl_Window::handle(event);
}

// The stick input (1..4) whose value box is at the mouse, or 0.
static int stick_box_at_mouse(void) {
    for (int i = 0; i < 4; i++)
        if (Fl::event_inside((Fl_Widget *)gui.raw[i])) return i + 1;
    return 0;
}

// Over a stick's value box the mouse moves that stick: dragging right or up raises it by 1 %
// per pixel, the wheel by 1 % per notch; a drag with the right button springs back to the
// centre when let go. Everywhere else the mouse is the pen on the touch screen.
int mywin::handle_mouse(int event) {
    if (event == FL_MOUSEWHEEL) {
        int stick = stick_box_at_mouse();
        if (!stick) return 0;
        EMU_SetStick(stick, CHAN_ReadInput(stick) - Fl::event_dy() * STICK_DRAG_STEP);
        return 1;
    }
    if (event == FL_PUSH) {
        // The keys belong to the transmitter again, even after typing into the telemetry panel.
        if (Fl::focus() != this) Fl::focus(this);
        dragged_stick = stick_box_at_mouse();
        drag_start_value = dragged_stick ? CHAN_ReadInput(dragged_stick) : 0;
        drag_start_x = Fl::event_x(), drag_start_y = Fl::event_y();
    }
    if (dragged_stick) {
        int travel = (Fl::event_x() - drag_start_x) - (Fl::event_y() - drag_start_y);
        EMU_SetStick(dragged_stick, drag_start_value + travel * STICK_DRAG_STEP);
        if (event == FL_RELEASE) {
            if (Fl::event_button() == FL_RIGHT_MOUSE) EMU_SetStick(dragged_stick, 0);
            dragged_stick = 0;
        }
        return 1;
    }
    if (event == FL_RELEASE) {
        EMU_MouseRelease();
        return 1;
    }
    int x = Fl::event_x() < 0 ? 0 : Fl::event_x() / zoom;
    int y = Fl::event_y() < image_ypos ? 0 : (Fl::event_y() - image_ypos) / zoom;
    EMU_TouchAt(x, y);
    return 1;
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
    main_window = new mywin(window_width(), window_height());
    main_window->label("Tavrin");
    image = new image_box(0, EMU_IMAGE_Y, LCD_WIDTH, LCD_HEIGHT);
    create_value_panel();
    main_window->end();
    place_widgets();
    TELEMPANEL_Init(main_window->x() + main_window->w() + 8, main_window->y());
    GAMEPAD_Start();
    main_window->callback(close_window);
    Fl::add_check(update_channels);
    main_window->show();
    if (telemetry_at_start) TELEMPANEL_Toggle();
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
