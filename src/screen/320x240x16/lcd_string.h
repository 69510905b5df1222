#ifndef SCREEN_LCD_STRING_H
#define SCREEN_LCD_STRING_H

// Text in proportional bitmap fonts read from media/NAME.fon.
//
// A font is known by its index: 1 to NUM_FONTS for the names registered with
// FONT_GetFromString, 0 for none. One font file is open at a time; the glyphs are drawn in
// the text colour only, leaving the pixels under clear bits as they were.

#include "common.h"

#define NUM_FONTS     10
#define FONT_NAME_LEN 9 // 8 characters and the terminator

// Index of a font name (letter case ignored), registering it if it is new; 0 when the table
// is full or the name is unusable.
u8 FONT_GetFromString(const char *value);
// Closes the open font and forgets every registered name, the cursor and the colour.
void FONT_Reset(void);

// Selects a font and returns the previously selected index; a font that can't be opened
// leaves the previous one selected.
u8 LCD_SetFont(unsigned int idx);
u8 LCD_GetFont(void);
void LCD_SetFontColor(u16 color);

void LCD_SetXY(unsigned int x, unsigned int y);
// Character 10 starts a new line at the x given to LCD_SetXY.
void LCD_PrintChar(u32 c);
void LCD_PrintCharXY(unsigned int x, unsigned int y, u32 c);
// UTF-8 text.
void LCD_PrintString(const char *str);
void LCD_PrintStringXY(unsigned int x, unsigned int y, const char *str);

// Glyph width without the spacing pixel, and the font height.
void LCD_GetCharDimensions(u32 c, u16 *width, u16 *height);
// Widest line, each character counted with its spacing pixel; height of all lines.
void LCD_GetStringDimensions(const u8 *str, u16 *width, u16 *height);

#endif
