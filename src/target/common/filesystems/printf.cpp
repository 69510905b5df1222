/*
 * Formats text one character at a time and hands each character to an output function. tfp_format
 * reads the format and its arguments, and emit applies the length limit on the way out. The public
 * functions differ only in the output function and limit they pass: console, string, bounded
 * string or file.
 */
#include "target/common/filesystems/printf.h"
#include "target.h"
#include "pages/320x240x16/debuglog_page.h"

#include <stdint.h>

#define MAX_FIELD_WIDTH 255

struct out_state {
    void *putp;
    putcf putf;
    int remaining; // characters still allowed; negative means no limit
};

struct string_sink {
    char *pos;
};

// Past the limit characters are dropped without a sign to the caller, while the format is still
// read to its end.
static void emit(struct out_state *out, char c) {
    if (out->remaining == 0) return;
    if (out->remaining > 0) out->remaining--;
    out->putf(out->putp, c);
}

// Writes digits of num in base (10 or 16), most significant first, into buf; returns the count.
static int to_digits(unsigned num, unsigned base, int upper, char *buf) {
    const char *digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char rev[24];
    int n = 0;
    // Runs at least once, so 0 gives the digit "0".
    do {
        rev[n++] = digits[num % base];
        num /= base;
    } while (num);
    for (int i = 0; i < n; i++)
        buf[i] = rev[n - 1 - i];
    return n;
}

// Width is a minimum: a shorter text is filled on the left, a longer one is printed whole.
static void emit_field(struct out_state *out, const char *text, int len, int width, char fill) {
    for (int i = len; i < width; i++)
        emit(out, fill);
    for (int i = 0; i < len; i++)
        emit(out, text[i]);
}

static int text_length(const char *s) {
    int n = 0;
    while (s[n])
        n++;
    return n;
}

void tfp_format(void *putp, putcf putf, int buffer_len, const char *fmt, va_list va) {
    // One place is kept for the string's end: a buffer of 10 takes 9 characters.
    struct out_state out = {putp, putf, buffer_len == TFP_NO_LIMIT ? -1 : buffer_len - 1};
    if (out.remaining < -1) out.remaining = 0;
    char buf[24];
    char ch;
    while ((ch = *fmt++)) {
        if (ch != '%') {
            emit(&out, ch);
            continue;
        }
        char fill = ' ';
        int width = 0;
        ch = *fmt++;
        if (ch == '0') {
            fill = '0';
            ch = *fmt++;
        }
        // Formats can come from translation files: a width past any real one is cut, so that
        // it can neither overflow nor pad for ever.
        while (ch >= '0' && ch <= '9') {
            if (width <= MAX_FIELD_WIDTH) width = width * 10 + (ch - '0');
            ch = *fmt++;
        }
        // "%123456d" grows to 1234, where the loop stops adding digits, and is then cut to 255.
        if (width > MAX_FIELD_WIDTH) width = MAX_FIELD_WIDTH;
        if (ch == 'l') ch = *fmt++;
        switch (ch) {
        // The format ended inside a conversion. Going on would read past its end.
        case 0:
            return;
        case 'd': {
            int value = va_arg(va, int);
            unsigned magnitude = (unsigned)value;
            int n = 0;
            if (value < 0) {
                buf[n++] = '-';
                // Negated as unsigned, because the lowest int has no positive counterpart:
                // -2147483648 gives the magnitude 2147483648.
                magnitude = 0u - magnitude;
            }
            n += to_digits(magnitude, 10, 0, buf + n);
            emit_field(&out, buf, n, width, fill);
            break;
        }
        case 'u':
            emit_field(&out, buf, to_digits(va_arg(va, unsigned), 10, 0, buf), width, fill);
            break;
        case 'x':
        case 'X':
            emit_field(&out, buf, to_digits(va_arg(va, unsigned), 16, ch == 'X', buf), width, fill);
            break;
        case 'c':
            buf[0] = (char)va_arg(va, int);
            emit_field(&out, buf, 1, width, fill);
            break;
        case 's': {
            const char *s = va_arg(va, const char *);
            if (!s) s = "(null)";
            emit_field(&out, s, text_length(s), width, fill);
            break;
        }
        case '%':
            emit(&out, '%');
            break;
        // An unknown conversion prints nothing and takes no argument.
        default:
            break;
        }
    }
}

static void console_putc(void *putp, char c) {
    (void)putp;
    // Console output goes to the debug log page as well as to the host's output.
    DEBUGLOG_Putc(c);
    printstr(&c, 1);
}

// Writes a new end after each character, so the string is complete at every moment and tfp_format
// need not finish it.
static void string_putc(void *putp, char c) {
    struct string_sink *sink = (struct string_sink *)putp;
    *sink->pos++ = c;
    *sink->pos = '\0';
}

static void file_putc(void *putp, char c) {
    fputc(c, (FILE *)putp);
}

void tfp_printf(const char *fmt, ...) {
    va_list va;
    va_start(va, fmt);
    tfp_format(NULL, console_putc, TFP_NO_LIMIT, fmt, va);
    va_end(va);
}

// There is no limit here: s must have room for the whole result and its end.
void tfp_sprintf(char *s, const char *fmt, ...) {
    struct string_sink sink = {s};
    *s = '\0';
    va_list va;
    va_start(va, fmt);
    tfp_format(&sink, string_putc, TFP_NO_LIMIT, fmt, va);
    va_end(va);
}

void tfp_snprintf(char *s, int len, const char *fmt, ...) {
    // With no room even for the string's end, s is left untouched.
    if (len <= 0) return;
    struct string_sink sink = {s};
    *s = '\0';
    va_list va;
    va_start(va, fmt);
    tfp_format(&sink, string_putc, len, fmt, va);
    va_end(va);
}

void tfp_fprintf(FILE *fh, const char *fmt, ...) {
    va_list va;
    va_start(va, fmt);
    tfp_format(fh, file_putc, TFP_NO_LIMIT, fmt, va);
    va_end(va);
}
