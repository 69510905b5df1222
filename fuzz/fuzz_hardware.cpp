// Hardware module files of any bytes: reading them (with the settings they are read with) never
// crashes, overflows or hangs, and the module bits stay within the modules there are.

#include "target/sim/sim.h"
#include "config/hardware.h"
#include "config/tx.h"
#include "mixer.h"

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
    sim::WriteFile("hardware.ini", std::string((const char *)data, size));
    CONFIG_LoadTx();
    if (Transmitter.module_poweramp >> TX_MODULE_LAST) abort();
    if (Transmitter.extra_hardware & ~(VIBRATING_MOTOR | FORCE_MODULES)) abort();
    return 0;
}
