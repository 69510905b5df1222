#ifndef EMU_SCREENSHOT_H
#define EMU_SCREENSHOT_H

// Screenshots of the emulated screen as 24-bit BMP files, or PNG files.

#include <stddef.h>
#include <stdint.h>

// Writes the 320 x 240 RGB image to the first free "screenshotNNN.bmp" in dir and puts the
// file's path into path. Returns 1 on success, 0 when no file could be written.
int EMU_SaveScreenshot(const char *dir, const uint8_t *rgb, char *path, size_t path_len);

// The same for an RGB image of the whole window, width x height, as "windowNNN.bmp".
int EMU_SaveWindowShot(const char *dir, const uint8_t *rgb, int width, int height, char *path,
                       size_t path_len);

// Writes the image to path, replacing it, as BMP (the same file as above) or, when png is set,
// as an 8-bit RGB PNG. Returns 1 on success, 0 with errno set.
int EMU_WriteScreenshot(const char *path, const uint8_t *rgb, int png);

#endif
