/*
 * Programs an AVR through four-byte instructions, all sent by instruction(), which picks one
 * answer byte. A session starts with AVR_StartProgram, then erases, writes pages and sets the low
 * fuse; each of these steps waits a fixed time and then reads back what it changed. Flash is
 * addressed in 16-bit words, while data buffers and sizes count bytes.
 */
#include "protocol/spi/avr_program.h"

#define ENABLE_ATTEMPTS   5
#define ENABLE_WAIT_US    40000
#define ERASE_WAIT_US     20000
#define WRITE_WAIT_US     4500
#define ERASE_CHECK_WORDS 32
#define ENABLE_ECHO       0x53
#define ERASED            0xFF
#define FUSE_RESET        0x62 // the low fuse as shipped
#define FUSE_PROGRAMMED   0xE2

enum {
    CMD_PROGRAM = 0xAC, // then 0x53 enable, 0x80 erase, 0xA0 write low fuse
    CMD_SIGNATURE = 0x30,
    CMD_READ_LOW = 0x20,
    CMD_READ_HIGH = 0x28,
    CMD_LOAD_LOW = 0x40,
    CMD_LOAD_HIGH = 0x48,
    CMD_WRITE_PAGE = 0x4C,
    CMD_READ_FUSE = 0x50,
};

// One instruction; the answer to its byte at index `answer`.
static u8 instruction(u8 b0, u8 b1, u8 b2, u8 b3, int answer) {
    u8 out[4] = {b0, b1, b2, b3}, in[4];
    for (int i = 0; i < 4; i++)
        in[i] = PROTOSPI_xfer(out[i]);
    return in[answer];
}

static u8 read_flash(u32 word, int high) {
    return instruction(high ? CMD_READ_HIGH : CMD_READ_LOW, (u8)(word >> 8), (u8)word, 0, 3);
}

static u8 read_low_fuse(void) {
    return instruction(CMD_READ_FUSE, 0, 0, 0, 3);
}

static void write_low_fuse(u8 value) {
    instruction(CMD_PROGRAM, 0xA0, 0, value, 3);
    _usleep(WRITE_WAIT_US);
}

u32 AVR_StartProgram(void) {
    for (int attempt = 0; attempt < ENABLE_ATTEMPTS; attempt++) {
        _usleep(ENABLE_WAIT_US);
        // The chip echoes the second byte while the third is clocked, so index 2 shows whether it
        // is in step.
        if (instruction(CMD_PROGRAM, 0x53, 0, 0, 2) != ENABLE_ECHO) continue;
        u32 id = ENABLE_ECHO;
        for (u8 j = 0; j < 3; j++)
            id |= (u32)instruction(CMD_SIGNATURE, 0, j, 0, 3) << (8 * (j + 1));
        return id;
    }
    return 0;
}

int AVR_Erase(void) {
    instruction(CMD_PROGRAM, 0x80, 0, 0, 3);
    _usleep(ERASE_WAIT_US);
    int erased = 1;
    for (u32 word = 0; word < ERASE_CHECK_WORDS; word++)
        for (int high = 0; high < 2; high++)
            if (read_flash(word, high) != ERASED) erased = 0;
    return erased;
}

// Reads size bytes from word `start` and compares them with data.
static int compare(u32 start, const u8 *data, int size) {
    for (int i = 0; i < size; i++) {
        // Even bytes are the low half of a word, odd bytes the high half: i = 5 from start 0 is
        // the high byte of word 2.
        u32 word = start + (u32)i / 2;
        u8 got = read_flash(word, i & 1);
        if (got != data[i]) {
            tfp_printf("@%04x.%d: %02x != %02x\n", (unsigned)word, i & 1, got, data[i]);
            return 0;
        }
    }
    return 1;
}

int AVR_Program(u32 address, u8 *data, int pagesize) {
    for (int i = 0; i < pagesize; i++)
        instruction((i & 1) ? CMD_LOAD_HIGH : CMD_LOAD_LOW, 0, (u8)(i / 2), data[i], 3);
    instruction(CMD_WRITE_PAGE, (u8)(address >> 8), (u8)address, 0, 3);
    _usleep(WRITE_WAIT_US);
    return compare(address, data, pagesize);
}

int AVR_Verify(u8 *data, int size) {
    return compare(0, data, size);
}

int AVR_ResetFuses(void) {
    write_low_fuse(FUSE_RESET);
    return read_low_fuse() == FUSE_RESET;
}

int AVR_SetFuses(void) {
    u8 fuse = read_low_fuse();
    if (fuse == FUSE_PROGRAMMED) return 1;
    // A low fuse with neither known value is left untouched and reported as failure.
    if (fuse != FUSE_RESET) return 0;
    write_low_fuse(FUSE_PROGRAMMED);
    return read_low_fuse() == FUSE_PROGRAMMED;
}

int AVR_VerifyFuses(void) {
    return read_low_fuse() == FUSE_PROGRAMMED;
}
