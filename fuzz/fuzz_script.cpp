// Scripts of any bytes: the parser never crashes, overflows or hangs; a refused script names a
// line and column inside it and gives a reason; an accepted one holds only commands whose
// values are in range and whose file names stay inside the output folder.

#include "target/common/emu/script.h"

#include <stdlib.h>
#include <string.h>
#include <vector>

namespace {

// The field may lack a terminator, so a length of SCRIPT_PATH_LEN means that no zero byte was
// found. Only a whole part of two dots is refused: "a/../b" aborts at its second part, while
// "a..b" is a single part of four characters and passes.
void check_name(const char *text) {
    size_t len = strnlen(text, SCRIPT_PATH_LEN);
    if (len == 0 || len == SCRIPT_PATH_LEN || text[0] == '/') abort();
    for (const char *part = text; *part;) {
        size_t n = strcspn(part, "/");
        if (n == 2 && part[0] == '.' && part[1] == '.') abort();
        // Steps over a slash only if there is one; after the last part it would otherwise jump
        // past the terminating zero.
        part += n + (part[n] ? 1 : 0);
    }
}

// The coordinates are tested for every op, so even commands that have no use for them must hold
// values on the screen, such as 0.
void check_command(const ScriptCommand &c) {
    if (c.x0 < 0 || c.x0 >= LCD_WIDTH || c.x1 < 0 || c.x1 >= LCD_WIDTH) abort();
    if (c.y0 < 0 || c.y0 >= LCD_HEIGHT || c.y1 < 0 || c.y1 >= LCD_HEIGHT) abort();
    switch (c.op) {
    case SCRIPT_WAIT:
        if (c.value < 0 || c.value > SCRIPT_MAX_WAIT) abort();
        break;
    case SCRIPT_SET:
        if (c.index < 1 || c.index > NUM_TX_INPUTS || c.value < -10000 || c.value > 10000) abort();
        break;
    case SCRIPT_FREE:
        // Index 0 is accepted here and for release, but not for set, switch, press, long press or
        // hold.
        if (c.index < 0 || c.index > NUM_TX_INPUTS) abort();
        break;
    case SCRIPT_SWITCH:
        if (c.index < 5 || c.index > NUM_TX_INPUTS) abort();
        break;
    case SCRIPT_PRESS:
    case SCRIPT_LONGPRESS:
    case SCRIPT_HOLD:
        if (c.index < 1 || c.index > 18) abort();
        break;
    case SCRIPT_RELEASE:
        if (c.index < 0 || c.index > 18) abort();
        break;
    case SCRIPT_TOUCH:
    case SCRIPT_DRAG:
        if (c.ms < 1 || c.ms > 60000 || (c.op == SCRIPT_DRAG && c.ms < SCRIPT_DRAG_STEP)) abort();
        break;
    case SCRIPT_PRINT:
    case SCRIPT_EXPECT:
        if (c.what == SCRIPT_VALUE_CHANNEL && (c.index < 1 || c.index > NUM_OUT_CHANNELS)) abort();
        if (c.what == SCRIPT_VALUE_INPUT && (c.index < 1 || c.index > NUM_TX_INPUTS)) abort();
        if (c.what == SCRIPT_VALUE_TELEMETRY && !memchr(c.text, 0, SCRIPT_NAME_LEN + 1)) abort();
        if (c.tolerance < 0) abort();
        break;
    case SCRIPT_SCREENSHOT:
    case SCRIPT_RADIOLOG_START:
    case SCRIPT_RECORD_START:
        check_name(c.text);
        if (c.op == SCRIPT_RECORD_START && (c.ms < 1 || c.ms > 60000)) abort();
        break;
    case SCRIPT_MODEL:
        if (c.value < 1 || c.value > 255) abort();
        break;
    case SCRIPT_RADIOLOG_STOP:
    case SCRIPT_RECORD_STOP:
    case SCRIPT_POWEROFF:
        break;
    default:
        abort(); // the parser never makes anything else
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const char *text = (const char *)data;
    std::vector<ScriptCommand> cmds;
    ScriptError err;
    // Starts at 1 because text without a newline is still one line. "a\nb\n" counts 3, so an error
    // may be reported after the last newline.
    int lines = 1;
    for (size_t i = 0; i < size; i++)
        lines += text[i] == '\n';
    if (!SCRIPT_Parse(text, size, &cmds, &err)) {
        if (err.line < 1 || err.line > lines || err.column < 1) abort();
        if (!memchr(err.reason, 0, sizeof(err.reason)) || !err.reason[0]) abort();
        return 0;
    }
    int last_line = 0;
    for (size_t i = 0; i < cmds.size(); i++) {
        const ScriptCommand &c = cmds[i];
        if (c.line <= last_line || c.line > lines) abort();
        last_line = c.line;
        // Nothing may follow a power off, so it can only be the last command.
        if (c.op == SCRIPT_POWEROFF && i + 1 != cmds.size()) abort();
        check_command(c);
    }
    return 0;
}
