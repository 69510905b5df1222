#include "gui/gui.h"

// The object toolkit is not in yet: there are no objects to draw, select or touch.
void GUI_HandleButtons(u8 enable) {
    (void)enable;
}

void GUI_DrawScreen(void) {
    LCD_ForceUpdate();
}

void GUI_RefreshScreen(void) {
    LCD_ForceUpdate();
}

void GUI_CheckTouch(struct touch *coords, u8 long_press) {
    (void)coords;
    (void)long_press;
}

void GUI_TouchRelease(void) {}

void GUI_HandleInput(int source, int value) {
    (void)source;
    (void)value;
}
