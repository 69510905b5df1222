#include "target/common/emu/chips.h"
#include "protocol/protocol.h"

#include <string.h>

// ---------------------------------------------------------------------------------------------
// A7105. The first byte of a select period is a command: bit 7 set, a strobe (and the next byte
// is a command again); else a register, bit 6 set for a read, which answers through the
// turned-around data line. After a reset every register reads 0 except PLL_II (0x9E).

#define A7105_REGS       0x33
#define A7105_MODE       0x00
#define A7105_CALC       0x02
#define A7105_FIFO       0x05
#define A7105_ID         0x06
#define A7105_PLL_II     0x10
#define A7105_IF_CALIB_I 0x22
#define A7105_VCO_SBCAL  0x25
#define A7105_STROBE     0x80
#define A7105_READ       0x40
#define A7105_ADDR_MASK  0x3F
#define A7105_FIFO_SIZE  64
#define A7105_BUSY       0x01 // MODE: a transmission or reception is under way
#define A7105_CRC_ERROR  0x20 // MODE: the last reception had no valid packet
#define A7105_FBCF       0x10
#define A7105_VBCF       0x08

static struct {
    u8 reg[A7105_REGS];
    u8 id[4];
    u8 fifo[A7105_FIFO_SIZE];
    u8 write_ptr, read_ptr;
    u8 busy;
    u8 command, expect_command, count;
} a7105;

static void a7105_reset(void) {
    memset(&a7105, 0, sizeof(a7105));
    a7105.reg[A7105_PLL_II] = 0x9E;
    a7105.expect_command = 1;
}

static void a7105_strobe(u8 strobe) {
    switch (strobe & 0xF0) {
    case 0xC0: // receive: waits for a packet that never comes
        a7105.busy = 1;
        break;
    case 0xE0:
        a7105.write_ptr = 0;
        break;
    case 0xF0:
        a7105.read_ptr = 0;
        break;
    default: // sleep, idle, standby, PLL; and transmit, which is over at once
        a7105.busy = 0;
        break;
    }
}

static void a7105_write(u8 reg, u8 value) {
    switch (reg) {
    case A7105_MODE:
        a7105_reset();
        break;
    case A7105_CALC: // every calibration finishes at once
        break;
    case A7105_FIFO:
        a7105.fifo[a7105.write_ptr++ % A7105_FIFO_SIZE] = value;
        break;
    case A7105_ID:
        a7105.id[a7105.count % 4] = value;
        break;
    default:
        if (reg < A7105_REGS) a7105.reg[reg] = value;
        break;
    }
}

static u8 a7105_read(u8 reg) {
    switch (reg) {
    case A7105_MODE:
        return (u8)((a7105.busy ? A7105_BUSY : 0) | A7105_CRC_ERROR);
    case A7105_CALC:
        return 0;
    case A7105_FIFO: // nothing was received
        a7105.read_ptr++;
        return 0;
    case A7105_ID:
        return a7105.id[a7105.count % 4];
    case A7105_IF_CALIB_I:
        return a7105.reg[reg] & (u8)~A7105_FBCF;
    case A7105_VCO_SBCAL:
        return a7105.reg[reg] & (u8)~A7105_VBCF;
    default:
        return reg < A7105_REGS ? a7105.reg[reg] : 0;
    }
}

static u8 a7105_xfer(u8 out) {
    if (a7105.expect_command) {
        if (out & A7105_STROBE) {
            a7105_strobe(out);
        } else {
            a7105.command = out;
            a7105.expect_command = 0;
            a7105.count = 0;
        }
        return 0;
    }
    if (!(a7105.command & A7105_READ)) a7105_write(a7105.command & A7105_ADDR_MASK, out);
    a7105.count++;
    return 0;
}

static u8 a7105_read3wire(void) {
    if (a7105.expect_command || !(a7105.command & A7105_READ)) return 0;
    u8 value = a7105_read(a7105.command & A7105_ADDR_MASK);
    a7105.count++;
    return value;
}

static void a7105_deselect(void) {
    a7105.expect_command = 1;
}

