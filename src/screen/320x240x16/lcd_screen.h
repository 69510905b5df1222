#ifndef SCREEN_LCD_SCREEN_H
#define SCREEN_LCD_SCREEN_H

// Whole-screen drawing and the built-in run-length pictures.

#include "common.h"

void LCD_Clear(unsigned int color);
// Streams run-length bytes into the window the caller opened: bits 6-0 of a byte are the
// length of a run, bit 7 gives its colour (1: color, 0: black).
void LCD_DrawRLE(const u8 *data, int len, u32 color);
// The USB picture, white on black, centred on a screen of the given size.
void LCD_DrawUSBLogo(int lcd_width, int lcd_height);

#endif
