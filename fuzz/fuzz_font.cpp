// Font files of any bytes: selecting, drawing and measuring never read past a buffer, crash
// or hang. The first input byte picks the text, the rest is the font file.

#include "target/sim/sim.h"
#include "screen/320x240x16/lcd_string.h"

#include <string>

namespace {

const char *const kTexts[] = {
    "AB\nC",
    "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
    "\x80\xFF\xFE\n\n",
    "Z\xE2\x82",
    "The quick brown fox\njumps over the lazy dog 0123456789",
};

bool ready = false;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!ready) {
        sim::Reset();
        sim::MakeFileSystem();
        FS_Mount(NULL, NULL);
        ready = true;
    }
    if (size == 0) return 0;
    const char *text = kTexts[data[0] % (sizeof(kTexts) / sizeof(kTexts[0]))];
    FONT_Reset();
    sim::ClearConsole();
    sim::WriteFile("media/fuzz.fon", std::string((const char *)data + 1, size - 1));
    LCD_SetFont(FONT_GetFromString("fuzz"));
    LCD_SetFontColor(0xFFFF);
    LCD_PrintStringXY(data[0] % 8 * 40, data[0] / 8 % 8 * 30, text);
    LCD_PrintCharXY(310, 230, data[0]);
    u16 w, h;
    LCD_GetStringDimensions((const u8 *)text, &w, &h);
    LCD_GetCharDimensions(data[0], &w, &h);
    return 0;
}
