// check_images ROOT [PREVIEW_DIR]: draws every picture of the manifest from ROOT through the
// firmware on the simulated host. Fails when a picture has the wrong size or kind, prints a
// console message, draws nothing, or when ROOT holds a picture the manifest does not know.
// With PREVIEW_DIR, also writes the screens it drew as PPM files, to be looked at.

#include "manifest.h"
#include "screen/320x240x16/lcd_gfx.h"
#include "target/sim/sim.h"

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>

namespace {

const u16 kMarker = 0xF81F; // a colour no picture uses, to see what was drawn

int failures = 0;

void fail(const std::string &what) {
    fprintf(stderr, "FAIL: %s\n", what.c_str());
    failures++;
}

// Clears the console after reading it, so that a message is charged to one picture or tile and not
// again to the next.
void check_console(const std::string &what) {
    std::string out = sim::Console();
    if (!out.empty()) fail(what + " printed: " + out);
    sim::ClearConsole();
}

// The marker in the form sim::Pixel returns, eight bits per colour. The five red and five blue
// bits of 0xF81F are all set, and 31 << 3 is 0xF8. Change this together with kMarker, or untouched
// pixels will count as drawn.
u32 marker_rgb() {
    return 0xF800F8;
}

// Pixels of the w x h area at (0, 0) that no longer show the marker.
int changed_pixels(int w, int h) {
    // Areas larger than the screen are cut to it. A pixel that a transparent picture leaves out
    // still shows the marker and is not counted, so 0 means that nothing visible was drawn.
    int n = 0;
    for (int y = 0; y < h && y < LCD_HEIGHT; y++)
        for (int x = 0; x < w && x < LCD_WIDTH; x++)
            if (sim::Pixel(x, y) != marker_rgb()) n++;
    return n;
}

// Compares the file with its manifest entry, then draws it tile by tile and once whole. A wrong
// size or kind does not stop the drawing; only unreadable dimensions do.
void check_picture(const PictureSize &p) {
    std::string name = p.path;
    u16 w = 0, h = 0;
    if (!LCD_ImageDimensions(p.path, &w, &h)) {
        fail(name + ": dimensions cannot be read");
        // The failure is already recorded, so the messages that came with it are dropped and do
        // not fall on the next picture.
        sim::ClearConsole();
        return;
    }
    if (w != p.width || h != p.height)
        fail(name + ": is " + std::to_string(w) + " x " + std::to_string(h) + ", expected " +
             std::to_string(p.width) + " x " + std::to_string(p.height));
    // The result is compared as a number, so it must be exactly 0 or 1.
    if (LCD_ImageIsTransparent(p.path) != (p.transparent ? 1 : 0))
        fail(name + (p.transparent ? ": is not transparent" : ": is transparent"));
    check_console(name);
    // Each tile on its own, as the widgets draw them.
    for (int ty = 0; ty + p.tile_h <= p.height; ty += p.tile_h) {
        // Visits whole tiles only: a 96 x 48 picture with 96 x 24 tiles gives two, at rows 0 and
        // 24, while a remainder smaller than a tile is passed over. Tile sizes in the manifest
        // must be above 0, or these loops would not end.
        for (int tx = 0; tx + p.tile_w <= p.width; tx += p.tile_w) {
            std::string tile =
                name + " tile (" + std::to_string(tx) + ", " + std::to_string(ty) + ")";
            // Repainted for each tile, or the pixels of the previous one would count as drawn by
            // this one.
            LCD_FillRect(0, 0, LCD_WIDTH, LCD_HEIGHT, kMarker);
            // Read after the fill, so that the fill cannot add to the difference checked below.
            u32 before = sim::PixelsDrawn();
            LCD_DrawWindowedImageFromFile(0, 0, p.path, (s16)p.tile_w, (s16)p.tile_h, (u16)tx,
                                          (u16)ty);
            check_console(tile);
            int changed = changed_pixels(p.tile_w, p.tile_h);
            bool blank_allowed = name == "media/toggle0.bmp" && tx == 0; // "no icon"
            if (changed == 0 && !blank_allowed) fail(tile + ": draws nothing");
            if (blank_allowed && changed != 0) fail(tile + ": the empty icon is not empty");
            // The colour comparison alone would accept a tile with gaps. An opaque tile must add
            // exactly its area to the counter, 992 for 32 x 31, so both missing and repeated
            // pixels show up.
            if (!p.transparent && sim::PixelsDrawn() - before != (u32)(p.tile_w * p.tile_h))
                fail(tile + ": an opaque picture left pixels out");
        }
    }
    // Only console messages are checked for the whole picture; its pixels are not compared.
    LCD_DrawImageFromFile(0, 0, p.path);
    check_console(name + " drawn whole");
}

// The directory must already exist, since fopen does not create it. A file that cannot be opened
// counts as a failure of the run.
void write_ppm(const std::string &path) {
    FILE *fh = fopen(path.c_str(), "wb");
    if (!fh) {
        fail("cannot write " + path);
        return;
    }
    fprintf(fh, "P6\n%d %d\n255\n", LCD_WIDTH, LCD_HEIGHT);
    for (int y = 0; y < LCD_HEIGHT; y++) {
        for (int x = 0; x < LCD_WIDTH; x++) {
            // The pixel is 0xRRGGBB, and the P6 format wants the bytes in the order red, green,
            // blue, row by row from the top.
            u32 p = sim::Pixel(x, y);
            fputc((int)(p >> 16) & 0xFF, fh);
            fputc((int)(p >> 8) & 0xFF, fh);
            fputc((int)p & 0xFF, fh);
        }
    }
    fclose(fh);
}

// Screens made of the pictures, laid out roughly as the pages use them.
void write_previews(const std::string &dir) {
    LCD_DrawImageFromFile(0, 0, "media/backgrnd.bmp");
    const char *header[] = {"media/exit.bmp",     "media/options.bmp",  "media/prevpage.bmp",
                            "media/nextpage.bmp", "media/chansico.bmp", "media/modelico.bmp",
                            "media/orderico.bmp", "media/lay_add.bmp",  "media/lay_cfg.bmp"};
    for (int i = 0; i < 6; i++)
        LCD_DrawWindowedImageFromFile(32 * i, 0, header[i], 32, 31, 0, 0);
    LCD_DrawWindowedImageFromFile(225, 4, "media/txpower.bmp", 48, 24, 5 * 48, 0);
    LCD_DrawWindowedImageFromFile(270, 1, "media/bat.bmp", 48, 22, 0, 0);
    // Odd icons take their source from row 31, the second tile down, so both rows appear side by
    // side. The last icon starts at 4 + 34 * 8 = 276 and ends within the 320 columns.
    for (int i = 0; i < 9; i++)
        LCD_DrawWindowedImageFromFile(4 + 34 * i, 36, header[i], 32, 31, 0, i % 2 ? 31 : 0);
    LCD_DrawWindowedImageFromFile(4, 72, "media/btn96_24.bmp", 96, 24, 0, 0);
    LCD_DrawWindowedImageFromFile(104, 72, "media/btn96_24.bmp", 96, 24, 0, 24);
    LCD_DrawWindowedImageFromFile(204, 72, "media/btn48_24.bmp", 48, 24, 0, 0);
    LCD_DrawWindowedImageFromFile(256, 72, "media/btn48_24.bmp", 48, 24, 0, 24);
    LCD_DrawWindowedImageFromFile(4, 100, "media/btn96_16.bmp", 96, 16, 0, 0);
    LCD_DrawWindowedImageFromFile(104, 100, "media/btn64_16.bmp", 64, 16, 0, 16);
    LCD_DrawWindowedImageFromFile(172, 100, "media/btn48_16.bmp", 48, 16, 0, 0);
    LCD_DrawWindowedImageFromFile(224, 100, "media/btn32_16.bmp", 32, 16, 0, 16);
    LCD_DrawWindowedImageFromFile(20, 120, "media/btn_menu.bmp", 280, 24, 0, 0);
    LCD_DrawWindowedImageFromFile(20, 146, "media/btn_menu.bmp", 280, 24, 0, 24);
    // Value selectors: left arrow, middle, right arrow.
    struct {
        int y;
        const char *middle;
        int width;
    } selectors[] = {{174, "media/spin192.bmp", 192},
                     {194, "media/spinp96.bmp", 96},
                     {214, "media/spin64.bmp", 64}};
    // The middle starts at 20, right after the 16 pixel arrow at 4, and the right arrow follows
    // it: at 212 for a width of 192. Each width must therefore match its picture.
    for (auto &s : selectors) {
        LCD_DrawWindowedImageFromFile(4, (u16)s.y, "media/arrows16.bmp", 16, 16, 48, 0);
        LCD_DrawImageFromFile(20, (u16)s.y, s.middle);
        LCD_DrawWindowedImageFromFile((u16)(20 + s.width), (u16)s.y, "media/arrows16.bmp", 16, 16,
                                      32, 16);
    }
    LCD_DrawImageFromFile(150, 194, "media/spin96.bmp");
    LCD_DrawImageFromFile(150, 214, "media/spinp64.bmp");
    LCD_DrawImageFromFile(230, 214, "media/spinp32.bmp");
    LCD_DrawImageFromFile(270, 194, "media/arrows16.bmp");
    write_ppm(dir + "/preview_widgets.ppm");

    LCD_DrawImageFromFile(0, 0, "media/backgrnd.bmp");
    LCD_DrawImageFromFile(4, 36, "modelico/heli.bmp");
    LCD_DrawImageFromFile(112, 36, "modelico/plane.bmp");
    LCD_DrawImageFromFile(220, 36, "modelico/multi.bmp");
    LCD_DrawImageFromFile(4, 138, "media/noicon.bmp");
    // Eight tiles in two rows of four: tile 5 comes from source column 240 and lands at (160,
    // 168).
    for (int i = 0; i < 8; i++)
        LCD_DrawWindowedImageFromFile((u16)(108 + 52 * (i % 4)), (u16)(140 + 28 * (i / 4)),
                                      "media/txpower.bmp", 48, 24, (u16)(48 * i), 0);
    LCD_DrawImageFromFile(108, 200, "media/bat.bmp");
    write_ppm(dir + "/preview_models.ppm");

    const struct {
        const char *file;
        int count;
    } toggles[] = {{"media/toggle0.bmp", TOGGLE0_ICONS},
                   {"media/toggle1.bmp", TOGGLE1_ICONS},
                   {"media/toggle2.bmp", TOGGLE2_ICONS},
                   {"media/toggle3.bmp", TOGGLE3_ICONS}};
    const int per_page = 9 * 6;
    int n = 0, page = 0;
    for (auto &t : toggles) {
        // The count n runs on across the four sheets, so a page of 54 icons can hold the end of
        // one sheet and the start of the next.
        for (int i = 0; i < t.count; i++, n++) {
            if (n % per_page == 0) {
                // A page is written when the icon after it arrives: n = 54 writes page 0 and then
                // starts a new background. At n = 0 there is nothing to write yet.
                if (n) write_ppm(dir + "/preview_toggles" + std::to_string(page++) + ".ppm");
                LCD_DrawImageFromFile(0, 0, "media/backgrnd.bmp");
            }
            // The place on the page, nine to a row: k = 13 is column 4 of row 1, drawn at (142,
            // 69).
            int k = n % per_page;
            LCD_DrawWindowedImageFromFile((u16)(2 + 35 * (k % 9)), (u16)(34 + 35 * (k / 9)), t.file,
                                          32, 31, (u16)(32 * i), 0);
        }
    }
    // The loop writes a page only once another begins, so the last one, full or not, is written
    // here.
    write_ppm(dir + "/preview_toggles" + std::to_string(page) + ".ppm");

    LCD_DrawImageFromFile(0, 0, "media/backgrnd.bmp");
    u16 w = 0, h = 0;
    LCD_ImageDimensions("media/splash.bmp", &w, &h);
    // Centres the picture by its real size: a width of 200 starts at column 60.
    LCD_DrawImageFromFile((u16)((320 - w) / 2), (u16)((240 - h) / 2), "media/splash.bmp");
    write_ppm(dir + "/preview_splash.ppm");
    // Messages from the preview drawing are dropped and do not fail the run.
    sim::ClearConsole();
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: %s ROOT [PREVIEW_DIR]\n", argv[0]);
        return 2;
    }
    // Both paths are made absolute before chdir, after which a relative PREVIEW_DIR would be
    // looked up under ROOT.
    std::string preview = argc == 3 ? std::filesystem::absolute(argv[2]).string() : "";
    std::string root = std::filesystem::absolute(argv[1]).string();
    sim::Reset();
    // The manifest paths and the directory scan below are relative, such as media/bat.bmp, so ROOT
    // has to be the working directory first.
    if (chdir(root.c_str()) != 0) {
        fprintf(stderr, "no file system at %s\n", argv[1]);
        return 1;
    }
    std::set<std::string> known;
    for (const PictureSize &p : kPictures) {
        check_picture(p);
        known.insert(p.path);
    }
    // The reverse check, for files without a manifest entry. It looks at these two directories but
    // not below them, and only at names ending in .bmp in lower case.
    for (const char *dir : {"media", "modelico"}) {
        for (const auto &entry : std::filesystem::directory_iterator(dir)) {
            std::string path = std::string(dir) + "/" + entry.path().filename().string();
            if (entry.path().extension() == ".bmp" && !known.count(path))
                fail(path + ": not a picture the pages know");
        }
    }
    // Runs even when checks have failed, and before the count is read, so that a preview that
    // cannot be opened for writing also gives exit status 1.
    if (!preview.empty()) write_previews(preview);
    if (failures) return 1;
    printf("%zu pictures draw cleanly\n", known.size());
    return 0;
}
