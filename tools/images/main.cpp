// tavrin-images: draws the pictures we ship into a file-system root.
//
//   tavrin-images ROOT          writes ROOT/media/*.bmp and ROOT/modelico/*.bmp
//   tavrin-images --usb-logo    prints the firmware's USB picture constant

#include "pictures.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

// The exit status is 0 on success, 1 when something can't be made or written, and 2 for a wrong
// command line.
int main(int argc, char **argv) {
    if (argc == 2 && strcmp(argv[1], "--usb-logo") == 0) {
        std::vector<uint8_t> logo = img::MakeUsbLogo();
        if (logo.empty()) return 1;
        fputs(img::UsbLogoSource(logo).c_str(), stdout);
        return 0;
    }
    // A single argument that starts with a dash is refused too, so a mistyped option never becomes
    // a directory name.
    if (argc != 2 || argv[1][0] == '-') {
        fprintf(stderr, "usage: %s ROOT | --usb-logo\n", argv[0]);
        return 2;
    }
    std::string root = argv[1];
    std::error_code ec;
    for (const char *dir : {"media", "modelico"}) {
        std::filesystem::create_directories(root + "/" + dir, ec);
        if (ec) {
            fprintf(stderr, "cannot create %s/%s: %s\n", root.c_str(), dir, ec.message().c_str());
            return 1;
        }
    }
    // MakePictures draws and checks the whole set before the loop body runs, so a mismatch with
    // the manifest ends the program before any bitmap is written.
    for (const img::Picture &p : img::MakePictures()) {
        std::string path = root + "/" + p.size->path;
        if (!img::WriteBmp(path, p.canvas, p.size->transparent, p.matte, p.dither)) {
            fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
