#include "timer.h"

// Timers arrive with their own work; the user-interface tick already calls in here.
void TIMER_Update(void) {}
