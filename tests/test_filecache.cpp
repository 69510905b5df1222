// Pictures are kept in memory after their first use; what is drawn must not depend on whether a
// picture is held, streamed because the pool is full, written anew or missing at first.

#include "sim_fixture.h"
#include "screen/320x240x16/filecache.h"
#include "screen/320x240x16/lcd_gfx.h"

#include <string>

namespace {

// A plain RGB565 file of one colour, bottom row first.
std::string solid_bmp(int w, int h, u16 colour) {
    size_t stride = ((size_t)w * 2 + 3) & ~(size_t)3;
    std::string b(54 + stride * (size_t)h, '\0');
    auto put = [&](size_t at, u32 v, int bytes) {
        for (int i = 0; i < bytes; i++)
            b[at + (size_t)i] = (char)(v >> (8 * i));
    };
    b[0] = 'B', b[1] = 'M';
    put(2, (u32)b.size(), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, (u32)w, 4);
    put(22, (u32)h, 4);
    put(26, 1, 2);
    put(28, 16, 2);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            put(54 + stride * (size_t)y + 2 * (size_t)x, colour, 2);
    return b;
}

u32 rgb(u16 c) {
    return (u32)((c >> 8) & 0xF8) << 16 | (u32)((c >> 3) & 0xFC) << 8 | ((c << 3) & 0xF8);
}

class FileCache : public SimTest {
  protected:
    void SetUp() override {
        SimTest::SetUp();
        sim::MakeFileSystem();
        FS_Mount(NULL, NULL);
    }
};

TEST_F(FileCache, PicturesBeyondThePoolAreStillDrawn) {
    // Four full screens are more than the pool holds: the last ones are read from the file
    // system each time, and every one is drawn whole, twice.
    const u16 colours[] = {0xF800, 0x07E0, 0x001F, 0xFFE0, 0xF81F};
    const size_t file_size = solid_bmp(LCD_WIDTH, LCD_HEIGHT, 0).size();
    ASSERT_GT(file_size * 5, (size_t)FCACHE_POOL_BYTES);
    for (int round = 0; round < 2; round++) {
        for (int i = 0; i < 5; i++) {
            std::string name = "media/screen" + std::to_string(i) + ".bmp";
            if (round == 0) sim::WriteFile(name, solid_bmp(LCD_WIDTH, LCD_HEIGHT, colours[i]));
            u32 before = sim::PixelsDrawn();
            LCD_DrawImageFromFile(0, 0, name.c_str());
            EXPECT_EQ(sim::PixelsDrawn() - before, (u32)(LCD_WIDTH * LCD_HEIGHT)) << name;
            EXPECT_EQ(sim::Pixel(0, 0), rgb(colours[i])) << name;
            EXPECT_EQ(sim::Pixel(LCD_WIDTH - 1, LCD_HEIGHT - 1), rgb(colours[i])) << name;
        }
    }
}

TEST_F(FileCache, AWrittenOrNewFileIsReadAgain) {
    LCD_DrawImageFromFile(0, 0, "media/late.bmp"); // missing: remembered as missing
    EXPECT_EQ(sim::Pixel(0, 0), 0u);
    sim::WriteFile("media/late.bmp", solid_bmp(8, 8, 0xF800));
    LCD_DrawImageFromFile(0, 0, "media/late.bmp");
    EXPECT_EQ(sim::Pixel(0, 0), rgb(0xF800));
    sim::WriteFile("media/late.bmp", solid_bmp(8, 8, 0x001F));
    LCD_DrawImageFromFile(0, 0, "media/late.bmp");
    EXPECT_EQ(sim::Pixel(7, 7), rgb(0x001F));
    sim::RemoveFile("media/late.bmp");
    sim::ClearConsole();
    LCD_DrawImageFromFile(0, 0, "media/late.bmp");
    EXPECT_NE(sim::Console().find("Image not found"), std::string::npos);
}

} // namespace
