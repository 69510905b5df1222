/*
 * Turns Linux input events into the stick and key calls of the emulated hardware. A timer on the
 * FLTK loop runs a scan that opens new devices and registers their descriptors with FLTK. When
 * data arrives, a callback assembles whole events and passes them through the mapping table to
 * EMU_SetStick or EMU_KeyEvent. The mapping and the device slots are shared without locks, so
 * these calls belong on the thread that runs the FLTK loop.
 */
#include "target/common/emu/gamepad.h"
#include "target/common/emu/hardware.h"

#include <FL/Fl.H>
#include <ctype.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/input.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <unistd.h>

#define MAX_DEVICES   4
#define MAX_ENTRIES   48
#define SCAN_SECONDS  2.0
#define INPUT_DIR     "/dev/input"
#define PATH_LEN      280
#define NAME_LEN      80
#define DEFAULT_MIN   (-32768) // the range of an axis whose device cannot say (a pipe)
#define DEFAULT_MAX   32767
#define BITS_PER_LONG (8 * sizeof(long))
// With 64-bit longs, n = 304 is bit 48 of word 4.
#define BIT_SET(a, n) ((a)[(n) / BITS_PER_LONG] >> ((n) % BITS_PER_LONG) & 1)

// One mapping entry. The code is an axis or a button number depending on is_axis, so axis 3 and
// button 3 can both be mapped.
struct entry {
    u8 is_axis;
    u16 code;
    s8 input;     // axes: stick input 1..4, negative when reversed
    int key_text; // buttons: the key as the keyboard would give it
    int key_code;
    u8 shift;
};

// A slot has to stay at a fixed address, because FLTK holds a pointer to it while the descriptor
// is registered. The first "buffered" bytes of buffer belong to an event that is not complete yet.
struct device {
    int fd; // -1: slot free
    char path[PATH_LEN];
    int axis_min[ABS_CNT], axis_max[ABS_CNT];
    u8 buffer[sizeof(struct input_event)];
    unsigned buffered;
};

static struct entry entries[MAX_ENTRIES];
static int num_entries;
static struct device devices[MAX_DEVICES];
static const char *only_device;
static char only_device_path[PATH_LEN];
// This is the caller's own pointer, used in messages, so the string must stay valid.
static const char *user_device;
static bool started;

static const struct {
    const char *name;
    int key;
} named_keys[] = {
    {"ENTER", EMU_KEY_ENTER}, {"EXIT", EMU_KEY_ESCAPE}, {"LEFT", EMU_KEY_LEFT},
    {"RIGHT", EMU_KEY_RIGHT}, {"UP", EMU_KEY_UP},       {"DOWN", EMU_KEY_DOWN},
};

// Fills in the key as a keyboard press would report it: "A" gives text 'A', code 'a' and shift 1,
// while "x" gives 'x', 'x' and 0. Returns 0 with e untouched when neither a single character nor a
// name fits.
static int parse_key(const char *text, struct entry *e) {
    if (strlen(text) == 1 && isgraph((unsigned char)text[0])) {
        char c = text[0];
        e->shift = isupper((unsigned char)c) ? 1 : 0;
        e->key_text = c;
        e->key_code = tolower((unsigned char)c);
        return 1;
    }
    for (const auto &k : named_keys) {
        if (strcasecmp(k.name, text) != 0) continue;
        e->key_text = e->key_code = k.key;
        e->shift = 0;
        return 1;
    }
    return 0;
}

// Splits a word such as b304=ENTER into kind 'b', code 304 and target ENTER. After a failure e may
// be half filled and must not be used.
static int parse_entry(const char *word, struct entry *e, char *why, size_t why_len) {
    char kind = (char)tolower((unsigned char)word[0]);
    char *end;
    long code = strtol(word + 1, &end, 10);
    // No digits leave end at word + 1. An overflowing number is saturated by strtol and fails the
    // upper limit.
    if ((kind != 'a' && kind != 'b') || end == word + 1 || *end != '=' || code < 0 ||
        code > (kind == 'a' ? ABS_MAX : KEY_MAX)) {
        snprintf(why, why_len, "'%s' is not aN=INPUT or bN=KEY", word);
        return 0;
    }
    const char *target = end + 1;
    memset(e, 0, sizeof(*e));
    e->code = (u16)code;
    if (kind == 'a') {
        e->is_axis = 1;
        long input = strtol(target, &end, 10);
        // An empty target parses as 0, so "a0=" is refused here too.
        if (*end || input == 0 || input < -4 || input > 4) {
            snprintf(why, why_len, "'%s': an axis moves stick input 1..4 (or -1..-4)", word);
            return 0;
        }
        e->input = (s8)input;
        return 1;
    }
    if (!parse_key(target, e)) {
        snprintf(why, why_len, "'%s': unknown key '%s'", word, target);
        return 0;
    }
    return 1;
}

