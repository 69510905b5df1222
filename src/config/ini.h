#ifndef CONFIG_INI_H
#define CONFIG_INI_H

// Line-oriented INI reader: splits each line into section, key and value for a handler, which
// returns 1 (accepted), -1 (stop reading) or anything else (line refused).

#include <stdio.h>

typedef int (*ini_handler)(void *user, const char *section, const char *name, const char *value);

// Both return 0 when every line was accepted, else the number of the first bad line;
// ini_parse returns -1 when the file can't be opened.
int ini_parse(const char *filename, ini_handler handler, void *user);
int ini_parse_file(FILE *file, ini_handler handler, void *user);

char *rstrip(char *s);
char *lskip(const char *s);
char *find_char_or_comment(const char *s, char c);

#endif
