#include "sim_fixture.h"
#include "protocol/frsky_telemetry.h"
#include "telemetry.h"

#include <string.h>
#include <vector>

namespace {

using Bytes = std::vector<u8>;

class FrskyTelemetry : public SimTest {
  protected:
    void SetUp() override {
        SimTest::SetUp();
        memset(&Telemetry, 0, sizeof(Telemetry));
        TELEMETRY_SetType(TELEM_FRSKY);
        FRSKY_HubInit(&hub, 100);
    }
    // An S.Port data packet (frame type 0x10) with its id and 32-bit value, little-endian.
    void Sport(u16 id, u32 value, u8 type = 0x10) {
        u8 p[8] = {0x1A,
                   type,
                   (u8)id,
                   (u8)(id >> 8),
                   (u8)value,
                   (u8)(value >> 8),
                   (u8)(value >> 16),
                   (u8)(value >> 24)};
        FRSKY_ProcessSportPacket(&hub, p);
    }
    void Stream(const Bytes &bytes) {
        for (u8 b : bytes)
            FRSKY_ParseSportByte(&hub, b);
    }
    void HubStream(const Bytes &bytes) {
        for (u8 b : bytes)
            FRSKY_ParseHubByte(&hub, b);
    }
    // One hub item as the stream carries it, escaping the marker and escape bytes.
    void Hub(u8 id, u16 value) {
        Bytes s = {0x5E, id};
        for (u8 b : {(u8)value, (u8)(value >> 8)}) {
            if (b == 0x5E || b == 0x5D) {
                s.push_back(0x5D);
                s.push_back(b ^ 0x60);
            } else {
                s.push_back(b);
            }
        }
        s.push_back(0x5E);
        HubStream(s);
    }
    static s32 V(int idx) { return Telemetry.value[idx]; }
    static bool Fresh(int idx) { return TELEMETRY_IsUpdated(idx) != 0; }
    static struct Telemetry Snapshot() { return Telemetry; }
    static bool Same(const struct Telemetry &a) { return memcmp(&a, &Telemetry, sizeof(a)) == 0; }
    struct frsky_hub hub;
};

TEST_F(FrskyTelemetry, SportValuesByIdAndRange) {
    const struct {
        u16 id;
        u32 value;
        int idx;
        s32 expected;
    } cases[] = {
        {0xF102, 100, TELEM_FRSKY_VOLT3, 132},   // byte 4 x 132 / 100
        {0xF103, 100, TELEM_FRSKY_VOLT2, 132},   // x AD2GAIN 100 / 10000
        {0xF104, 0x3232, TELEM_FRSKY_VOLTA, 66}, // only byte 4 counts
        {0x0110, (u32)-250, TELEM_FRSKY_VARIO, -250},
        {0x011F, 40, TELEM_FRSKY_VARIO, 40}, // the whole range 0x0110-0x011F
        {0x0210, 1234, TELEM_FRSKY_VOLTA, 1234},
        {0x0400, (u32)-5, TELEM_FRSKY_TEMP1, -5},
        {0x0410, 77, TELEM_FRSKY_TEMP2, 77},
        {0x0500, 12000, TELEM_FRSKY_RPM, 12000},
        {0x0600, 63, TELEM_FRSKY_FUEL, 63},
        {0x0003, 0x1234, TELEM_FRSKY_RPM, 0x1234}, // an id below 0x100 is hub data
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        Sport(c.id, c.value);
        EXPECT_EQ(V(c.idx), c.expected);
        EXPECT_TRUE(Fresh(c.idx));
    }
    FRSKY_HubInit(&hub, 250);
    Sport(0xF103, 100);
    EXPECT_EQ(V(TELEM_FRSKY_VOLT2), 100 * 132 * 250 / 10000);
}

TEST_F(FrskyTelemetry, OtherFrameTypesAreNotDecoded) {
    struct Telemetry before = Snapshot();
    Sport(0x0500, 1000, 0x32);
    EXPECT_TRUE(Same(before));
}

TEST_F(FrskyTelemetry, FirstAltitudeIsTheGroundLevel) {
    Sport(0x0100, 1500);
    EXPECT_EQ(V(TELEM_FRSKY_ALTITUDE), 0);
    Sport(0x0100, 1500);
    EXPECT_EQ(V(TELEM_FRSKY_ALTITUDE), 0);
    Sport(0x0100, 1750);
    EXPECT_EQ(V(TELEM_FRSKY_ALTITUDE), 250);
    Sport(0x0100, (u32)INT32_MIN); // far below: the difference does not wrap
    EXPECT_LT(V(TELEM_FRSKY_ALTITUDE), 0);
}

TEST_F(FrskyTelemetry, CurrentIntegratesTheDischargeFromTheFirstReading) {
    Sport(0x0200, 100);
    EXPECT_EQ(V(TELEM_FRSKY_CURRENT), 100);
    EXPECT_EQ(V(TELEM_FRSKY_DISCHARGE), 0);
    sim::Advance(3600);
    Sport(0x0200, 50);
    EXPECT_EQ(V(TELEM_FRSKY_DISCHARGE), 50 * 3600 / 36000);
    sim::Advance(7200);
    Sport(0x0200, 50);
    EXPECT_EQ(V(TELEM_FRSKY_DISCHARGE), (50 * 3600 + 50 * 7200) / 36000);
}

TEST_F(FrskyTelemetry, CellsSetTheirValuesTheSumAndTheMinimumOfCellsReceived) {
    Sport(0x0300, 0x76C73A30); // 3 cells, first 0: 1850 and 1900
    EXPECT_EQ(V(TELEM_FRSKY_CELL1), 370);
    EXPECT_EQ(V(TELEM_FRSKY_CELL2), 380);
    EXPECT_EQ(V(TELEM_FRSKY_ALL_CELL), 750);
    EXPECT_EQ(V(TELEM_FRSKY_MIN_CELL), 370); // cell 3 has not been heard from
    Sport(0x0300, 1800u << 8 | 0x32);        // 3 cells, cell 3 alone: 1800
    EXPECT_EQ(V(TELEM_FRSKY_CELL3), 360);
    EXPECT_EQ(V(TELEM_FRSKY_ALL_CELL), 1110);
    EXPECT_EQ(V(TELEM_FRSKY_MIN_CELL), 360);
    Sport(0x0300, 1900u << 20 | 1900u << 8 | 0x30); // cells 1 and 2: the sum follows
    EXPECT_EQ(V(TELEM_FRSKY_ALL_CELL), 1110 - 370 + 380);

    // More cells than the value set holds: nothing changes.
    struct Telemetry before = Snapshot();
    Sport(0x0300, 1000u << 8 | 0x70);
    Sport(0x0300, 1000u << 8 | 0xF6);
    Sport(0x0300, 1000u << 8 | 0x66); // cell 7 of 6
    before.updated[0] = Telemetry.updated[0];
    EXPECT_EQ(memcmp(before.value, Telemetry.value, sizeof(before.value)), 0);
}

TEST_F(FrskyTelemetry, SportPositionSpeedAltitudeAndTimeWithout32BitOverflow) {
    // 45 deg 30.1234' N: 2730 minutes and 1234 ten-thousandths.
    Sport(0x0800, 2730u * 10000 + 1234);
    EXPECT_EQ(Telemetry.gps.latitude, 45 * 3600000 + 30 * 60000 + 1234 * 6);
    EXPECT_TRUE(Fresh(TELEM_GPS_LAT));
    // 122 deg 15.5' W: longitude bit and negative bit.
    Sport(0x0800, ((122u * 60 + 15) * 10000 + 5000) | 0xC0000000);
    EXPECT_EQ(Telemetry.gps.longitude, -(122 * 3600000 + 15 * 60000 + 5000 * 6));
    // 179 deg 59.9999' E still fits; the largest field (over 17000 degrees) is no position.
    Sport(0x0800, ((179u * 60 + 59) * 10000 + 9999) | 0x80000000);
    EXPECT_EQ(Telemetry.gps.longitude, 179 * 3600000 + 59 * 60000 + 9999 * 6);
    Sport(0x0800, 0x3FFFFFFF | 0x80000000);
    EXPECT_EQ(Telemetry.gps.longitude, 179 * 3600000 + 59 * 60000 + 9999 * 6);
    Sport(0x0800, 91u * 60 * 10000); // latitude beyond the pole
    EXPECT_EQ(Telemetry.gps.latitude, 45 * 3600000 + 30 * 60000 + 1234 * 6);

    Sport(0x0820, 12345); // centimetres
    EXPECT_EQ(Telemetry.gps.altitude, 123450);
    EXPECT_TRUE(Fresh(TELEM_GPS_ALT));
    // Thousandths of a knot to millimetres per second, however large.
    Sport(0x0830, 10000);
    EXPECT_EQ(Telemetry.gps.velocity, 10000u * 5556 / 10800);
    Sport(0x0830, 0xFFFFFFFF);
    EXPECT_EQ(Telemetry.gps.velocity, (u32)(0xFFFFFFFFull * 5556 / 10800));
    EXPECT_TRUE(Fresh(TELEM_GPS_SPEED));

    Sport(0x0850, 26u << 24 | 12u << 16 | 25u << 8 | 0xFF); // a date: stored only
    EXPECT_FALSE(Fresh(TELEM_GPS_TIME));
    Sport(0x0850, 10u << 24 | 45u << 16 | 30u << 8); // a time
    EXPECT_EQ(Telemetry.gps.time, 26u << 26 | 12u << 22 | 25u << 17 | 10u << 12 | 45u << 6 | 30u);
    EXPECT_TRUE(Fresh(TELEM_GPS_TIME));
}

TEST_F(FrskyTelemetry, EchoRepeatsThePacketWithItsCheckByte) {
    const u8 p[8] = {0x1A, 0x10, 0x10, 0x01, 0x2D, 0xFF, 0xFF, 0xFF};
    u8 echo[10];
    FRSKY_SportEcho(p, echo);
    // 10 + 01 + 2D + FF + FF + FF with carries folded in is 3E; inverted C1.
    EXPECT_EQ(Bytes(echo, echo + 10),
              (Bytes{0x7E, 0x1A, 0x10, 0x10, 0x01, 0x2D, 0xFF, 0xFF, 0xFF, 0xC1}));
}

TEST_F(FrskyTelemetry, SportStreamUnescapesAndDecodesWholePacketsOnly) {
    // RPM 0x7E: the value byte escaped as 7D 5E.
    Stream({0x7E, 0x1A, 0x10, 0x00, 0x05, 0x7D, 0x5E, 0x00, 0x00, 0x00});
    EXPECT_EQ(V(TELEM_FRSKY_RPM), 0x7E);
    // A start byte inside a packet begins it again; then bytes after the eighth start nothing.
    Stream({0x7E, 0x1A, 0x10, 0x00, 0x7E, 0x1A, 0x10, 0x00, 0x06, 42, 0, 0, 0, 0x55, 0x66});
    EXPECT_EQ(V(TELEM_FRSKY_FUEL), 42);
    struct Telemetry before = Snapshot();
    // Short, and with the escape as its last byte: nothing is decoded.
    Stream({0x7E, 0x1A, 0x10, 0x00, 0x05});
    Stream({0x7E, 0x1A, 0x10, 0x00, 0x05, 0x01, 0x02, 0x7D});
    EXPECT_TRUE(Same(before));
}

TEST_F(FrskyTelemetry, AnyStreamBytesStayWithinThePacket) {
    u32 seed = 12345;
    for (int i = 0; i < 200000; i++) {
        u8 b = (u8)rand32_r(&seed, 0);
        FRSKY_ParseSportByte(&hub, b & 1 ? (u8)(b | 0x7C) : b);
        FRSKY_ParseHubByte(&hub, b & 2 ? (u8)(b | 0x5C) : b);
        ASSERT_LE(hub.sportRxBufferCount, 8);
    }
}

TEST_F(FrskyTelemetry, HubItemsByIdIntoTheirValues) {
    Hub(0x02, (u16)-10);
    EXPECT_EQ(V(TELEM_FRSKY_TEMP1), -10);
    Hub(0x05, 25);
    EXPECT_EQ(V(TELEM_FRSKY_TEMP2), 25);
    Hub(0x03, 3000);
    EXPECT_EQ(V(TELEM_FRSKY_RPM), 3000);
    Hub(0x04, 80);
    EXPECT_EQ(V(TELEM_FRSKY_FUEL), 80);
    Hub(0x30, (u16)-200);
    EXPECT_EQ(V(TELEM_FRSKY_VARIO), -200);
    Hub(0x39, 2500);
    EXPECT_EQ(V(TELEM_FRSKY_VOLT3), 500);
    Hub(0x39, 1200);
    EXPECT_EQ(V(TELEM_FRSKY_VOLT3), 12000);
    Hub(0x3A, 12);
    Hub(0x3B, 5);
    EXPECT_EQ(V(TELEM_FRSKY_VOLTA), 2386);
    Hub(0x28, 40);
    EXPECT_EQ(V(TELEM_FRSKY_CURRENT), 40);
    for (int idx : {TELEM_FRSKY_TEMP1, TELEM_FRSKY_TEMP2, TELEM_FRSKY_RPM, TELEM_FRSKY_FUEL,
                    TELEM_FRSKY_VARIO, TELEM_FRSKY_VOLT3, TELEM_FRSKY_VOLTA, TELEM_FRSKY_CURRENT})
        EXPECT_TRUE(Fresh(idx)) << idx;
}

TEST_F(FrskyTelemetry, HubBarometricAltitudeWithItsFractionAndGroundLevel) {
    HubStream({0x5E, 0x10, 0x46, 0x00, 0x5E}); // whole part 70
    Hub(0x21, 5);                              // a low-precision fraction counts as 0
    EXPECT_EQ(V(TELEM_FRSKY_ALTITUDE), 0);
    Hub(0x10, 72);
    Hub(0x21, 5);
    EXPECT_EQ(V(TELEM_FRSKY_ALTITUDE), 200);
    Hub(0x10, 72);
    Hub(0x21, 50); // above 9: high precision from now on
    EXPECT_EQ(V(TELEM_FRSKY_ALTITUDE), 250);
    Hub(0x10, 72);
    Hub(0x21, 5);
    EXPECT_EQ(V(TELEM_FRSKY_ALTITUDE), 205);
    Hub(0x10, (u16)-3);
    Hub(0x21, 40);
    EXPECT_EQ(V(TELEM_FRSKY_ALTITUDE), -340 - 7000);
    Hub(0x3A, 1);
    s32 before = V(TELEM_FRSKY_ALTITUDE);
    Hub(0x21, 40); // a fraction without its whole part
    EXPECT_EQ(V(TELEM_FRSKY_ALTITUDE), before);
}

TEST_F(FrskyTelemetry, HubCellsAndTheirMinimum) {
    Hub(0x06, 0x9E07); // cell 0: 0x79E = 1950
    Hub(0x06, 0xD017); // cell 1: 0x7D0 = 2000
    EXPECT_EQ(V(TELEM_FRSKY_CELL1), 390);
    EXPECT_EQ(V(TELEM_FRSKY_CELL2), 400);
    EXPECT_EQ(V(TELEM_FRSKY_ALL_CELL), 790);
    EXPECT_EQ(V(TELEM_FRSKY_MIN_CELL), 390);
    Hub(0x06, 0x8023); // cell 2: 0x380 = 896
    EXPECT_EQ(V(TELEM_FRSKY_MIN_CELL), 896 / 5);
    struct Telemetry before = Snapshot();
    Hub(0x06, 0x8073); // cell 7: beyond the six the value set holds
    before.updated[0] = Telemetry.updated[0];
    EXPECT_EQ(memcmp(before.value, Telemetry.value, sizeof(before.value)), 0);
}

TEST_F(FrskyTelemetry, HubGpsPositionAltitudeSpeedAndTime) {
    Hub(0x12, 12215);
    Hub(0x1A, 5000);
    Hub(0x22, 'W');
    EXPECT_EQ(Telemetry.gps.longitude, -(122 * 3600000 + 15 * 60000 + 5000 * 6));
    Hub(0x13, 4530);
    Hub(0x1B, 1234);
    Hub(0x23, 'N');
    EXPECT_EQ(Telemetry.gps.latitude, 45 * 3600000 + 30 * 60000 + 1234 * 6);
    Hub(0x23, 'S');
    EXPECT_EQ(Telemetry.gps.latitude, -(45 * 3600000 + 30 * 60000 + 1234 * 6));
    Hub(0x01, 123);
    Hub(0x09, 45);
    EXPECT_EQ(Telemetry.gps.altitude, (123 * 100 + 45) * 10);
    // Hundredths of a knot to millimetres per second, without overflow at the largest.
    Hub(0x11, 12);
    Hub(0x19, 50);
    EXPECT_EQ(Telemetry.gps.velocity, 1250u * 5556 / 1080);
    Hub(0x11, 32767);
    Hub(0x19, 65535);
    EXPECT_EQ(Telemetry.gps.velocity, (u32)((32767ll * 100 + 65535) * 5556 / 1080));
    Hub(0x15, 25 | 12 << 8);
    Hub(0x16, 26);
    Hub(0x17, 10 | 45 << 8);
    EXPECT_FALSE(Fresh(TELEM_GPS_TIME));
    Hub(0x18, 30);
    EXPECT_EQ(Telemetry.gps.time, 26u << 26 | 12u << 22 | 25u << 17 | 10u << 12 | 45u << 6 | 30u);
    for (int idx : {TELEM_GPS_LAT, TELEM_GPS_LONG, TELEM_GPS_ALT, TELEM_GPS_SPEED, TELEM_GPS_TIME})
        EXPECT_TRUE(Fresh(idx)) << idx;
}

TEST_F(FrskyTelemetry, HubStreamEscapesAndBadItems) {
    // 5D 3E is 0x5E.
    HubStream({0x5E, 0x3A, 0x5D, 0x3E, 0x00, 0x5E});
    Hub(0x3B, 0);
    EXPECT_EQ(V(TELEM_FRSKY_VOLTA), 0x5E * 21000 / 110);
    struct Telemetry before = Snapshot();
    HubStream({0x5E, 0x40, 0x01, 0x00, 0x5E}); // id above 0x3F
    HubStream({0x5E, 0x03, 0x01});             // short
    HubStream({0x00, 0x03, 0x01, 0x00, 0x5E}); // no marker before it
    HubStream({0x5E, 0x03, 0x01, 0x00, 0x77}); // no marker after it
    HubStream({0x5E, 0x03, 0x01, 0x5D});       // ends in an escape
    EXPECT_TRUE(Same(before));
}

} // namespace
