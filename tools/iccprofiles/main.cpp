// Writes the five assignable source profiles into the folder given on the
// command line, each made from its colour space's primaries, white point and
// transfer curve.
#include "OrvelVideo/render/color/ColorSpaces.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    const std::pair<const char*, const orvel::RgbColorSpace*> profiles[] = {
        {"sRGB Profile.icc", &orvel::srgbColorSpace}, {"AdobeRGB1998.icc", &orvel::adobeRgbColorSpace},
        {"ROMM RGB.icc", &orvel::rommRgbColorSpace},  {"Display P3.icc", &orvel::displayP3ColorSpace},
        {"BetaRGB.icc", &orvel::betaRgbColorSpace},
    };
    for (const auto& [file, space] : profiles) {
        const std::vector<std::uint8_t> bytes = orvel::profileBytes(orvel::createProfile(*space).get());
        std::ofstream out(folder / file, std::ios::binary | std::ios::trunc);
        if (bytes.empty() ||
            !out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()))) {
            std::fprintf(stderr, "cannot write %s\n", (folder / file).c_str());
            return 1;
        }
    }
    return 0;
}
