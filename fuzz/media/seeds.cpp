// Writes the seed corpus of the media fuzz targets: a contact-frame record of
// two small PNG frames, a tiny QuickTime movie carrying a log tag, and a
// small preset thumbnail JPEG.

#include "OrvelCore/support/Png.h"
#include "OrvelVideo/media/BinaryPlist.h"
#include "OrvelVideo/media/VideoPresetCache.h"
#include "tests/support/TestMovie.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <vector>

namespace fs = std::filesystem;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: fuzz_media_seeds <corpus folder>\n";
        return 2;
    }
    const fs::path root = argv[1];
    fs::create_directories(root / "fuzz_contact_frames");
    fs::create_directories(root / "fuzz_movie_atoms");

    std::vector<std::uint8_t> pixels(4 * 4 * 3, 128);
    const std::string png = orvel::encodePng8(4, 3, 4, pixels.data());
    orvel::PlistValue record;
    record.kind = orvel::PlistValue::Kind::dictionary;
    record.keys = {"frames"};
    record.items.push_back(
        orvel::PlistValue::array({orvel::PlistValue::data(png), orvel::PlistValue::data(png)}));
    std::ofstream(root / "fuzz_contact_frames" / "two-frames.orvelthumbs", std::ios::binary)
        << orvel::encodeBinaryPlist(record);

    orvel::test::TestMovieSpec spec;
    spec.width = 16;
    spec.height = 16;
    spec.frameCount = 2;
    spec.logTransfer = "com.apple.log.apple-log";
    orvel::test::writeTestMovie(root / "fuzz_movie_atoms" / "tagged.mov", spec);

    fs::create_directories(root / "fuzz_preset_thumbnail");
    orvel::Rgba8Image thumbnail{6, 4, std::vector<std::uint8_t>(6 * 4 * 4, 90)};
    std::ofstream(root / "fuzz_preset_thumbnail" / "small.jpg", std::ios::binary)
        << orvel::encodePresetThumbnail(thumbnail);
    return 0;
}
