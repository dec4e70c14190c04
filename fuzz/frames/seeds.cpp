// Writes the seed corpus of the frame fuzz target: tiny movies to decode,
// H.264 with B-frames and ProRes.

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
    return 0;
}
