/*
 * Turns the raw readings that radio protocols store in Telemetry into names, display text and
 * alarms. Two capability bits choose the set in force, and get_desc maps an identifier to its
 * table row, which steers both the cleaning of a raw value and its formatting. Protocols mark
 * arrivals with TELEMETRY_SetUpdated; TELEMETRY_Alarm, meant to be called over and over, ages
 * those marks and checks one alarm per call. A reading counts as fresh while its mark is in the
 * current or the previous period, and a stale one silences its alarm.
 */
#include "telemetry.h"
#include "mixer.h"
#include "music.h"
#include "config/language.h"
#include "config/model.h"
#include "pages/320x240x16/telemtest_page.h"
#include "protocol/protocol.h"

#include <string.h>

// With TELEMETRY_Alarm called steadily, a reading stays fresh for 5 to 10 seconds after its last
// update: a mark set just before the switch lasts one more period, one set just after it lasts
// nearly two.
#define FRESH_PERIOD_MS   5000
#define ALARM_RECHECK_MS  500
// Shortest time between two alarm sounds, shared by the whole set of alarms.
#define ALARM_SOUND_MS    2000
#define MUTE_BELOW_OFFSET 256
#define NO_TEMP_READING   255 // a native temperature sensor that is not fitted
#define NATIVE_TEMP_BASE  20  // native temperatures are stored in degrees plus 20
// Special argument of TELEMETRY_IsUpdated that asks whether anything at all is fresh.
#define ALL_UPDATES       255

// How a value is shown.
enum value_format {
    FMT_NONE,    // nothing
    FMT_NUM,     // number with decimals and a unit character
    FMT_TEMP,    // temperature stored in Celsius
    FMT_NTEMP,   // native temperature, stored in degrees plus 20
    FMT_LEN,     // length stored in metres
    FMT_AMPS,    // DSM current, raw units of 1.96791 tenths of an ampere
    FMT_ONOFF,   // "On" for nonzero, "Off" for zero
    FMT_STATUS,  // jet-engine status text
    FMT_OFFCOND, // jet-engine off-condition text
    FMT_LAT,
    FMT_LONG,
    FMT_ALT,
    FMT_SPEED,
    FMT_TIME,
};

// Flags of a value's description.
#define TR_NAME    0x01 // the name's first part is translated
#define TR_SHORT   0x02 // the short name's first part is translated
#define SHORT_WORD 0x04 // the short name is a word of its own, without the name's suffix
#define SIGNED16   0x08 // stored in the low 16 bits, signed
#define AMP_SUFFIX 0x10 // suffixed with the translated "Amp" (name) or its first letter (short)

// One row of a value table. The limits are in the stored scale, not in display units: 6000 with
// two decimals means 60.00 V.
struct telem_desc {
    const char *name;
    const char *suffix;     // appended to the name and, unless SHORT_WORD, the short name
    const char *short_name; // NULL: the same as the name
    u8 flags;
    u8 format;
    u8 decimals;
    char unit;
    s32 min, max;
};

// Row 0 of each protocol set, so that identifier 0 means no value selected; its long name is empty
// and its short name is the translated "None".
#define NONE_ENTRY                                                                                 \
    { "", "", "None", TR_SHORT, FMT_NONE, 0, 0, 0, 0 }

// Rows are found by identifier, so their order must follow the enum that ends in TELEM_ZARN_LAST.
// A row in the wrong place would give a value the name, unit and limits of another.
static const struct telem_desc zarn_values[TELEM_ZARN_LAST] = {
    NONE_ENTRY,
    {"TelemV", "1", "Volt", TR_NAME | TR_SHORT, FMT_NUM, 1, 'V', 2, 999},
    {"TelemV", "2", "Volt", TR_NAME | TR_SHORT, FMT_NUM, 1, 'V', 2, 999},
    {"TelemV", "3", "Volt", TR_NAME | TR_SHORT, FMT_NUM, 1, 'V', 2, 999},
    {"TelemT", "1", "Temp", TR_NAME | TR_SHORT | SIGNED16, FMT_NTEMP, 0, 'C', -20, 220},
    {"TelemT", "2", "Temp", TR_NAME | TR_SHORT | SIGNED16, FMT_NTEMP, 0, 'C', -20, 220},
    {"TelemT", "3", "Temp", TR_NAME | TR_SHORT | SIGNED16, FMT_NTEMP, 0, 'C', -20, 220},
    {"TelemT", "4", "Temp", TR_NAME | TR_SHORT | SIGNED16, FMT_NTEMP, 0, 'C', -20, 220},
    {"TelemRPM", "1", "RPM", TR_NAME | TR_SHORT, FMT_NUM, 0, 0, 120, 30600},
    {"TelemRPM", "2", "RPM", TR_NAME | TR_SHORT, FMT_NUM, 0, 0, 120, 30600},
};

