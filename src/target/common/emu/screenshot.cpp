/*
 * Turns packed RGB images into 24-bit BMP or RGB PNG files. The numbered entry points share one
 * routine that looks for the first free name, while EMU_WriteScreenshot takes a given path and
 * replaces what is there. Both routes write to a ".part" file beside the target and rename it only
 * after a successful close, so a failed write puts nothing under the final name.
 */
#include "target/common/emu/screenshot.h"
#include "common.h"

#include <errno.h>
#include <png.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#define MAX_SCREENSHOTS 1000
#define BMP_HEADER_SIZE 54

static void put_le(u8 *p, u32 value, int bytes) {
    for (int i = 0; i < bytes; i++)
        p[i] = (u8)(value >> (8 * i));
}

#define MAX_SHOT_WIDTH 4096

static int write_bmp(FILE *fh, const u8 *rgb, int width, int height) {
    if (width < 1 || width > MAX_SHOT_WIDTH || height < 1) return 0;
    // Rows are padded to a multiple of four bytes: 3 pixels take 9 bytes and are stored as 12,
    // while 320 pixels take 960 and need no padding.
    const u32 row_size = ((u32)width * 3 + 3) & ~3u;
    u8 header[BMP_HEADER_SIZE] = {'B', 'M'};
    put_le(header + 2, BMP_HEADER_SIZE + row_size * (u32)height, 4);
    put_le(header + 10, BMP_HEADER_SIZE, 4);
    put_le(header + 14, 40, 4);
    put_le(header + 18, (u32)width, 4);
    put_le(header + 22, (u32)height, 4); // rows from the bottom up
    put_le(header + 26, 1, 2);
    put_le(header + 28, 24, 2);
    put_le(header + 34, row_size * (u32)height, 4);
    if (fwrite(header, 1, sizeof(header), fh) != sizeof(header)) return 0;
    static u8 row[MAX_SHOT_WIDTH * 3 + 4];
    // Clearing once is enough for the padding, as the loop writes only the first width * 3 bytes.
    // The buffer is static, so two calls must not overlap.
    memset(row, 0, sizeof(row));
    for (int y = height - 1; y >= 0; y--) {
        const u8 *src = rgb + (size_t)y * (size_t)width * 3;
        for (int x = 0; x < width; x++) {
            // A BMP pixel is stored blue first, so red and blue change places.
            row[x * 3] = src[x * 3 + 2];
            row[x * 3 + 1] = src[x * 3 + 1];
            row[x * 3 + 2] = src[x * 3];
        }
        if (fwrite(row, 1, row_size, fh) != row_size) return 0;
    }
    return 1;
}

static int save_numbered(const char *dir, const char *stem, const u8 *rgb, int width, int height,
                         char *path, size_t path_len) {
    for (int n = 1; n < MAX_SCREENSHOTS; n++) {
        snprintf(path, path_len, "%s/%s%03d.bmp", dir, stem, n);
        if (access(path, F_OK) == 0) continue;
        char temp[4096];
        snprintf(temp, sizeof(temp), "%s.part", path);
        FILE *fh = fopen(temp, "wb");
        if (!fh) return 0;
        int ok = write_bmp(fh, rgb, width, height);
        if (fclose(fh) != 0) ok = 0;
        if (ok && rename(temp, path) == 0) return 1;
        remove(temp);
        return 0;
    }
    // path is also the caller's message: with no free number left it holds this text instead of a
    // file name.
    snprintf(path, path_len, "%s (all %d names taken)", dir, MAX_SCREENSHOTS - 1);
    return 0;
}

int EMU_SaveScreenshot(const char *dir, const uint8_t *rgb, char *path, size_t path_len) {
    return save_numbered(dir, "screenshot", rgb, LCD_WIDTH, LCD_HEIGHT, path, path_len);
}

int EMU_SaveWindowShot(const char *dir, const uint8_t *rgb, int width, int height, char *path,
                       size_t path_len) {
    return save_numbered(dir, "window", rgb, width, height, path, path_len);
}

static int write_png(FILE *fh, const u8 *rgb) {
    png_image image;
    memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = LCD_WIDTH;
    image.height = LCD_HEIGHT;
    image.format = PNG_FORMAT_RGB;
    int ok = png_image_write_to_stdio(&image, fh, 0, rgb, LCD_WIDTH * 3, NULL);
    png_image_free(&image);
    return ok;
}

int EMU_WriteScreenshot(const char *path, const uint8_t *rgb, int png) {
    char temp[4096];
    if (snprintf(temp, sizeof(temp), "%s.part", path) >= (int)sizeof(temp)) {
        errno = ENAMETOOLONG;
        return 0;
    }
    FILE *fh = fopen(temp, "wb");
    if (!fh) return 0;
    int ok = png ? write_png(fh, rgb) : write_bmp(fh, rgb, LCD_WIDTH, LCD_HEIGHT);
    if (!ok && !errno) errno = EIO;
    if (fclose(fh) != 0) ok = 0;
    if (ok && rename(temp, path) == 0) return 1;
    // remove() may change errno, and the caller is promised the reason of the failed write.
    int saved = errno;
    remove(temp);
    errno = saved;
    return 0;
}
