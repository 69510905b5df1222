/*
 * Turns FrSky telemetry bytes into entries of Telemetry and derives the transmitter id. Each of
 * the two byte parsers collects a unit from its stream and hands it to a decoder. The S.Port
 * decoder passes ids below 0x100 on to the hub decoder, and both use the same helpers for
 * altitude, current, cells and time. Values split over several items wait in struct frsky_hub
 * until the completing item publishes them. FRSKY_HubInit has to run on that struct before the
 * first byte, since its zeros are the idle states of both parsers.
 */
#include "protocol/frsky_telemetry.h"
#include "config/model.h"
#include "telemetry.h"

#include <string.h>

#define SERIAL_LEN    12
#define NUM_CELLS     6
#define SPORT_START   0x7E
#define SPORT_ESCAPE  0x7D
#define SPORT_XOR     0x20
#define SPORT_DATA    0x10 // the only frame type that carries sensor values
#define HUB_MARKER    0x5E
#define HUB_ESCAPE    0x5D
#define HUB_XOR       0x60
#define HUB_MAX_ID    0x3F
#define MS_PER_MINUTE 60000 // thousandths of an arc-second
#define MS_PER_FRACT  6     // a ten-thousandth of a minute
#define MAX_LAT_MS    (90LL * 3600000)
#define MAX_LONG_MS   (180LL * 3600000)
#define DAMS_PER_UNIT 36000 // current x ms to the discharge shown
#define PPMIN_MODE(x) ((x) >> 6)

// The id depends on the order of mixing: the serial bytes first, then the four bytes of
// Model.fixed_id from lowest to highest, then one more step with 0. A change to that order or to
// the seed gives a different id, and receivers already bound to the old one would no longer match.
u32 FRSKY_TxId(void) {
    u32 lfsr = FRSKY_TX_ID_SEED;
    u8 serial[SERIAL_LEN];
    MCU_SerialNumber(serial, SERIAL_LEN);
    for (int i = 0; i < SERIAL_LEN; i++)
        rand32_r(&lfsr, serial[i]);
    for (int i = 0; i < 4; i++)
        rand32_r(&lfsr, (u8)(Model.fixed_id >> (8 * i)));
    return rand32_r(&lfsr, 0);
}

void FRSKY_HubInit(struct frsky_hub *h, u16 ad2gain) {
    memset(h, 0, sizeof(*h));
    h->ad2gain = ad2gain;
}

static s32 clamp_s32(s64 v) {
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (s32)v;
}

static void set_telemetry(int idx, s32 value) {
    Telemetry.value[idx] = value;
    TELEMETRY_SetUpdated(idx);
}

// The pack total is kept by difference, so no loop over the cells is needed: with a total of 1200,
// a cell going from 400 to 410 gives 1210. The old cell value must therefore be read before the
// new one is stored.
static void update_cell(struct frsky_hub *h, int cell, s32 value) {
    if (cell < 0 || cell >= NUM_CELLS) return;
    s32 old = Telemetry.value[TELEM_FRSKY_CELL1 + cell];
    set_telemetry(TELEM_FRSKY_ALL_CELL, Telemetry.value[TELEM_FRSKY_ALL_CELL] + value - old);
    set_telemetry(TELEM_FRSKY_CELL1 + cell, value);
    h->cells_seen |= (u8)(1 << cell);
}

// The smallest of the first n cells, counting only cells that have been received: a cell not
// heard from reads 0 and is no measurement.
static void update_min_cell(struct frsky_hub *h, int n) {
    if (n > NUM_CELLS) n = NUM_CELLS;
    // INT32_MAX stands for "no cell found". If none of the first n cells has been received, the
    // minimum shown before stays and is not marked as updated.
    s32 min = INT32_MAX;
    for (int c = 0; c < n; c++)
        if ((h->cells_seen & (1 << c)) && Telemetry.value[TELEM_FRSKY_CELL1 + c] < min)
            min = Telemetry.value[TELEM_FRSKY_CELL1 + c];
    if (min != INT32_MAX) set_telemetry(TELEM_FRSKY_MIN_CELL, min);
}

// Altitude is shown relative to the first one received, so the first reading shows 0. The
// difference is taken in 64 bits because two extreme 32-bit values could overflow before the
// clamp.
static void set_altitude(struct frsky_hub *h, s32 altitude) {
    if (!h->ground_level_set) {
        h->ground_level = altitude;
        h->ground_level_set = 1;
    }
    set_telemetry(TELEM_FRSKY_ALTITUDE, clamp_s32((s64)altitude - h->ground_level));
}

