#ifndef EMU_FLTK_H
#define EMU_FLTK_H

// Choices about the desktop window, made before or while it is shown.
//   EMU_SetZoom / EMU_Zoom   the screen shown 1, 2 or 3 times larger with square pixels

#define EMU_MAX_ZOOM 3

//   EMU_OpenTelemetryPanelAtStart   show the telemetry panel with the window

void EMU_SetZoom(int factor);
void EMU_OpenTelemetryPanelAtStart(void);
int EMU_Zoom(void);

#endif
