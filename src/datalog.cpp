/*
 * Appends samples of the selected values to a log file of fixed length. DATALOG_Init opens the
 * file and walks its headers and records to find where the data ends, which leaves dlog_pos at the
 * next free byte. DATALOG_Update then writes there, putting a header first whenever the rate or
 * item set differs from the last header written. The size of a record follows from the item set
 * alone, so item_size, write_record and find_end have to agree on every item's length and order.
 */
#include "datalog.h"
#include "inputs.h"
#include "mixer.h"
#include "telemetry.h"
#include "timer.h"
#include "config/language.h"
#include "config/model.h"

#include <string.h>

// find_end takes a leading 0 as the end of the data and 0xFF as a record, so the first mark must
// be neither of them.
#define HEADER_MARK0   2
#define HEADER_MARK1   8
#define HEADER_RATE    2 // byte of the sample-period index
#define HEADER_ITEMS   3 // first byte of the item set
#define SETTLE_MS      4000
#define SCAN_WINDOW    256
// Keeps file positions within a signed 32-bit value, so DATALOG_Remaining can return the free
// space as an int.
#define MAX_FILE_BYTES 0x7FFFFFFF

static const u32 sample_rate[DLOG_RATE_LAST] = {1000, 5000, 10000, 30000, 60000};
static const char *const rate_names[DLOG_RATE_LAST] = {"1 sec", "5 sec", "10 sec", "30 sec",
                                                       "60 sec"};

static FILE *fh;
static u32 dlog_pos;
static u32 dlog_size;
static u32 next_update;
static u8 need_header_update;
static u16 data_size;

// The selection the last header written describes; a record of another selection needs its own
// header, or the records after it could not be told apart.
static u8 header_rate;
static u8 header_source[DATALOG_BYTES];

// Read-ahead for finding the end of the log in a file that is otherwise unbuffered.
static u8 window[SCAN_WINDOW];
static u32 window_start;
static u32 window_len;

// Must match the bytes write_record puts out for the same item; a difference would make find_end
// lose its place in the log.
static int item_size(int idx) {
    if (idx < DLOG_INPUTS) return 2; // timers and telemetry
    if (idx < DLOG_GPSLOC) return 1; // sources in whole percent
    if (idx == DLOG_GPSLOC) return 8;
    return 4;
}

// Item 62, for example, is bit 6 of byte 7.
static int item_selected(const u8 *src, int idx) {
    return (src[idx / 8] >> (idx % 8)) & 1;
}

// The signed difference keeps working when the millisecond clock wraps: with when 0xFFFFFFF0 and
// now 0x10 it is 32, so the time has come. The two must lie less than 2^31 ms apart.
static int time_reached(u32 now, u32 when) {
    return (s32)(now - when) >= 0;
}

// Copies up to n bytes at pos into buf; the number of bytes the file has there.
static u32 read_at(u32 pos, u8 *buf, u32 n) {
    // A position exactly at the window's end counts as inside, with nothing available there unless
    // the next test refills.
    int inside = pos >= window_start && pos - window_start <= window_len;
    u32 window_end = window_start + window_len;
    // Refills when the request runs over the window although the file goes on: 18 bytes at 250
    // need up to 268, so a window ending at 256 is read again from 250.
    if (!inside || (pos + n > window_end && window_end < dlog_size)) {
        window_start = pos;
        window_len = 0;
        if (fseek(fh, (long)pos, SEEK_SET) == 0)
            window_len = (u32)fread(window, 1, SCAN_WINDOW, fh);
    }
    u32 avail = window_start + window_len - pos;
    if (n > avail) n = avail;
    memcpy(buf, window + (pos - window_start), n);
    return n;
}

