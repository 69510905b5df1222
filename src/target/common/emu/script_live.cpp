#include "target/common/emu/script_live.h"
#include "target/common/emu/hardware.h"
#include "target/common/emu/script.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#define BUFFER_LEN 4096

static int in_fd = -1;
static FILE *out;
static char out_dir[PATH_MAX];
static char buffer[BUFFER_LEN];
static size_t buffered;
static int line_no;
static int skipping; // inside a line too long to keep, until its end
static struct ScriptHost host;

static void live_answer(enum ScriptAnswer kind, const char *text) {
    (void)kind;
    fprintf(out, "@ %s\n", text);
    fflush(out);
}

int LIVE_OpenPipe(const char *path, char *why, size_t why_len) {
    struct stat st;
    if (stat(path, &st) != 0) {
        if (errno != ENOENT || mkfifo(path, 0600) != 0) {
            snprintf(why, why_len, "cannot make the pipe '%s': %s", path, strerror(errno));
            return -1;
        }
    } else if (!S_ISFIFO(st.st_mode)) {
        snprintf(why, why_len, "'%s' exists and is not a named pipe", path);
        return -1;
    }
    // Open for writing as well, so the pipe stays open when one writer goes and the next comes.
    int fd = open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) snprintf(why, why_len, "cannot open the pipe '%s': %s", path, strerror(errno));
    return fd;
}

void LIVE_Start(int fd, FILE *answers, const char *dir) {
    in_fd = fd;
    out = answers;
    snprintf(out_dir, sizeof(out_dir), "%s", dir);
    buffered = 0;
    line_no = 0;
    skipping = 0;
    host.answer = live_answer;
    host.out_dir = out_dir;
    SCRIPT_Begin(&host);
    EMU_SetIdleHook(LIVE_Poll);
}

// A line that did not parse still takes its turn in the queue, so answers stay in order.
static void queue_line(const char *text, size_t len) {
    ScriptCommand cmd;
    ScriptError err;
    line_no++;
    int r = SCRIPT_ParseLine(text, len, line_no, &cmd, &err);
    if (r == 0) return; // blank and comment lines are no command and get no answer
    if (r < 0) {
        memset(&cmd, 0, sizeof(cmd));
        cmd.line = line_no;
        cmd.op = SCRIPT_REFUSED;
        snprintf(cmd.text, sizeof(cmd.text), "column %d: %s", err.column, err.reason);
    }
    SCRIPT_Queue(&cmd);
}

// Hands complete lines to the script while it has room; keeps the rest.
static void take_lines(void) {
    size_t start = 0;
    while (start < buffered && SCRIPT_Room() > 0) {
        char *nl = (char *)memchr(buffer + start, '\n', buffered - start);
        if (!nl) break;
        size_t len = (size_t)(nl - (buffer + start));
        if (skipping) {
            skipping = 0;
            line_no++;
            ScriptCommand cmd;
            memset(&cmd, 0, sizeof(cmd));
            cmd.line = line_no;
            cmd.op = SCRIPT_REFUSED;
            snprintf(cmd.text, sizeof(cmd.text), "line longer than %d characters", SCRIPT_MAX_LINE);
            SCRIPT_Queue(&cmd);
        } else {
            queue_line(buffer + start, len);
        }
        start += len + 1;
    }
    memmove(buffer, buffer + start, buffered - start);
    buffered -= start;
    // A full buffer without a line end holds the start of an overlong line: drop it.
    if (buffered == sizeof(buffer) && !memchr(buffer, '\n', buffered)) {
        skipping = 1;
        buffered = 0;
    }
}

void LIVE_Poll(void) {
    // Standard input may be shared with a shell, so it is polled rather than made non-blocking.
    struct pollfd ready = {in_fd, POLLIN, 0};
    if (in_fd >= 0 && SCRIPT_Room() > 0 && buffered < sizeof(buffer) && poll(&ready, 1, 0) > 0) {
        ssize_t n = read(in_fd, buffer + buffered, sizeof(buffer) - buffered);
        if (n > 0) buffered += (size_t)n;
        if (n == 0) { // the end of standard input: take a last unended line, then stop reading
            if (buffered < sizeof(buffer)) buffer[buffered++] = '\n';
            in_fd = -1;
        }
    }
    take_lines();
    SCRIPT_Step();
}
