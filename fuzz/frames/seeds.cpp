// Writes the seed corpora of the frame fuzz targets: tiny movies to decode,
// H.264 with B-frames and ProRes, and for inspection also MPEG-4 Part 2,
// whose picture size only its first frame gives.

#include "tests/support/TestMovie.h"

#include <filesystem>
#include <iostream>

namespace fs = std::filesystem;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: fuzz_frames_seeds <corpus folder>\n";
        return 2;
    }
    const fs::path folder = fs::path(argv[1]) / "fuzz_segment_frames";
    fs::create_directories(folder);
    orvel::test::TestMovieSpec spec;
    spec.width = 32;
    spec.height = 16;
    spec.frameCount = 6;
    spec.keyframeInterval = 3;
    orvel::test::writeTestMovie(folder / "bframes.mov", spec);
    spec.codec = orvel::test::TestMovieSpec::Codec::prores422hq;
    orvel::test::writeTestMovie(folder / "prores.mov", spec);

    const fs::path inspection = fs::path(argv[1]) / "fuzz_clip_inspection";
    fs::create_directories(inspection);
    for (const auto& entry : fs::directory_iterator(folder))
        fs::copy_file(entry.path(), inspection / entry.path().filename(), fs::copy_options::overwrite_existing);
    spec.codec = orvel::test::TestMovieSpec::Codec::mpeg4;
    orvel::test::writeTestMovie(inspection / "mpeg4.mp4", spec);
    return 0;
}
