// Theme files of any bytes: reading them never crashes, overflows or hangs, and leaves every
// font index inside the font table.

#include "target/sim/sim.h"
#include "config/display.h"
#include "screen/320x240x16/lcd_string.h"

#include <stdlib.h>
#include <string>

namespace {
bool ready = false;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!ready) {
        sim::Reset();
        sim::MakeFileSystem();
        FS_Mount(NULL, NULL);
        ready = true;
    }
    sim::ClearConsole();
    sim::WriteFile("media/config.ini", std::string((const char *)data, size));
    CONFIG_ReadDisplay();
    for (int i = 0; i < NUM_LABEL_STYLES; i++)
        if (Display.font[i].font > NUM_FONTS) abort();
    if (Display.keyboard.font > NUM_FONTS || Display.listbox.font > NUM_FONTS) abort();
    return 0;
}
