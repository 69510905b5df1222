/*
 * Turns the bytes clocked out to the radio chips into text lines describing the packets sent.
 * RADIOLOG_Select picks a chip's decoder and RADIOLOG_Xfer feeds it; the decoder tracks just
 * enough registers and buffer contents to tell what a transmit command puts on air. emit_packet
 * formats that into a ring of lines, which RADIOLOG_Flush writes to a file or RADIOLOG_TakeLine
 * hands out singly. PPM and USB reports enter the same ring directly. RADIOLOG_Start or
 * RADIOLOG_Reset has to come first, since the decoders get their power-on state there. Nothing
 * here allocates memory or waits for a lock.
 */
#include "target/common/emu/radiolog.h"
#include "protocol/protocol.h"
#include "protocol/spi/nrf24l01.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

// Keep this a power of two: the ring counters run freely, and only then does the slot sequence
// stay unbroken when they wrap at 2^32.
#define RING_LINES      64
#define MAX_PAYLOAD     64 // bytes shown of one packet
#define NO_MODULE       (-1)
#define NO_FILE         (-1)
#define DROPPED_MESSAGE "# packets not logged: "

// One select period as it goes by: the bytes seen so far and when it began.
struct period {
    int module;
    u32 ms;
    // Bytes before the one being decoded, so 0 marks the command byte and 1 the first data byte.
    unsigned count;
};

// A packet that went on air, and what it means where the chip's format hides it (XN297).
struct air_packet {
    const char *chip;
    u32 ms;
    u8 channel;
    u8 power;
    // Borrowed from the decoder: emit_packet copies it into the line before it returns.
    const u8 *data;
    unsigned len;
    const char *note;  // or NULL
    const u8 *logical; // shown after the note
    unsigned logical_len;
};

static void emit_packet(const struct air_packet *pkt);

// CYRF6936: the first byte of a period is the register, bit 7 set for a write; every further
// byte of a write goes to that register (the transmit buffer takes them in turn).
#define CYRF_REG_MASK      0x3F
#define CYRF_WRITE         0x80
#define CYRF_CHANNEL       0x00
#define CYRF_TX_LENGTH     0x01
#define CYRF_TX_CTRL       0x02
#define CYRF_TX_CFG        0x03
#define CYRF_MODE_OVERRIDE 0x1D
#define CYRF_TX_BUFFER     0x20
#define CYRF_TX_GO         0x80
#define CYRF_TX_CLR        0x40
#define CYRF_RESET         0x01
#define CYRF_PA_BITS       0x07
#define CYRF_BUFFER_LEN    16

static struct {
    u8 reg[CYRF_REG_MASK + 1];
    u8 buffer[CYRF_BUFFER_LEN];
    unsigned buffer_len;
    u8 address;
    u8 writing;
} cyrf;

static void cyrf_reset(void) {
    memset(&cyrf, 0, sizeof(cyrf));
}

static void cyrf_write(const struct period *p, u8 reg, u8 value) {
    switch (reg) {
    case CYRF_TX_BUFFER:
        // Bytes beyond the 16 the buffer holds are dropped. The return skips the register store
        // below, as this address is a buffer and not a register.
        if (cyrf.buffer_len < CYRF_BUFFER_LEN) cyrf.buffer[cyrf.buffer_len++] = value;
        return;
    case CYRF_TX_CTRL:
        // Clear is handled before go, so a value with both bits set logs a packet without data.
        if (value & CYRF_TX_CLR) cyrf.buffer_len = 0;
        if (value & CYRF_TX_GO) {
            // The packet is the shorter of the programmed length and what was loaded: length 16
            // with 8 bytes written shows 8. The buffer stays filled afterwards, so another go
            // without a clear logs the same bytes again.
            unsigned len = cyrf.reg[CYRF_TX_LENGTH];
            struct air_packet pkt = {"CYRF6936",
                                     p->ms,
                                     cyrf.reg[CYRF_CHANNEL],
                                     (u8)(cyrf.reg[CYRF_TX_CFG] & CYRF_PA_BITS),
                                     cyrf.buffer,
                                     len < cyrf.buffer_len ? len : cyrf.buffer_len,
                                     NULL,
                                     NULL,
                                     0};
            emit_packet(&pkt);
        }
        break;
    case CYRF_MODE_OVERRIDE:
        if (value & CYRF_RESET) cyrf.buffer_len = 0;
        break;
    default:
        break;
    }
    cyrf.reg[reg] = value;
}

