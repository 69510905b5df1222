#ifndef PRINTF_H
#define PRINTF_H

// Small formatted printing: %d %u %x %X %c %s %%, optional 0 flag, width and (ignored) l.
// No precision, no floating point. All console output of the firmware goes through here.

#include <stdarg.h>
#include <stdio.h>

#define TFP_NO_LIMIT ((int)0x80000000)

typedef void (*putcf)(void *putp, char c);

void tfp_format(void *putp, putcf putf, int buffer_len, const char *fmt, va_list va);
void tfp_printf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void tfp_sprintf(char *s, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void tfp_snprintf(char *s, int len, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
void tfp_fprintf(FILE *fh, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

#endif
