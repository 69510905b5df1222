#ifndef GUI_GUI_H
#define GUI_GUI_H

// The screen object toolkit: drawing, navigation and touch routing of the current page.

#include "common.h"

void GUI_HandleButtons(u8 enable);
void GUI_DrawScreen(void);
void GUI_RefreshScreen(void);
void GUI_CheckTouch(struct touch *coords, u8 long_press);
void GUI_TouchRelease(void);
void GUI_HandleInput(int source, int value);

#endif
