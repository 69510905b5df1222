#include "datalog.h"

void DATALOG_Init(void) {}

void DATALOG_Update(void) {}