// Indexed by identifier like the native set. SIGNED16 matters for rows that can go below zero,
// since without it a raw 0xFFF6 would show as 65526 instead of -10. The limits of Amps are raw
// units: 762 comes to 1499 tenths of an ampere.
static const struct telem_desc dsm_values[TELEM_DSM_LAST] = {
    NONE_ENTRY,
    {"Fades", "A", NULL, TR_NAME, FMT_NUM, 0, 0, 0, 999},
    {"Fades", "B", NULL, TR_NAME, FMT_NUM, 0, 0, 0, 999},
    {"Fades", "L", NULL, TR_NAME, FMT_NUM, 0, 0, 0, 999},
    {"Fades", "R", NULL, TR_NAME, FMT_NUM, 0, 0, 0, 999},
    {"Loss", "", NULL, TR_NAME, FMT_NUM, 0, 0, 0, 999},
    {"Holds", "", NULL, TR_NAME, FMT_NUM, 0, 0, 0, 999},
    {"Volt", "1", "RxV", TR_NAME | TR_SHORT | SHORT_WORD, FMT_NUM, 2, 'V', 0, 800},
    {"Volt", "2", "Bat", TR_NAME | TR_SHORT | SHORT_WORD, FMT_NUM, 2, 'V', 0, 6000},
    {"RPM", "", NULL, TR_NAME, FMT_NUM, 0, 0, 200, 65500},
    {"Temp", "", NULL, TR_NAME | SIGNED16, FMT_TEMP, 0, 'C', -40, 538},
    {"Amps", "", NULL, TR_NAME | SIGNED16, FMT_AMPS, 1, 'A', -762, 762},
    {"Pbox.V", "1", NULL, 0, FMT_NUM, 2, 'V', 0, 1000},
    {"Pbox.V", "2", NULL, 0, FMT_NUM, 2, 'V', 0, 1000},
    {"Pbox.C", "1", NULL, 0, FMT_NUM, 0, 0, 0, 32766},
    {"Pbox.C", "2", NULL, 0, FMT_NUM, 0, 0, 0, 32766},
    {"PboxAV", "1", NULL, 0, FMT_ONOFF, 0, 0, 0, 1},
    {"PboxAV", "2", NULL, 0, FMT_ONOFF, 0, 0, 0, 1},
    {"PboxAC", "1", NULL, 0, FMT_ONOFF, 0, 0, 0, 1},
    {"PboxAC", "2", NULL, 0, FMT_ONOFF, 0, 0, 0, 1},
    {"AirSpd", "", NULL, TR_NAME, FMT_NUM, 0, 0, 0, 999},
    {"Alt.", "", NULL, TR_NAME | SIGNED16, FMT_LEN, 1, 'm', 0, 65500},
    {"Alt.max", "", NULL, TR_NAME | SIGNED16, FMT_LEN, 1, 'm', 0, 65500},
    {"g -> X", "", NULL, SIGNED16, FMT_NUM, 2, 'g', -4000, 4000},
    {"g -> Y", "", NULL, SIGNED16, FMT_NUM, 2, 'g', -4000, 4000},
    {"g -> Z", "", NULL, SIGNED16, FMT_NUM, 2, 'g', -4000, 4000},
    {"g max X", "", NULL, SIGNED16, FMT_NUM, 2, 'g', -4000, 4000},
    {"g max Y", "", NULL, SIGNED16, FMT_NUM, 2, 'g', -4000, 4000},
    {"g max Z", "", NULL, SIGNED16, FMT_NUM, 2, 'g', -4000, 4000},
    {"g min Z", "", NULL, SIGNED16, FMT_NUM, 2, 'g', -4000, 4000},
    {"Jc.Stat", "", NULL, 0, FMT_STATUS, 0, 0, 0, 0},
    {"Jc.THR", "", NULL, 0, FMT_NUM, 0, '%', 0, 159},
    {"Jc.V", "1", NULL, 0, FMT_NUM, 2, 'V', 0, 6000},
    {"Jc.V", "2", NULL, 0, FMT_NUM, 2, 'V', 0, 6000},
    {"Jc.RPM", "", NULL, 0, FMT_NUM, 0, 0, 0, 999999},
    {"Jc.Temp", "", NULL, 0, FMT_TEMP, 0, 'C', 0, 999},
    {"Jc.Off", "", NULL, 0, FMT_OFFCOND, 0, 0, 0, 0},
    {"RxCap.A", "", NULL, SIGNED16, FMT_NUM, 2, 'A', -1800, 1800},
    {"RxCap.C", "", NULL, SIGNED16, FMT_NUM, 1, 0, -32766, 32766},
    {"RxCap.V", "", NULL, 0, FMT_NUM, 2, 'V', 0, 1260},
    {"BtCap.A", "", NULL, SIGNED16, FMT_NUM, 1, 'A', -1400, 1400},
    {"BtCap.C", "", NULL, SIGNED16, FMT_NUM, 0, 0, -32766, 32766},
    {"BtCap.T", "", NULL, 0, FMT_TEMP, 1, 'C', 0, 1500},
    {"Var.Alt", "", NULL, SIGNED16, FMT_LEN, 1, 'm', 0, 65500},
    {"Var.CR", "1", NULL, SIGNED16, FMT_LEN, 1, 'm', 0, 25},
    {"Var.CR", "2", NULL, SIGNED16, FMT_LEN, 1, 'm', 0, 50},
    {"Var.CR", "3", NULL, SIGNED16, FMT_LEN, 1, 'm', 0, 100},
    {"Var.CR", "4", NULL, SIGNED16, FMT_LEN, 1, 'm', 0, 150},
    {"Var.CR", "5", NULL, SIGNED16, FMT_LEN, 1, 'm', 0, 200},
    {"Var.CR", "6", NULL, SIGNED16, FMT_LEN, 1, 'm', 0, 250},
    {"ESC.A", "1", NULL, 0, FMT_NUM, 2, 'A', 0, 15000},
    {"ESC.A", "2", NULL, 0, FMT_NUM, 1, 'A', 0, 254},
    {"ESC.V", "1", NULL, 0, FMT_NUM, 2, 'V', 0, 6000},
    {"ESC.V", "2", NULL, 0, FMT_NUM, 2, 'V', 0, 1270},
    {"ESC.T", "1", NULL, 0, FMT_TEMP, 1, 'C', 0, 1500},
    {"ESC.T", "2", NULL, 0, FMT_TEMP, 1, 'C', 0, 1500},
    {"ESC.RPM", "", NULL, 0, FMT_NUM, 0, 0, 0, 655340},
    {"ESC.THR", "", NULL, 0, FMT_NUM, 1, '%', 0, 1270},
    {"ESC.PWR", "", NULL, 0, FMT_NUM, 1, '%', 0, 1270},
};

