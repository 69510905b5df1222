#ifndef SCREEN_LCD_SCREEN_H
#define SCREEN_LCD_SCREEN_H

// Whole-screen drawing.

#include "common.h"

void LCD_Clear(unsigned int color);
void LCD_DrawUSBLogo(int lcd_width, int lcd_height);

#endif
