/*
 * Small helpers used across the firmware: checksum, pseudo-random numbers, text handling, file
 * test, and blocking waits. The random functions share rand_seed unless the caller brings a seed.
 * The blocking waits poll the power switch themselves, because the main loop does not run
 * meanwhile.
 */
#include "common.h"
#include "config/language.h"

#include <stdlib.h>
#include <string.h>

#define ENTER_BUTTON_BIT 0x10000

uint32_t rand_seed = 0x4C11DB7u;

// The common reflected CRC-32, worked bit by bit without a table; the nine characters "123456789"
// give 0xCBF43926.
uint32_t Crc(const void *buffer, uint32_t size) {
    const uint8_t *bytes = (const uint8_t *)buffer;
    uint32_t crc = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < size; i++) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; bit++)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// Shifts the byte in from its lowest bit. The inverted input keeps the register from sticking at
// zero: state 0 with input bit 0 becomes 0xFFFFFFFF.
void update_lfsr(uint32_t *lfsr, uint8_t b) {
    for (int i = 0; i < 8; i++) {
        uint32_t feedback = (*lfsr & 1) ? LFSR_FEEDBACK : 0;
        uint32_t in_bit = (uint32_t)((b >> i) & 1) << LFSR_INTAP;
        *lfsr = (*lfsr >> 1) ^ feedback ^ ~in_bit;
    }
}

uint32_t rand32_r(uint32_t *seed, uint8_t update) {
    // Without a seed the call advances the shared sequence.
    if (!seed) seed = &rand_seed;
    update_lfsr(seed, update);
    return *seed;
}

uint32_t rand32(void) {
    return rand32_r(NULL, 0);
}

const char *utf8_to_u32(const char *str, uint32_t *ch) {
    uint8_t lead = (uint8_t)*str;
    int extra;
    if (lead < 0x80)
        extra = 0;
    else if ((lead & 0xE0) == 0xC0)
        extra = 1;
    else if ((lead & 0xF0) == 0xE0)
        extra = 2;
    else if ((lead & 0xF8) == 0xF0)
        extra = 3;
    else if ((lead & 0xFC) == 0xF8)
        extra = 4;
    else if ((lead & 0xFE) == 0xFC)
        extra = 5;
    else
        return NULL;
    // The mask keeps the payload bits of the lead byte. E2 82 AC has extra = 2: 0xE2 & 0x0F is 2,
    // then 0x82, then 0x20AC.
    uint32_t code = extra ? lead & (0x3F >> extra) : lead;
    for (int i = 1; i <= extra; i++) {
        if (str[i] == '\0') {
            *ch = 0;
            return str + i;
        }
        code = (code << 6) | ((uint8_t)str[i] & 0x3F);
    }
    *ch = code;
    return str + extra + 1;
}

#if !defined(__GLIBC__) || !(__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 38))
// Returns the full length of src, so a result of bufsize or more means the copy was cut: "abcdefg"
// into 5 bytes stores "abcd" and returns 7.
size_t strlcpy(char *dst, const char *src, size_t bufsize) {
    size_t len = strlen(src);
    if (bufsize) {
        size_t n = len < bufsize - 1 ? len : bufsize - 1;
        memcpy(dst, src, n);
        dst[n] = '\0';
    }
    return len;
}
#endif

void tempstring_cpy(const char *src) {
    strlcpy(tempstring, src, sizeof(tempstring));
}

// The whole string must be a number: "12" gives 12, while "12a" and an empty string give 0, the
// same as "0".
int exact_atoi(const char *str) {
    char *end;
    long value = strtol(str, &end, 10);
    if (end == str || *end != '\0') return 0;
    return (int)value;
}

int fexists(const char *file) {
    FILE *fh = fopen(file, "r");
    if (!fh) return 0;
    fclose(fh);
    return 1;
}

void Delay(uint32_t count) {
    // The volatile counter keeps the compiler from removing the empty loop; count is in turns, not
    // a unit of time.
    for (volatile uint32_t i = 0; i < count; i = i + 1) {}
}

// press is compared with the masked button state, so it must be ENTER_BUTTON_BIT or 0.
void wait_press_release(uint32_t press) {
    const char *word = press ? "Press" : "Release";
    tfp_printf("Wait %s\n", word);
    while ((ScanButtons() & ENTER_BUTTON_BIT) != press) {
        CLOCK_ResetWatchdog();
        if (PWR_CheckPowerSwitch()) PWR_Shutdown();
        PWR_Sleep();
    }
    tfp_printf("%sed\n", word);
}

void wait_press(void) {
    wait_press_release(ENTER_BUTTON_BIT);
}

void wait_release(void) {
    wait_press_release(0);
}

// Leaves the loop by power-off alone; main enters it before the watchdog is started.
void USB_Connect(void) {
    USB_Enable(0, 1);
    for (;;) {
        if (PWR_CheckPowerSwitch()) PWR_Shutdown();
        PWR_Sleep();
    }
}
