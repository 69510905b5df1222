// Data logs of any bytes and length: opening one and logging into it never crashes, overflows or
// hangs, never grows or shortens the file, and what is found as its end lies inside it.

#include "target/sim/sim.h"
#include "config/model.h"
#include "datalog.h"
#include "mixer.h"

#include <stdlib.h>
#include <string.h>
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
    // The first bytes choose the logged items and the rate; the rest is the file.
    memset(&Model, 0, sizeof(Model));
    size_t pick = size < sizeof(Model.datalog.source) + 1 ? size : sizeof(Model.datalog.source) + 1;
    if (pick) Model.datalog.rate = data[0] % (DLOG_RATE_LAST + 1);
    if (pick > 1) memcpy(Model.datalog.source, data + 1, pick - 1);
    Model.datalog.enable = 0; // always on
    std::string file((const char *)data + pick, size - pick);
    sim::WriteFile("datalog.bin", file);
    DATALOG_Init();
    int remaining = DATALOG_Remaining();
    if (remaining < 0 || (size_t)remaining > file.size()) abort();
    for (int i = 0; i < 20; i++) {
        sim::Advance(1000);
        DATALOG_Update();
    }
    DATALOG_UpdateState();
    sim::Advance(5000);
    DATALOG_Update();
    DATALOG_Init(); // closes the file before it is read back
    if (sim::ReadFile("datalog.bin").size() != file.size()) abort();
    return 0;
}
