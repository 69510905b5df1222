#ifndef TELEMETRY_H
#define TELEMETRY_H

// Telemetry values received from the model, and the alarms that watch them.
//
//   Telemetry                      the record the protocols fill (values, GPS, freshness bits)
//   TELEMETRY_Type / SetType       the value set in force: native, DSM or FrSky
//   TELEMETRY_GetNumTelemSrc       how many identifiers the set has
//   TELEMETRY_GetValue             an identifier's value in its raw units
//   TELEMETRY_GetValueStr(ByValue) a value as displayed: decimals, unit, unit preferences
//   TELEMETRY_Name / ShortName     the names of an identifier (short: files and small boxes)
//   TELEMETRY_GetMin/MaxValue      the range the alarm editor offers
//   TELEMETRY_SetUpdated           protocols mark a value received
//   TELEMETRY_IsUpdated            received in this 5-second period or the one before
//   TELEMETRY_Alarm                the 100 ms alarm work of the main loop
//   TELEMETRY_MuteAlarm / ResetAlarm / HasAlarm
//   TELEMETRY_Init                 back to the power-on state: nothing fresh, every alarm quiet

#include "common.h"

enum TELEMETRY_Type {
    TELEM_FRSKY,
    TELEM_ZARN,
    TELEM_DSM,
};

// Native value set.
enum {
    TELEM_ZARN_VOLT1 = 1,
    TELEM_ZARN_VOLT2,
    TELEM_ZARN_VOLT3,
    TELEM_ZARN_TEMP1,
    TELEM_ZARN_TEMP2,
    TELEM_ZARN_TEMP3,
    TELEM_ZARN_TEMP4,
    TELEM_ZARN_RPM1,
    TELEM_ZARN_RPM2,
    TELEM_ZARN_LAST,
};

// DSM value set.
enum {
    TELEM_DSM_FLOG_FADESA = 1,
    TELEM_DSM_FLOG_FADESB,
    TELEM_DSM_FLOG_FADESL,
    TELEM_DSM_FLOG_FADESR,
    TELEM_DSM_FLOG_FRAMELOSS,
    TELEM_DSM_FLOG_HOLDS,
    TELEM_DSM_FLOG_VOLT1,
    TELEM_DSM_FLOG_VOLT2,
    TELEM_DSM_FLOG_RPM1,
    TELEM_DSM_FLOG_TEMP1,
    TELEM_DSM_AMPS1,
    TELEM_DSM_PBOX_VOLT1,
    TELEM_DSM_PBOX_VOLT2,
    TELEM_DSM_PBOX_CAPACITY1,
    TELEM_DSM_PBOX_CAPACITY2,
    TELEM_DSM_PBOX_ALARMV1,
    TELEM_DSM_PBOX_ALARMV2,
    TELEM_DSM_PBOX_ALARMC1,
    TELEM_DSM_PBOX_ALARMC2,
    TELEM_DSM_AIRSPEED,
    TELEM_DSM_ALTITUDE,
    TELEM_DSM_ALTITUDE_MAX,
    TELEM_DSM_GFORCE_X,
    TELEM_DSM_GFORCE_Y,
    TELEM_DSM_GFORCE_Z,
    TELEM_DSM_GFORCE_XMAX,
    TELEM_DSM_GFORCE_YMAX,
    TELEM_DSM_GFORCE_ZMAX,
    TELEM_DSM_GFORCE_ZMIN,
    TELEM_DSM_JETCAT_STATUS,
    TELEM_DSM_JETCAT_THROTTLE,
    TELEM_DSM_JETCAT_PACKVOLT,
    TELEM_DSM_JETCAT_PUMPVOLT,
    TELEM_DSM_JETCAT_RPM,
    TELEM_DSM_JETCAT_TEMPEGT,
    TELEM_DSM_JETCAT_OFFCOND,
    TELEM_DSM_RXPCAP_AMPS,
    TELEM_DSM_RXPCAP_CAPACITY,
    TELEM_DSM_RXPCAP_VOLT,
    TELEM_DSM_FPCAP_AMPS,
    TELEM_DSM_FPCAP_CAPACITY,
    TELEM_DSM_FPCAP_TEMP,
    TELEM_DSM_VARIO_ALTITUDE,
    TELEM_DSM_VARIO_CLIMBRATE1,
    TELEM_DSM_VARIO_CLIMBRATE2,
    TELEM_DSM_VARIO_CLIMBRATE3,
    TELEM_DSM_VARIO_CLIMBRATE4,
    TELEM_DSM_VARIO_CLIMBRATE5,
    TELEM_DSM_VARIO_CLIMBRATE6,
    TELEM_DSM_ESC_AMPS1,
    TELEM_DSM_ESC_AMPS2,
    TELEM_DSM_ESC_VOLT1,
    TELEM_DSM_ESC_VOLT2,
    TELEM_DSM_ESC_TEMP1,
    TELEM_DSM_ESC_TEMP2,
    TELEM_DSM_ESC_RPM,
    TELEM_DSM_ESC_THROTTLE,
    TELEM_DSM_ESC_OUTPUT,
    TELEM_DSM_LAST,
};