static void cyrf_byte(const struct period *p, u8 out) {
    if (p->count == 0) {
        // 0x82 selects a write to register 0x02, while 0x02 alone is a read, whose further bytes
        // are ignored.
        cyrf.address = out & CYRF_REG_MASK;
        cyrf.writing = out & CYRF_WRITE;
    } else if (cyrf.writing) {
        cyrf_write(p, cyrf.address, out);
    }
}

// A7105: the first byte of a period is a command — bit 7 set, a strobe (the next byte is a
// command again); else a register, bit 6 set for a read. FIFO writes collect the packet from
// the last write-pointer reset; the transmit strobe sends it on PLL_I's channel.
#define A7105_REGS      0x40
#define A7105_STROBE    0x80
#define A7105_READ      0x40
#define A7105_MODE      0x00
#define A7105_FIFO      0x05
#define A7105_PLL_I     0x0F
#define A7105_TX_TEST   0x28
#define A7105_TX        0xD0
#define A7105_RST_WRPTR 0xE0
#define A7105_FIFO_LEN  64

static struct {
    u8 reg[A7105_REGS];
    u8 fifo[A7105_FIFO_LEN];
    unsigned fifo_len;
    u8 address;
    u8 writing;
    // Set while the next byte is a command; cleared once a register address has been taken, until
    // the next period.
    u8 expect_command;
} a7105;

static void a7105_reset(void) {
    memset(&a7105, 0, sizeof(a7105));
    a7105.expect_command = 1;
}

// The FIFO is not emptied by sending, so repeating the transmit strobe logs the same packet again
// until the write pointer is reset.
static void a7105_strobe(const struct period *p, u8 strobe) {
    if (strobe == A7105_RST_WRPTR) a7105.fifo_len = 0;
    if (strobe != A7105_TX) return;
    struct air_packet pkt = {"A7105",
                             p->ms,
                             a7105.reg[A7105_PLL_I],
                             a7105.reg[A7105_TX_TEST],
                             a7105.fifo,
                             a7105.fifo_len,
                             NULL,
                             NULL,
                             0};
    emit_packet(&pkt);
}

static void a7105_byte(const struct period *p, u8 out) {
    if (p->count == 0) a7105.expect_command = 1;
    if (a7105.expect_command) {
        // expect_command stays set after a strobe, so several strobes, or a strobe and then a
        // register access, can share one period.
        if (out & A7105_STROBE) {
            a7105_strobe(p, out);
            return;
        }
        // 0x0F followed by 0x50 stores 80 as the channel; 0x4F would read the same register, and
        // the bytes after it are skipped.
        a7105.address = out & (A7105_REGS - 1);
        a7105.writing = !(out & A7105_READ);
        a7105.expect_command = 0;
        return;
    }
    if (!a7105.writing) return;
    if (a7105.address == A7105_FIFO) {
        if (a7105.fifo_len < A7105_FIFO_LEN) a7105.fifo[a7105.fifo_len++] = out;
    } else if (a7105.address == A7105_MODE) {
        // Any write to the mode register resets the chip. The reset also clears writing and asks
        // for a command, so the flag is cleared again: the rest of this period is then ignored
        // instead of being decoded as commands.
        a7105_reset();
        a7105.expect_command = 0;
    } else {
        a7105.reg[a7105.address] = out;
    }
}

