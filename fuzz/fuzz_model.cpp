// Model files and templates of any bytes: reading them never crashes, overflows or hangs; the
// mixer table comes out packed with every mixer on a channel; and what is written back reads
// again to the same file once the first write has settled it.

#include "target/sim/sim.h"
#include "config/model.h"
#include "mixer.h"
#include "protocol/protocol.h"

#include <stdlib.h>
#include <string.h>
#include <string>

namespace {

bool ready = false;

void check_model() {
    int used = 0;
    while (used < NUM_MIXERS && (Model.mixers[used].src & 0x7F))
        used++;
    for (int i = 0; i < NUM_MIXERS; i++) {
        if (i < used && Model.mixers[i].dest >= NUM_CHANNELS) abort();
        if (i >= used && (Model.mixers[i].src & 0x7F)) abort();
    }
    if (!memchr(Model.name, 0, sizeof(Model.name)) || !memchr(Model.icon, 0, sizeof(Model.icon)))
        abort();
    for (const char *name : Model.virtname)
        if (!memchr(name, 0, sizeof(Model.virtname[0]))) abort();
    if (Model.icon[0] && strncmp(Model.icon, "modelico/", 9) != 0) abort();
    // No part of the icon path leads out of the icon folder.
    for (const char *part = Model.icon; *part;) {
        size_t len = strcspn(part, "/\\");
        if (len == 2 && part[0] == '.' && part[1] == '.') abort();
        part += len + (part[len] ? 1 : 0);
    }
}

std::string write_and_read() {
    CONFIG_WriteModel(1);
    std::string text = sim::ReadFile("models/model1.ini");
    CONFIG_ReadModel(1);
    check_model();
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!ready) {
        sim::Reset();
        sim::MakeFileSystem();
        FS_Mount(NULL, NULL);
        for (int i = CYRF6936; i <= NRF24L01; i++)
            Transmitter.module_enable[i].port = 0xAAAAAAAA;
        Transmitter.module_poweramp = 0x0F;
        sim::WriteFile("layout/default.ini", "[gui-320x240]\nModel=10,40\n");
        ready = true;
    }
    std::string text((const char *)data, size);
    sim::ClearConsole();

    sim::WriteFile("models/model1.ini", text);
    CONFIG_ReadModel(1);
    check_model();
    write_and_read();
    std::string settled = write_and_read();
    if (write_and_read() != settled) abort();

    sim::WriteFile("template/fuzz.ini", text);
    CONFIG_ReadTemplate("fuzz.ini");
    check_model();
    return 0;
}
