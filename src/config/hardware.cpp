/*
 * Reads the hardware file into Transmitter and can later explain why a module is missing.
 * CONFIG_LoadHardware clears the notes on enable lines and starts the INI reader, which calls
 * hardware_ini_handler; that finds the kind of key and the module, and apply stores the value. For
 * enable keys apply also notes the outcome in enable_line and enable_value.
 * CONFIG_MissingModuleReason builds its text from these notes, so it is meaningful only after a
 * load.
 */
#include "config/hardware.h"
#include "config/language.h"
#include "mixer.h"

#include <stdlib.h>
#include <string.h>
#include <strings.h>

#define HARDWARE_FILE         "hardware.ini"
#define MODULES_SECTION       "modules"
// All three prefixes must have exactly this length, because the module name is located by
// position: "enable-a7105" is read from index 7, "a7105".
#define MODULE_KEY_PREFIX_LEN 6 // "enable", "has_pa", "config"; one separator, then the name

const char *const MODULE_NAME[TX_MODULE_LAST] = {"CYRF6936", "A7105", "CC2500", "NRF24l01",
                                                 "MultiMod"};

enum hw_kind {
    HW_HAPTIC,
    HW_TXID,
    HW_FORCE,
    HW_ENABLE,
    HW_HAS_PA,
    HW_CONFIG,
};

struct hw_key {
    const char *section;
    const char *name; // for the per-module keys: the prefix before the module name
    u8 kind;
};

static const struct hw_key plain_keys[] = {
    {"", "enable-haptic", HW_HAPTIC},
    {"", "txid", HW_TXID},
    {MODULES_SECTION, "force", HW_FORCE},
};

static const struct hw_key module_keys[] = {
    {MODULES_SECTION, "enable", HW_ENABLE},
    {MODULES_SECTION, "has_pa", HW_HAS_PA},
    {MODULES_SECTION, "config", HW_CONFIG},
};

// What hardware.ini said of each module's enable pin, to explain a module that is missing.
enum enable_line {
    ENABLE_NO_LINE,
    ENABLE_PIN,
    ENABLE_NONE,
    ENABLE_BAD,
};
// Indexed by module. If a key occurs twice, the last line decides.
static u8 enable_line[TX_MODULE_LAST];
// Holds at most 11 characters of the value; longer text is cut, which affects only the message.
static char enable_value[TX_MODULE_LAST][12];
static u8 file_found;

int get_module_index(const char *str) {
    for (int i = 0; i < TX_MODULE_LAST; i++)
        if (strcasecmp(str, MODULE_NAME[i]) == 0) return i;
    return -1;
}

static int is_nonzero(const char *value) {
    return strtol(value, NULL, 10) != 0;
}
static u32 read_hex(const char *value) {
    return (u32)strtoul(value, NULL, 16);
}

// Returns 1 for a stored value and 0 for a refused line. The module index is used only by the
// enable, has_pa and config kinds; the plain keys pass -1.
static int apply(u8 kind, int module, const char *value) {
    switch (kind) {
    case HW_HAPTIC:
        // A zero value leaves the bit as it is, here and for force, whereas has_pa below also
        // clears its bit.
        if (is_nonzero(value)) Transmitter.extra_hardware |= VIBRATING_MOTOR;
        return 1;
    case HW_TXID:
        Transmitter.txid = read_hex(value);
        return 1;
    case HW_FORCE:
        if (is_nonzero(value)) Transmitter.extra_hardware |= FORCE_MODULES;
        return 1;
    case HW_ENABLE: {
        int ok = MCU_SetPin(&Transmitter.module_enable[module], value);
        // A pin that parsed but has port 0 is taken as None, a deliberate absence and not an
        // error.
        enable_line[module] = !ok                                           ? ENABLE_BAD
                              : Transmitter.module_enable[module].port == 0 ? ENABLE_NONE
                                                                            : ENABLE_PIN;
        strlcpy(enable_value[module], value, sizeof(enable_value[module]));
        return ok ? 1 : 0;
    }
    case HW_HAS_PA:
        if (is_nonzero(value))
            Transmitter.module_poweramp |= (u8)(1 << module);
        else
            Transmitter.module_poweramp &= (u8) ~(1 << module);
        return 1;
    case HW_CONFIG:
        Transmitter.module_config[module] = (u8)read_hex(value);
        return 1;
    }
    return 0;
}

static int hardware_ini_handler(void *user, const char *section, const char *name,
                                const char *value) {
    (void)user;
    // The plain keys must be tried first: "force" is also in the modules section, and the length
    // check further down would refuse its five letters.
    for (unsigned i = 0; i < ARRAY_SIZE(plain_keys); i++) {
        if (strcasecmp(section, plain_keys[i].section) == 0 &&
            strcasecmp(name, plain_keys[i].name) == 0)
            return apply(plain_keys[i].kind, -1, value);
    }
    if (section[0] == '\0') return 1; // other keys before any section are not ours
    if (strcasecmp(section, MODULES_SECTION) != 0) return 0;
    // A name shorter than prefix, separator and one letter has no module part to look at.
    if (strlen(name) <= MODULE_KEY_PREFIX_LEN + 1) return 0;
    int module = get_module_index(name + MODULE_KEY_PREFIX_LEN + 1);
    if (module < 0) return 0;
    for (unsigned i = 0; i < ARRAY_SIZE(module_keys); i++) {
        if (strncasecmp(name, module_keys[i].name, MODULE_KEY_PREFIX_LEN) == 0)
            return apply(module_keys[i].kind, module, value);
    }
    return 0;
}

void CONFIG_LoadHardware(void) {
    // The saved values need no clearing, as they are read only for a module whose line was marked
    // ENABLE_BAD in this load.
    memset(enable_line, ENABLE_NO_LINE, sizeof(enable_line));
    // Any result but -1 means the file was there, even if some of its lines were refused.
    file_found = CONFIG_IniParse(HARDWARE_FILE, hardware_ini_handler, NULL) != -1;
}

// The key is written as the file has it: the module's name in lower case.
static void enable_key(char *key, int len, int module) {
    tfp_snprintf(key, len, "enable-%s", MODULE_NAME[module]);
    for (char *c = key; *c; c++)
        if (*c >= 'A' && *c <= 'Z') *c = (char)(*c - 'A' + 'a');
}

// Writes into the caller's buffer and returns it, so len must be at least 1. An index out of range
// gives an empty text.
const char *CONFIG_MissingModuleReason(int module, char *str, int len) {
    str[0] = '\0';
    if (module < 0 || module >= TX_MODULE_LAST) return str;
    char key[24];
    enable_key(key, sizeof(key), module);
    switch (enable_line[module]) {
    case ENABLE_PIN:
        tfp_snprintf(str, len, "it did not answer when the transmitter started");
        break;
    case ENABLE_NONE:
        tfp_snprintf(str, len, HARDWARE_FILE " sets %s to None", key);
        break;
    case ENABLE_BAD:
        tfp_snprintf(str, len, HARDWARE_FILE " has %s=%s, which is no pin", key,
                     enable_value[module]);
        break;
    default:
        if (!file_found)
            tfp_snprintf(str, len, "there is no " HARDWARE_FILE);
        else
            tfp_snprintf(str, len, HARDWARE_FILE " has no %s line in [" MODULES_SECTION "]", key);
        break;
    }
    return str;
}
