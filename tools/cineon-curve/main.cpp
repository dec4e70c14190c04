// Writes the Cineon inverse curve: 65 little-endian 32-bit floats, sample i
// being the linear value of the code value cv = i * 1023 / 64.
//
// The published Cineon log-to-linear relation, with reference white 685,
// reference black 95, 0.002 density per code value and a negative-film gamma
// of 0.6:
//
//     g(cv)   = 10 ^ ((cv - 685) * 0.002 / 0.6)
//     lin(cv) = (g(cv) - g(95)) / (1 - g(95))
//
// so reference black maps to 0 and reference white to 1; code values below
// black give small negative values and those above white values above 1
// (the working range is extended, nothing is clipped).
//
// Usage: orvel-cineon-curve <output file>

#include "OrvelCore/support/AtomicFile.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

namespace {

constexpr int sampleCount = 65;
constexpr double maximumCode = 1023.0;
constexpr double referenceWhite = 685.0;
constexpr double referenceBlack = 95.0;
constexpr double densityPerCode = 0.002;
constexpr double negativeGamma = 0.6;

double logToLinear(double code)
{
    const auto gain = [](double cv) {
        return std::pow(10.0, (cv - referenceWhite) * densityPerCode / negativeGamma);
    };
    const double black = gain(referenceBlack);
    return (gain(code) - black) / (1.0 - black);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
        return 2;
    }
    try {
        const std::filesystem::path output = argv[1];
        std::filesystem::create_directories(output.parent_path());
        std::string bytes;
        for (int i = 0; i < sampleCount; ++i) {
            const double code = i * maximumCode / (sampleCount - 1);
            const auto word = std::bit_cast<std::uint32_t>(static_cast<float>(logToLinear(code)));
            for (int b = 0; b < 4; ++b)
                bytes.push_back(static_cast<char>((word >> (8 * b)) & 0xFF));
        }
        orvel::writeFileAtomically(output, bytes);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "orvel-cineon-curve: %s\n", error.what());
        return 1;
    }
    return 0;
}
