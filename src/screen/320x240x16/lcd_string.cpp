#include "screen/320x240x16/lcd_string.h"

static unsigned int current_font;
static u16 font_color;

u8 LCD_SetFont(unsigned int idx) {
    u8 previous = (u8)current_font;
    current_font = idx;
    return previous;
}

void LCD_SetFontColor(u16 color) { font_color = color; }
