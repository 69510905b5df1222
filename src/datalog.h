#ifndef DATALOG_H
#define DATALOG_H

// The data logger: selected values recorded into datalog.bin.

#include "common.h"

struct datalog {
    u8 enable;
    u8 rate;
    u8 source[DATALOG_BYTES];
};

void DATALOG_Init(void);
void DATALOG_Update(void);

#endif