// Indexed by identifier as well. These rows carry no SIGNED16, so negative temperatures, altitudes
// and climb rates must already be stored as negative 32-bit numbers.
static const struct telem_desc frsky_values[TELEM_FRSKY_LAST] = {
    NONE_ENTRY,
    {"TelemRSSI", "", "RSSI", TR_NAME | TR_SHORT, FMT_NUM, 0, 'd', 0, 60000},
    {"TelemV", "1", "Volt", TR_NAME | TR_SHORT, FMT_NUM, 2, 'V', 0, 1326},
    {"TelemV", "2", "Volt", TR_NAME | TR_SHORT, FMT_NUM, 2, 'V', 0, 8538},
    {"LQI", "", NULL, TR_NAME, FMT_NUM, 0, 0, 0, 127},
    {"LRSSI", "", NULL, TR_NAME, FMT_NUM, 0, 'd', 0, 255},
    {"TelemV", "5", "Volt", TR_NAME | TR_SHORT, FMT_NUM, 2, 'V', 0, 3000},
    {"TelemV", "", "Volt", TR_NAME | TR_SHORT | AMP_SUFFIX, FMT_NUM, 2, 'V', 0, 4800},
    {"TelemT", "1", "Temp", TR_NAME | TR_SHORT, FMT_TEMP, 0, 'C', -30, 250},
    {"TelemT", "2", "Temp", TR_NAME | TR_SHORT, FMT_TEMP, 0, 'C', -30, 250},
    {"TelemRPM", "", "RPM", TR_NAME | TR_SHORT, FMT_NUM, 0, 'R', 60, 60000},
    {"MinCell", "", NULL, TR_NAME, FMT_NUM, 2, 'V', 0, 500},
    {"AllCell", "", NULL, TR_NAME, FMT_NUM, 2, 'V', 0, 3000},
    {"C", "1", NULL, 0, FMT_NUM, 2, 'V', 0, 500},
    {"C", "2", NULL, 0, FMT_NUM, 2, 'V', 0, 500},
    {"C", "3", NULL, 0, FMT_NUM, 2, 'V', 0, 500},
    {"C", "4", NULL, 0, FMT_NUM, 2, 'V', 0, 500},
    {"C", "5", NULL, 0, FMT_NUM, 2, 'V', 0, 500},
    {"C", "6", NULL, 0, FMT_NUM, 2, 'V', 0, 500},
    {"Fuel", "", NULL, TR_NAME, FMT_NUM, 0, '%', 0, 100},
    {"Amps", "", NULL, TR_NAME, FMT_NUM, 1, 'A', 0, 1000},
    {"Alt", "", NULL, TR_NAME, FMT_LEN, 2, 'm', -50000, 900000},
    {"VSI", "", NULL, 0, FMT_LEN, 2, 'm', -500000, 500000},
    {"DIS", "", NULL, 0, FMT_NUM, 0, 'D', 0, 500000},
};

// Shared by the protocol sets and indexed from TELEM_GPS_LAT. The limits are zero here, so the
// range functions return 0 for GPS values.
static const struct telem_desc gps_values[TELEM_GPS_LAST - TELEM_GPS_LAT] = {
    {"Latitude", "", NULL, TR_NAME, FMT_LAT, 0, 0, 0, 0},
    {"Longitude", "", NULL, TR_NAME, FMT_LONG, 0, 0, 0, 0},
    {"Altitude", "", NULL, TR_NAME, FMT_ALT, 0, 0, 0, 0},
    {"Speed", "", NULL, TR_NAME, FMT_SPEED, 0, 0, 0, 0},
    {"Time", "", NULL, TR_NAME, FMT_TIME, 0, 0, 0, 0},
    {"SatCount", "", NULL, TR_NAME, FMT_NUM, 0, 0, 0, 0},
    {"Heading", "", NULL, TR_NAME, FMT_NUM, 1, 0, 0, 0},
};

