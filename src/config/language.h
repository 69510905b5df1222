#ifndef CONFIG_LANGUAGE_H
#define CONFIG_LANGUAGE_H

// Translations of the user-visible texts, and the shared text buffer.

#include "common.h"

extern char tempstring[400];

const char *_tr(const char *str);
void CONFIG_ReadLang(u8 idx);
void CONFIG_EnableLanguage(int state);
u16 fnv_16_str(const char *str);
unsigned fix_crlf(char *str);

// Reads an INI file with translation off, so handlers compare against untranslated names.
int CONFIG_IniParse(const char *filename,
                    int (*handler)(void *user, const char *section, const char *name,
                                   const char *value),
                    void *user);

#endif
