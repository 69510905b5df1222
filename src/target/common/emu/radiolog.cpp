#include "target/common/emu/radiolog.h"
#include "protocol/protocol.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#define RING_LINES      64
#define MAX_PAYLOAD     64 // bytes shown of one packet
#define NO_MODULE       (-1)
#define NO_FILE         (-1)
#define DROPPED_MESSAGE "# packets not logged: "

// One select period as it goes by: the bytes seen so far and when it began.
struct period {
    int module;
    u32 ms;
    unsigned count;
};

// A packet that went on air.
struct air_packet {
    const char *chip;
    u32 ms;
    u8 channel;
    u8 power;
    const u8 *data;
    unsigned len;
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
        if (cyrf.buffer_len < CYRF_BUFFER_LEN) cyrf.buffer[cyrf.buffer_len++] = value;
        return;
    case CYRF_TX_CTRL:
        if (value & CYRF_TX_CLR) cyrf.buffer_len = 0;
        if (value & CYRF_TX_GO) {
            unsigned len = cyrf.reg[CYRF_TX_LENGTH];
            struct air_packet pkt = {"CYRF6936",
                                     p->ms,
                                     cyrf.reg[CYRF_CHANNEL],
                                     (u8)(cyrf.reg[CYRF_TX_CFG] & CYRF_PA_BITS),
                                     cyrf.buffer,
                                     len < cyrf.buffer_len ? len : cyrf.buffer_len};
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
        cyrf.address = out & CYRF_REG_MASK;
        cyrf.writing = out & CYRF_WRITE;
    } else if (cyrf.writing) {
        cyrf_write(p, cyrf.address, out);
    }
}

// One decoder per chip that has one; the other modules' traffic is ignored.
struct chip_decoder {
    int module;
    void (*reset)(void);
    void (*byte)(const struct period *p, u8 out);
};

static const struct chip_decoder decoders[] = {
    {CYRF6936, cyrf_reset, cyrf_byte},
};

static struct period current = {NO_MODULE, 0, 0};
static const struct chip_decoder *current_decoder;
static volatile int active;
static int log_fd = NO_FILE;
static u32 log_start_ms;

// Finished lines. The side that reports the bus adds them, Flush or TakeLine removes them.
static char ring[RING_LINES][RADIOLOG_LINE_LEN];
static u16 ring_len[RING_LINES];
static volatile unsigned ring_head, ring_tail; // free-running; head - tail lines waiting
static volatile unsigned dropped;
static volatile char flushing;

static unsigned put_text(char *line, unsigned at, const char *text) {
    while (*text && at < RADIOLOG_LINE_LEN - 2)
        line[at++] = *text++;
    return at;
}

static unsigned put_decimal(char *line, unsigned at, u32 value) {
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
    if (ring_head - ring_tail >= RING_LINES) return NULL;
    return ring[ring_head % RING_LINES];
}

static void ring_commit(unsigned len) {
    ring_len[ring_head % RING_LINES] = (u16)len;
    __atomic_store_n(&ring_head, ring_head + 1, __ATOMIC_RELEASE);
}

static void note_dropped(void) {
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
    unsigned at = put_decimal(line, 0, pkt->ms - log_start_ms);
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
    ring_commit(end_line(line, at));
}

void RADIOLOG_Reset(void) {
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
    active = 1;
}

void RADIOLOG_Stop(void) {
    active = 0;
    RADIOLOG_Flush();
    log_fd = NO_FILE;
}

int RADIOLOG_Active(void) {
    return active;
}

void RADIOLOG_Select(int module, u32 ms) {
    current.module = module;
    current.ms = ms;
    current.count = 0;
    current_decoder = NULL;
    for (const struct chip_decoder &d : decoders)
        if (d.module == module) current_decoder = &d;
}

void RADIOLOG_Deselect(void) {
    current.module = NO_MODULE;
    current_decoder = NULL;
    if (log_fd != NO_FILE) RADIOLOG_Flush();
}

void RADIOLOG_Xfer(u8 out) {
    if (!current_decoder) return;
    current_decoder->byte(&current, out);
    current.count++;
}

int RADIOLOG_TakeLine(char *line, unsigned size) {
    unsigned head = __atomic_load_n(&ring_head, __ATOMIC_ACQUIRE);
    if (head == ring_tail || size == 0) return 0;
    unsigned slot = ring_tail % RING_LINES;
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
    while (__atomic_load_n(&ring_head, __ATOMIC_ACQUIRE) != ring_tail) {
        unsigned slot = ring_tail % RING_LINES;
        write_all(log_fd, ring[slot], ring_len[slot]);
        ring_tail = ring_tail + 1;
    }
    errno = saved_errno;
    __atomic_clear(&flushing, __ATOMIC_RELEASE);
}
