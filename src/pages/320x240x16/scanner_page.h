#ifndef PAGES_SCANNER_PAGE_H
#define PAGES_SCANNER_PAGE_H

// The 2.4 GHz band scanner: the CYRF6936 receiver measures the signal level of each of its 80
// channels in turn (peak or average of four readings, with or without the attenuator) and one
// bar per channel shows it. While it scans the radio does not transmit.
//
// The chip's measuring steps run in the protocol timer; the page moves on to the next channel
// only once the current one has been measured, so the sweep advances as fast as both allow.
// On a bare loop-back bus nothing answers the readings, so a made-up noise floor is measured.

#include "common.h"
#include "gui/bargraph.h"
#include "gui/button.h"

#define SCANNER_CHANNELS 80

struct scanner_obj {
    guiButton_t enable;
    guiButton_t scan_mode;
    guiButton_t attenuator;
    guiBarGraph_t bar[SCANNER_CHANNELS];
};

struct scanner_page {
    u8 channelnoise[SCANNER_CHANNELS];
    volatile u8 channel;      // being measured
    volatile u8 time_to_scan; // the channel has been tuned
    volatile u8 sampled;      // the channel's readings are complete
    u8 enable;
    u8 scan_mode;  // 0 peak, 1 average
    u8 attenuator; // 0 off, 1 on (-20 dB)
};

void PAGE_ScannerInit(int page);
void PAGE_ScannerEvent(void);
void PAGE_ScannerExit(void);

#endif