// The position after the last block or record: headers set the record size of their block, a
// zero byte ends the data, and nothing counts past the end of the file.
static u32 find_end(void) {
    // With timer 0 and the GPS position selected a record takes 1 + 2 + 8 = 11 bytes, so after a
    // header at 0 the records start at 18, 29, 40 and so on.
    u32 pos = 0;
    u32 record = 1;
    window_start = 0;
    window_len = 0;
    while (pos < dlog_size) {
        u8 buf[DATALOG_HEADER_SIZE] = {0};
        if (read_at(pos, buf, DATALOG_HEADER_SIZE) == 0 || buf[0] == 0) break;
        if (buf[0] == DATALOG_RECORD) {
            pos += record;
        } else {
            pos += DATALOG_HEADER_SIZE;
            record = 1 + (u32)DATALOG_GetSize(buf + HEADER_ITEMS);
        }
    }
    // A last record cut off by the end of the file would put pos beyond it; the limit keeps
    // dlog_size - dlog_pos from wrapping below zero.
    return pos < dlog_size ? pos : dlog_size;
}

// dlog_pos moves along with the bytes, so it stays the place where the next Update seeks to.
static void put(const u8 *bytes, u32 n) {
    fwrite(bytes, n, 1, fh);
    dlog_pos += n;
}

static void put8(s32 v) {
    u8 b = (u8)v;
    put(&b, 1);
}

// The low byte goes first, whatever the processor's own byte order: 0x1234 is stored as 34 12.
static void put16(s32 v) {
    u8 b[2] = {(u8)v, (u8)(v >> 8)};
    put(b, 2);
}

static void put32(u32 v) {
    u8 b[4] = {(u8)v, (u8)(v >> 8), (u8)(v >> 16), (u8)(v >> 24)};
    put(b, 4);
}

static void write_header(void) {
    u8 header[DATALOG_HEADER_SIZE];
    header[0] = HEADER_MARK0;
    header[1] = HEADER_MARK1;
    header[HEADER_RATE] = Model.datalog.rate;
    memcpy(header + HEADER_ITEMS, Model.datalog.source, DATALOG_BYTES);
    put(header, DATALOG_HEADER_SIZE);
    // Remembered so DATALOG_Update can see a later change of the selection by itself.
    header_rate = Model.datalog.rate;
    memcpy(header_source, Model.datalog.source, DATALOG_BYTES);
}

// 10000 becomes 100; 15000 would be 150 and is held at 127, the most a signed byte can store.
static s32 source_percent(int src) {
    s32 v = MIXER_GetSourceVal(src, APPLY_SAFETY | APPLY_SCALAR) / 100;
    return v > 127 ? 127 : v < -128 ? -128 : v;
}

static void write_record(void) {
    const u8 *src = Model.datalog.source;
    put8(DATALOG_RECORD);
    // Values carry no tag: a reader knows them by their order, which is the item index, and by the
    // set in the last header.
    for (int idx = 0; idx < DLOG_LAST; idx++) {
        if (!item_selected(src, idx)) continue;
        if (idx < DLOG_TELEMETRY)
            put16(TIMER_GetValue((unsigned)idx) / 1000);
        else if (idx < DLOG_INPUTS)
            put16(TELEMETRY_GetValue(idx - DLOG_TELEMETRY + 1));
        else if (idx < DLOG_GPSLOC)
            put8(source_percent(idx - DLOG_INPUTS + 1));
        else if (idx == DLOG_GPSLOC) {
            put32((u32)Telemetry.gps.latitude);
            put32((u32)Telemetry.gps.longitude);
        } else if (idx == DLOG_GPSALT)
            put32((u32)Telemetry.gps.altitude);
        else if (idx == DLOG_GPSSPEED)
            put32(Telemetry.gps.velocity);
        else
            put32(Telemetry.gps.time);
    }
}

// A rate outside the table falls back to the first period, 1000 ms.
static u32 sample_period(void) {
    return Model.datalog.rate < DLOG_RATE_LAST ? sample_rate[Model.datalog.rate] : sample_rate[0];
}

void DATALOG_Init(void) {
    if (fh) fclose(fh);
    dlog_pos = 0;
    dlog_size = 0;
    // This mode opens an existing file for reading and writing and fails when there is none, which
    // leaves fh NULL and logging off.
    fh = fopen(DATALOG_FILE, "r+b");
    if (!fh) return;
    // The C library wants the buffering chosen before any other operation on the stream.
    setvbuf(fh, NULL, _IONBF, 0);
    long length = fseek(fh, 0, SEEK_END) == 0 ? ftell(fh) : 0;
    dlog_size = length <= 0 ? 0 : length > MAX_FILE_BYTES ? MAX_FILE_BYTES : (u32)length;
    dlog_pos = find_end();
    fseek(fh, (long)dlog_pos, SEEK_SET);
    data_size = (u16)DATALOG_GetSize(Model.datalog.source);
    tfp_printf("num data: %d data size: %d\n", DLOG_LAST, DATALOG_GetSize(NULL));
    // Logging after a start begins with a new header, even if the selection is unchanged.
    need_header_update = 1;
    next_update = CLOCK_getms();
}

