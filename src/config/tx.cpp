#include "config/tx.h"
#include "config/hardware.h"
#include "config/language.h"
#include "mixer.h"
#include "telemetry.h"

#include <errno.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#define TX_FILE      "tx.ini"
#define TX_TEMP_FILE "tx.tmp" // written first, then renamed over TX_FILE

#define CALIBRATE_PREFIX     "calibrate"
#define CALIBRATE_PREFIX_LEN 9
#define NUM_CALIBRATIONS     4

enum key_kind {
    KIND_U8,
    KIND_U16,
    KIND_S16, // a u16 field holding a signed reading, written signed
    KIND_U32,
    KIND_S32,
    KIND_UNIT, // a bit of a u8, written as one of two words
};

struct tx_key {
    const char *name;
    u16 offset; // of the field within the section's record
    u8 kind;
    u8 mask;                // KIND_UNIT: the bit
    s32 def;                // the value before any file is read
    s64 min, max;           // a value read outside these is replaced by def
    const char *set_word;   // KIND_UNIT: the value of a set bit; it alone sets the bit
    const char *clear_word; // KIND_UNIT: the value of a clear bit
};

struct tx_section {
    const char *name; // "" before any section; with several records, followed by 1, 2, ...
    u16 offset;       // of the first record within Transmitter
    u16 stride;       // from one record to the next
    u8 count;
    const char *indent;
    const struct tx_key *keys;
    u8 num_keys;
};

#define KEY(key, type, field, kind, def, min, max)                                                 \
    { key, offsetof(type, field), kind, 0, def, min, max, NULL, NULL }
#define UNIT(key, bit, set, clear)                                                                 \
    { key, offsetof(struct Transmitter, telem), KIND_UNIT, bit, 0, 0, 1, set, clear }

#define U16_MAX 65535
#define S16_MIN (-32768)
#define S32_MIN (-2147483647LL - 1)
#define S32_MAX 2147483647LL

static const struct tx_key top_keys[] = {
    KEY("current_model", struct Transmitter, current_model, KIND_U8, 1, 1, 255),
    KEY("language", struct Transmitter, language, KIND_U8, 0, 0, 255),
    KEY("music_shutdown", struct Transmitter, music_shutdown, KIND_U8, 0, 0, 1),
    KEY("mode", struct Transmitter, mode, KIND_S32, MODE_2, MODE_1, MODE_4),
    KEY("brightness", struct Transmitter, backlight, KIND_U8, 5, 0, 10),
    KEY("contrast", struct Transmitter, contrast, KIND_U8, 5, 0, 10),
    KEY("volume", struct Transmitter, volume, KIND_U8, 10, 0, 10),
    KEY("vibration", struct Transmitter, vibration_state, KIND_U8, 0, 0, 1),
    KEY("power_alarm", struct Transmitter, power_alarm, KIND_U8, 0, 0, 60),
    KEY("batt_alarm", struct Transmitter, batt_alarm, KIND_U16, 4000, 3300, 12000),
    KEY("batt_critical", struct Transmitter, batt_critical, KIND_U16, 3800, 0, 12000),
    KEY("batt_warning_interval", struct Transmitter, batt_warning_interval, KIND_U16, 30, 0, 60),
    KEY("splash_delay", struct Transmitter, splash_delay, KIND_U8, 35, 0, 255),
};

static const struct tx_key calibrate_keys[] = {
    // Signed readings; files that hold them as unsigned 16-bit numbers read the same.
    KEY("max", struct StickCalibration, max, KIND_S16, 0, S16_MIN, U16_MAX),
    KEY("min", struct StickCalibration, min, KIND_S16, 0, S16_MIN, U16_MAX),
    KEY("zero", struct StickCalibration, zero, KIND_S16, 0, S16_MIN, U16_MAX),
};

static const struct tx_key touch_keys[] = {
    KEY("xscale", struct TouchCalibration, xscale, KIND_S32, 0, S32_MIN, S32_MAX),
    KEY("yscale", struct TouchCalibration, yscale, KIND_S32, 0, S32_MIN, S32_MAX),
    KEY("xoffset", struct TouchCalibration, xoffset, KIND_S32, 0, S32_MIN, S32_MAX),
    KEY("yoffset", struct TouchCalibration, yoffset, KIND_S32, 0, S32_MIN, S32_MAX),
};

static const struct tx_key autodimmer_keys[] = {
    KEY("timer", struct AutoDimmer, timer, KIND_U32, 20000, 0, 120000),
    KEY("dimvalue", struct AutoDimmer, backlight_dim_value, KIND_U8, 0, 0, 10),
};

