// Boots the firmware on the simulated host with a file system and a few button presses, and
// writes the screen it shows then as a screenshot, for comparing with the real window's.
//   sim_frame FILESYSTEM_DIR OUT_DIR STEP...
// A step is "wait:MS" or "press:BUTTON" (ENTER, EXIT, UP, DOWN, LEFT, RIGHT). The screenshot is
// OUT_DIR/screenshot001.bmp, its path printed.

#include "target/sim/sim.h"
#include "buttons.h"
#include "mixer.h"
#include "target/common/emu/hardware.h"
#include "target/common/emu/screenshot.h"

#include <filesystem>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>

static u32 button_mask(const std::string &name) {
    static const struct {
        const char *name;
        int button;
    } buttons[] = {{"ENTER", BUT_ENTER}, {"EXIT", BUT_EXIT}, {"UP", BUT_UP},
                   {"DOWN", BUT_DOWN},   {"LEFT", BUT_LEFT}, {"RIGHT", BUT_RIGHT}};
    for (const auto &b : buttons)
        if (name == b.name) return CHAN_ButtonMask(b.button);
    fprintf(stderr, "unknown button %s\n", name.c_str());
    exit(2);
}

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s FILESYSTEM_DIR OUT_DIR STEP...\n", argv[0]);
        return 2;
    }
    std::string fs_dir = std::filesystem::absolute(argv[1]).string();
    std::string out_dir = std::filesystem::absolute(argv[2]).string();
    sim::Reset();
    std::string root = sim::MakeFileSystem();
    std::filesystem::copy(fs_dir, root,
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
    sim::Boot(1);
    for (int i = 3; i < argc; i++) {
        std::string step = argv[i];
        if (step.rfind("wait:", 0) == 0) {
            sim::Advance((u32)atoi(step.c_str() + 5));
        } else if (step.rfind("press:", 0) == 0) {
            sim::SetButtons(button_mask(step.substr(6)));
            sim::Advance(50);
            sim::SetButtons(0);
        } else {
            fprintf(stderr, "unknown step %s\n", step.c_str());
            return 2;
        }
    }
    char path[512];
    if (!EMU_SaveScreenshot(out_dir.c_str(), gui.image, path, sizeof(path))) return 1;
    printf("%s\n", path);
    sim::Reset();
    return 0;
}
