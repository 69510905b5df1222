/*
 * Parses a line-based test script into ScriptCommand records and runs them against the emulated
 * transmitter. The parser cuts a line into tokens, finds the command in a table and lets that
 * command's argument parser check the rest, so bad words are reported with line and column. The
 * executor is driven from outside: SCRIPT_Begin sets the host, SCRIPT_Queue fills a ring, and
 * repeated SCRIPT_Step calls take the commands in order, finish instant ones at once and return
 * while a timed one waits for wake_at. SCRIPT_End finishes open files and lets go of held buttons.
 */
#include "target/common/emu/script.h"
#include "target/common/emu/hardware.h"
#include "target/common/emu/radiolog.h"
#include "target/common/emu/screenshot.h"
#include "buttons.h"
#include "mixer.h"
#include "telemetry.h"
#include "config/language.h"
#include "config/model.h"
#include "config/tx.h"
#include "pages/320x240x16/pages.h"
#include "protocol/protocol.h"

#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

// The longest command, drag with its duration, has six words; the two spare slots let a slightly
// longer line reach the command's own "too many words" message with its usage.
#define MAX_TOKENS    8
#define MAX_COORD_MS  60000
#define MAX_INTERVAL  60000
#define MAX_MODEL     255
#define MAX_PERCENT   10000 // inputs: -100.00 % .. 100.00 %
#define MAX_EXPECTED  32768 // channels reach -327.68 % .. 327.67 %
// Below the s32 limit of 2147483647, so a parsed value and its negative both fit.
#define MAX_TELEMETRY 2000000000
#define SWITCH_FLIPS  6 // a switch counter comes round after this many flips
#define ANSWER_LEN    4096
#define ALL_BUTTONS   0 // release with "all"

// ---------------------------------------------------------------------------------------------
// Names

// Input number - 1 -> name: the value panel's labels, with "_" for the space.
static const char *const input_names[NUM_TX_INPUTS] = {
    "RIGHT_H", "LEFT_V", "RIGHT_V", "LEFT_H", "RUD_DR0", "RUD_DR1", "ELE_DR0", "ELE_DR1", "AIL_DR0",
    "AIL_DR1", "GEAR0",  "GEAR1",   "MIX0",   "MIX1",    "MIX2",    "FMODE0",  "FMODE1",  "FMODE2",
};

// The key that flips the switch of input 5..18 on the desktop keyboard.
static const char switch_keys[NUM_TX_INPUTS + 2] = "\0\0\0\0\0xxccvvzzbbbnnn";

// Button number - 1 -> name, as the button monitor names them.
static const char *const button_names[BUT_LAST - 1] = {
    "TRIMLV-", "TRIMLV+", "TRIMRV-", "TRIMRV+", "TRIMLH-", "TRIMLH+",
    "TRIMRH-", "TRIMRH+", "TRIM_L-", "TRIM_L+", "TRIM_R-", "TRIM_R+",
    "Left",    "Right",   "Down",    "Up",      "Enter",   "Exit",
};

// Gives an empty string instead of NULL for a number outside 1..NUM_TX_INPUTS, so the result can
// be printed as it is.
const char *SCRIPT_InputName(int input) {
    return input >= 1 && input <= NUM_TX_INPUTS ? input_names[input - 1] : "";
}

