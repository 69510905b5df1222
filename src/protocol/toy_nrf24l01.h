#ifndef PROTOCOL_TOY_NRF24L01_H
#define PROTOCOL_TOY_NRF24L01_H

// What the nRF24L01 toy-aircraft protocols share: the two id generator seeds, the id
// derivation from the model's fixed id, the BK2421 probe that ends every chip set-up, the
// acknowledgement state of the last packet and the channel clamp.
//
//   TOY_SEED_A, TOY_SEED_B   the two fixed generator seeds of the family
//   TOY_IdGenerator          a generator state after the fixed id and the zero steps
//   TOY_ProbeBK2421          the bank switch and, on a BK2421, its bank-1 registers
//   TOY_PacketAck            PKT_PENDING / PKT_ACKED / PKT_TIMEOUT from the status flags
//   TOY_Channel              Channels[ch] clamped to +-10000
//   TOY_SwitchOn             a channel used as a switch is on above 0

#include "common.h"
#include "protocol/frsky_telemetry.h"

// Seed A is the FrSky transmitter id seed.
#define TOY_SEED_A FRSKY_TX_ID_SEED
#define TOY_SEED_B 0xB2C54A2Fu

enum { PKT_PENDING = 0, PKT_ACKED, PKT_TIMEOUT };

// seed, then the four fixed-id bytes (lowest first) when the model has one, then zero_steps
// steps fed with 0.
u32 TOY_IdGenerator(u32 seed, int zero_steps);
void TOY_ProbeBK2421(void);
int TOY_PacketAck(void);
s32 TOY_Channel(int ch);
int TOY_SwitchOn(int ch);

#endif