// CC2500: the first byte of a period is a header — bit 7 read, bit 6 burst; 0x30-0x3D without
// burst are strobes. FIFO writes collect the packet; the transmit strobe sends it on CHANNR's
// channel at the first power-table entry.
#define CC2500_CONFIG_REGS 0x2F
#define CC2500_READ        0x80
#define CC2500_BURST       0x40
#define CC2500_ADDR_MASK   0x3F
#define CC2500_CHANNR      0x0A
#define CC2500_PATABLE     0x3E
#define CC2500_FIFO        0x3F
#define CC2500_SRES        0x30
#define CC2500_STX         0x35
#define CC2500_SFTX        0x3B
#define CC2500_STROBE_LO   0x30
#define CC2500_STROBE_HI   0x3D
#define CC2500_FIFO_LEN    64
#define CC2500_PA_DEFAULT  0xC6

static struct {
    u8 reg[CC2500_CONFIG_REGS];
    u8 patable0;
    u8 fifo[CC2500_FIFO_LEN];
    unsigned fifo_len;
    u8 header;
    u8 data_count;
    // Set while the next byte is a header: at the start of a period, after a strobe and after the
    // data byte of a single access.
    u8 expect_header;
} cc2500;

static void cc2500_reset(void) {
    memset(&cc2500, 0, sizeof(cc2500));
    cc2500.patable0 = CC2500_PA_DEFAULT;
    cc2500.expect_header = 1;
}

static void cc2500_strobe(const struct period *p, u8 strobe) {
    if (strobe == CC2500_SRES) {
        cc2500_reset();
    } else if (strobe == CC2500_SFTX) {
        cc2500.fifo_len = 0;
    } else if (strobe == CC2500_STX && cc2500.fifo_len) {
        struct air_packet pkt = {"CC2500",
                                 p->ms,
                                 cc2500.reg[CC2500_CHANNR],
                                 cc2500.patable0,
                                 cc2500.fifo,
                                 cc2500.fifo_len,
                                 NULL,
                                 NULL,
                                 0};
        emit_packet(&pkt);
        cc2500.fifo_len = 0;
    }
}

static void cc2500_byte(const struct period *p, u8 out) {
    if (p->count == 0) cc2500.expect_header = 1;
    if (cc2500.expect_header) {
        u8 addr = out & CC2500_ADDR_MASK;
        // The burst bit decides between two meanings of the same address: 0x35 is the transmit
        // strobe, while 0x75 is no strobe and takes the path below.
        if (addr >= CC2500_STROBE_LO && addr <= CC2500_STROBE_HI && !(out & CC2500_BURST)) {
            cc2500_strobe(p, addr);
            return;
        }
        cc2500.header = out;
        cc2500.data_count = 0;
        cc2500.expect_header = 0;
        return;
    }
    u8 addr = cc2500.header & CC2500_ADDR_MASK;
    if (!(cc2500.header & CC2500_READ)) {
        if (addr == CC2500_FIFO) {
            if (cc2500.fifo_len < CC2500_FIFO_LEN) cc2500.fifo[cc2500.fifo_len++] = out;
        } else if (addr == CC2500_PATABLE) {
            // Only the first entry of a burst counts, since the log reports that one as the power.
            if (cc2500.data_count == 0) cc2500.patable0 = out;
        } else if (addr < CC2500_CONFIG_REGS) {
            cc2500.reg[addr] = out;
        }
    }
    cc2500.data_count++;
    // A single access ends after one data byte, so 0x0A, 0x20 sets channel 32 and the next byte is
    // a new header. A burst steps through the configuration registers by raising the address
    // inside the saved header: 0x40 followed by three bytes fills registers 0, 1 and 2. The FIFO
    // and power table addresses do not move.
    if (!(cc2500.header & CC2500_BURST))
        cc2500.expect_header = 1;
    else if (addr < CC2500_CONFIG_REGS)
        cc2500.header++;
}

