#include "protocol/a7105_setup.h"
#include "protocol/protocol.h"
#include "protocol/spi/a7105.h"
#include "pages/320x240x16/dialogs.h"
#include "target.h"
#include "target/common/filesystems/printf.h"

#define CALIBRATION_MS 500
// A calibration takes well under a millisecond; the count bounds the wait where the clock does
// not move while it is polled.
#define CALIBRATION_POLLS 2000

static const char *missing[TX_MODULE_LAST];

int A7105SETUP_Calibrate(u8 mode) {
    A7105_WriteReg(A7105_02_CALC, mode);
    A7105_ReadReg(A7105_02_CALC);
    u32 start = CLOCK_getms();
    CLOCK_ResetWatchdog();
    for (int polls = 0; polls < CALIBRATION_POLLS; polls++) {
        if (CLOCK_getms() - start >= CALIBRATION_MS) return 0;
        if (A7105_ReadReg(A7105_02_CALC) == 0) return 1;
    }
    return 0;
}

int A7105SETUP_Start(int (*setup)(void), const char *protocol_name) {
    for (int attempt = 0; attempt < A7105SETUP_ATTEMPTS; attempt++) {
        // A chip that does not read back its reset value cannot calibrate either.
        int answered = A7105_Reset();
        CLOCK_ResetWatchdog();
        if (answered && setup()) return 1;
    }
    tfp_printf("Module is not defined!\n");
    tfp_printf("%s needs the A7105 module, which is missing: it did not answer when the protocol "
               "started\n",
               protocol_name);
    missing[A7105] = "A7105";
    PAGE_ShowModuleDialog(missing);
    return 0;
}