// ---------------------------------------------------------------------------------------------
// CC2500. The first byte of a select period is a header: bit 7 read, bit 6 burst, the rest the
// address; 0x30-0x3D without burst are strobes, with burst (reads) the status registers. Every
// header byte answers the chip status: bit 7 not ready, bits 6-4 the state, bits 3-0 the bytes
// free in the transmit FIFO (writes) or waiting in the receive FIFO (reads, always 0). Registers
// start at the chip's power-on values.

#define CC2500_CONFIG_REGS 0x2F
#define CC2500_STROBE_LO   0x30
#define CC2500_STROBE_HI   0x3D
#define CC2500_PATABLE     0x3E
#define CC2500_FIFO        0x3F
#define CC2500_READ        0x80
#define CC2500_BURST       0x40
#define CC2500_ADDR_MASK   0x3F
#define CC2500_MCSM1       0x17
#define CC2500_FIFO_SIZE   64
#define CC2500_NOT_READY   0x80

// MARCSTATE values and the state bits of the status byte.
struct cc2500_state {
    u8 marcstate;
    u8 status;
};
static const struct cc2500_state CC_SLEEP = {0x00, 0x80};
static const struct cc2500_state CC_IDLE = {0x01, 0x00};
static const struct cc2500_state CC_RX = {0x0D, 0x10};
static const struct cc2500_state CC_FSTXON = {0x12, 0x30};
static const struct cc2500_state CC_TX = {0x13, 0x20};
static const struct cc2500_state CC_TX_UNDERFLOW = {0x16, 0x70};

static const u8 cc2500_power_on[CC2500_CONFIG_REGS] = {
    0x29, 0x2E, 0x3F, 0x07, 0xD3, 0x91, 0xFF, 0x04, 0x45, 0x00, 0x00, 0x0F, 0x00, 0x5E, 0xC4, 0xEC,
    0x8C, 0x22, 0x02, 0x22, 0xF8, 0x47, 0x07, 0x30, 0x04, 0x36, 0x6C, 0x03, 0x40, 0x91, 0x87, 0x6B,
    0xF8, 0x56, 0x10, 0xA9, 0x0A, 0x20, 0x0D, 0x41, 0x00, 0x59, 0x7F, 0x3F, 0x88, 0x31, 0x0B};

static struct {
    u8 reg[CC2500_CONFIG_REGS];
    u8 patable[8];
    u8 patable_index;
    u8 tx_bytes;
    struct cc2500_state state;
    u8 header, expect_header;
} cc2500;

static void cc2500_reset(void) {
    memset(&cc2500, 0, sizeof(cc2500));
    memcpy(cc2500.reg, cc2500_power_on, sizeof(cc2500.reg));
    cc2500.patable[0] = 0xC6;
    cc2500.state = CC_IDLE;
    cc2500.expect_header = 1;
}

static u8 cc2500_status(u8 header) {
    u8 fifo = 0;
    if (!(header & CC2500_READ)) {
        unsigned free_bytes = CC2500_FIFO_SIZE - cc2500.tx_bytes;
        fifo = (u8)(free_bytes > 15 ? 15 : free_bytes);
    }
    return (u8)(cc2500.state.status | fifo);
}

// A transmission ends at once; the chip then goes where MCSM1 says.
static void cc2500_transmit(void) {
    static const struct cc2500_state *const after_tx[4] = {&CC_IDLE, &CC_FSTXON, &CC_TX, &CC_RX};
    if (cc2500.tx_bytes == 0) {
        cc2500.state = CC_TX_UNDERFLOW;
        return;
    }
    cc2500.tx_bytes = 0;
    cc2500.state = *after_tx[cc2500.reg[CC2500_MCSM1] & 0x03];
}

static void cc2500_strobe(u8 strobe) {
    switch (strobe) {
    case 0x30: // reset
        cc2500_reset();
        break;
    case 0x31:
        cc2500.state = CC_FSTXON;
        break;
    case 0x34:
        cc2500.state = CC_RX;
        break;
    case 0x35:
        cc2500_transmit();
        break;
    case 0x32: // crystal off, power down, wake-on-radio
    case 0x38:
    case 0x39:
        cc2500.state = CC_SLEEP;
        break;
    case 0x3B:
        cc2500.tx_bytes = 0;
        if (cc2500.state.marcstate == CC_TX_UNDERFLOW.marcstate) cc2500.state = CC_IDLE;
        break;
    case 0x33: // calibration finishes at once
    case 0x36:
        cc2500.state = CC_IDLE;
        break;
    default: // flush receive FIFO, wake-on-radio reset, no operation
        break;
    }
}