// The position is the code after jetcat_text has closed the gap, so the "?" and empty rows must
// stay to keep later texts in place. Code 15 gives "PRE HEAT" and code 22, less six, gives row 16,
// "PRE HEAT 2".
static const char *const jetcat_status[] = {
    "OFF",
    "WAIT FOR RPM",
    "IGNITE",
    "ACCELERATE",
    "STABILIZE",
    "LEARN HIGH",
    "LEARN LOW",
    "?",
    "SLOW DOWN",
    "MANUAL",
    "AUTO OFF",
    "RUN",
    "ACCELERATION DELAY",
    "SPEED REG",
    "TWO SHAFT REGULATE",
    "PRE HEAT",
    "PRE HEAT 2",
    "MAIN F START",
    "",
    "KERO FULL ON",
    "MAX STATE",
};

// Uses the same numbering with a gap as the status table: code 22 becomes row 16, "POWER BATT
// FAIL".
static const char *const jetcat_offcond[] = {
    "NA",
    "OFF BY RC",
    "OVER TEMPERATURE",
    "IGNITION TIMEOUT",
    "ACCELERATION TIMEOUT",
    "ACCELERATION TOO SLOW",
    "OVER RPM",
    "LOW RPM OFF",
    "LOW BATTERY",
    "AUTO OFF",
    "LOW TEMP OFF",
    "HIGH TEMP OFF",
    "GLOW PLUG DEFECTIVE",
    "WATCH DOG TIMER",
    "FAIL SAFE OFF",
    "MANUAL OFF",
    "POWER BATT FAIL",
    "TEMP SENSOR FAIL",
    "FUEL FAIL",
    "PROP FAIL",
    "2nd ENGINE FAIL",
    "2nd ENGINE DIFFERENTIAL TOO HIGH",
    "2nd ENGINE NO COMMUNICATION",
    "MAX OFF CONDITION",
};
#define JETCAT_CODE_GAP  6 // codes above 15 skip six unused numbers
#define JETCAT_GAP_START 15

struct Telemetry Telemetry;

// A wait measured from when it began: due once the clock has moved on by at least wait ms. The
// unsigned difference is right for any clock value and across the clock's wrap, and a wait
// that was never set (all zero) is due at once.
struct due_time {
    u32 since;
    u32 wait;
};

// Marks of the last finished period. They are kept beside the ones still being collected, so
// values don't look stale right after a switch.
static u32 last_updated[TELEM_UPDATE_SIZE];
static struct due_time error_time; // the end of the current freshness period
// The alarm handled by the current call of TELEMETRY_Alarm. It is stepped before use, so after
// TELEMETRY_Init alarm 1 comes first and alarm 0 last in the round.
static u8 k;
static u8 alarm_state[NUM_TELEM_ALARMS];
// Amount taken off a reading before it is compared with its threshold. It outlives the muted
// state: a return to quiet leaves it in place, and TELEMETRY_ResetAlarm clears it.
static s32 mute_value[NUM_TELEM_ALARMS];
static struct due_time alarm_time[NUM_TELEM_ALARMS];
static struct due_time music_time;

enum alarm_states {
    ALARM_QUIET,
    ALARM_SOUNDING,
    ALARM_MUTED,
};

static int is_gps(int idx) {
    return idx >= TELEM_GPS_LAT && idx < TELEM_GPS_LAST;
}

// Compare the difference, never the sum since + wait, which could wrap. With since 0xFFFFFF00,
// wait 500 and now 0x100 the difference is 512, so the wait is over.
static int time_reached(u32 now, const struct due_time *due) {
    return now - due->since >= due->wait;
}

static void set_due(struct due_time *due, u32 now, u32 wait) {
    due->since = now;
    due->wait = wait;
}

// The description of identifier idx in the set in force; NULL for an unknown identifier.
static const struct telem_desc *get_desc(int idx) {
    // GPS identifiers are taken out first because they mean the same in each protocol set and have
    // a table of their own.
    if (is_gps(idx)) return &gps_values[idx - TELEM_GPS_LAT];
    if (idx < 0) return NULL;
    switch (TELEMETRY_Type()) {
    case TELEM_DSM:
        return idx < TELEM_DSM_LAST ? &dsm_values[idx] : NULL;
    case TELEM_FRSKY:
        return idx < TELEM_FRSKY_LAST ? &frsky_values[idx] : NULL;
    default:
        return idx < TELEM_ZARN_LAST ? &zarn_values[idx] : NULL;
    }
}

// Appends src to str, which holds at most TELEM_STR_LEN bytes with its end.
static void append(char *str, const char *src) {
    size_t len = strlen(str);
    // A full buffer is left as it is; longer text is cut to fit by strlcpy, so the result stays
    // terminated.
    if (len + 1 >= TELEM_STR_LEN) return;
    strlcpy(str + len, src, TELEM_STR_LEN - len);
}

