#ifndef MISC_H
#define MISC_H

// Small shared services: CRC-32, the pseudo-random generator, UTF-8, strings, USB mode.

#include <stddef.h>
#include <stdint.h>

#define LFSR_FEEDBACK 0x80200003u
#define LFSR_INTAP    31

extern uint32_t rand_seed;

uint32_t Crc(const void *buffer, uint32_t size);
void update_lfsr(uint32_t *lfsr, uint8_t b);
uint32_t rand32_r(uint32_t *seed, uint8_t update);
uint32_t rand32(void);
// Decodes one UTF-8 sequence into *ch; returns the position after it, or NULL for a byte that
// cannot start one. A sequence cut short by the end of the string yields 0 and the position of
// the terminator, so the text ends there.
const char *utf8_to_u32(const char *str, uint32_t *ch);
#if !defined(__GLIBC__) || !(__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 38))
size_t strlcpy(char *dst, const char *src, size_t bufsize);
#endif
void tempstring_cpy(const char *src);
int exact_atoi(const char *str);
int fexists(const char *file);
void Delay(uint32_t count);
void wait_press_release(uint32_t press);
void wait_press(void);
void wait_release(void);
[[noreturn]] void USB_Connect(void);

#endif