static const struct tx_key countdown_keys[] = {
    KEY("prealerttime", struct CountDownTimerSettings, prealert_time, KIND_U32, 30000, 0, 60000),
    KEY("prealertinterval", struct CountDownTimerSettings, prealert_interval, KIND_U16, 10000, 0,
        60000),
    KEY("timeupinterval", struct CountDownTimerSettings, timeup_interval, KIND_U16, 10000, 0,
        60000),
};

static const struct tx_key telemetry_keys[] = {
    UNIT("temp", TELEMUNIT_FAREN, "farenheit", "celcius"),
    UNIT("length", TELEMUNIT_FEET, "feet", "meters"),
};

#define SECTION(name, field, type, count, indent, keys)                                            \
    {                                                                                              \
        name, offsetof(struct Transmitter, field), sizeof(type), count, indent, keys,              \
            ARRAY_SIZE(keys)                                                                       \
    }

// In the order they are written.
static const struct tx_section sections[] = {
    {"", 0, sizeof(struct Transmitter), 1, "", top_keys, ARRAY_SIZE(top_keys)},
    SECTION(CALIBRATE_PREFIX, calibration, struct StickCalibration, NUM_CALIBRATIONS, "  ",
            calibrate_keys),
    SECTION("touch", touch, struct TouchCalibration, 1, "  ", touch_keys),
    SECTION("autodimmer", auto_dimmer, struct AutoDimmer, 1, "", autodimmer_keys),
    SECTION("countdowntimersettings", countdown_timer_settings, struct CountDownTimerSettings, 1,
            "", countdown_keys),
    {"telemetry", 0, sizeof(struct Transmitter), 1, "", telemetry_keys, ARRAY_SIZE(telemetry_keys)},
};
#define CALIBRATE_SECTION (&sections[1])

static u32 crc32;

// The field's value widened to 32 bits; KIND_UNIT gives the bit alone.
static s32 get_field(const u8 *record, const struct tx_key *key) {
    const u8 *field = record + key->offset;
    switch (key->kind) {
    case KIND_U8:
        return *field;
    case KIND_U16: {
        u16 v;
        memcpy(&v, field, sizeof(v));
        return v;
    }
    case KIND_S16: {
        s16 v;
        memcpy(&v, field, sizeof(v));
        return v;
    }
    case KIND_UNIT:
        return *field & key->mask;
    default: {
        s32 v;
        memcpy(&v, field, sizeof(v));
        return v;
    }
    }
}

// Stores v into the field's width; no range check, a u8 keeps v modulo 256.
static void set_field(u8 *record, const struct tx_key *key, s32 v) {
    u8 *field = record + key->offset;
    switch (key->kind) {
    case KIND_U8:
        *field = (u8)v;
        break;
    case KIND_U16:
    case KIND_S16: {
        u16 w = (u16)v;
        memcpy(field, &w, sizeof(w));
        break;
    }
    case KIND_UNIT:
        if (v)
            *field |= key->mask;
        else
            *field &= (u8)~key->mask;
        break;
    default:
        memcpy(field, &v, sizeof(v));
        break;
    }
}

// A decimal number as atoi reads it (a non-number reads as 0), without its overflow: digit
// strings beyond the 64-bit range read as the range's end.
static s64 read_number(const char *value) {
    return strtoll(value, NULL, 10);
}

static const struct tx_key *find_key(const struct tx_section *s, const char *name) {
    for (unsigned i = 0; i < s->num_keys; i++)
        if (strcasecmp(s->keys[i].name, name) == 0) return &s->keys[i];
    return NULL;
}

static int store_key(const struct tx_section *s, u8 *record, const char *name, const char *value) {
    const struct tx_key *key = find_key(s, name);
    if (!key) return 0;
    if (key->kind == KIND_UNIT) {
        // Only the word for a set bit changes anything.
        if (strcasecmp(value, key->set_word) == 0) set_field(record, key, 1);
    } else {
        s64 v = read_number(value);
        if (v < key->min || v > key->max) {
            tfp_printf("tx.ini: %s=%s is out of range, using %d\n", name, value, (int)key->def);
            v = key->def;
        }
        set_field(record, key, (s32)v);
    }
    return 1;
}