// nRF24L01: the first byte of a period is a command. A payload goes on air once the chip is
// powered up as a transmitter (at once, or when CONFIG says so); one payload waits at most.
// When the transmit address is the XN297 preamble, the payload is an XN297 frame: its address
// and logical payload are recovered, with the whitening and CRC its CRC says it has.
#define NRF_REGS          0x20
#define NRF_CONFIG        0x00
#define NRF_SETUP_AW      0x03
#define NRF_RF_CH         0x05
#define NRF_RF_SETUP      0x06
#define NRF_TX_ADDR       0x10
#define NRF_WRITE         0x20
#define NRF_PAYLOAD       0xA0
#define NRF_PAYLOAD_NOACK 0xB0
#define NRF_FLUSH_TX      0xE1
#define NRF_PWR_UP        0x02
#define NRF_PRIM_RX       0x01
#define NRF_MAX_PAYLOAD   32
#define NRF_ADDR_LEN      5

static struct {
    u8 reg[NRF_REGS];
    u8 tx_addr[NRF_ADDR_LEN];
    // The payload is gathered here and moves to waiting only when its period ends, because its
    // length is not known before.
    u8 loading[NRF_MAX_PAYLOAD];
    unsigned loading_len;
    u8 waiting[NRF_MAX_PAYLOAD];
    unsigned waiting_len;
    u32 waiting_ms;
    u8 command;
} nrf;

static void nrf_reset(void) {
    memset(&nrf, 0, sizeof(nrf));
    nrf.reg[NRF_CONFIG] = 0x08;
    nrf.reg[NRF_SETUP_AW] = 0x03;
    nrf.reg[NRF_RF_CH] = 0x02;
    nrf.reg[NRF_RF_SETUP] = 0x0F;
    memset(nrf.tx_addr, 0xE7, sizeof(nrf.tx_addr));
}

static int nrf_transmitting(void) {
    // Powered up and not a receiver: CONFIG 0x0E passes, 0x0F (receiver) and 0x0C (powered down)
    // do not.
    return (nrf.reg[NRF_CONFIG] & (NRF_PWR_UP | NRF_PRIM_RX)) == NRF_PWR_UP;
}

// The XN297 address length the chip's address set-up stands for, or 0 when its transmit
// address is not the XN297 preamble.
static int xn297_address_length(void) {
    static const u8 preamble[NRF_ADDR_LEN + 1] = {0x55, 0x0F, 0x71, 0x0C, 0x00, 0x00};
    // The register holds the length less two, so 3 stands for five bytes; 0 gives 2, which is
    // refused. With three bytes the preamble's leading 0x55 has no room in the address, so the
    // match starts one byte later and nrf_emit looks for the 0x55 at the front of the payload.
    int len = (nrf.reg[NRF_SETUP_AW] & 0x03) + 2;
    if (len < 3) return 0;
    const u8 *expected = len == 3 ? preamble + 1 : preamble;
    return memcmp(nrf.tx_addr, expected, NRF_ADDR_LEN) == 0 ? len : 0;
}

static u16 xn297_crc(const u8 *data, unsigned len) {
    u16 crc = XN297_CRC_INITIAL;
    for (unsigned i = 0; i < len; i++)
        crc = crc16_update(crc, data[i]);
    return crc;
}

// Which whitening the frame's CRC shows: 1 whitened, 0 plain, -1 no (matching) CRC.
static int xn297_whitening(const u8 *frame, unsigned len, int addr_len) {
    if ((int)len < addr_len + 2) return -1;
    unsigned payload = len - (unsigned)addr_len - 2;
    // The final XOR value depends on address and payload length together: 5 address and 16 payload
    // bytes give index 18. Frames too long for the table count as having no CRC.
    unsigned index = (unsigned)addr_len - 3 + payload;
    if (index >= XN297_XOROUT_LEN) return -1;
    u16 crc = xn297_crc(frame, len - 2);
    u16 sent = (u16)(frame[len - 2] << 8 | frame[len - 1]);
    // The CRC covers the bytes as sent, whitened or not, so only the final XOR value that fits
    // reveals which format was used.
    if ((crc ^ xn297_crc_xorout_scrambled[index]) == sent) return 1;
    if ((crc ^ xn297_crc_xorout[index]) == sent) return 0;
    return -1;
}

