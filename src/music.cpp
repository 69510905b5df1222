/*
 * Plays short tunes by filling a note buffer and letting the tone output pull notes from it.
 * MUSIC_Play fills the buffer from a section of the sound file, MUSIC_Beep from its arguments;
 * start_playing then sounds the first note and registers next_note_cb for the rest. Both stop the
 * output before touching the buffer, because the callback reads the same notes, counters and
 * volume.
 */
#include "music.h"
#include "mixer.h"
#include "config/language.h"

#include <stdlib.h>
#include <strings.h>

#define MAX_NOTES     100
#define MAX_BEEPS     (MAX_NOTES / 2)
#define MAX_VOLUME    100
#define MAX_TX_VOLUME 10
#define MS_PER_UNIT   10
#define MAX_UNITS     255

struct NoteMap {
    // Three characters and the terminator, so a name such as "gx4" just fits.
    char str[4];
    u16 freq;
};

// Equal temperament around a0 = 440 Hz, rounded to whole Hz; index 0 is silence.
static const struct NoteMap note_map[] = {
    {"xx", 0},     {"a", 220},    {"ax", 233},   {"b", 247},   {"c0", 262},   {"cx0", 277},
    {"d0", 294},   {"dx0", 311},  {"e0", 330},   {"f0", 349},  {"fx0", 370},  {"g0", 392},
    {"gx0", 415},  {"a0", 440},   {"ax0", 466},  {"b0", 494},  {"c1", 523},   {"cx1", 554},
    {"d1", 587},   {"dx1", 622},  {"e1", 659},   {"f1", 698},  {"fx1", 740},  {"g1", 784},
    {"gx1", 831},  {"a1", 880},   {"ax1", 932},  {"b1", 988},  {"c2", 1047},  {"cx2", 1109},
    {"d2", 1175},  {"dx2", 1245}, {"e2", 1319},  {"f2", 1397}, {"fx2", 1480}, {"g2", 1568},
    {"gx2", 1661}, {"a2", 1760},  {"ax2", 1865}, {"b2", 1976}, {"c3", 2093},  {"cx3", 2217},
    {"d3", 2349},  {"dx3", 2489}, {"e3", 2637},  {"f3", 2794}, {"fx3", 2960}, {"g3", 3136},
    {"gx3", 3322}, {"a3", 3520},  {"ax3", 3729}, {"b3", 3951}, {"c4", 4186},  {"cx4", 4435},
    {"d4", 4699},  {"dx4", 4978}, {"e4", 5274},  {"f4", 5588}, {"fx4", 5920}, {"g4", 6272},
    {"gx4", 6645}, {"a4", 7040},  {"ax4", 7459}, {"b4", 7902},
};
static_assert(ARRAY_SIZE(note_map) == 64, "five octaves, three notes below them and silence");

// Indexed by enum Music, so the order must match it. The assertion below checks the count, not the
// order.
static const char *const sections[] = {
    "startup",      "shutdown",     "volume",       "alarm1",       "alarm2",
    "alarm3",       "alarm4",       "batt_alarm",   "done_binding", "timer_warning",
    "key_pressing", "saving",       "max_len",      "telem_alarm1", "telem_alarm2",
    "telem_alarm3", "telem_alarm4", "telem_alarm5", "telem_alarm6",
};
static_assert(ARRAY_SIZE(sections) == MUSIC_TOTAL, "one section per sound event");

struct Note {
    u8 note;     // index into note_map
    u8 duration; // in units of 10 ms
};

// Filled by the main thread with the tone output stopped, read by next_note_cb wherever the
// tone output runs it.
static struct Note Notes[MAX_NOTES];
static volatile u8 num_notes;
static volatile u8 next_note;
static volatile u8 Volume;

static unsigned tx_volume(void) {
    return Transmitter.volume > MAX_TX_VOLUME ? MAX_TX_VOLUME : Transmitter.volume;
}

static int find_note(const char *name) {
    if (!name) return -1;
    for (unsigned i = 0; i < ARRAY_SIZE(note_map); i++) {
        if (strcasecmp(name, note_map[i].str) == 0) return (int)i;
    }
    return -1;
}

