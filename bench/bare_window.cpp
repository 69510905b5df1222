// The anchor of the idle figures: a bare FLTK window of the emulator's size with a 1 kHz timer,
// the least a desktop window that keeps a 1 ms tick can cost.

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

static void tick(void *) {
    Fl::repeat_timeout(0.001, tick);
}

int main() {
    Fl_Window window(660, 284, "bare");
    window.show();
    Fl::add_timeout(0.001, tick);
    return Fl::run();
}
