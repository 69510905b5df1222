// Layout files of any bytes: reading them never crashes, overflows or hangs, leaves the elements
// packed and of known kinds, and the layout section written from them reads back to the same
// elements.

#include "target/sim/sim.h"
#include "config/model.h"

#include <stdlib.h>
#include <string.h>
#include <string>

namespace {

bool ready = false;

unsigned word(const struct elem &e) {
    return e.blob[0] | e.blob[1] << 8 | e.blob[2] << 16;
}

bool used(const struct elem &e) {
    return word(e) & 0x3FFFF;
}

// What the layout section keeps of an element: place, kind and source.
bool same(const struct elem &a, const struct elem &b) {
    if (word(a) != word(b) || a.src != b.src) return false;
    unsigned type = (word(a) >> 18) & 0xF;
    return type != 2 || (a.extra[0] == b.extra[0] && a.extra[1] == b.extra[1]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!ready) {
        sim::Reset();
        sim::MakeFileSystem();
        FS_Mount(NULL, NULL);
        sim::WriteFile("models/model1.ini", "name=F\n");
        CONFIG_ReadModel(1);
        ready = true;
    }
    sim::ClearConsole();
    sim::WriteFile("layout/fuzz.ini", std::string((const char *)data, size));
    CONFIG_ReadLayout("layout/fuzz.ini");
    bool free_seen = false;
    for (const struct elem &e : Model.pagecfg2.elem) {
        if (!used(e)) {
            free_seen = true;
            continue;
        }
        if (free_seen || ((word(e) >> 18) & 0xF) > 8 || (word(e) >> 22)) abort();
    }
    struct PageCfg2 read = Model.pagecfg2;
    CONFIG_WriteModel(1);
    CONFIG_ReadLayout("models/model1.ini");
    for (int i = 0; i < NUM_ELEMS; i++)
        if (!same(read.elem[i], Model.pagecfg2.elem[i])) abort();
    return 0;
}
