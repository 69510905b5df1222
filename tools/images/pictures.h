#ifndef TOOLS_IMAGES_PICTURES_H
#define TOOLS_IMAGES_PICTURES_H

// The pictures we ship, drawn from code, and the built-in USB picture.

#include "manifest.h"
#include "raster.h"

#include <cstdint>
#include <string>
#include <vector>

namespace img {

// The palette of the screen: a dark slate background and one accent colour.
namespace palette {
constexpr uint32_t kHeaderTop = 0x1E2637;
constexpr uint32_t kHeaderBottom = 0x171D2A;
constexpr uint32_t kBodyTop = 0x131823;
constexpr uint32_t kBodyBottom = 0x0B0E15;
constexpr uint32_t kAccent = 0x2BB5E8;
constexpr uint32_t kAccentDim = 0x1B6F8F;
constexpr uint32_t kAccentDeep = 0x12465B;
constexpr uint32_t kSurfaceTop = 0x2C374A;
constexpr uint32_t kSurfaceBottom = 0x212A39;
constexpr uint32_t kBorder = 0x3E4B63;
constexpr uint32_t kField = 0x0D1118;
constexpr uint32_t kInk = 0xE6ECF2;
constexpr uint32_t kMuted = 0x6F7B90;
constexpr uint32_t kDark = 0x0A0F18;
} // namespace palette

struct Picture {
    const PictureSize *size;
    Canvas canvas;
    Color matte; // what the picture is drawn on
    bool dither;
};

std::vector<Picture> MakePictures();

#define USB_LOGO_WIDTH     300
#define USB_LOGO_HEIGHT    134
#define USB_LOGO_RUN_BYTES 622

// The USB picture as the firmware keeps it: width, height and run count (16-bit big-endian),
// then one byte per run (bit 7 white, bits 6-0 length). Empty when the picture cannot be coded
// in exactly USB_LOGO_RUN_BYTES runs.
std::vector<uint8_t> MakeUsbLogo();
// The C++ definition of that block, as it stands in the firmware.
std::string UsbLogoSource(const std::vector<uint8_t> &logo);

} // namespace img

#endif