static int tx_ini_handler(void *user, const char *section, const char *name, const char *value) {
    u8 *tx = (u8 *)user;
    for (const struct tx_section *s = sections; s < sections + ARRAY_SIZE(sections); s++) {
        if (s == CALIBRATE_SECTION) {
            if (strncasecmp(section, CALIBRATE_PREFIX, CALIBRATE_PREFIX_LEN) != 0 ||
                strlen(section) <= CALIBRATE_PREFIX_LEN)
                continue;
            s8 n = (s8)(u32)read_number(section + CALIBRATE_PREFIX_LEN);
            if (n == 0) {
                tfp_printf("%s: Unknown Calibration\n", section);
                return 0;
            }
            if ((u8)n > NUM_CALIBRATIONS) {
                tfp_printf("%s: Only %d calibrations are supported\n", section, NUM_CALIBRATIONS);
                return 1;
            }
            if (store_key(s, tx + s->offset + (n - 1) * s->stride, name, value)) return 1;
        } else if (strcasecmp(section, s->name) == 0) {
            if (store_key(s, tx + s->offset, name, value)) return 1;
        }
    }
    tfp_printf("Unknown values section: %s key: %s\n", section, name);
    return 0;
}

static void set_defaults(void) {
    memset(&Transmitter, 0, sizeof(Transmitter));
    for (const struct tx_section *s = sections; s < sections + ARRAY_SIZE(sections); s++) {
        for (unsigned r = 0; r < s->count; r++) {
            u8 *record = (u8 *)&Transmitter + s->offset + r * s->stride;
            for (unsigned i = 0; i < s->num_keys; i++)
                set_field(record, &s->keys[i], s->keys[i].def);
        }
    }
}

static void write_key(FILE *fh, const struct tx_section *s, const struct tx_key *key, s32 v) {
    if (key->kind == KIND_UNIT)
        tfp_fprintf(fh, "%s%s=%s\n", s->indent, key->name, v ? key->set_word : key->clear_word);
    else if (key->kind == KIND_U32)
        tfp_fprintf(fh, "%s%s=%u\n", s->indent, key->name, (unsigned)v);
    else
        tfp_fprintf(fh, "%s%s=%d\n", s->indent, key->name, (int)v);
}

// Every section and every key, in table order.
static void write_sections(FILE *fh) {
    for (const struct tx_section *s = sections; s < sections + ARRAY_SIZE(sections); s++) {
        for (unsigned r = 0; r < s->count; r++) {
            const u8 *record = (const u8 *)&Transmitter + s->offset + r * s->stride;
            if (s->count > 1)
                tfp_fprintf(fh, "[%s%d]\n", s->name, r + 1);
            else if (s->name[0])
                tfp_fprintf(fh, "[%s]\n", s->name);
            for (unsigned i = 0; i < s->num_keys; i++)
                write_key(fh, s, &s->keys[i], get_field(record, &s->keys[i]));
        }
    }
}

// A current model whose file is gone would be created afresh by the next save; the first model
// is used instead (it is made from the default model when it is missing too).
static void check_current_model(void) {
    u8 n = Transmitter.current_model;
    if (n == 1) return;
    char file[24];
    tfp_snprintf(file, sizeof(file), "models/model%d.ini", n);
    FILE *fh = fopen(file, "r");
    if (fh) {
        fclose(fh);
        return;
    }
    tfp_printf("tx.ini: current_model=%d has no model file, using 1\n", n);
    Transmitter.current_model = 1;
}

void CONFIG_LoadTx(void) {
    set_defaults();
    MCU_InitModules();
    CONFIG_LoadHardware();
    CONFIG_IniParse(TX_FILE, tx_ini_handler, &Transmitter);
    check_current_model();
    crc32 = Crc(&Transmitter, sizeof(Transmitter));
    CONFIG_ApplyTouchCalibration();
}

// A scale of 0 never maps anything onto the screen: no calibration was stored.
void CONFIG_ApplyTouchCalibration(void) {
    const struct TouchCalibration *t = &Transmitter.touch;
    if (t->xscale && t->yscale)
        SPITouch_Calibrate(t->xscale, t->yscale, t->xoffset, t->yoffset);
    else
        SPITouch_Calibrate(65536, 65536, 0, 0);
}

// The file is written beside tx.ini and renamed over it only when complete, so a save that is
// cut short leaves the previous settings in place. Only a completed save counts as the record
// last written, so a failed one is tried again at the next CONFIG_SaveTxIfNeeded.
void CONFIG_WriteTx(void) {
    FILE *fh = fopen(TX_TEMP_FILE, "w");
    if (!fh) {
        tfp_printf("Couldn't open tx.ini: %s\n", strerror(errno));
        return;
    }
    CONFIG_EnableLanguage(0);
    write_sections(fh);
    CONFIG_EnableLanguage(1);
    if (!FS_CommitFile(fh, TX_TEMP_FILE, TX_FILE)) {
        tfp_printf("Couldn't write tx.ini: %s\n", strerror(errno));
        return;
    }
    crc32 = Crc(&Transmitter, sizeof(Transmitter));
}

void CONFIG_SaveTxIfNeeded(void) {
    if (Crc(&Transmitter, sizeof(Transmitter)) != crc32) CONFIG_WriteTx();
}