void DATALOG_Update(void) {
    if (!fh || !MIXER_SourceAsBoolean(Model.datalog.enable)) return;
    data_size = (u16)DATALOG_GetSize(Model.datalog.source);
    if (header_rate != Model.datalog.rate ||
        memcmp(header_source, Model.datalog.source, DATALOG_BYTES) != 0)
        need_header_update = 1;
    // Header and record are counted together, so a header is not written without room for its
    // record: 10 data bytes need 11, or 29 with a header.
    u32 need = 1u + data_size + (need_header_update ? DATALOG_HEADER_SIZE : 0);
    if (dlog_size - dlog_pos < need) return;
    u32 now = CLOCK_getms();
    if (!time_reached(now, next_update)) return;
    // A seek is also what C requires between reading and writing on the same stream.
    fseek(fh, (long)dlog_pos, SEEK_SET);
    if (need_header_update) {
        write_header();
        need_header_update = 0;
    }
    next_update = now + sample_period();
    write_record();
}

// Each call starts the 4 seconds anew, so nothing is recorded until the selection has been left
// alone that long.
void DATALOG_UpdateState(void) {
    next_update = CLOCK_getms() + SETTLE_MS;
    data_size = (u16)DATALOG_GetSize(Model.datalog.source);
    need_header_update = 1;
}

void DATALOG_Reset(void) {
    if (!fh) return;
    fempty(fh);
    dlog_pos = 0;
    DATALOG_UpdateState();
}

int DATALOG_Remaining(void) {
    return fh ? (int)(dlog_size - dlog_pos) : 0;
}

// With NULL the sum is 62 * 2 + 48 * 1 + 8 + 3 * 4 = 192 bytes.
int DATALOG_GetSize(u8 *src) {
    int size = 0;
    for (int idx = 0; idx < DLOG_LAST; idx++)
        if (!src || item_selected(src, idx)) size += item_size(idx);
    return size;
}

// DATALOG_Update notices the changed set and writes a new header; the waiting time starts with
// DATALOG_UpdateState.
void DATALOG_ApplyMask(int idx, int set) {
    if (idx < 0 || idx >= DLOG_LAST) return;
    u8 bit = (u8)(1 << (idx % 8));
    if (set)
        Model.datalog.source[idx / 8] |= bit;
    else
        Model.datalog.source[idx / 8] &= (u8)~bit;
}

const char *DATALOG_Source(char *str, size_t len, int idx) {
    static const char *const gps_names[] = {"GPS Coords", "GPS Alt.", "GPS Speed", "GPS Time"};
    if (len == 0) return str;
    // The timer and telemetry calls are given no length, so the buffer has the larger of their two
    // sizes, and the cut to len comes afterwards.
    char name[TELEM_STR_LEN > TIMER_STR_LEN ? TELEM_STR_LEN : TIMER_STR_LEN];
    name[0] = '\0';
    if (idx < 0 || idx >= DLOG_LAST) {
        // no such item: an empty name
    } else if (idx < DLOG_TELEMETRY) {
        TIMER_Name(name, (unsigned)idx);
    } else if (idx < DLOG_INPUTS) {
        TELEMETRY_Name(name, idx - DLOG_TELEMETRY + 1);
    } else if (idx < DLOG_GPSLOC) {
        INPUT_SourceName(name, sizeof(name), (unsigned)(idx - DLOG_INPUTS + 1));
    } else {
        strlcpy(name, _tr(gps_names[idx - DLOG_GPSLOC]), sizeof(name));
    }
    strlcpy(str, name, len);
    return str;
}

const char *DATALOG_RateString(int idx) {
    if (idx < 0 || idx >= DLOG_RATE_LAST) return "";
    return _tr(rate_names[idx]);
}