static void nrf_emit(u32 ms, const u8 *data, unsigned len) {
    // Both buffers are reused for every packet; emit_packet has copied them into the ring by the
    // time it returns.
    static char note[64];
    static u8 logical[NRF_MAX_PAYLOAD];
    struct air_packet pkt = {
        "NRF24L01", ms, nrf.reg[NRF_RF_CH], (u8)((nrf.reg[NRF_RF_SETUP] >> 1) & 3), data, len, NULL,
        NULL,       0};
    int addr_len = xn297_address_length();
    unsigned start = addr_len == 3 && len && data[0] == 0x55 ? 1 : 0;
    // Without a matching address, or with a payload too short to hold one, only the raw bytes are
    // logged.
    if (addr_len && len >= start + (unsigned)addr_len) {
        const u8 *frame = data + start;
        unsigned frame_len = len - start;
        int whitening = xn297_whitening(frame, frame_len, addr_len);
        int whitened = whitening != 0; // without a CRC to tell, the default: whitened
        // The two CRC bytes are left out only when a CRC was found. A 32-byte frame with a 5-byte
        // address gives 25 payload bytes with a CRC and 27 without.
        unsigned payload_len = frame_len - (unsigned)addr_len - (whitening >= 0 ? 2 : 0);
        unsigned at = 0;
        const char *kind = whitening < 0 ? "XN297 crc=none addr="
                           : whitened    ? "XN297 crc=ok addr="
                                         : "XN297 plain crc=ok addr=";
        while (kind[at]) {
            note[at] = kind[at];
            at++;
        }
        static const char hex[] = "0123456789ABCDEF";
        for (int i = addr_len - 1; i >= 0; i--) { // on air the address goes last byte first
            u8 b = frame[i];
            if (whitened) b ^= xn297_scramble[i];
            note[at++] = hex[b >> 4];
            note[at++] = hex[b & 0x0F];
        }
        note[at] = '\0';
        for (unsigned i = 0; i < payload_len; i++) {
            u8 b = frame[addr_len + i];
            // The whitening sequence runs on from the address into the payload, hence the offset.
            // It has to be removed before the bits are reversed, since it was applied to the bytes
            // in their on-air order.
            if (whitened) b ^= xn297_scramble[addr_len + i];
            logical[i] = bit_reverse(b);
        }
        pkt.note = note;
        pkt.logical = logical;
        pkt.logical_len = payload_len;
    }
    emit_packet(&pkt);
}

static void nrf_send_waiting(void) {
    // Called after a payload is loaded and after CONFIG is written, so the order of the two does
    // not matter. The line carries the time of loading, but the channel and power in force when it
    // is sent.
    if (!nrf.waiting_len || !nrf_transmitting()) return;
    nrf_emit(nrf.waiting_ms, nrf.waiting, nrf.waiting_len);
    nrf.waiting_len = 0;
}

static void nrf_byte(const struct period *p, u8 out) {
    if (p->count == 0) {
        nrf.command = out;
        nrf.loading_len = 0;
        // A flush discards the payload that waits for the transmitter to be switched on.
        if (out == NRF_FLUSH_TX) nrf.waiting_len = 0;
        return;
    }
    u8 command = nrf.command;
    if (command == NRF_PAYLOAD || command == NRF_PAYLOAD_NOACK) {
        if (nrf.loading_len < NRF_MAX_PAYLOAD) nrf.loading[nrf.loading_len++] = out;
    } else if ((command & 0xE0) == NRF_WRITE) {
        // 0x25 followed by 0x4C sets register 5, the channel, to 76. Only the transmit address
        // takes more than one byte, and count - 1 is its index because the command byte was number
        // 0.
        u8 reg = command & 0x1F;
        if (reg == NRF_TX_ADDR) {
            if (p->count <= NRF_ADDR_LEN) nrf.tx_addr[p->count - 1] = out;
        } else if (p->count == 1) {
            nrf.reg[reg] = out;
            if (reg == NRF_CONFIG) nrf_send_waiting();
        }
    }
}

