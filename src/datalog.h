#ifndef DATALOG_H
#define DATALOG_H

// The data logger: selected values recorded at a fixed rate into datalog.bin, a file of fixed
// length that the logger never creates or grows.
//
//   DATALOG_Init          opens the file and finds the end of what is logged (start-up)
//   DATALOG_Update        the 100 ms work: a header when due, then a record per sample period
//   DATALOG_UpdateState   the selection changed: a new header, the next record in 4 seconds
//   DATALOG_Reset         erases the log
//   DATALOG_Remaining     free bytes left in the file
//   DATALOG_GetSize       bytes a record's values take for an item set (NULL: every item)
//   DATALOG_ApplyMask     selects or deselects one item
//   DATALOG_Source        an item's name, cut to the buffer (40 bytes hold any of them)
//   DATALOG_RateString    a sample period's name

#include "common.h"

#include <stddef.h>

enum {
    DLOG_TIMERS = 0,
    DLOG_TELEMETRY = 4,
    DLOG_INPUTS = 62,
    DLOG_CHANNELS = 80,
    DLOG_PPM = 102,
    DLOG_GPSLOC = 110,
    DLOG_GPSALT,
    DLOG_GPSSPEED,
    DLOG_GPSTIME,
    DLOG_LAST,
};

enum {
    DLOG_RATE_1SEC,
    DLOG_RATE_5SEC,
    DLOG_RATE_10SEC,
    DLOG_RATE_30SEC,
    DLOG_RATE_1MIN,
    DLOG_RATE_LAST,
};

#define DATALOG_FILE        "datalog.bin"
#define DATALOG_HEADER_SIZE 18   // 2, 8, the rate, the 15-byte item set
#define DATALOG_RECORD      0xFF // the byte that starts every record

struct datalog {
    u8 enable;
    u8 rate;
    u8 source[DATALOG_BYTES];
};

void DATALOG_Init(void);
void DATALOG_Update(void);
void DATALOG_UpdateState(void);
void DATALOG_Reset(void);
int DATALOG_Remaining(void);
int DATALOG_GetSize(u8 *src);
void DATALOG_ApplyMask(int idx, int set);
const char *DATALOG_Source(char *str, size_t len, int idx);
const char *DATALOG_RateString(int idx);

#endif