// Adds up charge over time. The interval since the previous reading is charged at the new current,
// and the first reading only starts the clock. The unsigned subtraction gives the right interval
// even when the millisecond counter wraps.
static void set_current(struct frsky_hub *h, s32 current) {
    set_telemetry(TELEM_FRSKY_CURRENT, current);
    u32 now = CLOCK_getms();
    if (h->discharge_started) h->discharge_dAms += (s64)current * (u32)(now - h->discharge_time);
    h->discharge_started = 1;
    h->discharge_time = now;
    // The sum is kept undivided so that short intervals lose nothing to rounding: a reading of 100
    // over 3600 ms adds 360000, which shows as 10.
    set_telemetry(TELEM_FRSKY_DISCHARGE, clamp_s32(h->discharge_dAms / DAMS_PER_UNIT));
}

static void set_gps_time(const struct s_fr_gps *g, u32 hours, u32 minutes, u32 seconds) {
    // Day is the low byte and month the high byte. The packed word holds, from the top, 6 bits of
    // year, 4 of month, 5 of day, 5 of hours, 6 of minutes and 6 of seconds; the masks stop an
    // oversized field from spilling into its neighbour.
    u32 day = g->day_month & 0xFF, month = g->day_month >> 8;
    Telemetry.gps.time = (u32)(g->year & 0x3F) << 26 | (month & 0x0F) << 22 | (day & 0x1F) << 17 |
                         (hours & 0x1F) << 12 | (minutes & 0x3F) << 6 | (seconds & 0x3F);
    TELEMETRY_SetUpdated(TELEM_GPS_TIME);
}

// A coordinate as whole part dddmm and ten-thousandths of a minute.
static s32 hub_coordinate(s16 bp, s16 ap) {
    // The result is in thousandths of an arc-second. For bp 4807 and ap 380 it is (48 * 60 + 7) *
    // 60000 + 380 * 6 = 173222280. The largest s16 inputs still fit in 32 bits.
    return ((bp / 100) * 60 + bp % 100) * MS_PER_MINUTE + ap * MS_PER_FRACT;
}