static void nrf_end(const struct period *p) {
    u8 command = nrf.command;
    // Clearing the command keeps a second end without new bytes from loading the payload twice.
    nrf.command = 0;
    if ((command != NRF_PAYLOAD && command != NRF_PAYLOAD_NOACK) || !nrf.loading_len) return;
    // A payload still waiting is replaced by the newer one.
    memcpy(nrf.waiting, nrf.loading, nrf.loading_len);
    nrf.waiting_len = nrf.loading_len;
    nrf.waiting_ms = p->ms;
    nrf_send_waiting();
}

// One decoder per chip; traffic of other modules is ignored.
struct chip_decoder {
    int module;
    void (*reset)(void);
    void (*byte)(const struct period *p, u8 out);
    void (*end)(const struct period *p); // the period's chip select released, or NULL
};

static const struct chip_decoder decoders[] = {
    {CYRF6936, cyrf_reset, cyrf_byte, NULL},
    {A7105, a7105_reset, a7105_byte, NULL},
    {CC2500, cc2500_reset, cc2500_byte, NULL},
    {NRF24L01, nrf_reset, nrf_byte, nrf_end},
};

static struct period current = {NO_MODULE, 0, 0};
static const struct chip_decoder *current_decoder;
static volatile int active;
static int log_fd = NO_FILE;
static u32 log_start_ms;

// Finished lines. The side that reports the bus adds them, Flush or TakeLine removes them.
static char ring[RING_LINES][RADIOLOG_LINE_LEN];
static u16 ring_len[RING_LINES];
// The producer moves only the head and the reader only the tail, so a tick can add lines while the
// main loop removes them.
static volatile unsigned ring_head, ring_tail; // free-running; head - tail lines waiting
static volatile unsigned dropped;
static volatile char flushing;

static unsigned put_text(char *line, unsigned at, const char *text) {
    // Every put function stops two characters short of the end, which leaves room for the newline
    // and terminator of end_line. Longer lines are cut, not refused.
    while (*text && at < RADIOLOG_LINE_LEN - 2)
        line[at++] = *text++;
    return at;
}

static unsigned put_decimal(char *line, unsigned at, u32 value) {
    // Ten digits hold the largest u32, 4294967295. They come out lowest first and are then copied
    // in reverse.
    char digits[10];
    int n = 0;
    do {
        digits[n++] = (char)('0' + value % 10);
        value /= 10;
    } while (value);
    while (n > 0 && at < RADIOLOG_LINE_LEN - 2)
        line[at++] = digits[--n];
    return at;
}

static u32 (*micro_clock)(void);

void RADIOLOG_SetMicroClock(u32 (*now_us)(void)) {
    micro_clock = now_us;
}

u32 RADIOLOG_Now(void) {
    // The unit depends on the clock: microseconds once one is set, else milliseconds. The fields
    // and parameters named ms carry the same unit, so the start time must come from the same
    // clock, and the clock must not change while a log runs.
    return micro_clock ? micro_clock() : CLOCK_getms();
}

static unsigned put_time(char *line, u32 since_start) {
    if (!micro_clock) return put_decimal(line, 0, since_start);
    // 12045 microseconds become 12.045; the fraction is written digit by digit to keep its leading
    // zeros.
    unsigned at = put_decimal(line, 0, since_start / 1000);
    line[at++] = '.';
    u32 fraction = since_start % 1000;
    line[at++] = (char)('0' + fraction / 100);
    line[at++] = (char)('0' + fraction / 10 % 10);
    line[at++] = (char)('0' + fraction % 10);
    return at;
}

static unsigned put_hex(char *line, unsigned at, u8 value) {
    static const char hex[] = "0123456789ABCDEF";
    if (at + 2 > RADIOLOG_LINE_LEN - 2) return at;
    line[at++] = hex[value >> 4];
    line[at++] = hex[value & 0x0F];
    return at;
}

static unsigned end_line(char *line, unsigned at) {
    line[at++] = '\n';
    line[at] = '\0';
    return at;
}

static char *ring_slot(void) {
    // The unsigned difference stays right when the counters wrap. NULL means the ring is full; old
    // lines are never overwritten.
    if (ring_head - ring_tail >= RING_LINES) return NULL;
    return ring[ring_head % RING_LINES];
}