static u8 cc2500_status_register(u8 addr) {
    switch (addr) {
    case 0x30: // PARTNUM
        return 0x80;
    case 0x31: // VERSION
        return 0x03;
    case 0x34: // RSSI: the lowest level, nothing on air
        return 0x80;
    case 0x35:
        return cc2500.state.marcstate;
    case 0x3A: // TXBYTES, bit 7 underflow
        return (u8)(cc2500.tx_bytes |
                    (cc2500.state.marcstate == CC_TX_UNDERFLOW.marcstate ? 0x80 : 0));
    default: // LQI, PKTSTATUS, RXBYTES and the rest: nothing was received
        return 0;
    }
}

static u8 cc2500_data(u8 out) {
    u8 addr = cc2500.header & CC2500_ADDR_MASK;
    int read = cc2500.header & CC2500_READ, burst = cc2500.header & CC2500_BURST;
    u8 in = cc2500_status(cc2500.header);
    if (addr == CC2500_PATABLE) {
        u8 *entry = &cc2500.patable[cc2500.patable_index++ % 8];
        if (read)
            in = *entry;
        else
            *entry = out;
    } else if (addr == CC2500_FIFO) {
        if (read)
            in = 0;
        else if (cc2500.tx_bytes < CC2500_FIFO_SIZE)
            cc2500.tx_bytes++;
    } else if (addr >= CC2500_STROBE_LO) {
        in = read ? cc2500_status_register(addr) : 0;
    } else if (addr < CC2500_CONFIG_REGS) {
        if (read)
            in = cc2500.reg[addr];
        else
            cc2500.reg[addr] = out;
    } else {
        in = 0;
    }
    if (burst) {
        if (addr < CC2500_CONFIG_REGS) cc2500.header++; // bursts run through the registers
    } else {
        cc2500.expect_header = 1;
    }
    return in;
}

static u8 cc2500_xfer(u8 out) {
    if (!cc2500.expect_header) return cc2500_data(out);
    u8 status = cc2500_status(out);
    u8 addr = out & CC2500_ADDR_MASK;
    if (addr >= CC2500_STROBE_LO && addr <= CC2500_STROBE_HI && !(out & CC2500_BURST)) {
        cc2500_strobe(addr);
        return status;
    }
    cc2500.header = out;
    cc2500.expect_header = 0;
    cc2500.patable_index = 0;
    return status;
}

static void cc2500_deselect(void) {
    cc2500.expect_header = 1;
}

// ---------------------------------------------------------------------------------------------
// nRF24L01. The first byte of a select period is a command and answers the status byte. A
// payload is sent as soon as the chip is powered up as a transmitter with something in its
// transmit FIFO (the chip-enable line is taken as high). No acknowledgement ever arrives: with
// auto-acknowledge on, the chip retries, raises MAX_RT and keeps the payload; without it, it
// raises TX_DS and drops the payload. The receive FIFO stays empty. Registers start at their
// power-on values; BK2421 bank switching is not there (the chip is an nRF24L01).

#define NRF_REGS        0x20
#define NRF_CONFIG      0x00
#define NRF_EN_AA       0x01
#define NRF_SETUP_RETR  0x04
#define NRF_RF_CH       0x05
#define NRF_STATUS      0x07
#define NRF_OBSERVE_TX  0x08
#define NRF_CD          0x09
#define NRF_RX_ADDR_P0  0x0A
#define NRF_RX_ADDR_P1  0x0B
#define NRF_TX_ADDR     0x10
#define NRF_FIFO_STATUS 0x17
#define NRF_IRQS        0x70
#define NRF_TX_DS       0x20
#define NRF_MAX_RT      0x10
#define NRF_RX_EMPTY    0x0E // STATUS: receive pipe number 7, nothing waiting
#define NRF_TX_FULL     0x01
#define NRF_PWR_UP      0x02
#define NRF_PRIM_RX     0x01
#define NRF_FIFO_DEPTH  3
#define NRF_PAYLOAD     32
#define NRF_ADDR_LEN    5

