// Writes the seed corpus of the media fuzz targets: a contact-frame record of
// two small PNG frames, a tiny QuickTime movie carrying a log tag, and a
// small preset thumbnail JPEG, and small movies with and without sound for
// inspection and the roll's audio.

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

    // Movies for inspection and the roll's sound: QuickTime with PCM sound,
    // MPEG-4 with AAC, a turned HEVC picture without sound, sound that
    // starts late and runs past the picture.
    fs::create_directories(root / "fuzz_movie_inspection");
    fs::create_directories(root / "fuzz_roll_audio");
    orvel::test::TestMovieSpec small;
    small.width = 32;
    small.height = 18;
    small.frameCount = 3;
    small.keyframeInterval = 2;
    orvel::test::TestMovieSpec pcm = small;
    pcm.audioDuration = 0.2;
    orvel::test::TestMovieSpec late = small;
    late.audioStart = 0.05;
    late.audioDuration = 0.3;
    orvel::test::TestMovieSpec turned = small;
    turned.codec = orvel::test::TestMovieSpec::Codec::hevc;
    turned.rotation = 90;
    turned.logTransfer = "com.apple.log.apple-log";
    for (const char* target : {"fuzz_movie_inspection", "fuzz_roll_audio"}) {
        orvel::test::writeTestMovie(root / target / "pcm.mov", pcm);
        orvel::test::writeTestMovie(root / target / "aac.mp4", late);
    }
    orvel::test::writeTestMovie(root / "fuzz_movie_inspection" / "turned.mov", turned);
    orvel::test::writeTestMovie(root / "fuzz_movie_inspection" / "silent.mov", small);

    fs::create_directories(root / "fuzz_preset_thumbnail");
    orvel::Rgba8Image thumbnail{6, 4, std::vector<std::uint8_t>(6 * 4 * 4, 90)};
    std::ofstream(root / "fuzz_preset_thumbnail" / "small.jpg", std::ios::binary)
        << orvel::encodePresetThumbnail(thumbnail);
    return 0;
}