static void ring_commit(unsigned len) {
    ring_len[ring_head % RING_LINES] = (u16)len;
    // The release store comes last, so a reader that sees the new head also sees the finished text
    // and length.
    __atomic_store_n(&ring_head, ring_head + 1, __ATOMIC_RELEASE);
}

static void note_dropped(void) {
    // Waits for two free slots, one for this notice and one for the line about to follow; with
    // just one, the notice would push out the packet.
    if (!dropped || ring_head - ring_tail >= RING_LINES - 1) return;
    char *line = ring_slot();
    unsigned at = put_text(line, 0, DROPPED_MESSAGE);
    at = put_decimal(line, at, dropped);
    dropped = 0;
    ring_commit(end_line(line, at));
}

static void emit_packet(const struct air_packet *pkt) {
    note_dropped();
    char *line = ring_slot();
    if (!line) {
        dropped = dropped + 1;
        return;
    }
    // Unsigned subtraction gives the right time even if the clock wrapped since the start.
    unsigned at = put_time(line, pkt->ms - log_start_ms);
    at = put_text(line, at, " ");
    at = put_text(line, at, pkt->chip);
    at = put_text(line, at, " ch=");
    at = put_decimal(line, at, pkt->channel);
    at = put_text(line, at, " pwr=");
    at = put_decimal(line, at, pkt->power);
    unsigned len = pkt->len < MAX_PAYLOAD ? pkt->len : MAX_PAYLOAD;
    for (unsigned i = 0; i < len; i++) {
        at = put_text(line, at, " ");
        at = put_hex(line, at, pkt->data[i]);
    }
    if (pkt->note) {
        at = put_text(line, at, " | ");
        at = put_text(line, at, pkt->note);
        for (unsigned i = 0; i < pkt->logical_len; i++) {
            at = put_text(line, at, " ");
            at = put_hex(line, at, pkt->logical[i]);
        }
    }
    ring_commit(end_line(line, at));
}

static unsigned put_signed(char *line, unsigned at, s32 value) {
    if (value < 0) {
        at = put_text(line, at, "-");
        // Widening before the negation keeps the lowest s32 value from overflowing.
        return put_decimal(line, at, (u32)(-(s64)value));
    }
    return put_decimal(line, at, (u32)value);
}

// A line of what the transmitter puts out without a transceiver: decoded values.
static char *start_values_line(u32 ms, const char *what, unsigned *at) {
    note_dropped();
    char *line = ring_slot();
    if (!line) {
        dropped = dropped + 1;
        return NULL;
    }
    *at = put_time(line, ms - log_start_ms);
    *at = put_text(line, *at, " ");
    *at = put_text(line, *at, what);
    return line;
}

void RADIOLOG_Ppm(u32 ms, unsigned low_time, const volatile u16 *pulses) {
    unsigned at;
    char *line = start_values_line(ms, "PPM low=", &at);
    if (!line) return;
    at = put_decimal(line, at, low_time);
    // A zero pulse ends the list early.
    for (int i = 0; i < RADIOLOG_MAX_PULSES && pulses[i]; i++) {
        at = put_text(line, at, " ");
        at = put_decimal(line, at, pulses[i]);
    }
    ring_commit(end_line(line, at));
    // There is no chip select whose release would flush this line, so it is written here. Without
    // a file it stays in the ring for RADIOLOG_TakeLine.
    if (log_fd != NO_FILE) RADIOLOG_Flush();
}

void RADIOLOG_Hid(u32 ms, const s8 *report, int len) {
    unsigned at;
    char *line = start_values_line(ms, "USBHID axes=", &at);
    if (!line) return;
    int axes = len < RADIOLOG_HID_AXES ? len : RADIOLOG_HID_AXES;
    for (int i = 0; i < axes; i++) {
        if (i) at = put_text(line, at, ",");
        at = put_signed(line, at, report[i]);
    }
    // The byte after the axes holds the buttons and is shown in hex; a report that ends with the
    // axes has no buttons field.
    if (len > RADIOLOG_HID_AXES) {
        at = put_text(line, at, " buttons=");
        at = put_hex(line, at, (u8)report[RADIOLOG_HID_AXES]);
    }
    ring_commit(end_line(line, at));
    if (log_fd != NO_FILE) RADIOLOG_Flush();
}