void FRSKY_ProcessHubPacket(struct frsky_hub *h, u8 id, u16 value) {
    struct s_fr_gps *g = &h->fr_gps;
    switch (id) {
    case 0x01:
        g->altitude_bp = (s16)value;
        break;
    case 0x09:
        Telemetry.gps.altitude = (g->altitude_bp * 100 + value) * 10;
        TELEMETRY_SetUpdated(TELEM_GPS_ALT);
        break;
    case 0x02:
        set_telemetry(TELEM_FRSKY_TEMP1, (s16)value);
        break;
    case 0x05:
        set_telemetry(TELEM_FRSKY_TEMP2, (s16)value);
        break;
    case 0x03:
        set_telemetry(TELEM_FRSKY_RPM, value);
        break;
    case 0x04:
        set_telemetry(TELEM_FRSKY_FUEL, value);
        break;
    case 0x06: {
        // The low byte holds the cell number in its high nibble and the top four bits of the
        // reading in its low nibble; the high byte holds the rest. Value 0x3418 is cell 1 with
        // reading 0x834 = 2100, stored as 420.
        int cell = (value >> 4) & 0x0F;
        if (cell >= NUM_CELLS) break; // more cells than the value set holds
        update_cell(h, cell, (((value & 0x0F) << 8) | (value >> 8)) / 5);
        // The stream gives no cell count, so the highest cell number seen so far sets how many
        // cells the minimum covers.
        if (cell > h->last_cell) h->last_cell = (u8)cell;
        update_min_cell(h, h->last_cell + 1);
        break;
    }
    case 0x10:
        h->last_id = 0x10;
        h->last_value = (s16)value;
        break;
    case 0x21: {
        // The fraction is used only if 0x10 was the last whole part stored. 0x3A shares last_id
        // and last_value, so one arriving in between makes this item be dropped.
        if (h->last_id != 0x10) break;
        s32 fraction = value;
        if (value > 9 || h->varioHighPrecision)
            h->varioHighPrecision = 1;
        else
            fraction = value / 100;
        s32 altitude = h->last_value * 100;
        // The fraction takes the sign of the whole part: -12 with 34 becomes -1200 - 34 = -1234.
        altitude += h->last_value < 0 ? -fraction : fraction;
        set_altitude(h, altitude);
        break;
    }
    case 0x11:
        g->velocity_bp = (s16)value;
        break;
    case 0x19: {
        // Hundredths of a knot to millimetres per second.
        s64 speed = ((s64)g->velocity_bp * 100 + value) * 5556 / 1080;
        // A speed that does not fit the unsigned field is dropped. Ten knots is 1000 * 5556 / 1080
        // = 5144.
        if (speed < 0 || speed > UINT32_MAX) break;
        Telemetry.gps.velocity = (u32)speed;
        TELEMETRY_SetUpdated(TELEM_GPS_SPEED);
        break;
    }
    case 0x12:
        g->longitude_bp = (s16)value;
        break;
    case 0x1A:
        g->longitude_ap = (s16)value;
        break;
    case 0x22: {
        s32 lon = hub_coordinate(g->longitude_bp, g->longitude_ap);
        // The hemisphere letter comes as the item's value and publishes the parts stored earlier.
        // Only 'W' makes the longitude negative; any other value counts as east.
        Telemetry.gps.longitude = value == 'W' ? -lon : lon;
        TELEMETRY_SetUpdated(TELEM_GPS_LONG);
        break;
    }
    case 0x13:
        g->latitude_bp = (s16)value;
        break;
    case 0x1B:
        g->latitude_ap = (s16)value;
        break;
    case 0x23: {
        s32 lat = hub_coordinate(g->latitude_bp, g->latitude_ap);
        Telemetry.gps.latitude = value == 'S' ? -lat : lat;
        TELEMETRY_SetUpdated(TELEM_GPS_LAT);
        break;
    }
    case 0x15:
        g->day_month = value;
        break;
    case 0x16:
        g->year = value;
        break;
    case 0x17:
        g->hour_min = value;
        break;
    case 0x18:
        g->second = value;
        // Seconds complete the time: hours are the low byte of hour_min, minutes the high byte,
        // and the date is whatever was stored last.
        set_gps_time(g, g->hour_min & 0xFF, g->hour_min >> 8, value);
        break;
    case 0x28:
        set_current(h, value);
        break;
    case 0x30:
        set_telemetry(TELEM_FRSKY_VARIO, (s16)value);
        break;
    case 0x39:
        set_telemetry(TELEM_FRSKY_VOLT3, value >= 2000 ? value - 2000 : value * 10);
        break;
    case 0x3A:
        h->last_id = 0x3A;
        h->last_value = (s16)value;
        break;
    case 0x3B:
        if (h->last_id != 0x3A) break;
        // The largest inputs still fit in a signed 32-bit product. Whole part 11 and fraction 5
        // give (231000 + 10500) / 110 = 2195.
        set_telemetry(TELEM_FRSKY_VOLTA, ((u16)h->last_value * 21000 + value * 2100) / 110);
        break;
    default:
        break;
    }
}

// An item is id, low byte, high byte, and it counts only if a marker follows directly. That marker
// also opens the next item, so the state goes to TS_DATA_ID and not to idle. Elsewhere a marker
// restarts the item, even after an escape.
void FRSKY_ParseHubByte(struct frsky_hub *h, u8 byte) {
    if (h->ts_state == TS_DATA_END) {
        if (byte == HUB_MARKER) {
            FRSKY_ProcessHubPacket(h, h->data_id, (u16)(h->highByte << 8 | h->lowByte));
            h->ts_state = TS_DATA_ID;
        } else {
            h->ts_state = TS_IDLE;
        }
        return;
    }
    if (byte == HUB_MARKER) {
        h->ts_state = TS_DATA_ID;
        return;
    }
    if (h->ts_state == TS_IDLE) return;
    // TS_XOR is a flag on top of the current state, so the state is kept while the escaped byte is
    // awaited: 0x5D 0x3E is read as 0x5E.
    if (h->ts_state & TS_XOR) {
        byte ^= HUB_XOR;
        h->ts_state &= ~TS_XOR;
    } else if (byte == HUB_ESCAPE) {
        h->ts_state |= TS_XOR;
        return;
    }
    switch (h->ts_state) {
    case TS_DATA_ID:
        if (byte > HUB_MAX_ID) {
            h->ts_state = TS_IDLE;
        } else {
            h->data_id = byte;
            h->ts_state = TS_DATA_LOW;
        }
        break;
    case TS_DATA_LOW:
        h->lowByte = byte;
        h->ts_state = TS_DATA_HIGH;
        break;
    case TS_DATA_HIGH:
        h->highByte = byte;
        h->ts_state = TS_DATA_END;
        break;
    default:
        h->ts_state = TS_IDLE;
        break;
    }
}

