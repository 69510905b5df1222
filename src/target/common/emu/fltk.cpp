// The desktop window (FLTK) and the clock and power services that live beside it.

#include "target/common/emu/hardware.h"
#include "target/common/emu/interrupt.h"
#include "target/common/emu/tick.h"
#include "config/language.h"
#include "config/model.h"
#include "config/tx.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Window.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>
#include <stdlib.h>
#include <sys/time.h>

#define WINDOW_WIDTH (LCD_WIDTH + 340)
#define WINDOW_HEIGHT 284
#define TICK_FIRST_US 100000
#define TICK_PERIOD_US 1000

class image_box : public Fl_Box {
  public:
    image_box(int x, int y, int w, int h) : Fl_Box(x, y, w, h) {}
    void draw() override { fl_draw_image(gui.image, x(), y(), LCD_WIDTH, LCD_HEIGHT, 3, 0); }
};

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
        redraw();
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

void LCD_Init(void) {
    EMU_ResetHardware();
    main_window = new mywin(WINDOW_WIDTH, WINDOW_HEIGHT);
    main_window->label("Tavrin");
    image = new image_box(0, EMU_IMAGE_Y, LCD_WIDTH, LCD_HEIGHT);
    main_window->end();
    main_window->callback(close_window);
    main_window->show();
    Fl::check();
    gui.init = 1;
}

void LCD_DrawStart(unsigned x0, unsigned y0, unsigned x1, unsigned y1, enum DrawDir dir) {
    EMU_DrawWindow(x0, y0, x1, y1, dir);
    Fl::check();
    Fl::flush();
}

void LCD_ForceUpdate(void) {
    if (!EMU_TakeImageChanged()) return;
    image->redraw();
    Fl::check();
}

void CLOCK_Init(void) {
    TICK_Reset();
    if (!IRQ_StartPeriodic(ALARMhandler, TICK_FIRST_US, TICK_PERIOD_US)) {
        tfp_printf("Couldn't start timer");
        exit(1);
    }
}

u32 CLOCK_getms(void) {
    struct timeval tv;
    gettimeofday(&tv, NULL);
    return (u32)((u64)tv.tv_sec * 1000 + (u64)tv.tv_usec / 1000);
}

int PWR_CheckPowerSwitch(void) {
    Fl::check();
    return gui.powerdown;
}

void PWR_Sleep(void) { Fl::wait(0.1); }

void PWR_Shutdown(void) { exit(0); }

s32 CHAN_ReadInput(int channel) { return EMU_ReadInput(channel); }

s32 CHAN_ReadRawInput(int channel) { return EMU_ReadInput(channel); }
