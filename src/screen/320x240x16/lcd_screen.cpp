#include "screen/320x240x16/lcd_screen.h"

void LCD_Clear(unsigned int color) {
    LCD_DrawStart(0, 0, LCD_WIDTH - 1, LCD_HEIGHT - 1, DRAW_NWSE);
    for (int i = 0; i < LCD_WIDTH * LCD_HEIGHT; i++) LCD_DrawPixel(color);
    LCD_DrawStop();
}

// The USB picture comes with the other built-in images.
void LCD_DrawUSBLogo(int lcd_width, int lcd_height) {
    (void)lcd_width;
    (void)lcd_height;
}