// Sum of packet bytes 2-7 with each carry added back in, inverted.
static u8 sport_crc(const u8 *packet) {
    u16 crc = 0;
    for (int i = 2; i < FRSKY_SPORT_PACKET_LEN; i++) {
        crc += packet[i];
        // Folding at each step keeps the sum within one byte: 0xF0 + 0x20 = 0x110 becomes 0x11.
        crc = (crc & 0xFF) + (crc >> 8);
    }
    return (u8)~crc;
}

void FRSKY_SportEcho(const u8 *packet, u8 *echo) {
    echo[0] = SPORT_START;
    memcpy(echo + 1, packet, FRSKY_SPORT_PACKET_LEN);
    echo[FRSKY_SPORT_ECHO_LEN - 1] = sport_crc(packet);
}

static void serial_echo(const u8 *packet) {
    if (PPMIN_MODE(Model.num_ppmin)) return; // the port carries the trainer signal
    static u8 echo[FRSKY_SPORT_ECHO_LEN];
    FRSKY_SportEcho(packet, echo);
    UART_Send(echo, FRSKY_SPORT_ECHO_LEN);
}

// Position in ten-thousandths of a minute, bit 31 longitude, bit 30 negative. A position
// beyond the poles or the date line is no reading.
static void sport_position(u32 v) {
    u32 m = v & 0x3FFFFFFF;
    u32 w = m / 10000;
    u32 d = (w / 60) * 100 + w % 60;
    // For m = 28873800, w is 2887 and d is 4807, so pos is 2887 * 60000 + 3800 * 6 = 173242800.
    // The largest 30-bit m would overflow 32 bits, so pos stays s64 until the range check has
    // passed.
    s64 pos = ((s64)(d / 100) * 60 + d % 100) * MS_PER_MINUTE + (s64)(m % 10000) * MS_PER_FRACT;
    int longitude = (v >> 31) & 1;
    if (pos > (longitude ? MAX_LONG_MS : MAX_LAT_MS)) return;
    s32 value = (v >> 30) & 1 ? -(s32)pos : (s32)pos;
    if (longitude) {
        Telemetry.gps.longitude = value;
        TELEMETRY_SetUpdated(TELEM_GPS_LONG);
    } else {
        Telemetry.gps.latitude = value;
        TELEMETRY_SetUpdated(TELEM_GPS_LAT);
    }
}

static void sport_datetime(struct frsky_hub *h, u32 v) {
    // A nonzero low byte marks a date, which is only stored, in the same day and month layout as
    // the hub items. A zero low byte marks a time, which publishes together with the stored date.
    if (v & 0xFF) {
        h->fr_gps.year = (u16)(v >> 24);
        h->fr_gps.day_month = (u16)(v >> 8);
        return;
    }
    set_gps_time(&h->fr_gps, v >> 24, (v >> 16) & 0xFF, (v >> 8) & 0xFF);
}

// One packet carries up to two neighbouring cells as 12-bit readings, with the first cell's number
// in the low nibble and the cell count above it. 0x83483430 means three cells, starting at cell 0,
// both readings 2100 and stored as 420. If the first is also the last cell, the second reading is
// ignored.
static void sport_cells(struct frsky_hub *h, u32 v) {
    int count = (v >> 4) & 0x0F, first = v & 0x0F;
    if (count > NUM_CELLS) return; // more cells than the value set holds
    update_cell(h, first, (s32)((v >> 8) & 0xFFF) / 5);
    if (first + 1 < count) update_cell(h, first + 1, (s32)((v >> 20) & 0xFFF) / 5);
    update_min_cell(h, count);
}

