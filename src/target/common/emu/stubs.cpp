// Host services that behave the same on every desktop host: hardware the desktop lacks (its
// settings are printed instead), module pin names, the file-system directory, the identity.

#include "common.h"
#include "mixer.h"
#include "protocol/protocol.h"
#include "screen/320x240x16/lcd_string.h"
#include "target/common/emu/hardware.h"
#include "target/common/emu/radiolog.h"

#include <ctype.h>
#include <dirent.h>
#include <stdlib.h>
#include <string.h>
#include <errno.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

volatile u8 ppmSync;
volatile u8 ppmin_num_channels;
volatile s32 ppmChannels[8];

#define DIR_NAME_SIZE   13 // a FAT name with its end
#define DIR_MAX_ENTRIES 256

// The rows from 0 to dir_count - 1 are filled and kept in strcmp order. There is one table for the
// whole program, so opening a second folder replaces the listing of the first.
static char dir_names[DIR_MAX_ENTRIES][DIR_NAME_SIZE];
static int dir_count;
// The row FS_ReadDir hands out next. FS_OpenDir and FS_CloseDir both set it back to 0.
static int dir_next;
static u8 dir_open;

void BACKLIGHT_Brightness(unsigned brightness) {
    tfp_printf("Backlight: %d\n", brightness);
}
void LCD_Contrast(unsigned contrast) {
    tfp_printf("Contrast: %d\n", contrast);
}
void VIDEO_SetChannel(int ch) {
    tfp_printf("Video Channel: %d\n", ch);
}
void VIDEO_Enable(int on) {
    tfp_printf("Video Enable: %s\n", on ? "On" : "Off");
}
void VIDEO_Brightness(int brightness) {
    tfp_printf("Video Brightness: %d\n", brightness);
}
void VIDEO_Contrast(int contrast) {
    tfp_printf("Video Contrast: %d\n", contrast);
}

void Initialize_ButtonMatrix(void) {}
void CHAN_Init(void) {}
void SPITouch_Init(void) {}
void SPIFlash_Init(void) {}
void SPI_FlashBlockWriteEnable(unsigned enable) {
    (void)enable;
}
void BACKLIGHT_Init(void) {}
void UART_Initialize(void) {}
void UART_SetDataRate(u32 bps) {
    (void)bps;
}
u8 UART_Send(u8 *data, u16 len) {
    (void)data;
    (void)len;
    return 0;
}
void init_err_handler(void) {}
void USB_Enable(unsigned type, unsigned use_interrupt) {
    (void)type;
    (void)use_interrupt;
}
void USB_Disable(void) {}
void HID_Enable(void) {}
void HID_Disable(void) {}
// The report goes to the radio log, where there is one.
void HID_Write(const s8 *data, int len) {
    if (RADIOLOG_Active()) RADIOLOG_Hid(RADIOLOG_Now(), data, len);
}
void VIBRATINGMOTOR_Init(void) {}
void VIBRATINGMOTOR_Start(void) {}
void VIBRATINGMOTOR_Stop(void) {}
void PPMin_Start(void) {}
void PPMin_Stop(void) {}
void PPMin_TIM_Init(void) {}
void PWR_JumpToProgrammer(void) {}
void SPI_AVRProgramInit(void) {}
void PWM_Initialize(void) {}
void PWM_Stop(void) {}

u32 SPIFlash_ReadID(void) {
    return 0x12345678;
}
u32 ReadFlashID(void) {
    return 0;
}

void PWR_Init(void) {}
void CLOCK_StartWatchdog(void) {}

void PPM_Enable(unsigned low_time, volatile u16 *pulses) {
    if (RADIOLOG_Active()) RADIOLOG_Ppm(RADIOLOG_Now(), low_time, pulses);
    tfp_printf("PPM: low=%d ", low_time);
    // The train ends at its first zero entry. The count limit stops the loop when no zero comes
    // within RADIOLOG_MAX_PULSES entries.
    for (int i = 0; i < RADIOLOG_MAX_PULSES && pulses[i]; i++)
        tfp_printf("%04d ", pulses[i]);
    tfp_printf("\n");
}

