#ifndef SCREEN_LCD_STRING_H
#define SCREEN_LCD_STRING_H

// Fonts and text.

#include "common.h"

u8 LCD_SetFont(unsigned int idx);
void LCD_SetFontColor(u16 color);

#endif
