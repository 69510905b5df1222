#ifndef PROTOCOL_SPI_AVR_PROGRAM_H
#define PROTOCOL_SPI_AVR_PROGRAM_H

// In-system programming of the multi-module switch's AVR microcontroller: the AVR serial
// programming instructions, four bytes each, on the protocol bus after SPI_AVRProgramInit has
// put it into programming mode.
//
//   AVR_StartProgram    enter programming mode; the signature, or 0
//   AVR_Erase           chip erase, checked on the first 32 words
//   AVR_Program         one page, written and read back
//   AVR_Verify          compare the flash from word 0
//   AVR_ResetFuses, AVR_SetFuses, AVR_VerifyFuses   the low fuse

#include "common.h"

u32 AVR_StartProgram(void);
int AVR_Erase(void);
int AVR_Program(u32 address, u8 *data, int pagesize);
int AVR_Verify(u8 *data, int size);
int AVR_ResetFuses(void);
int AVR_SetFuses(void);
int AVR_VerifyFuses(void);

#endif