// Names compare without case, spaces and underscores: "rud dr0", "RUD_DR0" and "RudDr0" agree.
static void normalize(char *out, size_t size, const char *in, size_t len) {
    size_t n = 0;
    for (size_t i = 0; i < len && n + 1 < size; i++) {
        char c = in[i];
        if (c == ' ' || c == '_') continue;
        // Only ASCII a..z is changed, by the fixed distance of 32, so the result does not depend
        // on the locale.
        out[n++] = (char)(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
    out[n] = '\0';
}

// Compares a token, which has no terminator, with a C string. An overlong token is refused before
// normalize could cut it, or it might match by its beginning alone.
static int same_name(const char *a, size_t alen, const char *b) {
    char na[SCRIPT_NAME_LEN + 8], nb[SCRIPT_NAME_LEN + 8];
    if (alen > SCRIPT_NAME_LEN) return 0;
    normalize(na, sizeof(na), a, alen);
    normalize(nb, sizeof(nb), b, strlen(b));
    // A word of nothing but spaces and underscores normalizes to an empty string and must match
    // nothing, or "_" would find a value whose name is empty.
    return na[0] && strcmp(na, nb) == 0;
}

// ---------------------------------------------------------------------------------------------
// Parser

struct token {
    // Points into the caller's line without a terminator, so the line must outlive the token and
    // reads must stop at len.
    const char *text;
    size_t len;
    // Counted from 1; for a quoted word it is the place of the opening quote.
    int column;
};

// Returns -1 so that a parser can report and leave in one statement. It leaves err->line alone;
// SCRIPT_ParseLine has set that beforehand.
static int fail(ScriptError *err, int column, const char *fmt, ...) {
    err->column = column;
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(err->reason, sizeof(err->reason), fmt, ap);
    va_end(ap);
    return -1;
}

// A token shown in a message: at most 40 characters of it.
#define TOK_FMT    "'%.*s'"
#define TOK_ARG(t) (int)((t)->len > 40 ? 40 : (t)->len), (t)->text

// Spaces and tabs separate words, # starts a comment, and quotes keep spaces and # inside one
// word, which may also be empty. A quote or # ends a bare word too, so Ch1#note gives the single
// word Ch1.
static int tokenize(const char *s, size_t len, token *tok, int *count, ScriptError *err) {
    *count = 0;
    size_t i = 0;
    while (i < len) {
        unsigned char c = (unsigned char)s[i];
        // A carriage return counts as blank only at the very end, which accepts CRLF files;
        // elsewhere it ends up as an unexpected character.
        if (c == ' ' || c == '\t' || (c == '\r' && i + 1 == len)) {
            i++;
            continue;
        }
        if (c == '#') break;
        int column = (int)i + 1;
        if (*count == MAX_TOKENS) return fail(err, column, "too many words on the line");
        size_t start = i, end;
        if (c == '"') {
            start = ++i;
            while (i < len && s[i] != '"' && (unsigned char)s[i] >= ' ')
                i++;
            if (i >= len || s[i] != '"') return fail(err, column, "quote not closed");
            end = i++;
        } else {
            // The unsigned compare lets bytes from 0x80 up pass, so UTF-8 names work without
            // quotes. A control character or 0x7F stops the word, and when it stands first the
            // word is empty and gets reported.
            while (i < len && (unsigned char)s[i] > ' ' && s[i] != '#' && s[i] != '"' &&
                   s[i] != 0x7F)
                i++;
            end = i;
            if (end == start) return fail(err, column, "unexpected character (code %u)", c);
        }
        tok[*count].text = s + start;
        tok[*count].len = end - start;
        tok[*count].column = column;
        (*count)++;
    }
    return 0;
}

// The lengths are compared first, so "se" does not match "set" and the comparison stays inside the
// token.
static int is(const token *t, const char *word) {
    return t->len == strlen(word) && strncasecmp(t->text, word, t->len) == 0;
}

// A whole number 0..max.
static int parse_uint(const token *t, s32 max, s32 *out, ScriptError *err) {
    s64 v = 0;
    // Ten digits give at most 9999999999, which s64 holds, so the range test below sees the true
    // value.
    if (t->len == 0 || t->len > 10) goto bad;
    for (size_t i = 0; i < t->len; i++) {
        if (t->text[i] < '0' || t->text[i] > '9') goto bad;
        v = v * 10 + (t->text[i] - '0');
    }
    if (v > max) return fail(err, t->column, TOK_FMT " is out of range 0..%d", TOK_ARG(t), max);
    *out = (s32)v;
    return 0;
bad:
    return fail(err, t->column, TOK_FMT " is not a whole number", TOK_ARG(t));
}

// A number with up to two decimals, in hundredths, within -limit..limit (in hundredths).
static int parse_hundredths(const token *t, s64 limit, s32 *out, ScriptError *err) {
    // "-12.5" works out like this: the sign is noted, the digits make v 125 with decimals at 1,
    // the padding loop multiplies once to 1250, and the sign gives -1250. "50" leaves decimals at
    // -1 and is multiplied twice, to 5000.
    size_t i = 0;
    int negative = 0, digits = 0, decimals = -1;
    s64 v = 0;
    if (t->len > 0 && (t->text[0] == '-' || t->text[0] == '+')) negative = t->text[i++] == '-';
    for (; i < t->len; i++) {
        char c = t->text[i];
        if (c == '.' && decimals < 0) {
            decimals = 0;
            continue;
        }
        // A third decimal is refused, not rounded. At most 13 digits get through, so v stays far
        // inside s64 even after padding.
        if (c < '0' || c > '9' || decimals == 2 || digits > 12) goto bad;
        v = v * 10 + (c - '0');
        digits++;
        if (decimals >= 0) decimals++;
    }
    if (digits == 0) goto bad;
    for (int d = decimals < 0 ? 0 : decimals; d < 2; d++)
        v *= 10;
    if (negative) v = -v;
    if (v < -limit || v > limit)
        return fail(err, t->column, TOK_FMT " is out of range %lld.%02lld..%lld.%02lld", TOK_ARG(t),
                    (long long)-limit / 100, (long long)limit % 100, (long long)limit / 100,
                    (long long)limit % 100);
    *out = (s32)v;
    return 0;
bad:
    return fail(err, t->column, TOK_FMT " is not a number (like 50, -12.5 or 0.25)", TOK_ARG(t));
}

// Takes off a leading minus and leaves the digits to parse_uint, so a plus sign is refused. The
// magnitude is at most MAX_TELEMETRY, which can be negated without overflow.
static int parse_signed(const token *t, s32 *out, ScriptError *err) {
    token digits = *t;
    int negative = t->len > 0 && t->text[0] == '-';
    if (negative) digits.text++, digits.len--;
    if (parse_uint(&digits, MAX_TELEMETRY, out, err) < 0) {
        err->column = t->column;
        return -1;
    }
    if (negative) *out = -*out;
    return 0;
}

static int find_input(const token *t) {
    for (int i = 1; i <= NUM_TX_INPUTS; i++)
        if (same_name(t->text, t->len, input_names[i - 1])) return i;
    return 0;
}

// Takes "ch" in either case and one or two digits, so Ch1 and CH01 both give 1. The result 0 means
// "not a channel", also for ch0 and numbers above NUM_OUT_CHANNELS, and lets parse_value go on to
// the input names.
static int find_channel(const token *t) {
    if (t->len < 3 || t->len > 4 || strncasecmp(t->text, "ch", 2) != 0) return 0;
    int n = 0;
    for (size_t i = 2; i < t->len; i++) {
        if (t->text[i] < '0' || t->text[i] > '9') return 0;
        n = n * 10 + t->text[i] - '0';
    }
    return n >= 1 && n <= NUM_OUT_CHANNELS ? n : 0;
}

static int find_button(const token *t) {
    for (int b = 1; b < BUT_LAST; b++)
        if (same_name(t->text, t->len, button_names[b - 1])) return b;
    return 0;
}

static int parse_input(const token *t, ScriptCommand *cmd, ScriptError *err) {
    cmd->index = find_input(t);
    if (!cmd->index)
        return fail(err, t->column, "unknown input " TOK_FMT " (RIGHT_H, LEFT_V, ... FMODE2)",
                    TOK_ARG(t));
    return 0;
}

static int parse_button(const token *t, ScriptCommand *cmd, ScriptError *err) {
    cmd->index = find_button(t);
    if (!cmd->index)
        return fail(err, t->column, "unknown button " TOK_FMT " (Enter, Exit, Up, TRIMLV+, ...)",
                    TOK_ARG(t));
    return 0;
}

// limit is a size, not the last value: a width of 320 allows 0..319.
static int parse_coord(const token *t, int limit, s32 *out, ScriptError *err) {
    return parse_uint(t, limit - 1, out, err);
}

// A file name the script may write: relative, inside the output folder.
static int parse_file(const token *t, const char *extensions, ScriptCommand *cmd,
                      ScriptError *err) {
    if (t->len == 0) return fail(err, t->column, "empty file name");
    if (t->len >= SCRIPT_PATH_LEN) return fail(err, t->column, "file name too long");
    if (t->text[0] == '/')
        return fail(err, t->column, "file names are relative to the output folder, not absolute");
    // Looks at the path part by part and refuses one that is exactly "..", so a..b.bmp passes
    // while x/../y.bmp does not.
    for (size_t i = 0; i < t->len;) {
        size_t j = i;
        while (j < t->len && t->text[j] != '/')
            j++;
        if (j - i == 2 && t->text[i] == '.' && t->text[i + 1] == '.')
            return fail(err, t->column + (int)i, "'..' would leave the output folder");
        i = j + 1;
    }
    if (t->text[t->len - 1] == '/') return fail(err, t->column, "file name names a folder");
    memcpy(cmd->text, t->text, t->len);
    cmd->text[t->len] = '\0';
    // Without a list of extensions, any ending will do.
    if (!extensions) return 0;
    const char *dot = strrchr(cmd->text, '.');
    // The list is a run of strings closed by an empty one, which the terminator of the caller's
    // literal provides. A name without a dot skips the loop and is refused.
    for (const char *e = extensions; dot && *e; e += strlen(e) + 1)
        if (strcasecmp(dot, e) == 0) return 0;
    return fail(err, t->column, "the file name must end in .bmp or .png");
}

// Only the length is checked here. Whether the name exists depends on the protocol in use when the
// command runs, so find_telemetry decides that later.
static int parse_telemetry_name(const token *t, ScriptCommand *cmd, ScriptError *err) {
    if (t->len == 0 || t->len > SCRIPT_NAME_LEN)
        return fail(err, t->column, "bad telemetry name " TOK_FMT, TOK_ARG(t));
    memcpy(cmd->text, t->text, t->len);
    cmd->text[t->len] = '\0';
    return 0;
}

// The value print and expect look at: channel, input, or "telemetry NAME". Returns the number
// of tokens used.
static int parse_value(const token *tok, int count, const token *end, ScriptCommand *cmd,
                       ScriptError *err) {
    if (count == 0) return fail(err, end->column, "a channel, input or telemetry name is missing");
    if (is(&tok[0], "telemetry")) {
        if (count < 2) return fail(err, end->column, "the telemetry value's name is missing");
        cmd->what = SCRIPT_VALUE_TELEMETRY;
        return parse_telemetry_name(&tok[1], cmd, err) < 0 ? -1 : 2;
    }
    // The assignment is intended: index takes the channel number, and 0 moves on to the inputs.
    if ((cmd->index = find_channel(&tok[0]))) {
        cmd->what = SCRIPT_VALUE_CHANNEL;
        return 1;
    }
    if ((cmd->index = find_input(&tok[0]))) {
        cmd->what = SCRIPT_VALUE_INPUT;
        return 1;
    }
    return fail(err, tok[0].column,
                "unknown channel or input " TOK_FMT " (Ch1..Ch12, RIGHT_H, ...)", TOK_ARG(&tok[0]));
}

// Argument parsers: tok and count are the words after the command, end marks the line's end.
typedef int (*arg_parser)(const token *tok, int count, const token *end, ScriptCommand *cmd,
                          ScriptError *err);

static int args_none(const token *, int, const token *, ScriptCommand *, ScriptError *) {
    return 0;
}

// The argument parsers read as many words as their command's min_args without checking count,
// because parse_command has already done so.
static int args_wait(const token *tok, int, const token *, ScriptCommand *cmd, ScriptError *err) {
    return parse_uint(&tok[0], SCRIPT_MAX_WAIT, &cmd->value, err);
}

static int args_set(const token *tok, int, const token *, ScriptCommand *cmd, ScriptError *err) {
    if (parse_input(&tok[0], cmd, err) < 0) return -1;
    return parse_hundredths(&tok[1], MAX_PERCENT, &cmd->value, err);
}

static int args_free(const token *tok, int, const token *, ScriptCommand *cmd, ScriptError *err) {
    if (is(&tok[0], "all")) {
        // Inputs are numbered from 1, so 0 is free to mean all of them; run_instant tests for it.
        cmd->index = 0;
        return 0;
    }
    return parse_input(&tok[0], cmd, err);
}

static int args_switch(const token *tok, int, const token *, ScriptCommand *cmd, ScriptError *err) {
    if (parse_input(&tok[0], cmd, err) < 0) return -1;
    // Inputs 1 to 4 have no key in switch_keys, so there is nothing to flip.
    if (!switch_keys[cmd->index])
        return fail(err, tok[0].column, TOK_FMT " is a stick; use set", TOK_ARG(&tok[0]));
    return 0;
}

static int args_button(const token *tok, int, const token *, ScriptCommand *cmd, ScriptError *err) {
    return parse_button(&tok[0], cmd, err);
}

static int args_release(const token *tok, int, const token *, ScriptCommand *cmd,
                        ScriptError *err) {
    if (is(&tok[0], "all")) {
        cmd->index = ALL_BUTTONS;
        return 0;
    }
    return parse_button(&tok[0], cmd, err);
}

static int args_touch(const token *tok, int count, const token *, ScriptCommand *cmd,
                      ScriptError *err) {
    cmd->ms = SCRIPT_TOUCH_MS;
    if (parse_coord(&tok[0], LCD_WIDTH, &cmd->x0, err) < 0) return -1;
    if (parse_coord(&tok[1], LCD_HEIGHT, &cmd->y0, err) < 0) return -1;
    if (count > 2 && parse_uint(&tok[2], MAX_COORD_MS, &cmd->ms, err) < 0) return -1;
    // tok[2] exists here as long as SCRIPT_TOUCH_MS is not 0, since then only a duration given in
    // the script can be 0.
    if (cmd->ms == 0) return fail(err, tok[2].column, "a touch lasts at least 1 ms");
    return 0;
}

static int args_drag(const token *tok, int count, const token *, ScriptCommand *cmd,
                     ScriptError *err) {
    cmd->ms = SCRIPT_DRAG_MS;
    if (parse_coord(&tok[0], LCD_WIDTH, &cmd->x0, err) < 0) return -1;
    if (parse_coord(&tok[1], LCD_HEIGHT, &cmd->y0, err) < 0) return -1;
    if (parse_coord(&tok[2], LCD_WIDTH, &cmd->x1, err) < 0) return -1;
    if (parse_coord(&tok[3], LCD_HEIGHT, &cmd->y1, err) < 0) return -1;
    if (count > 4 && parse_uint(&tok[4], MAX_COORD_MS, &cmd->ms, err) < 0) return -1;
    // run_timed divides by ms / SCRIPT_DRAG_STEP, which a shorter drag would make 0. The default
    // SCRIPT_DRAG_MS has to pass this test as well, because tok[4] is there only when a duration
    // was given.
    if (cmd->ms < SCRIPT_DRAG_STEP)
        return fail(err, tok[4].column, "a drag lasts at least %d ms", SCRIPT_DRAG_STEP);
    return 0;
}

// No word at all means the channels. A lone "telemetry" lists the whole set, while "telemetry
// NAME" goes on to parse_value as a single value.
static int args_print(const token *tok, int count, const token *end, ScriptCommand *cmd,
                      ScriptError *err) {
    if (count == 0 || is(&tok[0], "channels")) {
        cmd->what = SCRIPT_VALUE_CHANNELS;
        return count > 1 ? fail(err, tok[1].column, "print takes one name") : 0;
    }
    if (is(&tok[0], "inputs") || (is(&tok[0], "telemetry") && count == 1)) {
        cmd->what = is(&tok[0], "inputs") ? SCRIPT_VALUE_INPUTS : SCRIPT_VALUE_TELEMETRIES;
        return count > 1 ? fail(err, tok[1].column, "print takes one name") : 0;
    }
    int used = parse_value(tok, count, end, cmd, err);
    if (used < 0) return -1;
    return count > used ? fail(err, tok[used].column, "print takes one name") : 0;
}

// The name takes one word or two, and used tells where the value starts: 1 for "expect Ch1 50
// 0.5", 2 for "expect telemetry NAME 120 5". Telemetry is compared in raw whole numbers, the rest
// in hundredths, so that 50 becomes 5000 and 0.5 becomes 50.
static int args_expect(const token *tok, int count, const token *end, ScriptCommand *cmd,
                       ScriptError *err) {
    int used = parse_value(tok, count, end, cmd, err);
    if (used < 0) return -1;
    if (count <= used) return fail(err, end->column, "the expected value is missing");
    if (count > used + 2) return fail(err, tok[used + 2].column, "too many words for expect");
    const token *value = &tok[used], *tolerance = count > used + 1 ? &tok[used + 1] : NULL;
    cmd->tolerance = 0;
    if (cmd->what == SCRIPT_VALUE_TELEMETRY) {
        if (parse_signed(value, &cmd->value, err) < 0) return -1;
        return tolerance ? parse_uint(tolerance, MAX_TELEMETRY, &cmd->tolerance, err) : 0;
    }
    if (parse_hundredths(value, MAX_EXPECTED, &cmd->value, err) < 0) return -1;
    if (!tolerance) return 0;
    // parse_hundredths accepts a sign, so a negative tolerance has to be caught here; for
    // telemetry parse_uint refuses it by itself.
    if (tolerance->len && tolerance->text[0] == '-')
        return fail(err, tolerance->column, "a tolerance can't be negative");
    return parse_hundredths(tolerance, 2 * MAX_EXPECTED, &cmd->tolerance, err);
}

static int args_screenshot(const token *tok, int, const token *, ScriptCommand *cmd,
                           ScriptError *err) {
    return parse_file(&tok[0], ".bmp\0.png\0", cmd, err);
}

static int args_radiolog(const token *tok, int count, const token *end, ScriptCommand *cmd,
                         ScriptError *err) {
    if (is(&tok[0], "stop")) {
        // The command table enters this word as a start, so stop has to replace op.
        cmd->op = SCRIPT_RADIOLOG_STOP;
        return count > 1 ? fail(err, tok[1].column, "radiolog stop takes nothing more") : 0;
    }
    if (!is(&tok[0], "start"))
        return fail(err, tok[0].column, "radiolog start FILE, or radiolog stop");
    if (count != 2)
        return fail(err, count < 2 ? end->column : tok[2].column, "usage: radiolog start FILE");
    return parse_file(&tok[1], NULL, cmd, err);
}

static int args_record(const token *tok, int count, const token *end, ScriptCommand *cmd,
                       ScriptError *err) {
    if (is(&tok[0], "stop")) {
        cmd->op = SCRIPT_RECORD_STOP;
        return count > 1 ? fail(err, tok[1].column, "record stop takes nothing more") : 0;
    }
    if (!is(&tok[0], "start"))
        return fail(err, tok[0].column, "record start FILE MS, or record stop");
    if (count != 3)
        return fail(err, count < 3 ? end->column : tok[3].column, "usage: record start FILE MS");
    if (parse_file(&tok[1], NULL, cmd, err) < 0) return -1;
    if (parse_uint(&tok[2], MAX_INTERVAL, &cmd->ms, err) < 0) return -1;
    // record_samples adds the interval until the next row lies in the future; with 0 that loop
    // would not end.
    return cmd->ms ? 0 : fail(err, tok[2].column, "the interval is at least 1 ms");
}

static int args_model(const token *tok, int, const token *, ScriptCommand *cmd, ScriptError *err) {
    if (parse_uint(&tok[0], MAX_MODEL, &cmd->value, err) < 0) return -1;
    return cmd->value ? 0 : fail(err, tok[0].column, "models are numbered from 1");
}

struct command_def {
    const char *name;
    enum ScriptOp op;
    int min_args, max_args; // -1: the parser counts for itself
    arg_parser parse;
    const char *usage;
};

// The limits count the words after the command and cover its widest form, so "radiolog stop FILE"
// passes them and is turned down by args_radiolog.
static const struct command_def commands[] = {
    {"wait", SCRIPT_WAIT, 1, 1, args_wait, "wait MS"},
    {"set", SCRIPT_SET, 2, 2, args_set, "set INPUT PERCENT"},
    {"free", SCRIPT_FREE, 1, 1, args_free, "free INPUT|all"},
    {"switch", SCRIPT_SWITCH, 1, 1, args_switch, "switch POSITION"},
    {"press", SCRIPT_PRESS, 1, 1, args_button, "press BUTTON"},
    {"longpress", SCRIPT_LONGPRESS, 1, 1, args_button, "longpress BUTTON"},
    {"hold", SCRIPT_HOLD, 1, 1, args_button, "hold BUTTON"},
    {"release", SCRIPT_RELEASE, 1, 1, args_release, "release BUTTON|all"},
    {"touch", SCRIPT_TOUCH, 2, 3, args_touch, "touch X Y [MS]"},
    {"drag", SCRIPT_DRAG, 4, 5, args_drag, "drag X1 Y1 X2 Y2 [MS]"},
    {"print", SCRIPT_PRINT, 0, 2, args_print, "print [channels|inputs|telemetry|NAME]"},
    {"expect", SCRIPT_EXPECT, 2, 4, args_expect, "expect NAME VALUE [TOLERANCE]"},
    {"screenshot", SCRIPT_SCREENSHOT, 1, 1, args_screenshot, "screenshot FILE.bmp|FILE.png"},
    {"radiolog", SCRIPT_RADIOLOG_START, 1, 2, args_radiolog, "radiolog start FILE|stop"},
    {"record", SCRIPT_RECORD_START, 1, 3, args_record, "record start FILE MS|stop"},
    {"model", SCRIPT_MODEL, 1, 1, args_model, "model NUMBER"},
    {"poweroff", SCRIPT_POWEROFF, 0, 0, args_none, "poweroff"},
};

// Missing words are reported at the end of the line, surplus ones at the first word too many. That
// is tok[max_args + 1], as tok[0] is the command itself.
static int parse_command(const token *tok, int count, const token *end, ScriptCommand *cmd,
                         ScriptError *err) {
    for (const struct command_def &def : commands) {
        if (!is(&tok[0], def.name)) continue;
        cmd->op = def.op;
        int args = count - 1;
        if (args < def.min_args) return fail(err, end->column, "too few words: %s", def.usage);
        if (args > def.max_args)
            return fail(err, tok[def.max_args + 1].column, "too many words: %s", def.usage);
        return def.parse(tok + 1, args, end, cmd, err);
    }
    return fail(err, tok[0].column, "unknown command " TOK_FMT, TOK_ARG(&tok[0]));
}

// Returns 1 for a command, 0 for a blank or comment line and -1 with err filled in. Both records
// are cleared first, so fields that a parser does not set are 0; run_timed relies on that for
// index.
int SCRIPT_ParseLine(const char *text, size_t len, int line, ScriptCommand *cmd, ScriptError *err) {
    memset(cmd, 0, sizeof(*cmd));
    memset(err, 0, sizeof(*err));
    cmd->line = err->line = line;
    if (len > SCRIPT_MAX_LINE)
        return fail(err, SCRIPT_MAX_LINE + 1, "line longer than %d characters", SCRIPT_MAX_LINE);
    token tok[MAX_TOKENS];
    int count = 0;
    if (tokenize(text, len, tok, &count, err) < 0) return -1;
    if (count == 0) return 0;
    // An empty token just past the text, needed only for its column. A trailing carriage return is
    // not counted.
    token end = {text + len, 0, (int)len + 1};
    if (count > 0 && len > 0 && text[len - 1] == '\r') end.column--;
    return parse_command(tok, count, &end, cmd, err) < 0 ? -1 : 1;
}

// Returns 1 when the whole text parses and 0 at the first error, with the commands before it still
// in cmds. Blank and comment lines count in the line numbers.
int SCRIPT_Parse(const char *text, size_t len, std::vector<ScriptCommand> *cmds, ScriptError *err) {
    cmds->clear();
    int line = 0, powered_off = 0;
    // at may equal len: an empty text, or one that ends in a newline, has a last empty line that
    // gives no command.
    for (size_t at = 0; at <= len;) {
        const char *nl = (const char *)memchr(text + at, '\n', len - at);
        size_t end = nl ? (size_t)(nl - text) : len;
        line++;
        ScriptCommand cmd;
        int r = SCRIPT_ParseLine(text + at, end - at, line, &cmd, err);
        if (r < 0) return 0;
        if (r > 0) {
            // Only a command is refused after poweroff; blank lines and comments may follow it.
            if (powered_off) {
                err->line = line;
                fail(err, 1, "nothing can follow poweroff");
                return 0;
            }
            powered_off = cmd.op == SCRIPT_POWEROFF;
            cmds->push_back(cmd);
        }
        if (!nl) break;
        at = end + 1;
    }
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Executor

static const ScriptHost *host;
static ScriptCommand queue[SCRIPT_QUEUE_LEN];
// Head counts the commands put in and tail those taken out. Equal means empty, and head - tail is
// the fill even after the counters wrap. The slots stay in order across that wrap only if
// SCRIPT_QUEUE_LEN is a power of two.
static unsigned queue_head, queue_tail; // free-running
// A copy, so that the queue slot can be filled again while the command runs. It stays after the
// command is done, and run_error takes its line number from it.
static ScriptCommand current;
static int have_current;
// How often run_timed has returned unfinished for the current command; 0 marks its first call.
static int phase;
static u32 wake_at, phase_start;
static u32 origin_ms, last_step_ms;
static unsigned failures;
// Buttons the script has pressed and not yet released, so "release all" and SCRIPT_End know which
// bits of gui.buttons to clear.
static u32 held_buttons;

static FILE *record_file;
// The final name. Rows go to the same name with ".part" until record_finish renames the file, so
// this must not change while a recording runs.
static char record_path[SCRIPT_PATH_LEN * 2 + 8];
static u32 record_start, record_next, record_interval;
// The descriptor of a log the script started itself, -1 when there is none.
static int radio_fd = -1;

// All results leave through here. Failures are counted even when no host is set to receive the
// text, and text beyond ANSWER_LEN is cut.
static void answer(enum ScriptAnswer kind, const char *fmt, ...) {
    char text[ANSWER_LEN];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof(text), fmt, ap);
    va_end(ap);
    if (kind == SCRIPT_ANSWER_FAIL || kind == SCRIPT_ANSWER_ERROR) failures++;
    if (host && host->answer) host->answer(kind, text);
}

static u32 since_start(void) {
    return CLOCK_getms() - origin_ms;
}

static void run_error(const char *fmt, ...) {
    // Half the answer's size, which leaves room for the line number and the time added around the
    // text.
    char text[ANSWER_LEN / 2];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof(text), fmt, ap);
    va_end(ap);
    answer(SCRIPT_ANSWER_ERROR, "ERROR line %d: %s (at %u ms)", current.line, text, since_start());
}

// 1234 -> "12.34", -5 -> "-0.05"
static const char *hundredths(char *out, s32 v) {
    // Widened first, because the lowest s32 has no positive counterpart in 32 bits. The sign is
    // printed separately, since -5 / 100 is 0 and would lose it. The longest result,
    // "-21474836.48", needs 13 bytes.
    s64 a = v < 0 ? -(s64)v : v;
    sprintf(out, "%s%lld.%02lld", v < 0 ? "-" : "", (long long)(a / 100), (long long)(a % 100));
    return out;
}

static void path_of(char *out, size_t size, const char *name) {
    snprintf(out, size, "%s/%s", host && host->out_dir ? host->out_dir : ".", name);
}

static void set_buttons(u32 press, u32 release) {
    held_buttons = (held_buttons | press) & ~release;
    gui.buttons = (gui.buttons | press) & ~release;
}

// Telemetry value of the protocol's set by short or long name, untranslated; 0 when none.
static int find_telemetry(const char *name) {
    char text[TELEM_STR_LEN];
    int found = 0;
    // Names are looked up untranslated, and the language must be switched back afterwards, so the
    // loop ends through found instead of returning early.
    CONFIG_EnableLanguage(0);
    for (int id = 1; id < TELEM_GPS_LAST && !found; id++) {
        // The ids form two runs: 1 up to the protocol's own count, and the GPS values from
        // TELEM_GPS_LAT on. The gap between them is skipped.
        if (id > TELEMETRY_GetNumTelemSrc() && id < TELEM_GPS_LAT) continue;
        if (same_name(name, strlen(name), TELEMETRY_ShortName(text, id)) ||
            same_name(name, strlen(name), TELEMETRY_Name(text, id)))
            found = id;
    }
    CONFIG_EnableLanguage(1);
    return found;
}

// Spaces become underscores, so a printed name is one word and can be typed back into print or
// expect, where same_name ignores both.
static void telemetry_name(char *out, int id) {
    char text[TELEM_STR_LEN];
    CONFIG_EnableLanguage(0);
    TELEMETRY_ShortName(text, id);
    CONFIG_EnableLanguage(1);
    size_t n = 0;
    for (const char *p = text; *p && n + 1 < TELEM_STR_LEN; p++)
        out[n++] = *p == ' ' ? '_' : *p;
    out[n] = '\0';
}

static void print_values(const ScriptCommand *cmd) {
    char line[ANSWER_LEN] = "", num[24], name[TELEM_STR_LEN], shown[TELEM_STR_LEN];
    size_t n = 0;
    switch (cmd->what) {
    case SCRIPT_VALUE_CHANNELS:
        for (int ch = 0; ch < NUM_OUT_CHANNELS; ch++)
            n += (size_t)snprintf(line + n, sizeof(line) - n, "%sCh%d=%s%%", ch ? " " : "", ch + 1,
                                  hundredths(num, Channels[ch]));
        break;
    case SCRIPT_VALUE_INPUTS:
        for (int i = 1; i <= NUM_TX_INPUTS; i++)
            n += (size_t)snprintf(line + n, sizeof(line) - n, "%s%s=%s%%", i > 1 ? " " : "",
                                  input_names[i - 1], hundredths(num, CHAN_ReadInput(i)));
        break;
    case SCRIPT_VALUE_CHANNEL:
        snprintf(line, sizeof(line), "Ch%d=%s%%", cmd->index,
                 hundredths(num, Channels[cmd->index - 1]));
        break;
    case SCRIPT_VALUE_INPUT:
        snprintf(line, sizeof(line), "%s=%s%%", input_names[cmd->index - 1],
                 hundredths(num, CHAN_ReadInput(cmd->index)));
        break;
    case SCRIPT_VALUE_TELEMETRY:
    case SCRIPT_VALUE_TELEMETRIES: {
        int only = 0;
        if (cmd->what == SCRIPT_VALUE_TELEMETRY && !(only = find_telemetry(cmd->text))) {
            run_error("no telemetry value '%s' in this protocol's set", cmd->text);
            return;
        }
        // With only set, the loop starts at that id and leaves after one round. The full list ends
        // early once 64 bytes or fewer are left in line.
        for (int id = only ? only : 1; id < TELEM_GPS_LAST && n + 64 < sizeof(line); id++) {
            if (id > TELEMETRY_GetNumTelemSrc() && id < TELEM_GPS_LAT) continue;
            telemetry_name(name, id);
            TELEMETRY_GetValueStr(shown, id);
            // The raw number comes first because that is what expect compares; the formatted text
            // follows in brackets.
            n += (size_t)snprintf(line + n, sizeof(line) - n, "%s%s=%d(%s)", n ? " " : "", name,
                                  (int)TELEMETRY_GetValue(id), shown);
            if (only) break;
        }
        break;
    }
    }
    answer(SCRIPT_ANSWER_VALUE, "%s", line);
}

static void expect_value(const ScriptCommand *cmd) {
    char got[24], want[24], tol[24];
    if (cmd->what == SCRIPT_VALUE_TELEMETRY) {
        int id = find_telemetry(cmd->text);
        if (!id) {
            run_error("no telemetry value '%s' in this protocol's set", cmd->text);
            return;
        }
        s64 value = TELEMETRY_GetValue(id);
        // Both bounds are included. They are computed in s64, as a value of 2000000000 plus a
        // tolerance of the same size is more than s32 holds.
        if (value >= (s64)cmd->value - cmd->tolerance && value <= (s64)cmd->value + cmd->tolerance)
            answer(SCRIPT_ANSWER_OK, "ok");
        else
            answer(SCRIPT_ANSWER_FAIL,
                   "FAIL line %d: telemetry %s is %lld, expected %d within %d "
                   "(at %u ms)",
                   cmd->line, cmd->text, (long long)value, (int)cmd->value, (int)cmd->tolerance,
                   since_start());
        return;
    }
    int channel = cmd->what == SCRIPT_VALUE_CHANNEL;
    s32 value = channel ? Channels[cmd->index - 1] : CHAN_ReadInput(cmd->index);
    char name[SCRIPT_NAME_LEN];
    if (channel)
        snprintf(name, sizeof(name), "Ch%d", cmd->index);
    else
        snprintf(name, sizeof(name), "%s", input_names[cmd->index - 1]);
    // In hundredths: 50 within 0.5 is 5000 within 50, so a reading of 5050 passes with a
    // difference of 50 and 5051 fails.
    s64 diff = (s64)value - cmd->value;
    if (diff < 0) diff = -diff;
    if (diff <= cmd->tolerance) {
        answer(SCRIPT_ANSWER_OK, "ok");
        return;
    }
    // Each number needs its own buffer, since hundredths returns the one it was given and all
    // three are read by the same call.
    answer(SCRIPT_ANSWER_FAIL, "FAIL line %d: %s is %s%%, expected %s%% within %s (at %u ms)",
           cmd->line, name, hundredths(got, value), hundredths(want, cmd->value),
           hundredths(tol, cmd->tolerance), since_start());
}

static void take_screenshot(const ScriptCommand *cmd) {
    char path[SCRIPT_PATH_LEN * 2 + 8];
    path_of(path, sizeof(path), cmd->text);
    const char *dot = strrchr(cmd->text, '.');
    // parse_file lets only .bmp and .png through, so whatever is not PNG here is BMP.
    int png = dot && strcasecmp(dot, ".png") == 0;
    if (EMU_WriteScreenshot(path, gui.image, png))
        answer(SCRIPT_ANSWER_OK, "ok");
    else
        run_error("cannot write '%s': %s", cmd->text, strerror(errno));
}

static void radiolog_start(const ScriptCommand *cmd) {
    // Asks the log itself instead of looking at radio_fd, so a log started outside the script is
    // not taken over.
    if (RADIOLOG_Active()) {
        run_error("a radio log is already running");
        return;
    }
    char path[SCRIPT_PATH_LEN * 2 + 8];
    path_of(path, sizeof(path), cmd->text);
    radio_fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (radio_fd < 0) {
        run_error("cannot write '%s': %s", cmd->text, strerror(errno));
        return;
    }
    RADIOLOG_Start(radio_fd, CLOCK_getms());
    answer(SCRIPT_ANSWER_OK, "ok");
}

// Returns 0 when the script has no log of its own and leaves one started elsewhere running. The
// log is stopped before the descriptor is closed, because it writes to that descriptor.
static int radiolog_stop(void) {
    if (radio_fd < 0) return 0;
    RADIOLOG_Stop();
    close(radio_fd);
    radio_fd = -1;
    return 1;
}

static void record_row(u32 now) {
    char num[24];
    // The time at which the row was really taken, not the one planned, so a late row can be
    // recognized.
    fprintf(record_file, "%u", now - record_start);
    for (int ch = 0; ch < NUM_OUT_CHANNELS; ch++)
        fprintf(record_file, ",%s", hundredths(num, Channels[ch]));
    fputc('\n', record_file);
}

static void record_start_cmd(const ScriptCommand *cmd, u32 now) {
    if (record_file) {
        run_error("a recording is already running");
        return;
    }
    char temp[sizeof(record_path) + 8];
    path_of(record_path, sizeof(record_path), cmd->text);
    snprintf(temp, sizeof(temp), "%s.part", record_path);
    record_file = fopen(temp, "wb");
    if (!record_file) {
        run_error("cannot write '%s': %s", cmd->text, strerror(errno));
        return;
    }
    fprintf(record_file, "ms");
    for (int ch = 1; ch <= NUM_OUT_CHANNELS; ch++)
        fprintf(record_file, ",Ch%d", ch);
    fputc('\n', record_file);
    record_start = now;
    record_interval = (u32)cmd->ms;
    // The first row is written below with time 0, so the next one is due a full interval later.
    record_next = now + record_interval;
    record_row(now);
    answer(SCRIPT_ANSWER_OK, "ok");
}

// Finishes the recording under its name; 0 when it could not be written.
static int record_finish(void) {
    char temp[sizeof(record_path) + 8];
    snprintf(temp, sizeof(temp), "%s.part", record_path);
    // ferror still knows of a failed write in an earlier row, and fclose reports one that shows up
    // when the last buffered data goes out.
    int ok = !ferror(record_file);
    if (fclose(record_file) != 0) ok = 0;
    // Cleared on failure too, so that another recording can be started.
    record_file = NULL;
    if (ok && rename(temp, record_path) == 0) return 1;
    remove(temp);
    return 0;
}

static void record_samples(u32 now) {
    if (!record_file) return;
    // The signed difference orders the times correctly across a wrap of the clock. With an
    // interval of 10 and a row due at 100, a call at 135 writes one row stamped for 135 and moves
    // the next one to 140.
    if ((s32)(now - record_next) < 0) return;
    record_row(now);
    // A host that fell behind writes one row now, not one per missed interval.
    while ((s32)(now - record_next) >= 0)
        record_next += record_interval;
}

static void load_model(const ScriptCommand *cmd) {
    char file[32];
    snprintf(file, sizeof(file), "models/model%d.ini", (int)cmd->value);
    if (access(file, R_OK) != 0) {
        run_error("no model %d (%s)", (int)cmd->value, file);
        return;
    }
    // The model already in use is not loaded again, but the command still answers ok.
    if (cmd->value != CONFIG_GetCurrentModel()) {
        // The order matters: the old model is saved before CONFIG_ReadModel replaces it, and the
        // old protocol is shut down while its own model is still loaded. The mixer then calculates
        // the channels before PROTOCOL_Init, so the new protocol starts with outputs of the new
        // model.
        CONFIG_SaveModelIfNeeded();
        PROTOCOL_DeInit();
        CONFIG_ReadModel((u8)cmd->value);
        CONFIG_SaveTxIfNeeded();
        MIXER_Init();
        MIXER_CalcChannels();
        PROTOCOL_Init(0);
        if (PAGE_GetID() == PAGEID_MAIN) PAGE_ChangeByID(PAGEID_MAIN, 0);
    }
    answer(SCRIPT_ANSWER_OK, "ok");
}

// Inputs that share a key are the positions of one switch, as MIX0, MIX1 and MIX2 share b. All of
// them are freed first, then the key is pressed until the wanted one reads CHAN_MAX_VALUE. Six
// presses are a whole number of rounds for two positions and for three; a switch already in place
// gets none.
static void set_switch(int input) {
    char key = switch_keys[input];
    for (int i = 1; i <= NUM_TX_INPUTS; i++)
        if (switch_keys[i] == key) EMU_FreeInput(i);
    for (int i = 0; i < SWITCH_FLIPS && EMU_ReadInput(input) != CHAN_MAX_VALUE; i++)
        EMU_KeyAction(key);
}

// Scripts count y from the top of the screen image, while the mouse position includes the offset
// EMU_IMAGE_Y.
static void touch_at(s32 x, s32 y) {
    EMU_MouseAt(x, y + EMU_IMAGE_Y);
}

// Returns 1 when the command is done, 0 when it waits until wake_at.
static int run_timed(const ScriptCommand *cmd, u32 now) {
    // Wait, touch and drag leave index at 0, and then no mask is looked up.
    u32 bit = cmd->index ? CHAN_ButtonMask(cmd->index) : 0;
    // Phase 0 starts the action and sets wake_at. SCRIPT_Step calls again only once that time has
    // come, so the later call can finish without looking at the clock.
    switch (cmd->op) {
    case SCRIPT_WAIT:
        if (phase == 0) {
            wake_at = now + (u32)cmd->value;
            return 0;
        }
        return 1;
    case SCRIPT_PRESS:
    case SCRIPT_LONGPRESS:
        if (phase == 0) {
            set_buttons(bit, 0);
            wake_at = now + (cmd->op == SCRIPT_PRESS ? SCRIPT_TOUCH_MS : SCRIPT_LONG_MS);
            return 0;
        }
        set_buttons(0, bit);
        return 1;
    case SCRIPT_TOUCH:
        if (phase == 0) {
            touch_at(cmd->x0, cmd->y0);
            wake_at = now + (u32)cmd->ms;
            return 0;
        }
        EMU_MouseRelease();
        return 1;
    case SCRIPT_DRAG: {
        // Both ends of the path count, so there are steps + 1 positions. With 5 steps from x 10 to
        // 110, phases 0 to 5 touch 10, 30, 50, 70, 90 and 110, and phase 6 releases.
        int steps = cmd->ms / SCRIPT_DRAG_STEP;
        if (phase > steps) {
            EMU_MouseRelease();
            return 1;
        }
        touch_at(cmd->x0 + (cmd->x1 - cmd->x0) * phase / steps,
                 cmd->y0 + (cmd->y1 - cmd->y0) * phase / steps);
        // Reckoned from phase_start, so delays do not add up. With 5 steps the last position is
        // held until 6 * ms / 6, which is the full duration.
        wake_at = phase_start + (u32)((phase + 1) * cmd->ms / (steps + 1));
        return 0;
    }
    default:
        return 1;
    }
}

// Commands that are done at once.
static void run_instant(const ScriptCommand *cmd, u32 now) {
    // Cases that break share the "ok" at the end; those that return have already answered, so a
    // command does not get two answers.
    switch (cmd->op) {
    case SCRIPT_SET:
        EMU_SetInput(cmd->index, cmd->value);
        break;
    case SCRIPT_FREE:
        for (int i = 1; i <= NUM_TX_INPUTS; i++)
            if (!cmd->index || cmd->index == i) EMU_FreeInput(i);
        break;
    case SCRIPT_SWITCH:
        set_switch(cmd->index);
        break;
    case SCRIPT_HOLD:
        set_buttons(CHAN_ButtonMask(cmd->index), 0);
        break;
    case SCRIPT_RELEASE:
        // "Release all" covers the buttons the script holds and ends a touch as well.
        set_buttons(0, cmd->index ? CHAN_ButtonMask(cmd->index) : held_buttons);
        if (!cmd->index) EMU_MouseRelease();
        break;
    case SCRIPT_PRINT:
        print_values(cmd);
        return;
    case SCRIPT_EXPECT:
        expect_value(cmd);
        return;
    case SCRIPT_SCREENSHOT:
        take_screenshot(cmd);
        return;
    case SCRIPT_RADIOLOG_START:
        radiolog_start(cmd);
        return;
    case SCRIPT_RADIOLOG_STOP:
        if (!radiolog_stop()) {
            run_error("no radio log was started by the script");
            return;
        }
        break;
    case SCRIPT_RECORD_START:
        record_start_cmd(cmd, now);
        return;
    case SCRIPT_RECORD_STOP:
        if (!record_file) {
            run_error("no recording is running");
            return;
        }
        if (!record_finish()) {
            run_error("cannot write the recording: %s", strerror(errno));
            return;
        }
        break;
    case SCRIPT_MODEL:
        load_model(cmd);
        return;
    case SCRIPT_POWEROFF:
        gui.powerdown = 1;
        break;
    case SCRIPT_REFUSED:
        // The command brings its message along in text. It is answered without run_error, so no
        // time is added, but it still counts as a failure.
        answer(SCRIPT_ANSWER_ERROR, "ERROR line %d: %s", cmd->line, cmd->text);
        return;
    default:
        break;
    }
    answer(SCRIPT_ANSWER_OK, "ok");
}

// Has to agree with run_timed: an operation listed here without a case there would end at once
// with "ok", and a timed one left out would go to run_instant, which does nothing for it.
static int is_timed(enum ScriptOp op) {
    return op == SCRIPT_WAIT || op == SCRIPT_PRESS || op == SCRIPT_LONGPRESS ||
           op == SCRIPT_TOUCH || op == SCRIPT_DRAG;
}

void SCRIPT_Begin(const ScriptHost *h) {
    // Comes first so that files left open by an earlier run are finished while its host can still
    // be told of an error.
    SCRIPT_End();
    // Only the pointer is kept, so the host's record must stay valid until SCRIPT_End.
    host = h;
    queue_head = queue_tail = 0;
    have_current = 0;
    failures = 0;
    held_buttons = 0;
    origin_ms = last_step_ms = CLOCK_getms();
}

// The command being run has already left the queue and takes up no room.
int SCRIPT_Room(void) {
    return SCRIPT_QUEUE_LEN - (int)(queue_head - queue_tail);
}

void SCRIPT_Queue(const ScriptCommand *cmd) {
    // A command that does not fit is dropped without an answer, so callers have to ask SCRIPT_Room
    // first.
    if (SCRIPT_Room() <= 0) return;
    queue[queue_head % SCRIPT_QUEUE_LEN] = *cmd;
    queue_head++;
}

// Runs everything that is due against the single time read at the start. A recording's row is
// written before the commands, so it shows the channels as they were before this step changed
// anything.
void SCRIPT_Step(void) {
    u32 now = CLOCK_getms();
    last_step_ms = now;
    record_samples(now);
    if (radio_fd >= 0) RADIOLOG_Flush();
    for (;;) {
        if (have_current && (s32)(now - wake_at) < 0) return;
        if (!have_current) {
            if (queue_head == queue_tail) return;
            current = queue[queue_tail % SCRIPT_QUEUE_LEN];
            queue_tail++;
            have_current = 1;
            phase = 0;
            phase_start = now;
        }
        if (!is_timed(current.op)) {
            run_instant(&current, now);
            have_current = 0;
            continue;
        }
        // Going round again instead of returning lets "wait 0" end within the same call, and lets
        // a drag that has fallen behind catch up on its positions.
        if (!run_timed(&current, now)) {
            phase++;
            continue;
        }
        answer(SCRIPT_ANSWER_OK, "ok");
        have_current = 0;
    }
}

// Speaks only of commands: a recording or a radio log may still be running.
int SCRIPT_Idle(void) {
    return !have_current && queue_head == queue_tail;
}

// The latest time for the next SCRIPT_Step: at once with commands waiting, at wake_at while one is
// running, and a second from now when idle. A recording's next row brings it forward if that is
// due sooner.
u32 SCRIPT_WakeAt(void) {
    u32 now = CLOCK_getms();
    u32 wake = have_current ? wake_at : now;
    if (!have_current && queue_head == queue_tail) wake = now + 1000;
    if (record_file && (s32)(record_next - wake) < 0) wake = record_next;
    return wake;
}

u32 SCRIPT_LastStepAt(void) {
    return last_step_ms;
}

// The count outlives SCRIPT_End, which may still add to it, and goes back to 0 at the next
// SCRIPT_Begin.
unsigned SCRIPT_Failures(void) {
    return failures;
}

// Can be called twice or before any SCRIPT_Begin, as each part acts only on what is still open or
// held. The host is dropped last, because a recording that can't be written is still reported to
// it.
void SCRIPT_End(void) {
    if (record_file && !record_finish()) {
        run_error("cannot write the recording: %s", strerror(errno));
    }
    radiolog_stop();
    if (held_buttons) set_buttons(0, held_buttons);
    have_current = 0;
    queue_head = queue_tail = 0;
    host = NULL; // the host's record may not outlive its run
}
