// Sound files of any bytes: every tune reads without a crash, overflow or hang, plays a bounded
// number of notes, each at a frequency the buzzer can play, and ends.

#include "target/sim/sim.h"
#include "music.h"
#include "mixer.h"

#include <stdlib.h>
#include <string>

namespace {
bool ready = false;
const int kMostNotes = 1000; // far more than any tune holds
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!ready) {
        sim::Reset();
        sim::MakeFileSystem();
        FS_Mount(NULL, NULL);
        Transmitter.volume = 10;
        ready = true;
    }
    sim::ClearConsole();
    sim::WriteFile("media/sound.ini", std::string((const char *)data, size));
    for (int m = 0; m < MUSIC_TOTAL; m++) {
        MUSIC_Play((enum Music)m);
        int notes = 0;
        while (next_note_cb() != 0)
            if (++notes > kMostNotes) abort();
    }
    MUSIC_Beep("c4", 100, 50, 3);
    int notes = 0;
    while (next_note_cb() != 0)
        if (++notes > kMostNotes) abort();
    for (const sim::Note &n : sim::Notes())
        if (n.freq > 20000) abort();
    return 0;
}
