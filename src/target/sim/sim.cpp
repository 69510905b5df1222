/*
 * Runs the firmware on a thread of its own against a virtual clock and stands in for its hardware
 * services. Control changes hands in lockstep: the test asks for some milliseconds, the firmware
 * runs until its sleeps have used them up, then it waits while the test looks at the results. Time
 * passes only through one function, which also fires the scheduled calls, the alarm handler and
 * the sound countdown. Both sides share one state object, without a lock, because they never run
 * at once. Reset comes first, then the file system and inputs, then Boot.
 */
#include "target/sim/sim.h"
#include "target/common/emu/chips.h"
#include "target/common/emu/hardware.h"
#include "target/common/emu/radiolog.h"
#include "target/common/emu/tick.h"
#include "main.h"
#include "mixer.h"
#include "protocol/protocol.h"
#include "screen/320x240x16/filecache.h"
#include "screen/320x240x16/lcd_string.h"

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdlib.h>
#include <thread>
#include <unistd.h>

namespace {

// Thrown through the firmware to end it: a shutdown, or the test throwing the firmware away.
struct Shutdown {};
// Unlike Shutdown, this leaves the exit code and the exited flag alone, so a firmware thrown away
// does not look like one that turned itself off.
struct Killed {};

struct Answer {
    std::vector<u8> reply;
    // Periods still to be answered: counted down when above 0, spent at 0, without limit when
    // negative.
    int times;
};

// Everything that Reset puts back with a single assignment. The thread's own flags stay outside
// it, since they must outlive that assignment.
struct State {
    u64 now_us = 0;
    u32 start_ms = 0;
    bool input_set[NUM_TX_INPUTS + 1] = {};
    s32 input_value[NUM_TX_INPUTS + 1] = {};
    std::string console;
    std::vector<sim::BusEvent> bus;
    // Module whose select pin is low, or -1 when the bus is idle or the pin belongs to no module.
    int selected = -1;
    // True from a select until the first transfer, whose byte is taken as the command.
    bool period_start = false;
    std::vector<u8> pending_reply;
    std::map<std::pair<int, int>, Answer> answers;
    std::map<std::pair<int, int>, std::deque<u8>> answers_in_turn;
    bool chip_present[TX_MODULE_LAST] = {true, true, true, true, true};
    std::vector<sim::Note> notes;
    unsigned freq = 0, volume = 0;
    bool sound_on = false;
    s64 sound_left_us = 0;
    u16 (*next_note)(void) = nullptr;
    s32 rtc_delta = 0;
    unsigned millivolts = 5000;
    bool loopback = false;
    bool plain_echo = false;
    std::vector<std::pair<u32, void (*)(void)>> scheduled;
};

State st;

// The firmware thread and the test hand control to each other; only the holder runs.
std::mutex baton;
std::condition_variable baton_cv;
bool firmware_turn = false;
bool firmware_alive = false;
bool kill_firmware = false;
bool firmware_exited = false;
int exit_code = -1;
// Clock value at which the firmware thread has to hand control back.
u64 run_until_us = 0;
std::thread firmware_thread;
thread_local bool on_firmware_thread = false;

std::string fs_dir; // temporary directory holding filesystem/zarn8

// Called by the side that holds the turn; returns when the other side gives it back. The
// firmware's last act is to set firmware_turn to false, so a test waiting here also wakes when the
// firmware ends.
void give_turn(bool to_firmware) {
    std::unique_lock<std::mutex> lock(baton);
    firmware_turn = to_firmware;
    baton_cv.notify_all();
    baton_cv.wait(lock, [&] { return firmware_turn != to_firmware; });
}

void yield_to_test() {
    give_turn(false);
    // Checked right after waking, so the exception unwinds the firmware's own stack from the point
    // where it slept.
    if (kill_firmware) throw Killed();
}

void sound_tick() {
    if (!st.sound_on) return;
    st.sound_left_us -= 1000;
    if (st.sound_left_us > 0) return;
    // The callback gives the length of the next note in ms, and 0 or no callback ends the tune.
    u16 next = st.next_note ? st.next_note() : 0;
    if (!next) {
        st.sound_on = false;
        return;
    }
    // Logged after the callback, so a frequency it has just set belongs to this note.
    st.notes.push_back({CLOCK_getms(), st.freq, st.volume, next});
    st.sound_left_us += (s64)next * 1000;
}

void run_scheduled() {
    u32 now = CLOCK_getms();
    for (size_t i = 0; i < st.scheduled.size();) {
        // The signed difference keeps working when the 32-bit clock wraps: at now = 5, a call set
        // for 0xFFFFFFFE is 7 ms late and runs.
        if ((s32)(now - st.scheduled[i].first) >= 0) {
            void (*fn)(void) = st.scheduled[i].second;
            // Removed before the call, as fn may schedule more and move the vector's storage. The
            // index stays, because the next entry has slid into this place.
            st.scheduled.erase(st.scheduled.begin() + (long)i);
            fn();
        } else {
            i++;
        }
    }
}

// Moves the clock on, running the tick for every millisecond boundary crossed.
void pass_time(u64 us) {
    u64 end = st.now_us + us;
    while (st.now_us < end) {
        // From 2500 us, passing 1000 us ticks once at 3000 and stops at 3500. A boundary exactly
        // at the end still ticks.
        u64 boundary = (st.now_us / 1000 + 1) * 1000;
        if (boundary > end) {
            st.now_us = end;
            break;
        }
        // The clock moves first, so the handlers below read the new millisecond.
        st.now_us = boundary;
        run_scheduled();
        ALARMhandler();
        sound_tick();
    }
    // Looked at only after the whole wait, so a firmware sleeping 50 ms with 1 ms left runs all 50
    // and the test sees the clock beyond what it asked for.
    if (on_firmware_thread && st.now_us >= run_until_us) yield_to_test();
}

void firmware_body() {
    on_firmware_thread = true;
    {
        // The new thread must not touch the firmware before Boot hands it the first turn.
        std::unique_lock<std::mutex> lock(baton);
        baton_cv.wait(lock, [] { return firmware_turn; });
    }
    try {
        firmware_main();
    } catch (const Shutdown &) {
        exit_code = 0;
        firmware_exited = true;
    } catch (const Killed &) {}
    // The last handover does not wait for an answer. Both flags change under the lock, which
    // releases a test waiting in give_turn or in stop_firmware.
    std::unique_lock<std::mutex> lock(baton);
    firmware_alive = false;
    firmware_turn = false;
    baton_cv.notify_all();
}

void stop_firmware() {
    // A firmware that ended by itself still has a joinable thread, and assigning a new std::thread
    // over it would terminate the program.
    if (!firmware_thread.joinable()) return;
    if (firmware_alive) {
        // Set before the turn is given, so the firmware finds it as soon as it wakes in
        // yield_to_test.
        kill_firmware = true;
        std::unique_lock<std::mutex> lock(baton);
        firmware_turn = true;
        baton_cv.notify_all();
        baton_cv.wait(lock, [] { return !firmware_alive; });
    }
    firmware_thread.join();
    kill_firmware = false;
}

void remove_file_system() {
    if (fs_dir.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(fs_dir, ec);
    fs_dir.clear();
}

int module_of(const struct mcu_pin *pin) {
    // The address is tried first, so modules that share a port and pin are still told apart when
    // the caller passes the table's own entry.
    for (int i = 0; i < TX_MODULE_LAST; i++)
        if (&Transmitter.module_enable[i] == pin) return i;
    for (int i = 0; i < TX_MODULE_LAST; i++) {
        const struct mcu_pin &m = Transmitter.module_enable[i];
        if (m.port == pin->port && m.pin == pin->pin) return i;
    }
    return -1;
}

// An empty directory to start in, so that no file system is found unless a test makes one.
const std::string &empty_start_dir() {
    static std::string dir;
    if (dir.empty()) {
        char templ[] = "/tmp/tavrin-sim-start-XXXXXX";
        if (!mkdtemp(templ)) abort();
        dir = templ;
        atexit([] { rmdir(empty_start_dir().c_str()); });
    }
    return dir;
}

} // namespace

namespace sim {

void Reset(u32 start_ms) {
    // The firmware has to be gone before the state its thread uses is replaced.
    stop_firmware();
    const std::string &start_dir = empty_start_dir();
    // Leaves the temporary file system before it is deleted, as it may be the working directory.
    if (chdir(start_dir.c_str()) != 0) abort();
    remove_file_system();
    st = State();
    st.start_ms = start_ms;
    firmware_exited = false;
    exit_code = -1;
    TICK_Reset();
    EMU_ResetHardware();
    EMUCHIP_Reset();
    FONT_Reset(); // the open font belongs to the file system of the test before
    FCACHE_Forget();
    EMU_WatchdogHook = nullptr;
    priority_ready = 0;
}

std::string MakeFileSystem() {
    remove_file_system();
    char templ[] = "/tmp/tavrin-sim-XXXXXX";
    if (!mkdtemp(templ)) abort();
    fs_dir = templ;
    FCACHE_Forget();
    std::string root = fs_dir + "/" FILESYSTEM_ROOT;
    for (const char *sub : {"models", "template", "layout", "modelico", "media", "language"})
        std::filesystem::create_directories(root + "/" + sub);
    // The firmware finds FILESYSTEM_ROOT relative to the working directory, so this must happen
    // before Boot.
    if (chdir(fs_dir.c_str()) != 0) abort();
    return root;
}

static std::string root_path(const std::string &path) {
    return fs_dir + "/" FILESYSTEM_ROOT "/" + path;
}

void WriteFile(const std::string &path, const std::string &text) {
    std::ofstream out(root_path(path), std::ios::binary);
    out << text;
    FCACHE_ForgetFile(path.c_str());
}

void RemoveFile(const std::string &path) {
    std::remove(root_path(path).c_str());
    FCACHE_ForgetFile(path.c_str());
}

// A missing file reads as an empty string, just like an empty one.
std::string ReadFile(const std::string &path) {
    std::ifstream in(root_path(path), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

u32 Now() {
    return CLOCK_getms();
}

void Advance(u32 ms) {
    // Only the test may call this; from the firmware thread it would be handing the turn to
    // itself.
    if (on_firmware_thread) abort(); // the firmware waits through PWR_Sleep and _usleep
    if (!firmware_alive) {
        // With no firmware running, the ticks run on the caller's thread, which lets a test drive
        // single functions.
        pass_time((u64)ms * 1000);
        return;
    }
    run_until_us = st.now_us + (u64)ms * 1000;
    give_turn(true);
}

void TickOnWatchdog(bool on) {
    // Each call of the hook is worth 1 ms, so a loop that watches the clock can end without
    // sleeping.
    void (*tick_one_ms)(void) = [] { pass_time(1000); };
    EMU_WatchdogHook = on ? tick_one_ms : nullptr;
}

void Schedule(u32 at_ms, void (*fn)(void)) {
    st.scheduled.push_back({at_ms, fn});
}

// Moves the clock without ticks: alarm and sound miss these milliseconds, and scheduled calls that
// fell due wait for the next tick.
void Pause(u32 ms) {
    st.now_us += (u64)ms * 1000;
}

void Boot(u32 ms) {
    stop_firmware();
    // The flags are set before the thread exists, since it reads firmware_turn at once and Advance
    // looks at firmware_alive.
    firmware_alive = true;
    firmware_exited = false;
    firmware_turn = false;
    firmware_thread = std::thread(firmware_body);
    Advance(ms);
}

bool Running() {
    return firmware_alive;
}
bool Exited() {
    return firmware_exited;
}
int ExitCode() {
    return exit_code;
}

// For firmware functions called directly on the test's thread, where firmware_body is not there to
// catch the exception.
bool EndsInShutdown(void (*fn)(void)) {
    try {
        fn();
    } catch (const Shutdown &) {
        return true;
    }
    return false;
}

// Inputs count from 1, hence the arrays' extra element. The value overrides the emulated input
// until ClearInput.
void SetInput(int input, s32 value) {
    if (input < 1 || input > NUM_TX_INPUTS) return;
    st.input_set[input] = true;
    st.input_value[input] = value;
}

void ClearInput(int input) {
    if (input >= 1 && input <= NUM_TX_INPUTS) st.input_set[input] = false;
}

void Key(int key, bool shift) {
    EMU_KeyEvent(key, key, shift, 1);
    EMU_KeyEvent(key, key, shift, 0);
}

void SetButtons(u32 buttons) {
    gui.buttons = buttons;
}

void Touch(int x, int y) {
    gui.mousex = (u16)x;
    gui.mousey = (u16)y;
    gui.mouse = 1;
}

void Release() {
    gui.mouse = 0;
}
void PowerOff() {
    // Only raises the flag; the firmware has to poll the switch and shut down by itself, which
    // takes further Advance calls.
    gui.powerdown = 1;
}

void SetVoltage(unsigned millivolts) {
    st.millivolts = millivolts;
}

std::string Console() {
    return st.console;
}
void ClearConsole() {
    st.console.clear();
}

u32 Pixel(int x, int y) {
    const u8 *p = &gui.image[(y * LCD_WIDTH + x) * 3];
    // Three bytes per pixel, row by row: 0x12, 0x34, 0x56 gives 0x123456. The coordinates must lie
    // on the screen.
    return (u32)p[0] << 16 | (u32)p[1] << 8 | p[2];
}

u32 PixelsDrawn() {
    return EMU_PixelsDrawn();
}

const std::vector<BusEvent> &BusLog() {
    return st.bus;
}

std::vector<BusTransaction> BusTransactions(int module) {
    std::vector<BusTransaction> result;
    bool open = false;
    for (const BusEvent &e : st.bus) {
        if (e.kind == BUS_SELECT) {
            // A negative module takes them all. Selecting another module closes the open
            // transaction, and bytes sent outside one are left out.
            open = module < 0 || e.module == module;
            if (open) result.push_back({e.ms, e.module, {}, {}});
        } else if (e.kind == BUS_DESELECT) {
            open = false;
        } else if ((e.kind == BUS_XFER || e.kind == BUS_READ3WIRE) && open) {
            result.back().out.push_back(e.out);
            result.back().in.push_back(e.in);
        }
    }
    return result;
}

void ClearBusLog() {
    st.bus.clear();
}

void AnswerCommand(int module, u8 command, const std::vector<u8> &reply, int times) {
    // Replaces an earlier reply to the same command, whereas AnswerInTurn adds to its queue.
    st.answers[{module, command}] = {reply, times};
}

void AnswerInTurn(int module, u8 command, const std::vector<u8> &bytes) {
    std::deque<u8> &queue = st.answers_in_turn[{module, command}];
    queue.insert(queue.end(), bytes.begin(), bytes.end());
}

void SetChipPresent(int module, bool present) {
    if (module >= 0 && module < TX_MODULE_LAST) st.chip_present[module] = present;
    EMUCHIP_SetPresent(module, present);
}

void SetLoopback(bool loopback) {
    st.loopback = loopback;
}

void SetPlainEcho(bool echo) {
    st.plain_echo = echo;
}

const std::vector<Note> &Notes() {
    return st.notes;
}
bool SoundPlaying() {
    return st.sound_on;
}

} // namespace sim

// Platform services of the simulated transmitter.

void CLOCK_Init(void) {}

u32 CLOCK_getms(void) {
    // Wraps like a 32-bit counter: started at 0xFFFFFFFF, it reads 0 after 1 ms.
    return st.start_ms + (u32)(st.now_us / 1000);
}

int PWR_CheckPowerSwitch(void) {
    return gui.powerdown;
}

void PWR_Sleep(void) {
    EMU_Idle();
    // Sleeps to the next boundary, 700 us from 2300 but a full 1000 from 2000, so each sleep
    // brings a tick.
    pass_time(1000 - st.now_us % 1000);
}

void PWR_Shutdown(void) {
    throw Shutdown();
}

unsigned PWR_ReadVoltage(void) {
    return st.millivolts;
}

void _usleep(u32 usec) {
    pass_time(usec);
}

void printstr(char *ptr, int len) {
    st.console.append(ptr, (size_t)len);
}

// The simulated real-time clock starts at a fixed host time and runs with the virtual clock.
#define SIM_HOST_TIME  1700000000
#define RTC_EPOCH_2012 1325376000

static s32 host_seconds() {
    // Counts from the virtual clock alone; the start_ms given to Reset does not shift it.
    return (s32)(SIM_HOST_TIME + st.now_us / 1000000);
}

void RTC_Init(void) {
    // The clock then counts seconds since the start of 2012, 374624000 at virtual time zero.
    st.rtc_delta = RTC_EPOCH_2012;
}
u32 RTC_GetValue(void) {
    return (u32)(host_seconds() - st.rtc_delta);
}
void RTC_SetValue(u32 value) {
    // Kept as a difference, so the time set goes on running with the virtual clock.
    st.rtc_delta = host_seconds() - (s32)value;
}

// The test has set the switches and buttons the transmitter starts with; keep them.
void LCD_Init(void) {
    gui.init = 1;
}

void LCD_DrawStart(unsigned x0, unsigned y0, unsigned x1, unsigned y1, enum DrawDir dir) {
    EMU_DrawWindow(x0, y0, x1, y1, dir);
}

void LCD_ForceUpdate(void) {
    EMU_TakeImageChanged();
}

s32 CHAN_ReadInput(int channel) {
    if (channel >= 1 && channel <= NUM_TX_INPUTS && st.input_set[channel])
        return st.input_value[channel];
    return EMU_ReadInput(channel);
}

s32 CHAN_ReadRawInput(int channel) {
    return CHAN_ReadInput(channel);
}

void SOUND_Init(void) {}

void SOUND_SetFrequency(unsigned freq, unsigned volume) {
    st.freq = freq;
    st.volume = freq ? volume : 0;
}

void SOUND_Start(unsigned msec, u16 (*next_note_cb)(void)) {
    st.next_note = next_note_cb;
    st.sound_on = msec > 0;
    st.sound_left_us = (s64)msec * 1000;
    // The first note is logged with the frequency already set, so SOUND_SetFrequency has to come
    // before.
    if (msec) st.notes.push_back({CLOCK_getms(), st.freq, st.volume, msec});
}

void SOUND_StartWithoutVibrating(unsigned msec, u16 (*next_note_cb)(void)) {
    SOUND_Start(msec, next_note_cb);
}

void SOUND_Stop(void) {
    st.sound_on = false;
}

static void log_bus(sim::BusEventKind kind, u8 out, u8 in) {
    st.bus.push_back({CLOCK_getms(), kind, st.selected, out, in});
}

void SPI_ProtoInit(void) {}

void MCU_SetPinLow(const struct mcu_pin *pin) {
    // Set before log_bus, which stamps each event with the selected module.
    st.selected = module_of(pin);
    st.period_start = true;
    st.pending_reply.clear();
    EMUCHIP_Select(st.selected);
    log_bus(sim::BUS_SELECT, 0, 0);
    if (RADIOLOG_Active()) RADIOLOG_Select(st.selected, CLOCK_getms());
}

void MCU_SetPinHigh(const struct mcu_pin *pin) {
    (void)pin;
    // Logged while the module is still selected, so the event carries its number.
    log_bus(sim::BUS_DESELECT, 0, 0);
    if (RADIOLOG_Active()) RADIOLOG_Deselect();
    st.selected = -1;
    st.pending_reply.clear();
    EMUCHIP_Deselect();
}

static bool chip_answers() {
    return !st.plain_echo && EMUCHIP_Emulated(st.selected);
}

// A reply the test set up for this period, if one is due: it takes the place of the chip's.
static bool test_reply(u8 *in) {
    if (st.pending_reply.empty()) return false;
    *in = st.pending_reply.front();
    st.pending_reply.erase(st.pending_reply.begin());
    return true;
}

u8 PROTOSPI_xfer(u8 byte) {
    // The emulated chip gets the byte even when a test reply replaces its answer, so its state
    // keeps up with the firmware.
    u8 in = chip_answers() ? EMUCHIP_Xfer(byte) : byte;
    if (st.period_start) {
        st.period_start = false;
        auto it = st.answers.find({st.selected, byte});
        auto turn = st.answers_in_turn.find({st.selected, byte});
        // The queue goes before a fixed reply and gives one byte per period. The fixed reply is
        // used once the queue is empty.
        if (turn != st.answers_in_turn.end() && !turn->second.empty()) {
            st.pending_reply = {turn->second.front()};
            turn->second.pop_front();
        } else if (it != st.answers.end() && it->second.times != 0) {
            // The reply starts with the byte after the command: for {0x0A, 0x0B}, the second and
            // third transfers return them, and later ones the usual answer.
            st.pending_reply = it->second.reply;
            if (it->second.times > 0) it->second.times--;
        }
    } else {
        test_reply(&in);
    }
    log_bus(sim::BUS_XFER, byte, in);
    if (RADIOLOG_Active()) RADIOLOG_Xfer(byte);
    return in;
}

int SPI_ProtoLoopback(void) {
    return st.loopback;
}

u8 PROTOSPI_read3wire(void) {
    u8 in = chip_answers() ? EMUCHIP_Read3Wire() : 0;
    // A read also ends the command phase, so a byte sent after it in the same period picks no
    // reply.
    st.period_start = false;
    test_reply(&in);
    log_bus(sim::BUS_READ3WIRE, 0, in);
    return in;
}

int SPI_ConfigSwitch(unsigned csn_high, unsigned csn_low) {
    // The event holds the low mask as out and the high mask as in, each cut to 8 bits.
    log_bus(sim::BUS_SWITCH, (u8)csn_low, (u8)csn_high);
    return 1;
}

int SPI_ProtoGetPinConfig(int module, int state) {
    (void)module;
    (void)state;
    return 0;
}

int CYRF_Reset(void) {
    return st.chip_present[CYRF6936];
}
