#ifndef PROTOCOL_FRSKY_TELEMETRY_H
#define PROTOCOL_FRSKY_TELEMETRY_H

// What the FrSky protocols share: the transmitter id, the Smart Port (S.Port) packet stream of
// FrSky X with its serial echo, and the older sensor-hub data that both FrSky X (inside S.Port
// packets) and the two-way protocol (as a byte stream) carry. Every protocol keeps its own
// parser state in a struct frsky_hub.
//
//   FRSKY_TX_ID_SEED, FRSKY_TxId     the transmitter id from serial number and fixed id
//   FRSKY_HubInit                    parser state back to its start
//   FRSKY_ParseSportByte             one S.Port stream byte; a whole packet is decoded
//   FRSKY_ProcessSportPacket         one 8-byte S.Port packet into Telemetry
//   FRSKY_SportEcho                  the 10 bytes the serial port repeats of a packet
//   FRSKY_ParseHubByte               one byte of the sensor-hub stream
//   FRSKY_ProcessHubPacket           one hub item (id, 16-bit value) into Telemetry

#include "common.h"

// The fixed start of the id generator (shared with the nRF24L01 protocols that use it).
#define FRSKY_TX_ID_SEED 0x2A5F61B3u

#define FRSKY_SPORT_PACKET_LEN 8
#define FRSKY_SPORT_ECHO_LEN   10

enum SportStates {
    STATE_DATA_IDLE,
    STATE_DATA_START,
    STATE_DATA_IN_FRAME,
    STATE_DATA_XOR,
};

enum TS_STATE {
    TS_IDLE,
    TS_DATA_ID,
    TS_DATA_LOW,
    TS_DATA_HIGH,
    TS_DATA_END,
    TS_XOR = 0x80,
};

struct s_fr_gps {
    s16 latitude_bp, latitude_ap, longitude_bp, longitude_ap, altitude_bp, velocity_bp;
    u16 day_month, year, hour_min, second;
};

struct frsky_hub {
    s32 ground_level;
    u8 ground_level_set; // the first altitude has been seen
    u8 discharge_started;
    u32 discharge_time; // ms of the last current reading
    s64 discharge_dAms; // current x milliseconds
    struct s_fr_gps fr_gps;
    u8 last_id;
    s16 last_value;
    u8 last_cell;
    u8 varioHighPrecision;
    u8 cells_seen; // bit c: cell c has been received
    u16 ad2gain;   // the protocol's "AD2GAIN" option at start
    // S.Port packet assembly
    u8 dataState;
    u8 sportRxBuffer[FRSKY_SPORT_PACKET_LEN];
    u8 sportRxBufferCount;
    // hub stream assembly
    u8 ts_state;
    u8 data_id, lowByte, highByte;
};

u32 FRSKY_TxId(void);
void FRSKY_HubInit(struct frsky_hub *h, u16 ad2gain);
void FRSKY_ParseSportByte(struct frsky_hub *h, u8 byte);
void FRSKY_ProcessSportPacket(struct frsky_hub *h, const u8 *packet);
void FRSKY_SportEcho(const u8 *packet, u8 *echo);
void FRSKY_ParseHubByte(struct frsky_hub *h, u8 byte);
void FRSKY_ProcessHubPacket(struct frsky_hub *h, u8 id, u16 value);

#endif
