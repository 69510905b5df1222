#ifndef PROTOCOL_TOYQUAD_NRF24L01_H
#define PROTOCOL_TOYQUAD_NRF24L01_H

// What the quadcopter protocols on the nRF24L01 (the XN297 group, HonTai, FY326, ASSAN, FQ777
// and iNAV) share: the transmitter-id generator, the BK2421 probe, channel scaling, one
// transmission and its console line.
//
//   TOYQ_IdStart / TOYQ_Step    the id generator: seed, the model's fixed id, four empty steps
//   TOYQ_Channel / TOYQ_On      channel N (1-based) clamped, or whether it is switched on
//   TOYQ_Scale / TOYQ_ScaleRaw  a channel mapped onto a..b, clamped first or not
//   TOYQ_Start / TOYQ_Send      power at start; one packet on a channel, power kept current
//   TOYQ_KeepPower              the model's power again when it changed
//   TOYQ_Sum                    8-bit sum of a buffer
//   TOYQ_CrcId                  CRC-32 of the fixed id, or of the model and transmitter records
//   TOYQ_PrintPacket            "<prefix>chan 0x%02x, bind %d, data %02x" and the other bytes
//   TOYQ_Option                 option k of the model, or 0 when it is not one of the names
//   TOYQ_CrcX25                 CRC-16/X-25 of a buffer

#include "common.h"
#include "protocol/toy_nrf24l01.h"

// The generator's starting state: the family's seed B.
#define TOYQ_SEED TOY_SEED_B

u32 TOYQ_IdStart(void);
u32 TOYQ_Step(u32 *state, u8 update);

s32 TOYQ_Channel(int n);
int TOYQ_On(int n);
s32 TOYQ_Scale(int n, s32 a, s32 b);
s32 TOYQ_ScaleRaw(int n, s32 a, s32 b);

void TOYQ_Start(void);
// xn297: through the XN297 emulation, else the plain payload.
void TOYQ_Send(u8 rf_channel, u8 *packet, int len, int xn297);
void TOYQ_KeepPower(void);
u8 TOYQ_Sum(const u8 *data, int len);
u32 TOYQ_CrcId(void);
void TOYQ_PrintPacket(const char *prefix, u8 rf_channel, int bind, const u8 *packet, int len);

u8 TOYQ_Option(int k, int count);
u16 TOYQ_CrcX25(const u8 *data, int len);

#endif
