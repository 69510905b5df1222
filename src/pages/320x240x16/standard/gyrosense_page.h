#ifndef PAGES_STANDARD_GYROSENSE_PAGE_H
#define PAGES_STANDARD_GYROSENSE_PAGE_H

// The Gyro sense page: the channel the gyro gain goes out on (gear or aux 2) and the gain of
// each position of the gyro switch, 0-100 %.

void PAGE_GyroSenseInit(int page);

#endif