void RADIOLOG_Reset(void) {
    // Switched off first, so a tick arriving during the reset finds the log inactive.
    active = 0;
    log_fd = NO_FILE;
    log_start_ms = 0;
    current.module = NO_MODULE;
    current_decoder = NULL;
    for (const struct chip_decoder &d : decoders)
        d.reset();
    ring_head = ring_tail = 0;
    dropped = 0;
}

void RADIOLOG_Start(int fd, u32 start_ms) {
    RADIOLOG_Reset();
    log_fd = fd;
    log_start_ms = start_ms;
    // Set last, once the file and start time are in place.
    active = 1;
}

void RADIOLOG_Stop(void) {
    active = 0;
    // Has to run while log_fd is still set, as a flush without a file does nothing.
    RADIOLOG_Flush();
    log_fd = NO_FILE;
}

int RADIOLOG_Active(void) {
    return active;
}

void RADIOLOG_Select(int module, u32 ms) {
    // Closes a period that was never deselected, so a payload loaded in it is not lost.
    if (current_decoder && current_decoder->end) current_decoder->end(&current);
    current.module = module;
    current.ms = ms;
    current.count = 0;
    current_decoder = NULL;
    for (const struct chip_decoder &d : decoders)
        if (d.module == module) current_decoder = &d;
}

void RADIOLOG_Deselect(void) {
    if (current_decoder && current_decoder->end) current_decoder->end(&current);
    current.module = NO_MODULE;
    current_decoder = NULL;
    // End of a period is where packet lines reach the file; end has already run, so a packet it
    // produced is included.
    if (log_fd != NO_FILE) RADIOLOG_Flush();
}

void RADIOLOG_Xfer(u8 out) {
    if (!current_decoder) return;
    current_decoder->byte(&current, out);
    // Counted after decoding, so the decoder sees 0 for the first byte.
    current.count++;
}

int RADIOLOG_TakeLine(char *line, unsigned size) {
    unsigned head = __atomic_load_n(&ring_head, __ATOMIC_ACQUIRE);
    if (head == ring_tail || size == 0) return 0;
    unsigned slot = ring_tail % RING_LINES;
    // A line longer than the caller's buffer is cut to size - 1 characters, and the rest is lost
    // because the slot is freed.
    unsigned len = ring_len[slot] < size - 1 ? ring_len[slot] : size - 1;
    memcpy(line, ring[slot], len);
    line[len] = '\0';
    ring_tail = ring_tail + 1;
    return 1;
}

static void write_all(int fd, const char *text, unsigned len) {
    while (len > 0) {
        ssize_t n = write(fd, text, len);
        if (n < 0 && errno == EINTR) continue;
        // On an error the rest of the line is given up, so a failing file cannot hold up the tick.
        if (n <= 0) return;
        text += n;
        len -= (unsigned)n;
    }
}

// Reached from the main loop and from the tick; whoever comes second while a flush runs
// leaves the lines for the next one.
void RADIOLOG_Flush(void) {
    if (log_fd == NO_FILE || __atomic_test_and_set(&flushing, __ATOMIC_ACQUIRE)) return;
    int saved_errno = errno;
    // The head is read again on each pass, so lines added by a tick during the flush are written
    // too. The tail moves only after the write, which keeps the slot from being refilled while it
    // is in use.
    while (__atomic_load_n(&ring_head, __ATOMIC_ACQUIRE) != ring_tail) {
        unsigned slot = ring_tail % RING_LINES;
        write_all(log_fd, ring[slot], ring_len[slot]);
        ring_tail = ring_tail + 1;
    }
    errno = saved_errno;
    __atomic_clear(&flushing, __ATOMIC_RELEASE);
}