void MCU_InitModules(void) {
    // The same port value as letter B in port_letters. With bit 12 set, MCU_GetPinName turns this
    // pin into "B12".
    Transmitter.module_enable[CYRF6936].port = 0xBBBBBBBB;
    Transmitter.module_enable[CYRF6936].pin = 1 << 12;
    // A bit mask indexed by module number, unlike the port and pin pair above.
    Transmitter.module_poweramp = 1 << CYRF6936;
}

struct port_letter {
    char letter;
    u32 port;
};

static const struct port_letter port_letters[] = {
    {'A', 0xAAAAAAAA}, {'B', 0xBBBBBBBB}, {'C', 0xCCCCCCCC}, {'D', 0xDDDDDDDD},
    {'E', 0xEEEEEEEE}, {'G', 0xABCDEFAB}, {'F', 0xFFFFFFFF}, {'S', 0xFFFFFFFF},
};
#define SWITCH_PORT 0xFFFFFFFF

// The position in this list is the index into Transmitter.module_enable, so the two must stay in
// the same order.
static const char *const module_pin_labels[] = {"CYRF6936", "A7105", "CC2500", "NRF24L01"};

// Recognises a pin by its address, not by its contents: a copy of a module_enable entry gives -1,
// as does a pin that belongs to something else.
static int module_of_pin(const struct mcu_pin *pin) {
    for (unsigned i = 0; i < ARRAY_SIZE(module_pin_labels); i++)
        if (pin == &Transmitter.module_enable[i]) return (int)i;
    return -1;
}

// Reads the pin part of a name: a bit number 0..15 for ports A-G, hexadecimal for the switch.
static int parse_pin_number(const char *text, u32 port, u16 *pin) {
    char *end;
    unsigned long value = strtoul(text, &end, port == SWITCH_PORT ? 16 : 10);
    // Refuses a name without digits ("B") and one with anything after them ("B12x").
    if (end == text || *end != '\0') return 0;
    if (port == SWITCH_PORT) {
        if (value > 0xFFFF) return 0;
        *pin = (u16)value;
        return 1;
    }
    // The limit keeps the shift within the 16 bits of the mask: "12" becomes 1 << 12 = 0x1000, and
    // "16" is refused.
    if (value > 15) return 0;
    *pin = (u16)(1u << value);
    return 1;
}

// Turns a name such as "B12" into port 0xBBBBBBBB and pin 0x1000. It returns 1 when the name was
// taken, and 0 for an unknown letter, a bad number or a pin that is not one of the labelled
// modules.
int MCU_SetPin(struct mcu_pin *port, const char *name) {
    // Tested before the letter lookup, because no port has the letter N. This branch works for a
    // pin of any kind, as it comes before the module check.
    if (strcasecmp(name, "None") == 0) {
        port->port = 0;
        port->pin = 0;
        return 1;
    }
    const struct port_letter *letter = NULL;
    for (unsigned i = 0; i < ARRAY_SIZE(port_letters); i++)
        if (toupper((unsigned char)name[0]) == port_letters[i].letter) letter = &port_letters[i];
    if (!letter) return 0;
    port->port = letter->port;
    if (!parse_pin_number(name + 1, letter->port, &port->pin)) return 0;
    int module = module_of_pin(port);
    if (module < 0) return 0;
    tfp_printf("Set %s Enable: %s ", module_pin_labels[module], name);
    tfp_printf("port: %08x pin: %04x\n", (unsigned)port->port, port->pin);
    return 1;
}

// The reverse of MCU_SetPin for a mask with exactly one bit set. An unknown port, a switch or a
// mask with several bits leaves "None" in place. The longest result is "None", so str needs room
// for five characters.
const char *MCU_GetPinName(char *str, struct mcu_pin *port) {
    strcpy(str, "None");
    for (unsigned i = 0; i < ARRAY_SIZE(port_letters); i++) {
        if (port_letters[i].port != port->port || port->port == SWITCH_PORT) continue;
        for (int bit = 0; bit < 16; bit++) {
            if (port->pin == (1u << bit)) {
                tfp_sprintf(str, "%c%d", port_letters[i].letter, bit);
                return str;
            }
        }
    }
    return str;
}