// Rounds down and saturates: 1234 ms becomes 123 units, 3000 ms becomes 255 (2550 ms), and
// anything under 10 ms becomes 0, which playback skips.
static u8 ms_to_units(long ms) {
    if (ms < 0) return 0;
    long units = ms / MS_PER_UNIT;
    return units > MAX_UNITS ? MAX_UNITS : (u8)units;
}

// Called for each entry of the file; user is the wanted section's name. Unknown names and notes
// beyond the buffer are dropped, and each path returns 1.
static int ini_handler(void *user, const char *section, const char *name, const char *value) {
    if (strcasecmp(section, (const char *)user) != 0) return 1;
    long number = strtol(value, NULL, 10);
    if (strcasecmp(name, "volume") == 0) {
        if (number < 0) number = 0;
        if (number > MAX_VOLUME) number = MAX_VOLUME;
        // Scales the tune by the transmitter volume: setting 7 with a tune volume of 50 gives 35.
        // Playback starts after parsing, so the value covers the whole tune wherever its line
        // stands.
        Volume = (u8)(tx_volume() * (unsigned)number / 10);
        return 1;
    }
    int note = find_note(name);
    if (note >= 0 && num_notes < MAX_NOTES) {
        Notes[num_notes].note = (u8)note;
        Notes[num_notes].duration = ms_to_units(number);
        num_notes = num_notes + 1;
    }
    return 1;
}

// Notes of no length are skipped: the tone output takes a length of 0 as the end of the tune.
static u8 skip_empty(u8 idx) {
    while (idx < num_notes && Notes[idx].duration == 0)
        idx++;
    return idx;
}

// Starts nothing if each note is empty. next_note is set before SOUND_Start because the callback
// may run from then on.
static void start_playing(void) {
    u8 first = skip_empty(0);
    if (first >= num_notes) return;
    next_note = first + 1;
    SOUND_SetFrequency(note_map[Notes[first].note].freq, Volume);
    SOUND_Start((unsigned)Notes[first].duration * MS_PER_UNIT, next_note_cb);
}

// Returns the next note's length in ms, at most 2550, or 0 at the end of the tune. Further calls
// after the end keep returning 0.
u16 next_note_cb(void) {
    u8 idx = skip_empty(next_note);
    if (idx >= num_notes) {
        next_note = idx;
        return 0;
    }
    SOUND_SetFrequency(note_map[Notes[idx].note].freq, Volume);
    next_note = idx + 1;
    return (u16)(Notes[idx].duration * MS_PER_UNIT);
}

// An invalid event returns before the stop, so a sound already playing goes on.
void MUSIC_Play(enum Music music) {
    if ((unsigned)music >= MUSIC_TOTAL) return;
    SOUND_Stop();
    num_notes = 0;
    next_note = 1;
    Volume = (u8)(tx_volume() * 10);
    if (CONFIG_IniParse(SOUND_FILE, ini_handler, (void *)sections[music]) != 0) {
        // Discards notes read before the failure, so no partial tune is left in the buffer.
        num_notes = 0;
        tfp_printf("ERROR: Could not read %s\n", SOUND_FILE);
        return;
    }
    start_playing();
}

void MUSIC_Beep(const char *note, u16 duration, u16 interval, u8 count) {
    if (count == 0) return;
    SOUND_Stop();
    next_note = 1;
    Volume = (u8)(tx_volume() * 10);
    // Each beep takes two entries, a note and a pause, so 50 beeps fill the buffer exactly.
    if (count > MAX_BEEPS) count = MAX_BEEPS;
    int idx = find_note(note);
    // An unknown note name becomes silence with the same timing.
    if (idx < 0) idx = 0;
    for (unsigned i = 0; i < count; i++) {
        Notes[2 * i].note = (u8)idx;
        Notes[2 * i].duration = ms_to_units(duration);
        Notes[2 * i + 1].note = 0;
        Notes[2 * i + 1].duration = ms_to_units(interval);
    }
    num_notes = (u8)(2 * count);
    start_playing();
}