// Parses into a local array and replaces the mapping only after the last word has passed, so a bad
// text leaves the previous mapping in force. An empty text is accepted; GAMEPAD_Start then loads
// the default.
int GAMEPAD_SetMapping(const char *text, char *why, size_t why_len) {
    struct entry parsed[MAX_ENTRIES];
    int count = 0;
    char word[64];
    const char *p = text;
    while (*p) {
        if (*p == '#') {
            while (*p && *p != '\n')
                p++;
            continue;
        }
        if (isspace((unsigned char)*p) || *p == ',') {
            p++;
            continue;
        }
        size_t n = 0;
        // Stores at most 63 characters but reads on to the separator, so the tail of a long word
        // is not taken for a new entry.
        while (*p && !isspace((unsigned char)*p) && *p != ',' && *p != '#') {
            if (n + 1 < sizeof(word)) word[n++] = *p;
            p++;
        }
        word[n] = '\0';
        if (count == MAX_ENTRIES) {
            snprintf(why, why_len, "more than %d entries", MAX_ENTRIES);
            return 0;
        }
        if (!parse_entry(word, &parsed[count], why, why_len)) return 0;
        count++;
    }
    memcpy(entries, parsed, sizeof(parsed[0]) * (size_t)count);
    num_entries = count;
    return 1;
}

// Kept as an absolute path: the firmware changes into its file system after start.
void GAMEPAD_SetDevice(const char *path) {
    user_device = path;
    char cwd[PATH_LEN] = "";
    int len = path[0] != '/' && getcwd(cwd, sizeof(cwd))
                  ? snprintf(only_device_path, sizeof(only_device_path), "%s/%s", cwd, path)
                  : snprintf(only_device_path, sizeof(only_device_path), "%s", path);
    // A path too long to open is kept as given; opening it then fails like a missing device.
    if (len < 0 || len >= (int)sizeof(only_device_path))
        snprintf(only_device_path, sizeof(only_device_path), "%s", path);
    only_device = only_device_path;
}

void GAMEPAD_Describe(char *text, size_t len) {
    size_t at = 0;
    text[0] = '\0';
    // snprintf returns the length it wanted, so "at" can pass len once the text is cut. The loop
    // test then stops before len - at wraps round.
    for (int i = 0; i < num_entries && at < len; i++) {
        const struct entry *e = &entries[i];
        char key[8];
        const char *key_name = key;
        snprintf(key, sizeof(key), "%c", e->key_text);
        for (const auto &k : named_keys)
            if (!e->is_axis && k.key == e->key_text) key_name = k.name;
        int n = e->is_axis
                    ? snprintf(text + at, len - at, "%sa%d=%d", i ? " " : "", e->code, e->input)
                    : snprintf(text + at, len - at, "%sb%d=%s", i ? " " : "", e->code, key_name);
        if (n < 0) break;
        at += (size_t)n;
    }
}

// Raw axis reading to the channel scale, over the range the device gives for that axis.
static s32 axis_value(const struct device *d, int code, int raw) {
    s64 lo = d->axis_min[code], hi = d->axis_max[code];
    // An empty range would divide by zero below, so it reads as centre.
    if (hi <= lo) return 0;
    if (raw < lo) raw = (int)lo;
    if (raw > hi) raw = (int)hi;
    // For a range of 0..255, raw 0 gives -10000, 255 gives 10000 and 128 gives 2560000 / 255 -
    // 10000 = 39.
    return (s32)((raw - lo) * 20000 / (hi - lo) - 10000);
}

// Does not stop at the first match, so one axis or button can drive several entries. The type must
// agree as well as the code: a sync report also carries code 0 and would otherwise pass for axis
// 0.
static void handle_event(const struct device *d, int type, int code, int value) {
    for (int i = 0; i < num_entries; i++) {
        const struct entry *e = &entries[i];
        if (e->code != code) continue;
        if (type == EV_ABS && e->is_axis && code < ABS_CNT) {
            s32 v = axis_value(d, code, value);
            EMU_SetStick(e->input < 0 ? -e->input : e->input, e->input < 0 ? -v : v);
        } else if (type == EV_KEY && !e->is_axis && value != 2) { // 2: auto-repeat
            // A press can advance a switch or a stick by one step, so repeats would make a held
            // button run on.
            EMU_KeyEvent(e->key_text, e->key_code, e->shift, value != 0);
        }
    }
}

// The path as the user gave it.
static const char *shown_path(const char *path) {
    return only_device && strcmp(path, only_device_path) == 0 ? user_device : path;
}