static const char *fs_root = FILESYSTEM_ROOT;
static const char *fs_problem;

// Only the pointers are kept, so both texts must outlive the emulator's use of them. A NULL root
// selects the built-in folder, and a NULL problem lets FS_Mount go ahead.
void EMU_SetFileSystem(const char *root, const char *problem) {
    fs_root = root ? root : FILESYSTEM_ROOT;
    fs_problem = problem;
}

// In the built-in font, above the USB logo the firmware draws next: lines of at most
// PROBLEM_COLUMNS characters, broken at spaces where possible.
#define PROBLEM_COLUMNS 52
#define PROBLEM_LINE_H  9
static void show_problem(const char *text) {
    LCD_SetFontColor(0xFFFF);
    unsigned y = 4;
    char line[PROBLEM_COLUMNS + 1];
    // Text that would reach the lower half of the screen is dropped.
    while (*text && y + PROBLEM_LINE_H < LCD_HEIGHT / 2) {
        size_t n = strcspn(text, "\n");
        if (n > PROBLEM_COLUMNS) {
            n = PROBLEM_COLUMNS;
            // Looks back from column 52 to column 27 for a space to break at. A space right at
            // index 52 gives a full line, and with no space in that range the word is cut after 52
            // characters.
            for (size_t i = PROBLEM_COLUMNS; i > PROBLEM_COLUMNS / 2; i--)
                if (text[i] == ' ') {
                    n = i;
                    break;
                }
        }
        memcpy(line, text, n);
        line[n] = '\0';
        LCD_PrintStringXY(4, y, line);
        y += PROBLEM_LINE_H;
        text += n;
        // Drops the blanks at the break, so the next line does not start indented. Several line
        // feeds in a row count as one.
        while (*text == ' ' || *text == '\n')
            text++;
    }
}

// Returns 1 on success. The change of directory holds for the whole process, so relative paths
// opened afterwards start from this folder. With a known problem the directory stays as it was.
int FS_Mount(void *FAT, const char *drive) {
    (void)FAT;
    (void)drive;
    tfp_printf("Changing directory to: '%s'\n", fs_root);
    if (fs_problem) {
        tfp_printf("%s\n", fs_problem);
        show_problem(fs_problem);
        return 0;
    }
    return chdir(fs_root) == 0;
}

// A listing comes sorted by name, the same on every host: the host's own order differs between
// file systems, and an index into a listing (the language in tx.ini, a template row) must name
// the same file everywhere. Names are cut to what the firmware's FAT names hold; of a folder
// with more entries than fit, the first ones by name are kept.
int FS_OpenDir(const char *path) {
    // Cleared before the folder is opened, so that after a failure FS_ReadDir reports the end at
    // once and not the previous listing.
    dir_count = dir_next = 0;
    DIR *dh = opendir(path);
    if (!dh) return 0;
    while (struct dirent *entry = readdir(dh)) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
        char name[DIR_NAME_SIZE];
        strlcpy(name, entry->d_name, sizeof(name));
        // An insertion sort from the end: step back over the names that sort after the new one.
        // Names that became equal by the cut are both kept, in the order they arrived.
        int at = dir_count;
        while (at > 0 && strcmp(dir_names[at - 1], name) > 0)
            at--;
        // The table is full and the new name sorts after all the names in it.
        if (at >= DIR_MAX_ENTRIES) continue;
        // In a full table the last row is given up: for at = 10, last is 255 and rows 10 to 254
        // move to 11 to 255. With three names and at = 1, rows 1 and 2 move up by one.
        int last = dir_count < DIR_MAX_ENTRIES ? dir_count : DIR_MAX_ENTRIES - 1;
        memmove(dir_names[at + 1], dir_names[at], (size_t)(last - at) * DIR_NAME_SIZE);
        memcpy(dir_names[at], name, DIR_NAME_SIZE);
        if (dir_count < DIR_MAX_ENTRIES) dir_count++;
    }
    closedir(dh);
    dir_open = 1;
    return 1;
}

