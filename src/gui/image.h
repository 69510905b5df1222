#ifndef GUI_IMAGE_H
#define GUI_IMAGE_H

// A window of a bitmap file, optionally touchable.

#include "gui/gui.h"

typedef void (*imageCallback_t)(guiObject_t *obj, s8 press_type, const void *data);

typedef struct guiImage {
    guiObject_t header;
    const char *file;
    u16 x_off;
    u16 y_off;
    u32 crc; // of the path text, so a reused path buffer with a new path is noticed
    imageCallback_t callback;
    const void *cb_data;
} guiImage_t;

guiObject_t *GUI_CreateImageOffset(guiImage_t *image, u16 x, u16 y, u16 width, u16 height,
                                   u16 x_off, u16 y_off, const char *file, imageCallback_t CallBack,
                                   const void *cb_data);
#define GUI_CreateImage(image, x, y, w, h, file)                                                   \
    GUI_CreateImageOffset(image, x, y, w, h, 0, 0, file, NULL, NULL)
void GUI_DrawImage(guiObject_t *obj);
u8 GUI_TouchImage(guiObject_t *obj, struct touch *coords, s8 press_type);
// Shows another file or window; nothing happens when path, path text and window are the same.
void GUI_ChangeImage(struct guiImage *image, const char *file, u16 x_off, u16 y_off);
// The same, and the object takes the size of the new file, erasing what it no longer covers.
void GUI_ReplaceImage(struct guiImage *image, const char *file, u16 x_off, u16 y_off);

#endif
