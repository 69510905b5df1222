#ifndef SCREEN_LCD_GFX_H
#define SCREEN_LCD_GFX_H

// Shapes and 16-bit bitmap files, drawn through the display's streaming window.
// Colours are RGB565. Every shape draws only its on-screen pixels.

#include "common.h"

// One midpoint-circle walk.
struct circle {
    int f;
    int ddF_x;
    int ddF_y;
    int x;
    int y;
};

// A window of a bitmap file; state k of a widget is the window moved down by k * height.
struct ImageMap {
    const char *file;
    u16 width;
    u16 height;
    u16 x_off;
    u16 y_off;
};

void LCD_DrawFastHLine(u16 x, u16 y, u16 w, u16 color);
void LCD_DrawFastVLine(int16_t x, int16_t y, int16_t h, uint16_t color);
// Dashes and gaps of `space` pixels, starting with a gap.
void LCD_DrawDashedHLine(int16_t x, int16_t y, int16_t w, int16_t space, uint16_t color);
void LCD_DrawDashedVLine(int16_t x, int16_t y, int16_t h, int16_t space, uint16_t color);
void LCD_DrawRect(u16 x, u16 y, u16 w, u16 h, u16 color);
void LCD_FillRect(u16 x, u16 y, u16 w, u16 h, u16 color);
void LCD_DrawLine(u16 x0, u16 y0, u16 x1, u16 y1, u16 color);
void LCD_DrawCircle(u16 x0, u16 y0, u16 r, u16 color);
void LCD_FillCircle(u16 x0, u16 y0, u16 r, u16 color);
void LCD_DrawRoundRect(u16 x, u16 y, u16 w, u16 h, u16 r, u16 color);
void LCD_FillRoundRect(u16 x, u16 y, u16 w, u16 h, u16 r, u16 color);
void LCD_DrawTriangle(u16 x0, u16 y0, u16 x1, u16 y1, u16 x2, u16 y2, u16 color);
void LCD_FillTriangle(u16 x0, u16 y0, u16 x1, u16 y1, u16 x2, u16 y2, u16 color);

// Bitmap files: RGB565, or ARGB1555 whose pixels with bit 15 clear are transparent.
u8 LCD_ImageIsTransparent(const char *file);
u8 LCD_ImageDimensions(const char *file, u16 *w, u16 *h);
// The w x h window at (x_off, y_off) of the image, drawn at (x, y); w or h below 0 stands for
// the image's own width or height.
void LCD_DrawWindowedImageFromFile(u16 x, u16 y, const char *file, s16 w, s16 h, u16 x_off,
                                   u16 y_off);
void LCD_DrawImageFromFile(u16 x, u16 y, const char *file);

#endif
