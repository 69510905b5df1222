/*
 * Splits INI text in place, inside one line buffer, and hands each key to a callback. ini_parse
 * opens the file, ini_parse_file reads it line by line and keeps the current section, and
 * parse_line cuts the line with the small string helpers. The strings a handler gets point into
 * those buffers, so it must copy what it wants to keep.
 */
#include "config/ini.h"
#include "common.h"

#include <ctype.h>
#include <string.h>

#define MAX_LINE    200
#define MAX_SECTION 50

char *rstrip(char *s) {
    char *p = s + strlen(s);
    while (p > s && isspace((unsigned char)p[-1]))
        *--p = '\0';
    return s;
}

char *lskip(const char *s) {
    while (*s && isspace((unsigned char)*s))
        s++;
    return (char *)s;
}

// A semicolon starts a comment only after whitespace: "a;b" is kept whole, "a ;b" stops at the
// semicolon. Without a match the result points at the terminating zero.
char *find_char_or_comment(const char *s, char c) {
    int was_whitespace = 0;
    while (*s && *s != c && !(was_whitespace && *s == ';')) {
        was_whitespace = isspace((unsigned char)*s);
        s++;
    }
    return (char *)s;
}

// Returns the handler's verdict on one line: 1 fine, 0 bad, -1 stop.
static int parse_line(char *line, char *section, ini_handler handler, void *user) {
    char *start = lskip(rstrip(line));
    if (*start == ';' || *start == '#' || *start == '\0') return 1;
    if (*start == '[') {
        char *end = find_char_or_comment(start + 1, ']');
        if (*end != ']') return 0;
        *end = '\0';
        strlcpy(section, start + 1, MAX_SECTION);
        return 1;
    }
    char *sep = find_char_or_comment(start, '=');
    // The colon counts only if no equals sign was found, so "a:b=c" has the name "a:b".
    if (*sep != '=') sep = find_char_or_comment(start, ':');
    if (*sep != '=' && *sep != ':') return 0;
    *sep = '\0';
    char *name = rstrip(start);
    char *value = lskip(sep + 1);
    char *comment = find_char_or_comment(value, '\0');
    *comment = '\0';
    rstrip(value);
    int result = handler(user, section, name, value);
    return result == 1 || result == -1 ? result : 0;
}

int ini_parse_file(FILE *file, ini_handler handler, void *user) {
    char line[MAX_LINE];
    char section[MAX_SECTION] = "";
    int lineno = 0;
    int error = 0;
    while (fgets(line, sizeof(line), file)) {
        lineno++;
        char *text = line;
        if (lineno == 1 && (u8)text[0] == 0xEF && (u8)text[1] == 0xBB && (u8)text[2] == 0xBF)
            text += 3;
        int result = parse_line(text, section, handler, user);
        // Later bad lines do not replace the first one.
        if (result != 1 && !error) error = lineno;
        if (result == -1) break;
    }
    return error;
}

int ini_parse(const char *filename, ini_handler handler, void *user) {
    FILE *file = fopen(filename, "r");
    if (!file) return -1;
    int error = ini_parse_file(file, handler, user);
    fclose(file);
    return error;
}
