#ifndef CONFIG_LANGUAGE_H
#define CONFIG_LANGUAGE_H

// Translations of the user-visible texts, and the shared text buffer.

#include "common.h"

extern char tempstring[400];

// The translation of str, or str itself when there is none or translation is off.
const char *_tr(const char *str);
// Loads the idx-th "lang*" file of the folder "language" (1 = first); 0 = English.
void CONFIG_ReadLang(u8 idx);
// 0 switches translation off, nonzero back on; switch-offs and switch-ons pair up like brackets.
void CONFIG_EnableLanguage(int state);
u16 fnv_16_str(const char *str);
// Ends str at its line end and turns the escapes \n and \t into their characters; the length.
unsigned fix_crlf(char *str);

// Reads an INI file with translation off, so handlers compare against untranslated names.
int CONFIG_IniParse(const char *filename,
                    int (*handler)(void *user, const char *section, const char *name,
                                   const char *value),
                    void *user);

#endif
