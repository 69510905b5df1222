#ifndef SIM_SIM_H
#define SIM_SIM_H

// The simulated transmitter the tests run the firmware on: a virtual clock that only moves when
// a test advances it (running the 1 ms tick work for each millisecond), settable inputs,
// buttons, touch and power switch, and records of what the firmware did: console text, the
// screen image, the radio-bus bytes and the sounds.
//
// The firmware can also be booted from its entry point. It then runs on a thread of its own
// in lock-step with the test: exactly one of them runs at any time, and the firmware gives
// control back whenever it waits (PWR_Sleep, _usleep) and the requested time has passed.

#include "common.h"

#include <string>
#include <vector>

namespace sim {

// Starts afresh: firmware stopped, clock at start_ms, hardware released, records empty, the
// working directory back where the tests started.
void Reset(u32 start_ms = 1000);

// Creates an empty file system (the root and its folders) in a new temporary directory and
// makes that the start directory. Returns the root.
std::string MakeFileSystem();
void WriteFile(const std::string &path_in_root, const std::string &text);
std::string ReadFile(const std::string &path_in_root);
// Removes a file; like WriteFile it tells the firmware's picture and font cache, as the end of
// a USB session does on the transmitter.
void RemoveFile(const std::string &path_in_root);

// Virtual time.
u32 Now();
void Advance(u32 ms);
// Moves the clock on without running the tick, as if the process had been stopped.
void Pause(u32 ms);

// Runs fn once when the virtual clock reaches at_ms (before that millisecond's tick), on
// whichever side is running; for changing inputs while the firmware waits.
void Schedule(u32 at_ms, void (*fn)(void));

// While on, every watchdog feed of the firmware (once per line of a file it reads, for example)
// lets one millisecond pass with its tick work, as a real tick would interrupt the work there.
// Off after Reset.
void TickOnWatchdog(bool on);

// Firmware boot: runs the entry point until ms have passed or it ended.
void Boot(u32 ms);
bool Running();
bool Exited();
int ExitCode();
// Runs fn on the test thread and tells whether it ended by shutting the transmitter down.
bool EndsInShutdown(void (*fn)(void));

// Inputs.
void SetInput(int input, s32 value);   // exact value of input 1..18, until ClearInput
void ClearInput(int input);            // back to the emulated sticks and switches
void Key(int key, bool shift = false); // a key press and release on the desktop keyboard
void SetButtons(u32 buttons);
void Touch(int x, int y); // pen down (or moved) at screen coordinates
void Release();
void PowerOff();
void SetVoltage(unsigned millivolts); // what PWR_ReadVoltage reads, 5000 after Reset

// Console.
std::string Console();
void ClearConsole();

// Screen: the RGB888 image the firmware drew (gui.image) and the pixels written.
u32 Pixel(int x, int y); // 0xRRGGBB
u32 PixelsDrawn();

// Radio bus.
// BUS_READ3WIRE: a byte read with the data line turned around (A7105): in holds it, out is 0.
enum BusEventKind { BUS_SELECT, BUS_DESELECT, BUS_XFER, BUS_SWITCH, BUS_READ3WIRE };
struct BusEvent {
    u32 ms;
    BusEventKind kind;
    int module; // the selected module, -1 when none
    u8 out;     // byte clocked out (for BUS_SWITCH: the low pattern)
    u8 in;      // byte clocked in
};
struct BusTransaction {
    u32 ms;
    int module;
    std::vector<u8> out;
    std::vector<u8> in;
};
const std::vector<BusEvent> &BusLog();
// The bytes of each chip-select period, in order; a three-wire read adds 0 to out.
std::vector<BusTransaction> BusTransactions(int module = -1);
void ClearBusLog();
// The A7105, CC2500 and nRF24L01 are emulated chips that answer as the real ones do
// (target/common/emu/chips.h); the CYRF6936 echoes every byte.
// When a chip-select period of module begins with command, the next bytes of that period
// answer reply instead of the chip (or the echo); times < 0 answers every time.
void AnswerCommand(int module, u8 command, const std::vector<u8> &reply, int times = 1);
// Queues one-byte answers: each following chip-select period of module that begins with command
// answers the next byte (before any AnswerCommand for it), as a FIFO read byte by byte would.
void AnswerInTurn(int module, u8 command, const std::vector<u8> &bytes);
// A chip that is not fitted: its reset fails (the emulated ones read 0xFF).
void SetChipPresent(int module, bool present);
// The plain loop-back: every chip echoes what is clocked out and three-wire reads give 0, so
// no reset but the CYRF6936's succeeds. Off after Reset.
void SetPlainEcho(bool echo);
// Whether the bus counts as a bare loop-back (SPI_ProtoLoopback), as on the desktop; false
// after Reset.
void SetLoopback(bool loopback);

// Sound.
struct Note {
    u32 ms;
    unsigned freq;
    unsigned volume;
    unsigned duration_ms;
};
const std::vector<Note> &Notes(); // every note started, with its length
bool SoundPlaying();

} // namespace sim

#endif