// The descriptor leaves FLTK before it is closed, since the next open may reuse its number.
// Setting fd to -1 frees the slot, and a later scan can open the path again.
static void close_device(struct device *d, const char *why) {
    Fl::remove_fd(d->fd);
    close(d->fd);
    d->fd = -1;
    printf("Gamepad: %s %s\n", shown_path(d->path), why);
    fflush(stdout);
}

// Drains the device until read reports EAGAIN, which relies on O_NONBLOCK from open_device; a
// blocking read would stall the window. Each read asks only for the bytes missing from one event,
// so an event that a pipe delivers in two pieces is still handled whole.
static void on_readable(int fd, void *data) {
    struct device *d = (struct device *)data;
    (void)fd;
    for (;;) {
        ssize_t n = read(d->fd, d->buffer + d->buffered, sizeof(d->buffer) - d->buffered);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return;
        if (n <= 0) { // unplugged, or the writer of a pipe went away
            close_device(d, "gone");
            return;
        }
        d->buffered += (unsigned)n;
        if (d->buffered < sizeof(d->buffer)) continue;
        struct input_event ev;
        memcpy(&ev, d->buffer, sizeof(ev));
        d->buffered = 0;
        handle_event(d, ev.type, ev.code, ev.value);
    }
}

static bool is_open(const char *path) {
    for (const struct device &d : devices)
        if (d.fd >= 0 && strcmp(d.path, path) == 0) return true;
    return false;
}

// A device with a stick axis and joystick or gamepad buttons; anything else (keyboards, mice,
// touch pads) stays closed. A path given by the user is taken whatever it is.
static bool looks_like_joystick(int fd) {
    unsigned long abs_bits[ABS_CNT / BITS_PER_LONG + 1] = {0};
    unsigned long key_bits[KEY_CNT / BITS_PER_LONG + 1] = {0};
    if (ioctl(fd, EVIOCGBIT(EV_ABS, sizeof(abs_bits)), abs_bits) < 0) return false;
    if (ioctl(fd, EVIOCGBIT(EV_KEY, sizeof(key_bits)), key_bits) < 0) return false;
    if (!BIT_SET(abs_bits, ABS_X)) return false;
    // Gamepad buttons lie inside this range; the pen and touch codes start at BTN_DIGI.
    for (unsigned k = BTN_JOYSTICK; k < BTN_DIGI; k++)
        if (BIT_SET(key_bits, k)) return true;
    return false;
}

// Runs again for the same paths on each scan, so an open path, a full table or a failed open
// returns without a message.
static void open_device(const char *path, bool check) {
    if (is_open(path)) return;
    struct device *d = NULL;
    for (struct device &slot : devices)
        if (slot.fd < 0) d = &slot;
    if (!d) return;
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    if (check && !looks_like_joystick(fd)) {
        close(fd);
        return;
    }
    d->fd = fd;
    snprintf(d->path, sizeof(d->path), "%s", path);
    d->buffered = 0;
    // The ranges are read once here, so handling an event needs no ioctl. The defaults also
    // replace an empty range.
    for (int code = 0; code < ABS_CNT; code++) {
        struct input_absinfo info;
        bool known = ioctl(fd, EVIOCGABS(code), &info) == 0 && info.maximum > info.minimum;
        d->axis_min[code] = known ? info.minimum : DEFAULT_MIN;
        d->axis_max[code] = known ? info.maximum : DEFAULT_MAX;
    }
    char name[NAME_LEN] = "";
    // Offering one byte less than the buffer keeps the last zero as terminator.
    if (ioctl(fd, EVIOCGNAME(sizeof(name) - 1), name) < 0) snprintf(name, sizeof(name), "events");
    printf("Gamepad: %s on %s\n", name, shown_path(path));
    fflush(stdout);
    Fl::add_fd(fd, FL_READ, on_readable, d);
}

static void scan(void *data) {
    (void)data;
    if (only_device) {
        open_device(only_device, false);
    } else if (DIR *dir = opendir(INPUT_DIR)) {
        while (struct dirent *entry = readdir(dir)) {
            if (strncmp(entry->d_name, "event", 5) != 0) continue;
            char path[PATH_LEN];
            snprintf(path, sizeof(path), INPUT_DIR "/%s", entry->d_name);
            open_device(path, true);
        }
        closedir(dir);
    }
    // An FLTK timeout fires once, so the scan has to arm the next one itself.
    Fl::repeat_timeout(SCAN_SECONDS, scan);
}

void GAMEPAD_Start(void) {
    if (started) return;
    started = true;
    if (!num_entries) {
        char why[128];
        GAMEPAD_SetMapping(GAMEPAD_DEFAULT_MAPPING, why, sizeof(why));
    }
    // Static storage starts at 0, which is a valid descriptor, so the slots must be marked free
    // before the first scan.
    for (struct device &d : devices)
        d.fd = -1;
    Fl::add_timeout(0, scan);
}