// Appends the first character (a whole UTF-8 sequence) of src.
static void append_first_char(char *str, const char *src) {
    u32 ch;
    const char *end = utf8_to_u32(src, &ch);
    // If the decoder returns NULL, a single byte is taken, or none from an empty string.
    size_t n = end ? (size_t)(end - src) : (*src ? 1 : 0);
    char first[8] = "";
    if (n >= sizeof(first)) n = sizeof(first) - 1;
    memcpy(first, src, n);
    first[n] = '\0';
    append(str, first);
}

// Writes digits of mag into buf, at least min_digits of them with leading zeros; the count.
static int put_digits(char *buf, u32 mag, int min_digits) {
    // Digits come out lowest first and are reversed below. A 32-bit number has at most ten, and
    // the do loop gives zero one digit.
    char rev[12];
    int n = 0;
    do {
        rev[n++] = (char)('0' + mag % 10);
        mag /= 10;
    } while (mag);
    while (n < min_digits && n < (int)sizeof(rev))
        rev[n++] = '0';
    for (int i = 0; i < n; i++)
        buf[i] = rev[n - 1 - i];
    return n;
}

// The basic number display: at most about four digits, so the last decimal gives way to the
// unit when the number grows.
static const char *get_value_str(char *str, s32 value, int decimals, char unit) {
    char *p = str;
    u32 mag = (u32)value;
    if (value < 0) {
        *p++ = '-';
        // Negating as unsigned also works for the lowest 32-bit value, whose magnitude does not
        // fit a signed number.
        mag = 0u - mag;
    }
    // Asking for one digit more than the decimals gives small values their leading zeros: 5 with
    // two decimals becomes 005 and then 0.05.
    int len = put_digits(p, mag, decimals + 1);
    // With two decimals and V: 123 shows as 1.23V; 1234 becomes 12.34 and the unit overwrites the
    // last digit, giving 12.3V; 12345 has too many digits for a point and shows as 123V. Zero
    // takes the other branch and shows as 0V.
    if (decimals > 0 && len <= decimals + 2 && mag != 0) {
        // Source and target overlap by all but one position, so this has to be memmove.
        memmove(p + len - decimals + 1, p + len - decimals, (size_t)decimals);
        p[len - decimals] = '.';
        // Up to three digits leave room for the point, so the unit goes behind the last decimal.
        // With four the length stays, which is what drops that decimal.
        if (len <= 3) len++;
    } else {
        len -= decimals;
    }
    p[len] = unit;
    // Without a unit the zero just stored already ends the string.
    if (unit) p[len + 1] = '\0';
    return str;
}

// Unit conversions are done in 64 bits; a result that no longer fits is held at the nearest limit
// instead of wrapping to the other sign.
static s32 clamp32(s64 v) {
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (s32)v;
}

static s32 decimal_scale(int decimals) {
    s32 p = 1;
    while (decimals-- > 0)
        p *= 10;
    return p;
}

// Temperatures follow the unit preference; the 32-degree offset is scaled by the decimals, so
// tenths of a degree convert as correctly as whole degrees.
static const char *get_temp_str(char *str, s32 value, int decimals, char stored_unit) {
    int faren = Transmitter.telem & TELEMUNIT_FAREN;
    s64 v = value;
    // 160 is 32 times 5, because the offset is added before the division by 5. For 25.0 C stored
    // as 250 with one decimal, (2250 + 1600) / 5 gives 770, shown as 77.0F.
    s64 offset = (s64)160 * decimal_scale(decimals);
    // Zero is not converted, since TELEMETRY_GetValue returns it for a missing reading; otherwise
    // an absent sensor would show 32F.
    if (v != 0) {
        if (faren && stored_unit == 'C')
            v = (v * 9 + offset) / 5;
        else if (!faren && stored_unit == 'F')
            v = (v * 5 - offset) / 9;
    }
    return get_value_str(str, clamp32(v), decimals, faren ? 'F' : 'C');
}

static const char *get_altitude_str(char *str, s32 value, int decimals, char stored_unit) {
    // The decimals need no care here because the conversion is a plain factor: 1000 tenths of a
    // metre become 3280 tenths of a foot, shown as 328'.
    int feet = Transmitter.telem & TELEMUNIT_FEET;
    s64 v = value;
    if (v != 0) {
        if (feet && stored_unit == 'm')
            v = v * 328 / 100;
        else if (!feet && stored_unit == '\'')
            v = v * 100 / 328;
    }
    return get_value_str(str, clamp32(v), decimals, feet ? '\'' : 'm');
}

// The value is in thousandths of an arc second, 3600000 to the degree. 135015250 splits into 37
// degrees, 30 minutes and 15.250 seconds; the sign shows only in the letter.
static const char *get_coord_str(char *str, s32 value, char positive, char negative) {
    u32 mag = value < 0 ? 0u - (u32)value : (u32)value;
    unsigned deg = mag / 3600000;
    mag %= 3600000;
    unsigned min = mag / 60000;
    mag %= 60000;
    tfp_sprintf(str, "%c %3u\xC2\xB0 %02u' %02u.%03u\"", value < 0 ? negative : positive, deg, min,
                mag / 1000, mag % 1000);
    return str;
}