// FrSky value set.
enum {
    TELEM_FRSKY_RSSI = 1,
    TELEM_FRSKY_VOLT1,
    TELEM_FRSKY_VOLT2,
    TELEM_FRSKY_LQI,
    TELEM_FRSKY_LRSSI,
    TELEM_FRSKY_VOLT3,
    TELEM_FRSKY_VOLTA,
    TELEM_FRSKY_TEMP1,
    TELEM_FRSKY_TEMP2,
    TELEM_FRSKY_RPM,
    TELEM_FRSKY_MIN_CELL,
    TELEM_FRSKY_ALL_CELL,
    TELEM_FRSKY_CELL1,
    TELEM_FRSKY_CELL2,
    TELEM_FRSKY_CELL3,
    TELEM_FRSKY_CELL4,
    TELEM_FRSKY_CELL5,
    TELEM_FRSKY_CELL6,
    TELEM_FRSKY_FUEL,
    TELEM_FRSKY_CURRENT,
    TELEM_FRSKY_ALTITUDE,
    TELEM_FRSKY_VARIO,
    TELEM_FRSKY_DISCHARGE,
    TELEM_FRSKY_LAST,
};

// GPS values, the same in every set.
enum {
    TELEM_GPS_LAT = 59,
    TELEM_GPS_LONG,
    TELEM_GPS_ALT,
    TELEM_GPS_SPEED,
    TELEM_GPS_TIME,
    TELEM_GPS_SATCOUNT,
    TELEM_GPS_HEADING,
    TELEM_GPS_LAST,
};

#define TELEM_NUM_VALUES  59 // Telemetry.value[1..58]
#define TELEM_UPDATE_SIZE 3  // words of freshness bits
#define TELEM_STR_LEN     40 // the longest text a name or value function writes, with its end

#define TELEMUNIT_FAREN 0x80 // Transmitter.telem: temperatures in Fahrenheit
#define TELEMUNIT_FEET  0x40 // Transmitter.telem: lengths in feet, speeds in mph

struct gps {
    s32 latitude;  // thousandths of an arc-second, positive north
    s32 longitude; // thousandths of an arc-second, positive east
    s32 altitude;  // millimetres
    u32 velocity;  // millimetres per second
    u32 time;      // bits 0-5 s, 6-11 min, 12-16 h, 17-21 day, 22-25 month, 26-31 year - 2000
    u16 heading;   // tenths of a degree
    u8 satcount;
};

struct Telemetry {
    struct gps gps;
    s32 value[TELEM_NUM_VALUES];
    u16 capabilities; // bits 0-1 the value set: bit 0 DSM, else bit 1 FrSky, else native
    volatile u32 updated[TELEM_UPDATE_SIZE];
};

extern struct Telemetry Telemetry;

int TELEMETRY_Type(void);
void TELEMETRY_SetType(int type);
int TELEMETRY_GetNumTelemSrc(void);

s32 TELEMETRY_GetValue(int idx);
const char *TELEMETRY_GetValueStr(char *str, int idx);
const char *TELEMETRY_GetValueStrByValue(char *str, int idx, s32 value);
const char *TELEMETRY_Name(char *str, int idx);
const char *TELEMETRY_ShortName(char *str, int idx);
s32 TELEMETRY_GetMinValue(int idx);
s32 TELEMETRY_GetMaxValue(int idx);

void TELEMETRY_SetUpdated(int idx);
// 255 asks whether anything at all was received.
u32 TELEMETRY_IsUpdated(int val);

void TELEMETRY_Init(void);
void TELEMETRY_Alarm(void);
void TELEMETRY_MuteAlarm(void);
void TELEMETRY_ResetAlarm(int i);
int TELEMETRY_HasAlarm(int src);

#endif
