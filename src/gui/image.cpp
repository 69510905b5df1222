/*
 * Fills, draws and updates a bitmap window that can also react to touch. Creation and change both
 * store the path pointer with a checksum of its text, and a later change compares these with the
 * new request to skip needless redraws. The path string is not copied, so it must outlive the
 * object.
 */
#include "gui/image.h"

#include <string.h>

// Static prototypes
static void _GUI_ChangeImage(struct guiImage *image, const char *file, u16 x_off, u16 y_off,
                             u8 replace);
static u32 path_crc(const char *file);

guiObject_t *GUI_CreateImageOffset(guiImage_t *image, u16 x, u16 y, u16 width, u16 height,
                                   u16 x_off, u16 y_off, const char *file, imageCallback_t CallBack,
                                   const void *cb_data) {
    memset(image, 0, sizeof(*image));
    guiObject_t *obj = &image->header;
    // Without a callback the image is not selectable, so button navigation passes it by.
    gui_place_object(obj, x, y, width, height, Image,
                     (u8)((file && LCD_ImageIsTransparent(file) ? OBJ_TRANSPARENT : 0) |
                          (CallBack ? OBJ_SELECTABLE : 0)));
    image->file = file;
    image->x_off = x_off;
    image->y_off = y_off;
    image->crc = path_crc(file);
    image->callback = CallBack;
    image->cb_data = cb_data;
    return obj;
}

void GUI_DrawImage(guiObject_t *obj) {
    guiImage_t *image = (guiImage_t *)obj;
    if (!image->file) return;
    LCD_DrawWindowedImageFromFile(obj->box.x, obj->box.y, image->file, (s16)obj->box.width,
                                  (s16)obj->box.height, image->x_off, image->y_off);
}

u8 GUI_TouchImage(guiObject_t *obj, struct touch *coords, s8 press_type) {
    (void)coords;
    guiImage_t *image = (guiImage_t *)obj;
    if (image->callback) image->callback(obj, press_type, image->cb_data);
    return 1;
}

void GUI_ChangeImage(struct guiImage *image, const char *file, u16 x_off, u16 y_off) {
    _GUI_ChangeImage(image, file, x_off, y_off, 0);
}

void GUI_ReplaceImage(struct guiImage *image, const char *file, u16 x_off, u16 y_off) {
    _GUI_ChangeImage(image, file, x_off, y_off, 1);
}

static void _GUI_ChangeImage(struct guiImage *image, const char *file, u16 x_off, u16 y_off,
                             u8 replace) {
    u32 crc = path_crc(file);
    // The pointer alone cannot show that a buffer was refilled, hence the checksum test beside it.
    if (image->file == file && image->crc == crc && image->x_off == x_off && image->y_off == y_off)
        return;
    struct guiBox *box = &image->header.box;
    u16 w, h;
    // If the size cannot be read, the box keeps its old size. From 100x80 to 60x50, a 100x30 strip
    // is erased below, then a 40x50 strip at the right, so the strips do not overlap.
    if (replace && file && LCD_ImageDimensions(file, &w, &h)) {
        if (h < box->height)
            GUI_DrawBackground(box->x, (u16)(box->y + h), box->width, (u16)(box->height - h));
        if (w < box->width)
            GUI_DrawBackground((u16)(box->x + w), box->y, (u16)(box->width - w),
                               h < box->height ? h : box->height);
        box->width = w;
        box->height = h;
    }
    image->file = file;
    image->crc = crc;
    image->x_off = x_off;
    image->y_off = y_off;
    // Transparency belongs to the file, so it is worked out again before the redraw.
    OBJ_SET_FLAG(&image->header, OBJ_TRANSPARENT, file && LCD_ImageIsTransparent(file));
    _GUI_Redraw(&image->header);
}

static u32 path_crc(const char *file) {
    return file ? Crc(file, (u32)strlen(file)) : 0;
}