// Takes millimetres and prints three decimals, so 100000 gives 100.000m or 328.000ft after a
// leading space that stands in for the sign. The magnitude is 64 bits wide because the product
// with 328 outgrows 32 bits from about 13 km.
static const char *get_gps_alt_str(char *str, s32 value) {
    u64 mag = value < 0 ? 0u - (u32)value : (u32)value;
    const char *unit = "m";
    if (Transmitter.telem & TELEMUNIT_FEET) {
        mag = mag * 328 / 100;
        unit = "ft";
    }
    tfp_sprintf(str, "%c%u.%03u%s", value < 0 ? '-' : ' ', (unsigned)(mag / 1000),
                (unsigned)(mag % 1000), unit);
    return str;
}

// Takes millimetres per second and treats the bits as unsigned: 10000 gives 36.000km/h or, with
// the feet preference set, 22.370mph. The products need 64 bits for large speeds.
static const char *get_gps_speed_str(char *str, s32 value) {
    u64 v = (u32)value;
    const char *unit = "km/h";
    if (Transmitter.telem & TELEMUNIT_FEET) {
        v = v * 2237 / 1000;
        unit = "mph";
    } else {
        v = v * 3600 / 1000;
    }
    tfp_sprintf(str, "%u.%03u%s", (unsigned)(v / 1000), (unsigned)(v % 1000), unit);
    return str;
}

// Unpacks one word, from the lowest bit: six bits of seconds, six of minutes, five of hours, five
// of day, four of month and the rest as years after 2000. It reads the stored GPS time itself.
static const char *get_gps_time_str(char *str) {
    u32 t = Telemetry.gps.time;
    tfp_sprintf(str, "%2u:%02u:%02u %4u-%02u-%02u", (unsigned)(t >> 12) & 0x1F,
                (unsigned)(t >> 6) & 0x3F, (unsigned)t & 0x3F, 2000 + (unsigned)(t >> 26),
                (unsigned)(t >> 22) & 0x0F, (unsigned)(t >> 17) & 0x1F);
    return str;
}

// Codes outside the table, negative ones included, give an empty string, so a corrupt reading
// can't index past the end.
static const char *jetcat_text(const char *const *table, unsigned count, s32 code) {
    if (code > JETCAT_GAP_START) code -= JETCAT_CODE_GAP;
    if (code < 0 || (unsigned)code >= count) return "";
    return table[code];
}

// The first bit wins if both are set; with neither, the native set is in force.
int TELEMETRY_Type(void) {
    if (Telemetry.capabilities & 1) return TELEM_DSM;
    if (Telemetry.capabilities & 2) return TELEM_FRSKY;
    return TELEM_ZARN;
}

void TELEMETRY_SetType(int type) {
    u16 bits = type == TELEM_DSM ? 1 : type == TELEM_FRSKY ? 2 : 0;
    // Replaces just the two type bits and keeps the other capabilities.
    Telemetry.capabilities = (u16)((Telemetry.capabilities & ~3u) | bits);
}

// Leaves out the "None" row, so valid sources run from 1 to the returned number. GPS values are
// not counted.
int TELEMETRY_GetNumTelemSrc(void) {
    switch (TELEMETRY_Type()) {
    case TELEM_DSM:
        return TELEM_DSM_LAST - 1;
    case TELEM_FRSKY:
        return TELEM_FRSKY_LAST - 1;
    default:
        return TELEM_ZARN_LAST - 1;
    }
}

// Returns the stored value made ready for comparing and formatting, with 0 standing for no
// reading. Alarms and display both go through here, so they agree on what a reading is.
s32 TELEMETRY_GetValue(int idx) {
    // GPS fields are whole 32-bit measurements: no bit pattern of theirs means "no reading".
    switch (idx) {
    case TELEM_GPS_LAT:
        return Telemetry.gps.latitude;
    case TELEM_GPS_LONG:
        return Telemetry.gps.longitude;
    case TELEM_GPS_ALT:
        return Telemetry.gps.altitude;
    case TELEM_GPS_SPEED:
        return (s32)Telemetry.gps.velocity;
    case TELEM_GPS_TIME:
        return (s32)Telemetry.gps.time;
    case TELEM_GPS_SATCOUNT:
        return Telemetry.gps.satcount;
    case TELEM_GPS_HEADING:
        return Telemetry.gps.heading;
    default:
        break;
    }
    if (idx <= 0 || idx >= TELEM_NUM_VALUES) return 0;
    s32 value = Telemetry.value[idx];
    const struct telem_desc *d = get_desc(idx);
    // Must come before the checks below, which look at the finished value. The low half 0xFFF6
    // becomes -10, whatever the upper half holds.
    if (d && (d->flags & SIGNED16)) value = (s16)(u16)((u32)value & 0xFFFF);
    if (d && d->format == FMT_NTEMP && value == NO_TEMP_READING) value = 0;
    // Fifteen low bits all set mark a missing reading; the mask makes 0x7FFF and 0xFFFF both come
    // back as 0.
    if ((value & 0x7FFF) == 0x7FFF) value = 0;
    return value;
}

