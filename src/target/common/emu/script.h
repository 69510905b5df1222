#ifndef EMU_SCRIPT_H
#define EMU_SCRIPT_H

// Scripted runs: a small command language that drives the emulated transmitter (sticks,
// switches, buttons, touch), reads its values back and saves what it shows. The headless runner
// and the live emulator share it; both apply commands on the firmware's side, between
// main-loop passes.
//
//   SCRIPT_ParseLine / SCRIPT_Parse   text into plain command records, or the line, column and
//                                     reason of the first mistake
//   SCRIPT_Begin                      start a run: answers go to the host, files to its folder
//   SCRIPT_Room / SCRIPT_Queue        hand over commands (a small fixed queue)
//   SCRIPT_Step                       run whatever is due now; call between main-loop passes
//   SCRIPT_Idle                       nothing left to run
//   SCRIPT_WakeAt                     when the next step has something to do
//   SCRIPT_LastStepAt                 when a step last ran (to notice a firmware that is stuck)
//   SCRIPT_Failures                   failed expectations and errors so far
//   SCRIPT_End                        close recordings and logs, let go of held buttons
//   SCRIPT_InputName                  the script name of input 1..18

#include "common.h"

#include <stddef.h>
#include <vector>

#define SCRIPT_MAX_LINE  512 // longest line, without its end
#define SCRIPT_PATH_LEN  256
#define SCRIPT_NAME_LEN  32
#define SCRIPT_QUEUE_LEN 32
#define SCRIPT_MAX_WAIT  86400000 // one day of transmitter time
#define SCRIPT_TOUCH_MS  100      // a tap and a press hold this long
#define SCRIPT_LONG_MS   550      // a long press: past the long-press delay, short of a repeat
#define SCRIPT_DRAG_MS   500      // a drag's default length
#define SCRIPT_DRAG_STEP 10       // ms between the positions of a drag

enum ScriptOp {
    SCRIPT_WAIT,
    SCRIPT_SET,
    SCRIPT_FREE,
    SCRIPT_SWITCH,
    SCRIPT_PRESS,
    SCRIPT_LONGPRESS,
    SCRIPT_HOLD,
    SCRIPT_RELEASE,
    SCRIPT_TOUCH,
    SCRIPT_DRAG,
    SCRIPT_PRINT,
    SCRIPT_EXPECT,
    SCRIPT_SCREENSHOT,
    SCRIPT_RADIOLOG_START,
    SCRIPT_RADIOLOG_STOP,
    SCRIPT_RECORD_START,
    SCRIPT_RECORD_STOP,
    SCRIPT_MODEL,
    SCRIPT_POWEROFF,
    SCRIPT_REFUSED, // a line that did not parse, answered in its turn; text holds the reason
};

// What print and expect look at.
enum ScriptValue {
    SCRIPT_VALUE_CHANNEL,   // index 1..12
    SCRIPT_VALUE_INPUT,     // index 1..18
    SCRIPT_VALUE_TELEMETRY, // by name, in the value's own units
    SCRIPT_VALUE_CHANNELS,  // all of them
    SCRIPT_VALUE_INPUTS,
    SCRIPT_VALUE_TELEMETRIES,
};

struct ScriptCommand {
    int line;
    enum ScriptOp op;
    enum ScriptValue what;
    int index;     // input, channel or button number (0: all, for free and release)
    s32 value;     // percent in hundredths (10000 = 100 %), ms, model number or telemetry value
    s32 tolerance; // expect: the same unit as value
    s32 x0, y0, x1, y1;
    s32 ms;                     // how long a touch or drag takes, a recording's interval
    char text[SCRIPT_PATH_LEN]; // file name, or telemetry name
};

struct ScriptError {
    int line;
    int column;
    char reason[160];
};

enum ScriptAnswer {
    SCRIPT_ANSWER_OK,    // the command was done ("ok")
    SCRIPT_ANSWER_VALUE, // values printed
    SCRIPT_ANSWER_FAIL,  // an expectation did not hold
    SCRIPT_ANSWER_ERROR, // the command could not be done
};

struct ScriptHost {
    void (*answer)(enum ScriptAnswer kind, const char *text); // one line, without its end
    const char *out_dir; // absolute folder that the script's file names are taken from
};

// One line: 1 with a command in cmd, 0 for a blank or comment line, -1 with err filled.
int SCRIPT_ParseLine(const char *text, size_t len, int line, struct ScriptCommand *cmd,
                     struct ScriptError *err);
// A whole script; nothing may follow poweroff. Returns 0 and the first error on a bad line.
int SCRIPT_Parse(const char *text, size_t len, std::vector<ScriptCommand> *cmds,
                 struct ScriptError *err);

void SCRIPT_Begin(const struct ScriptHost *host);
int SCRIPT_Room(void);
void SCRIPT_Queue(const struct ScriptCommand *cmd);
void SCRIPT_Step(void);
int SCRIPT_Idle(void);
u32 SCRIPT_WakeAt(void);
u32 SCRIPT_LastStepAt(void);
unsigned SCRIPT_Failures(void);
void SCRIPT_End(void);

const char *SCRIPT_InputName(int input);

#endif
