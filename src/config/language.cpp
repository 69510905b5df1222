#include "config/language.h"
#include "config/ini.h"
#include "inputs.h"
#include "mixer.h"

#include <string.h>
#include <strings.h>

#define MAX_STRINGS  430
#define STRING_STORE 8192
#define END_OF_TABLE 0xFFFF
#define LINE_SIZE    300 // a line holds at most 299 characters; the rest of a longer one is dropped

struct str_map {
    u16 hash;
    u16 pos;
};

char tempstring[400];

static char strings[STRING_STORE];
static struct str_map lookupmap[MAX_STRINGS] = {{0, END_OF_TABLE}};
// While translation is switched off, the first entry's pos is parked here.
static u16 disabled_pos = END_OF_TABLE;
static u8 disable_depth;

u16 fnv_16_str(const char *str) {
    u32 hval = 0x811C9DC5;
    for (const u8 *s = (const u8 *)str; *s; s++) {
        hval *= 16777619;
        hval ^= *s;
    }
    return (u16)((hval & 0xFFFF) ^ (hval >> 16));
}

unsigned fix_crlf(char *str) {
    char *out = str;
    for (const char *in = str; *in && *in != '\r' && *in != '\n'; in++) {
        if (in[0] == '\\' && (in[1] == 'n' || in[1] == 't')) {
            *out++ = in[1] == 'n' ? '\n' : '\t';
            in++;
        } else {
            *out++ = *in;
        }
    }
    *out = '\0';
    return (unsigned)(out - str);
}

const char *_tr(const char *str) {
    if (!str || lookupmap[0].pos == END_OF_TABLE) return str;
    u16 hash = fnv_16_str(str);
    for (const struct str_map *m = lookupmap; m->pos != END_OF_TABLE; m++) {
        if (m->hash == hash) return strings + m->pos;
    }
    return str;
}

// Switching off twice and on twice leaves translation on; a switch-on without a matching
// switch-off changes nothing, so it can never wipe out a loaded table.
void CONFIG_EnableLanguage(int state) {
    if (state) {
        if (disable_depth == 0) return;
        if (--disable_depth == 0) lookupmap[0].pos = disabled_pos;
    } else {
        if (disable_depth++ == 0) {
            disabled_pos = lookupmap[0].pos;
            lookupmap[0].pos = END_OF_TABLE;
        }
    }
}

int CONFIG_IniParse(const char *filename,
                    int (*handler)(void *, const char *, const char *, const char *), void *user) {
    u16 saved_pos = lookupmap[0].pos;
    lookupmap[0].pos = END_OF_TABLE;
    int result = ini_parse(filename, handler, user);
    lookupmap[0].pos = saved_pos;
    return result;
}

// Sets the first entry's pos, or parks it while translation is switched off.
static void set_first_pos(u16 pos) {
    if (disable_depth) {
        disabled_pos = pos;
        lookupmap[0].pos = END_OF_TABLE;
    } else {
        lookupmap[0].pos = pos;
    }
}

// Finds the idx-th "lang*" file of the language folder; 0 when there are fewer.
static int find_language_file(u8 idx, char *path, int len) {
    if (!FS_OpenDir("language")) return 0;
    char name[13];
    int count = 0;
    int found = 0;
    while (FS_ReadDir(name)) {
        if (strncasecmp(name, "lang", 4) == 0 && ++count == idx) {
            tfp_snprintf(path, len, "language/%s", name);
            found = 1;
            break;
        }
    }
    FS_CloseDir();
    return found;
}

// Reads one line into buf (terminated, line feed kept when it fits); the characters of a line
// that do not fit are skipped, so they never count as a line of their own. 0 at the end of file.
static int read_line(FILE *fh, char *buf, int size) {
    int n = 0;
    int c = EOF;
    while ((c = getc(fh)) != EOF) {
        if (n < size - 1) buf[n++] = (char)c;
        if (c == '\n') break;
    }
    buf[n] = '\0';
    return n > 0 || c != EOF;
}

// The next printf conversion of *s that takes an argument (from its '%' up to the conversion
// letter). Returns its length and moves *s past it; 0 when there is none.
static int next_conversion(const char **s, const char **start) {
    const char *p = *s;
    while ((p = strchr(p, '%'))) {
        const char *q = p + 1;
        while (*q == '0' || (*q >= '1' && *q <= '9') || *q == 'l')
            q++;
        if (*q == '\0') break; // a '%' at the end prints nothing
        if (strchr("duxXcs", *q)) {
            *start = p;
            *s = q + 1;
            return (int)(q + 1 - p);
        }
        p = q + 1; // "%%" and unknown conversions take no argument
    }
    *s = "";
    return 0;
}

// Some texts are printf formats ("EXPO %d"): a translation is only safe to use as one when it
// has the same conversions in the same order.
static int same_conversions(const char *english, const char *translated) {
    for (;;) {
        const char *a = NULL, *b = NULL;
        int la = next_conversion(&english, &a);
        int lb = next_conversion(&translated, &b);
        if (la != lb || (la && strncmp(a, b, (size_t)la) != 0)) return 0;
        if (!la) return 1;
    }
}

// Source names are written into buffers of a fixed size: a translation of one of their words
// that could not fit is cut here, at a character boundary, once and with a message.
static unsigned fit_name_word(const char *english, char *line, unsigned len) {
    if (len <= INPUT_WORD_MAX || !INPUT_IsNameWord(english)) return len;
    unsigned cut = INPUT_WORD_MAX;
    while (cut > 0 && ((u8)line[cut] & 0xC0) == 0x80) // not inside a UTF-8 sequence
        cut--;
    line[cut] = '\0';
    tfp_printf("Translation of %s cut to %d characters\n", english, (int)cut);
    return cut;
}

static void load_pairs(FILE *fh) {
    static char english[LINE_SIZE];
    static char line[LINE_SIZE];
    unsigned used = 0;
    unsigned count = 0;
    u16 first_pos = END_OF_TABLE; // entry 0's pos, set in the table only once it is complete
    while (read_line(fh, english, sizeof(english))) {
        if (english[0] != ':') continue;
        CLOCK_ResetWatchdog();
        fix_crlf(english + 1);
        if (count == MAX_STRINGS - 1) {
            tfp_printf("Only %d strings are supported aborting @ %s\n", MAX_STRINGS, english + 1);
            break;
        }
        u16 hash = fnv_16_str(english + 1);
        if (!read_line(fh, line, sizeof(line))) break;
        unsigned len = fix_crlf(line);
        len = fit_name_word(english + 1, line, len);
        if (used + len + 1 > STRING_STORE) {
            tfp_printf("Out of space processing %s\n", english + 1);
            break;
        }
        if (!same_conversions(english + 1, line)) {
            tfp_printf("Translation does not match the format of %s\n", english + 1);
            continue;
        }
        lookupmap[count].hash = hash;
        if (count == 0)
            first_pos = (u16)used;
        else
            lookupmap[count].pos = (u16)used;
        memcpy(strings + used, line, len + 1);
        used += len + 1;
        count++;
    }
    if (count) lookupmap[count].pos = END_OF_TABLE;
    set_first_pos(first_pos);
}

void CONFIG_ReadLang(u8 idx) {
    set_first_pos(END_OF_TABLE);
    Transmitter.language = 0;
    if (idx == 0) return;
    char path[32];
    if (!find_language_file(idx, path, sizeof(path))) return;
    FILE *fh = fopen(path, "r");
    if (!fh) {
        tfp_printf("Couldn't open language file: %s\n", path);
        return;
    }
    load_pairs(fh);
    fclose(fh);
    Transmitter.language = idx;
}