const char *TELEMETRY_GetValueStr(char *str, int idx) {
    return TELEMETRY_GetValueStrByValue(str, idx, TELEMETRY_GetValue(idx));
}

// Formats a value given by the caller in the stored scale. str must have room for TELEM_STR_LEN
// bytes, and an unknown identifier leaves it empty. The GPS time is the exception: its text comes
// from the stored time, not from value.
const char *TELEMETRY_GetValueStrByValue(char *str, int idx, s32 value) {
    str[0] = '\0';
    const struct telem_desc *d = get_desc(idx);
    if (!d) return str;
    switch (d->format) {
    case FMT_NUM:
        return get_value_str(str, value, d->decimals, d->unit);
    case FMT_TEMP:
        return get_temp_str(str, value, d->decimals, 'C');
    case FMT_NTEMP:
        // A stored 45 is 25 degrees. Zero stays zero, so a sensor that is not fitted shows 0 and
        // not -20.
        return get_temp_str(str, value == 0 ? 0 : value - NATIVE_TEMP_BASE, d->decimals, 'C');
    case FMT_LEN:
        return get_altitude_str(str, value, d->decimals, 'm');
    case FMT_AMPS:
        // A raw 100 gives 196 tenths, shown as 19.6A; the product is formed in 64 bits because it
        // can exceed 32.
        return get_value_str(str, clamp32((s64)value * 196791 / 100000), d->decimals, d->unit);
    case FMT_ONOFF:
        strlcpy(str, _tr(value ? "On" : "Off"), TELEM_STR_LEN);
        return str;
    case FMT_STATUS:
        strlcpy(str, jetcat_text(jetcat_status, ARRAY_SIZE(jetcat_status), value), TELEM_STR_LEN);
        return str;
    case FMT_OFFCOND:
        strlcpy(str, jetcat_text(jetcat_offcond, ARRAY_SIZE(jetcat_offcond), value), TELEM_STR_LEN);
        return str;
    case FMT_LAT:
        return get_coord_str(str, value, 'N', 'S');
    case FMT_LONG:
        return get_coord_str(str, value, 'E', 'W');
    case FMT_ALT:
        return get_gps_alt_str(str, value);
    case FMT_SPEED:
        return get_gps_speed_str(str, value);
    case FMT_TIME:
        return get_gps_time_str(str);
    default:
        return str;
    }
}

// Only the first part goes through translation, so numbered values such as the voltages share one
// entry in the language file.
const char *TELEMETRY_Name(char *str, int idx) {
    str[0] = '\0';
    const struct telem_desc *d = get_desc(idx);
    if (!d) return str;
    append(str, d->flags & TR_NAME ? _tr(d->name) : d->name);
    append(str, d->suffix);
    if (d->flags & AMP_SUFFIX) append(str, _tr("Amp"));
    return str;
}

const char *TELEMETRY_ShortName(char *str, int idx) {
    str[0] = '\0';
    const struct telem_desc *d = get_desc(idx);
    if (!d) {
        // This set has identifiers past its table; they get a made-up name from their number,
        // while other sets return an empty string.
        if (TELEMETRY_Type() == TELEM_FRSKY && idx >= TELEM_FRSKY_LAST)
            tfp_snprintf(str, TELEM_STR_LEN, "FrST%d", idx);
        return str;
    }
    if (!d->short_name) return TELEMETRY_Name(str, idx);
    append(str, d->flags & TR_SHORT ? _tr(d->short_name) : d->short_name);
    // Keeps "RxV" and "Bat" as they are, while "Volt" with suffix 2 becomes the translated word
    // followed by 2.
    if (!(d->flags & SHORT_WORD)) append(str, d->suffix);
    // The short form has room for one letter only; taking a whole UTF-8 sequence keeps a
    // translated letter from being cut in half.
    if (d->flags & AMP_SUFFIX) append_first_char(str, _tr("Amps"));
    return str;
}

s32 TELEMETRY_GetMinValue(int idx) {
    const struct telem_desc *d = get_desc(idx);
    return d ? d->min : 0;
}

s32 TELEMETRY_GetMaxValue(int idx) {
    const struct telem_desc *d = get_desc(idx);
    return d ? d->max : 0;
}

// The tick's protocols set these bits while the main loop takes them: both sides change the
// word in one atomic step, so no bit set in between is lost.
void TELEMETRY_SetUpdated(int idx) {
    // Marks are packed 32 to a word: identifier 37 is bit 5 of word 1. Numbers outside the words
    // are ignored, so they can't write past the array.
    if (idx < 0 || idx >= TELEM_UPDATE_SIZE * 32) return;
    __atomic_fetch_or(&Telemetry.updated[idx / 32], 1u << (idx % 32), __ATOMIC_SEQ_CST);
}

u32 TELEMETRY_IsUpdated(int val) {
    // Tested before the range check, because 255 is a request here and not an identifier.
    if (val == ALL_UPDATES) {
        for (int i = 0; i < TELEM_UPDATE_SIZE; i++)
            if (Telemetry.updated[i] || last_updated[i]) return 1;
        return 0;
    }
    if (val < 0 || val >= TELEM_UPDATE_SIZE * 32) return 0;
    u32 bits = Telemetry.updated[val / 32] | last_updated[val / 32];
    return (bits >> (val % 32)) & 1;
}

