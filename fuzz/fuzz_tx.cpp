// Transmitter settings of any bytes: reading them never crashes, overflows or hangs; every value
// comes out inside its range; and what is written back reads again to the same record.

#include "target/sim/sim.h"
#include "config/tx.h"
#include "mixer.h"

#include <stdlib.h>
#include <string.h>
#include <string>

namespace {

bool ready = false;

void check_ranges() {
    const struct Transmitter &t = Transmitter;
    if (t.current_model < 1) abort();
    if (t.mode < MODE_1 || t.mode > MODE_4) abort();
    if (t.backlight > 10 || t.contrast > 10 || t.volume > 10) abort();
    if (t.music_shutdown > 1 || t.vibration_state > 1 || t.power_alarm > 60) abort();
    if (t.batt_alarm < 3300 || t.batt_alarm > 12000 || t.batt_critical > 12000) abort();
    if (t.batt_warning_interval > 60) abort();
    if (t.auto_dimmer.timer > 120000 || t.auto_dimmer.backlight_dim_value > 10) abort();
    const struct CountDownTimerSettings &c = t.countdown_timer_settings;
    if (c.prealert_time > 60000 || c.prealert_interval > 60000 || c.timeup_interval > 60000)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!ready) {
        sim::Reset();
        sim::MakeFileSystem();
        FS_Mount(NULL, NULL);
        sim::WriteFile("models/model2.ini", "name=Two\n");
        ready = true;
    }
    sim::ClearConsole();
    sim::WriteFile("tx.ini", std::string((const char *)data, size));
    CONFIG_LoadTx();
    check_ranges();
    struct Transmitter read = Transmitter;
    CONFIG_WriteTx();
    memset(&Transmitter, 0x5A, sizeof(Transmitter));
    CONFIG_LoadTx();
    if (memcmp(&read, &Transmitter, sizeof(Transmitter)) != 0) abort();
    return 0;
}
