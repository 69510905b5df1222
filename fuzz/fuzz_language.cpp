// Language files of any bytes: loading one never crashes, overflows or hangs; and every name,
// dialog and the language list drawn with its translations stays inside its buffers and on the
// screen.

#include "target/sim/sim.h"
#include "config/language.h"
#include "config/model.h"
#include "datalog.h"
#include "gui/gui.h"
#include "inputs.h"
#include "mixer.h"
#include "pages/320x240x16/dialogs.h"
#include "pages/320x240x16/pages.h"
#include "protocol/protocol.h"
#include "telemetry.h"
#include "timer.h"

#include <stdlib.h>
#include <string.h>
#include <string>

namespace {

bool ready = false;

// TELEMETRY_Name, TELEMETRY_ShortName and TIMER_Name are given no size, so they themselves must
// keep a long translation within the buffer. No result is compared here; a write past an array
// shows only in a build that traps it, such as one with AddressSanitizer.
void check_names() {
    char name[INPUT_NAME_LEN];
    // Tries all 256 values of a byte, whether or not a source has that number.
    for (unsigned src = 0; src < 256; src++) {
        INPUT_SourceName(name, sizeof(name), src);
        INPUT_SourceNameAbbrevSwitch(name, sizeof(name), src);
    }
    char telem[TELEM_STR_LEN];
    for (int i = 0; i < 256; i++) {
        TELEMETRY_Name(telem, i);
        TELEMETRY_ShortName(telem, i);
    }
    char timer[TIMER_STR_LEN];
    for (unsigned i = 0; i < NUM_TIMERS; i++)
        TIMER_Name(timer, i);
    char item[40];
    for (int i = 0; i < DLOG_LAST; i++)
        DATALOG_Source(item, sizeof(item), i);
    for (int i = 0; i < DLOG_RATE_LAST; i++)
        DATALOG_RateString(i);
}

void draw_dialogs() {
    // Static, so that the lambda below can use it without a capture; a capturing lambda would not
    // convert to the plain function pointers in show. Entries not listed are null.
    static const char *missing[TX_MODULE_LAST + 1] = {"CYRF6936", "A7105"};
    void (*const show[])(void) = {
        PAGE_ShowSafetyDialog,
        [] { PAGE_ShowBindingDialog(0); },
        PAGE_ShowLowBattDialog,
        [] { PAGE_ShowModuleDialog(missing); },
        [] { PAGE_ShowWarning(_tr("Warning"), _tr("Missing Modules:\n")); },
    };
    for (auto fn : show) {
        fn();
        GUI_RefreshScreen();
        GUI_RemoveAllObjects();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!ready) {
        sim::Reset();
        sim::MakeFileSystem();
        FS_Mount(NULL, NULL);
        memset(&Model, 0, sizeof(Model));
        for (int i = 0; i < NUM_SAFETY; i++)
            Model.safety[i] = SAFE_MIN; // every source unsafe: the safety dialog is full
        Model.num_channels = NUM_OUT_CHANNELS;
        MIXER_Init();
        PAGE_Init();
        ready = true;
    }
    sim::ClearConsole();
    sim::WriteFile("language/lang.fz", std::string((const char *)data, size));
    CONFIG_ReadLang(1);
    check_names();
    draw_dialogs();
    PAGE_ChangeByID(PAGEID_LANGUAGE, 0);
    GUI_RefreshScreen();
    // Leaves the language list while this file's strings are still loaded, so the next input
    // starts from the main page.
    PAGE_ChangeByID(PAGEID_MAIN, 0);
    GUI_RefreshScreen();
    // Returns to language 0 so that these strings do not carry over to the next input in the same
    // process.
    CONFIG_ReadLang(0);
    return 0;
}
