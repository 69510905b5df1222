#include "config/language.h"
#include "config/ini.h"
#include "mixer.h"

#include <string.h>
#include <strings.h>

#define MAX_STRINGS 430
#define STRING_STORE 8192
#define END_OF_TABLE 0xFFFF

struct str_map {
    u16 hash;
    u16 pos;
};

char tempstring[400];

static char strings[STRING_STORE];
static struct str_map lookupmap[MAX_STRINGS] = {{0, END_OF_TABLE}};
static u16 disabled_pos = END_OF_TABLE;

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
    if (lookupmap[0].pos == END_OF_TABLE) return str;
    u16 hash = fnv_16_str(str);
    for (const struct str_map *m = lookupmap; m->pos != END_OF_TABLE; m++) {
        if (m->hash == hash) return strings + m->pos;
    }
    return str;
}

void CONFIG_EnableLanguage(int state) {
    if (state) {
        lookupmap[0].pos = disabled_pos;
    } else {
        disabled_pos = lookupmap[0].pos;
        lookupmap[0].pos = END_OF_TABLE;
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

// Finds the idx-th "lang*" file of the language folder; 0 when there are fewer.
static int find_language_file(u8 idx, char *path, size_t len) {
    if (!FS_OpenDir("language")) return 0;
    char name[13];
    int count = 0;
    int found = 0;
    while (FS_ReadDir(name)) {
        if (strncasecmp(name, "lang", 4) == 0 && ++count == idx) {
            tfp_snprintf(path, (int)len, "language/%s", name);
            found = 1;
            break;
        }
    }
    FS_CloseDir();
    return found;
}

static void load_pairs(FILE *fh) {
    char line[300];
    unsigned used = 0;
    unsigned count = 0;
    while (fgets(line, sizeof(line), fh)) {
        if (line[0] != ':') continue;
        CLOCK_ResetWatchdog();
        fix_crlf(line + 1);
        if (count == MAX_STRINGS - 1) {
            tfp_printf("Only %d strings are supported aborting @ %s\n", MAX_STRINGS, line + 1);
            break;
        }
        u16 hash = fnv_16_str(line + 1);
        if (!fgets(line, sizeof(line), fh)) break;
        unsigned len = fix_crlf(line);
        if (used + len + 1 > STRING_STORE) {
            tfp_printf("Out of space processing %s\n", line);
            break;
        }
        lookupmap[count].hash = hash;
        lookupmap[count].pos = (u16)used;
        memcpy(strings + used, line, len + 1);
        used += len + 1;
        count++;
    }
    lookupmap[count].pos = END_OF_TABLE;
}

void CONFIG_ReadLang(u8 idx) {
    lookupmap[0].pos = END_OF_TABLE;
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