// Forgets the marks, alarm states and mutes. Waits of zero make the timers due at once, so the
// first call of TELEMETRY_Alarm that gets past its state check starts a new freshness period.
void TELEMETRY_Init(void) {
    u32 now = CLOCK_getms();
    for (int i = 0; i < TELEM_UPDATE_SIZE; i++) {
        last_updated[i] = 0;
        __atomic_store_n(&Telemetry.updated[i], 0, __ATOMIC_SEQ_CST);
    }
    set_due(&error_time, now, 0);
    k = 0;
    for (int i = 0; i < NUM_TELEM_ALARMS; i++) {
        TELEMETRY_ResetAlarm(i);
        set_due(&alarm_time[i], now, 0);
    }
    set_due(&music_time, now, 0);
}

void TELEMETRY_ResetAlarm(int i) {
    if (i < 0 || i >= NUM_TELEM_ALARMS) return;
    alarm_state[i] = ALARM_QUIET;
    mute_value[i] = 0;
}

// Acts on sounding alarms alone. The muted state holds while the condition lasts, and the stored
// offset shifts the point at which the alarm can sound again.
void TELEMETRY_MuteAlarm(void) {
    for (int i = 0; i < NUM_TELEM_ALARMS; i++) {
        if (alarm_state[i] != ALARM_SOUNDING) continue;
        s32 v = TELEMETRY_GetValue(Model.telem_alarm[i]);
        // For an alarm above 50 muted at 100, the offset is 100 and it needs more than 150 to fire
        // again. For an alarm below its threshold, the offset of v - 256 makes the same reading
        // compare as 256.
        mute_value[i] = Model.telem_flags & (1 << i) ? v - MUTE_BELOW_OFFSET : v;
        alarm_state[i] = ALARM_MUTED;
    }
}

// The first alarm that watches src decides, and a muted one counts as no alarm.
int TELEMETRY_HasAlarm(int src) {
    for (int i = 0; i < NUM_TELEM_ALARMS; i++)
        if (Model.telem_alarm[i] == src) return alarm_state[i] == ALARM_SOUNDING;
    return 0;
}

static void check_alarm(int i) {
    int idx = Model.telem_alarm[i];
    // An alarm without a watched value is not in use, whatever the freshness bit 0 says.
    if (idx == 0 || !TELEMETRY_IsUpdated(idx)) {
        // A lost signal also drops the mute, so when the value returns the alarm works with its
        // plain threshold again.
        TELEMETRY_ResetAlarm(i);
        return;
    }
    // 64 bits keep the subtraction of the mute offset from overflowing.
    s64 v = TELEMETRY_GetValue(idx);
    int fires = v - mute_value[i] > Model.telem_alarm_val[i];
    // The flag turns the test round, so a limit of 50 without a mute fires from 51 upward normally
    // and from 50 downward when the flag is set. A muted alarm that still fires matches neither
    // branch below and stays muted.
    if (Model.telem_flags & (1 << i)) fires = !fires;
    if (!fires)
        alarm_state[i] = ALARM_QUIET;
    else if (alarm_state[i] == ALARM_QUIET)
        alarm_state[i] = ALARM_SOUNDING;
}

void TELEMETRY_Alarm(void) {
    // With telemetry off nothing moves on: marks don't age and alarm states stay as they were.
    if (PROTOCOL_GetTelemetryState() == PROTO_TELEM_OFF) return;
    u32 now = CLOCK_getms();
    if (time_reached(now, &error_time)) {
        // The exchange reads and clears a word in one step; with a separate read and write, a mark
        // set by the tick in between would be lost.
        for (int i = 0; i < TELEM_UPDATE_SIZE; i++)
            last_updated[i] = __atomic_exchange_n(&Telemetry.updated[i], 0, __ATOMIC_SEQ_CST);
        set_due(&error_time, now, FRESH_PERIOD_MS);
    }
    // One alarm per call spreads the work, and it gives the others a turn at the shared sound
    // timer.
    k = (u8)((k + 1) % NUM_TELEM_ALARMS);
    if (time_reached(now, &alarm_time[k])) {
        // The timer belongs to this alarm, so frequent calls still check it at most twice a
        // second. Between checks the last state stands and can go on sounding.
        set_due(&alarm_time[k], now, ALARM_RECHECK_MS);
        check_alarm(k);
    }
    if (alarm_state[k] == ALARM_SOUNDING && time_reached(now, &music_time)) {
        // Restarting the shared timer keeps a second sounding alarm from cutting this sound short;
        // it has to wait for a later call.
        set_due(&music_time, now, ALARM_SOUND_MS);
        if (k >= 3 && Model.telem_alarm[k] <= 9 + TELEMETRY_Type()) PAGE_ShowTelemetryAlarm();
        // Needs the alarm sounds to follow one another in enum Music, in the order of the alarms.
        MUSIC_Play((enum Music)(MUSIC_TELEMALARM1 + k));
    }
}
