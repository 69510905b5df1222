#ifndef PROTOCOL_INTERFACE_H
#define PROTOCOL_INTERFACE_H

// The command handler of every protocol module, as the protocol table names them. Protocols
// that share a module share its handler: WK2x01_Cmds serves WK2801, WK2601 and WK2401,
// DSM2_Cmds serves DSM2 and DSMX.

#include "protocol/protocol.h"
#include "protocol/spi/a7105.h"
#include "protocol/spi/cc2500.h"
#include "protocol/spi/cyrf6936.h"
#include "protocol/spi/nrf24l01.h"

// What a protocol whose radio side is not written yet answers: the facts of the protocol table,
// a chip reset, and nothing that starts the radio.
struct proto_fixed {
    int (*reset)(void);         // the chip's reset, or NULL for a chip that always answers
    u8 autobind;                // binds at every start
    u8 num_channels;            // the most it sends
    u8 default_channels;        // what a new model uses
    u8 reports_id;              // the current id is the model's fixed id (else 0)
    const char *const *options; // its option list, or NULL
    s8 telemetry_option;        // the option that switches telemetry, or -1: none
    u8 telemetry_on;            // that option's value for "on"
    u8 telemetry_type;          // the telemetry value set it fills
};

intptr_t PROTOCOL_FixedAnswers(enum ProtoCmds cmd, const struct proto_fixed *p);

// CYRF6936
intptr_t ZARN_Cmds(enum ProtoCmds cmd);
intptr_t WK2x01_Cmds(enum ProtoCmds cmd);
intptr_t DSM2_Cmds(enum ProtoCmds cmd);
// The 23-channel DSMX hopping list of a transmitter identity (its first four bytes).
void DSM_HopChannels(const u8 *id, u8 *hops);
intptr_t J6PRO_Cmds(enum ProtoCmds cmd);

// A7105
intptr_t FLYSKY_Cmds(enum ProtoCmds cmd);
intptr_t AFHDS2A_Cmds(enum ProtoCmds cmd);
intptr_t HUBSAN_Cmds(enum ProtoCmds cmd);
intptr_t JOYSWAY_Cmds(enum ProtoCmds cmd);

// CC2500
intptr_t FRSKY2WAY_Cmds(enum ProtoCmds cmd);
intptr_t FRSKY1WAY_Cmds(enum ProtoCmds cmd);
intptr_t FRSKYX_Cmds(enum ProtoCmds cmd);
intptr_t SKYARTEC_Cmds(enum ProtoCmds cmd);
intptr_t SFHSS_Cmds(enum ProtoCmds cmd);

// NRF24L01
intptr_t V202_Cmds(enum ProtoCmds cmd);
intptr_t SLT_Cmds(enum ProtoCmds cmd);
intptr_t HiSky_Cmds(enum ProtoCmds cmd);
intptr_t YD717_Cmds(enum ProtoCmds cmd);
intptr_t SYMAX_Cmds(enum ProtoCmds cmd);
intptr_t CFlie_Cmds(enum ProtoCmds cmd);
intptr_t H377_Cmds(enum ProtoCmds cmd);
intptr_t HM830_Cmds(enum ProtoCmds cmd);
intptr_t KN_Cmds(enum ProtoCmds cmd);
intptr_t ESKY150_Cmds(enum ProtoCmds cmd);
intptr_t ESKY_Cmds(enum ProtoCmds cmd);
intptr_t BlueFly_Cmds(enum ProtoCmds cmd);
intptr_t CX10_Cmds(enum ProtoCmds cmd);
intptr_t CG023_Cmds(enum ProtoCmds cmd);
intptr_t HonTai_Cmds(enum ProtoCmds cmd);
intptr_t FY326_Cmds(enum ProtoCmds cmd);
intptr_t Bayang_Cmds(enum ProtoCmds cmd);
intptr_t H8_3D_Cmds(enum ProtoCmds cmd);
intptr_t MJXq_Cmds(enum ProtoCmds cmd);
intptr_t MT99XX_Cmds(enum ProtoCmds cmd);
intptr_t ASSAN_Cmds(enum ProtoCmds cmd);
intptr_t FQ777_Cmds(enum ProtoCmds cmd);
intptr_t INAV_Cmds(enum ProtoCmds cmd);
intptr_t Q303_Cmds(enum ProtoCmds cmd);

// No transceiver
intptr_t PPMOUT_Cmds(enum ProtoCmds cmd);
intptr_t USBHID_Cmds(enum ProtoCmds cmd);
intptr_t TESTRF_Cmds(enum ProtoCmds cmd);

#endif