// Copies a whole row whatever the length of the name, so path must have room for DIR_NAME_SIZE
// bytes. Returns 0 at the end of the listing.
int FS_ReadDir(char *path) {
    if (!dir_open || dir_next >= dir_count) return 0;
    memcpy(path, dir_names[dir_next++], DIR_NAME_SIZE);
    return 1;
}

void FS_CloseDir(void) {
    dir_open = 0;
    dir_count = dir_next = 0;
}

// Blanks a file but keeps its length: cutting it to 0 drops the contents, and extending it again
// makes it read as zeros. The flush comes first so that buffered data counts in the length and is
// not written later over the blank file.
void fempty(FILE *fh) {
    fflush(fh);
    long length = 0;
    if (fseek(fh, 0, SEEK_END) == 0) length = ftell(fh);
    int fd = fileno(fh);
    if (ftruncate(fd, 0) != 0 || (length > 0 && ftruncate(fd, length) != 0))
        tfp_printf("Couldn't erase file\n");
    rewind(fh);
}

// The folder entry of a renamed file is only safe once the folder itself is on the disk.
static int sync_folder_of(const char *path) {
    char folder[256];
    strlcpy(folder, path, sizeof(folder));
    char *slash = strrchr(folder, '/');
    if (slash)
        *slash = '\0';
    else
        strlcpy(folder, ".", sizeof(folder));
    int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    int ok = fsync(fd) == 0;
    // close may change errno, and the caller reports the reason fsync gave.
    int saved = errno;
    close(fd);
    errno = saved;
    return ok;
}

// Replaces path by the finished temp file. The data is forced to disk before the rename, so path
// names either the old file or the complete new one. The stream is closed in every case. A 0 from
// the last step means that the rename was done but the folder could not be synced.
int FS_CommitFile(FILE *fh, const char *temp, const char *path) {
    errno = 0;
    int ok = fflush(fh) == 0 && !ferror(fh) && fsync(fileno(fh)) == 0;
    // ferror can report an earlier write failure without setting errno, so a general I/O error
    // stands in for it.
    int saved = errno ? errno : EIO;
    if (fclose(fh) != 0 && ok) {
        ok = 0;
        saved = errno;
    }
    if (ok && rename(temp, path) != 0) {
        ok = 0;
        saved = errno;
    }
    if (!ok) {
        // Removing the temp file may overwrite errno, so the first reason is put back afterwards.
        remove(temp);
        errno = saved;
        return 0;
    }
    return sync_folder_of(path);
}

// The name has 11 characters, so with its end it just fits the limit of 12. A smaller len cuts it:
// 5 gives "ZARN".
void TxName(u8 *var, int len) {
    const char name[] = "ZARN-08-Emu";
    if (len > 12) len = 12;
    if (len <= 0) return;
    strlcpy((char *)var, name, (size_t)len);
}

#define SERIAL_SEED 0x5EED1234u

void MCU_SerialNumber(u8 *var, int len) {
    static const u8 fixed_serial[12] = {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF,
                                        0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    if (len > 12) len = 12;
    if (len <= 0) return;
    // Without a transmitter id each run reports the same fixed bytes. Otherwise the serial is
    // computed from the id alone, so the same id gives the same serial again.
    if (Transmitter.txid == 0) {
        memcpy(var, fixed_serial, (size_t)len);
        return;
    }
    u32 seed = SERIAL_SEED;
    // Feeds the id in byte by byte, lowest first: 0x01020304 goes in as 04, 03, 02, 01.
    for (int i = 0; i < 4; i++)
        rand32_r(&seed, (u8)(Transmitter.txid >> (8 * i)));
    u32 values[4];
    for (int i = 0; i < 4; i++)
        values[i] = rand32_r(&seed, 0);
    // values[1] to values[3] hold 12 bytes, exactly the most that len can ask for here.
    memcpy(var, &values[1], (size_t)len);
}