enum nrf_command { NRF_CMD_NONE, NRF_CMD_READ, NRF_CMD_WRITE, NRF_CMD_PAYLOAD, NRF_CMD_OTHER };

struct nrf_payload {
    u8 data[NRF_PAYLOAD];
    u8 len;
    u8 no_ack;
};

static struct {
    u8 reg[NRF_REGS];
    u8 addr[3][NRF_ADDR_LEN]; // pipe 0, pipe 1, transmit
    struct nrf_payload tx[NRF_FIFO_DEPTH];
    u8 tx_count;
    struct nrf_payload loading;
    u8 reuse;
    enum nrf_command command;
    u8 reg_index, count, expect_command;
} nrf;

static void nrf_reset(void) {
    static const u8 power_on[NRF_REGS] = {0x08, 0x3F, 0x03, 0x03, 0x03, 0x02, 0x0F, 0x0E,
                                          0x00, 0x00, 0x00, 0x00, 0xC3, 0xC4, 0xC5, 0xC6,
                                          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x11,
                                          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    memset(&nrf, 0, sizeof(nrf));
    memcpy(nrf.reg, power_on, sizeof(nrf.reg));
    memset(nrf.addr[0], 0xE7, NRF_ADDR_LEN);
    memset(nrf.addr[1], 0xC2, NRF_ADDR_LEN);
    memset(nrf.addr[2], 0xE7, NRF_ADDR_LEN);
    nrf.expect_command = 1;
}

static u8 nrf_status(void) {
    return (u8)((nrf.reg[NRF_STATUS] & NRF_IRQS) | NRF_RX_EMPTY |
                (nrf.tx_count >= NRF_FIFO_DEPTH ? NRF_TX_FULL : 0));
}

static void nrf_drop_head(void) {
    memmove(&nrf.tx[0], &nrf.tx[1], sizeof(nrf.tx[0]) * (NRF_FIFO_DEPTH - 1));
    nrf.tx_count--;
}

// Sends what waits in the transmit FIFO, if the chip is ready to.
static void nrf_transmit(void) {
    u8 config = nrf.reg[NRF_CONFIG];
    if (!(config & NRF_PWR_UP) || (config & NRF_PRIM_RX)) return;
    while (nrf.tx_count && !(nrf.reg[NRF_STATUS] & NRF_MAX_RT)) {
        u8 retries = nrf.reg[NRF_SETUP_RETR] & 0x0F;
        u8 lost = nrf.reg[NRF_OBSERVE_TX] >> 4;
        if ((nrf.reg[NRF_EN_AA] & 0x01) && !nrf.tx[0].no_ack) {
            if (lost < 15) lost++;
            nrf.reg[NRF_OBSERVE_TX] = (u8)(lost << 4 | retries);
            nrf.reg[NRF_STATUS] |= NRF_MAX_RT;
            return;
        }
        nrf.reg[NRF_OBSERVE_TX] = (u8)(lost << 4);
        nrf.reg[NRF_STATUS] |= NRF_TX_DS;
        if (nrf.reuse) return;
        nrf_drop_head();
    }
}

static u8 *nrf_register(u8 reg, u8 index) {
    switch (reg) {
    case NRF_RX_ADDR_P0:
        return &nrf.addr[0][index % NRF_ADDR_LEN];
    case NRF_RX_ADDR_P1:
        return &nrf.addr[1][index % NRF_ADDR_LEN];
    case NRF_TX_ADDR:
        return &nrf.addr[2][index % NRF_ADDR_LEN];
    default:
        return &nrf.reg[reg];
    }
}

static void nrf_write(u8 reg, u8 index, u8 value) {
    switch (reg) {
    case NRF_STATUS: // interrupt flags clear where a 1 is written
        nrf.reg[NRF_STATUS] &= (u8) ~(value & NRF_IRQS);
        return;
    case NRF_OBSERVE_TX:
    case NRF_CD:
    case NRF_FIFO_STATUS:
        return;     // read-only
    case NRF_RF_CH: // a new channel starts the lost-packet count afresh
        nrf.reg[NRF_OBSERVE_TX] &= 0x0F;
        nrf.reg[NRF_RF_CH] = value & 0x7F;
        return;
    default:
        *nrf_register(reg, index) = value;
        if (reg == NRF_CONFIG) nrf_transmit();
        return;
    }
}

static u8 nrf_read(u8 reg, u8 index) {
    if (reg == NRF_STATUS) return nrf_status();
    if (reg == NRF_FIFO_STATUS)
        return (u8)((nrf.reuse ? 0x40 : 0) | (nrf.tx_count >= NRF_FIFO_DEPTH ? 0x20 : 0) |
                    (nrf.tx_count == 0 ? 0x10 : 0) | 0x01);
    return *nrf_register(reg, index);
}

static u8 nrf_command_byte(u8 out) {
    u8 status = nrf_status();
    nrf.expect_command = 0;
    nrf.count = 0;
    nrf.reg_index = out & 0x1F;
    if (out < 0x20) {
        nrf.command = NRF_CMD_READ;
    } else if (out < 0x40) {
        nrf.command = NRF_CMD_WRITE;
    } else if (out == 0xA0 || out == 0xB0) {
        nrf.command = NRF_CMD_PAYLOAD;
        memset(&nrf.loading, 0, sizeof(nrf.loading));
        nrf.loading.no_ack = out == 0xB0;
    } else {
        nrf.command = NRF_CMD_OTHER;
        if (out == 0xE1) {
            nrf.tx_count = 0;
            nrf.reuse = 0;
        } else if (out == 0xE3) {
            nrf.reuse = 1;
        }
    }
    return status;
}

static u8 nrf_xfer(u8 out) {
    if (nrf.expect_command) return nrf_command_byte(out);
    u8 in = 0;
    switch (nrf.command) {
    case NRF_CMD_READ:
        in = nrf_read(nrf.reg_index, nrf.count);
        break;
    case NRF_CMD_WRITE:
        nrf_write(nrf.reg_index, nrf.count, out);
        break;
    case NRF_CMD_PAYLOAD:
        if (nrf.loading.len < NRF_PAYLOAD) nrf.loading.data[nrf.loading.len++] = out;
        break;
    default: // receive payload and its width: nothing was received
        break;
    }
    nrf.count++;
    return in;
}

static void nrf_deselect(void) {
    if (nrf.command == NRF_CMD_PAYLOAD && nrf.loading.len && nrf.tx_count < NRF_FIFO_DEPTH) {
        nrf.tx[nrf.tx_count++] = nrf.loading;
        nrf.reuse = 0;
        nrf_transmit();
    }
    nrf.command = NRF_CMD_NONE;
    nrf.expect_command = 1;
}

// ---------------------------------------------------------------------------------------------

struct chip {
    int module;
    void (*reset)(void);
    u8 (*xfer)(u8 out);
    void (*deselect)(void);
};

static const struct chip chips[] = {
    {A7105, a7105_reset, a7105_xfer, a7105_deselect},
    {CC2500, cc2500_reset, cc2500_xfer, cc2500_deselect},
    {NRF24L01, nrf_reset, nrf_xfer, nrf_deselect},
};

static const struct chip *selected;
static u8 missing[TX_MODULE_LAST];
static u8 powered; // the chips have had their power-on state

static const struct chip *chip_of(int module) {
    for (const struct chip &c : chips)
        if (c.module == module) return &c;
    return NULL;
}

void EMUCHIP_Reset(void) {
    for (const struct chip &c : chips)
        c.reset();
    memset(missing, 0, sizeof(missing));
    selected = NULL;
    powered = 1;
}

void EMUCHIP_SetPresent(int module, int is_present) {
    if (module >= 0 && module < TX_MODULE_LAST) missing[module] = is_present ? 0 : 1;
}

int EMUCHIP_Emulated(int module) {
    return chip_of(module) != NULL;
}

void EMUCHIP_Select(int module) {
    if (!powered) EMUCHIP_Reset();
    if (selected) selected->deselect();
    selected = chip_of(module);
    if (selected && missing[module]) selected = NULL;
}

void EMUCHIP_Deselect(void) {
    if (selected) selected->deselect();
    selected = NULL;
}

u8 EMUCHIP_Xfer(u8 out) {
    return selected ? selected->xfer(out) : EMUCHIP_NO_CHIP;
}

u8 EMUCHIP_Read3Wire(void) {
    return selected == &chips[0] ? a7105_read3wire() : EMUCHIP_NO_CHIP;
}
