// The desktop emulator's process entry: reads the command line, checks that there is a display
// for the window, then starts the firmware.

#include "main.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void print_usage(const char *program) {
    printf(
        "Usage: %s [--help]\n"
        "Runs the Tavrin transmitter firmware in a window. Start it in the directory that\n"
        "holds " FILESYSTEM_ROOT "; without it the transmitter starts in USB mode.\n"
        "\n"
        "Keys: sticks q/a w/s e/d r/f, switches x c v z b n, trims Shift+A Q D E S W F R G T H Y,\n"
        "arrows, Enter and Escape as buttons, ' or \\ power off; the mouse is the touch screen.\n",
        program);
}

int main(int argc, char **argv) {
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
            print_usage(argv[0]);
            return 0;
        }
        fprintf(stderr, "%s: unknown option '%s' (try --help)\n", argv[0], argv[i]);
        return 2;
    }
    const char *display = getenv("DISPLAY");
    if (!display || !*display) {
        fprintf(stderr, "No display: the emulator opens a window and needs an X display "
                        "(DISPLAY is not set). Run it on a desktop, or under xvfb-run.\n");
        return 1;
    }
    fflush(stdout);
    firmware_main();
}