void FRSKY_ProcessSportPacket(struct frsky_hub *h, const u8 *packet) {
    // The echo comes before the type check, so packets that carry no sensor value are repeated
    // too.
    serial_echo(packet);
    if (packet[1] != SPORT_DATA) return;
    u16 id = (u16)(packet[3] << 8 | packet[2]);
    u32 v = (u32)packet[4] | (u32)packet[5] << 8 | (u32)packet[6] << 16 | (u32)packet[7] << 24;
    if (id < 0x100) {
        FRSKY_ProcessHubPacket(h, (u8)id, (u16)v);
        return;
    }
    s32 b = packet[4];
    switch (id) {
    case 0xF102:
        set_telemetry(TELEM_FRSKY_VOLT3, b * 132 / 100);
        return;
    case 0xF103:
        // The gain is in hundredths: 100 gives the same scale as the other two inputs, and with
        // 200 a byte of 100 gives 264.
        set_telemetry(TELEM_FRSKY_VOLT2, b * 132 * h->ad2gain / 10000);
        return;
    case 0xF104:
        set_telemetry(TELEM_FRSKY_VOLTA, b * 132 / 100);
        return;
    default:
        break;
    }
    // The low four bits of the id are ignored, so sixteen neighbouring ids share each case. The
    // exact ids above must be tested first.
    switch (id & 0xFFF0) {
    case 0x0100:
        set_altitude(h, (s32)v);
        break;
    case 0x0110:
        set_telemetry(TELEM_FRSKY_VARIO, (s32)v);
        break;
    case 0x0200:
        set_current(h, (s32)v);
        break;
    case 0x0210:
        set_telemetry(TELEM_FRSKY_VOLTA, (s32)v);
        break;
    case 0x0300:
        sport_cells(h, v);
        break;
    case 0x0400:
        set_telemetry(TELEM_FRSKY_TEMP1, (s32)v);
        break;
    case 0x0410:
        set_telemetry(TELEM_FRSKY_TEMP2, (s32)v);
        break;
    case 0x0500:
        set_telemetry(TELEM_FRSKY_RPM, (s32)v);
        break;
    case 0x0600:
        set_telemetry(TELEM_FRSKY_FUEL, (s32)v);
        break;
    case 0x0800:
        sport_position(v);
        break;
    case 0x0820:
        Telemetry.gps.altitude = clamp_s32((s64)(s32)v * 10); // centimetres
        TELEMETRY_SetUpdated(TELEM_GPS_ALT);
        break;
    case 0x0830:
        // Thousandths of a knot to millimetres per second.
        Telemetry.gps.velocity = (u32)((u64)v * 5556 / 10800);
        TELEMETRY_SetUpdated(TELEM_GPS_SPEED);
        break;
    case 0x0850:
        sport_datetime(h, v);
        break;
    default:
        break; // 0x0840 (heading) and the rest carry nothing shown
    }
}

// The first byte after a start marker is stored as it comes, without escape handling. Later bytes
// are unescaped, so 0x7D 0x5E is stored as 0x7E, and a plain 0x7E drops what was collected and
// begins again.
void FRSKY_ParseSportByte(struct frsky_hub *h, u8 byte) {
    switch (h->dataState) {
    case STATE_DATA_IDLE:
        if (byte == SPORT_START) {
            h->sportRxBufferCount = 0;
            h->dataState = STATE_DATA_START;
        }
        return;
    case STATE_DATA_START:
        if (byte == SPORT_START) {
            h->sportRxBufferCount = 0;
        } else if (h->sportRxBufferCount < FRSKY_SPORT_PACKET_LEN) {
            h->sportRxBuffer[h->sportRxBufferCount++] = byte;
        }
        h->dataState = STATE_DATA_IN_FRAME;
        break;
    case STATE_DATA_IN_FRAME:
        if (byte == SPORT_ESCAPE) {
            h->dataState = STATE_DATA_XOR;
        } else if (byte == SPORT_START) {
            h->sportRxBufferCount = 0;
        } else if (h->sportRxBufferCount < FRSKY_SPORT_PACKET_LEN) {
            h->sportRxBuffer[h->sportRxBufferCount++] = byte;
        }
        break;
    default:
        if (h->sportRxBufferCount < FRSKY_SPORT_PACKET_LEN)
            h->sportRxBuffer[h->sportRxBufferCount++] = byte ^ SPORT_XOR;
        h->dataState = STATE_DATA_IN_FRAME;
        break;
    }
    // The eighth byte completes the packet. Going back to idle makes the parser skip everything up
    // to the next start marker.
    if (h->sportRxBufferCount >= FRSKY_SPORT_PACKET_LEN) {
        FRSKY_ProcessSportPacket(h, h->sportRxBuffer);
        h->sportRxBufferCount = 0;
        h->dataState = STATE_DATA_IDLE;
    }
}
