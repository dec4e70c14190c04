// An ICC profile embedded in a photograph: opened with Little CMS, named,
// and applied to a few grey and colour pixels.
#include "OrvelCore/imaging/FloatImage.h"
#include "OrvelVideo/render/color/ColorConversion.h"
#include "OrvelVideo/render/color/ColorSpaces.h"
#include "fuzz/support/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const orvel::ProfileHandle profile = orvel::openProfile(orvel::fuzz::bytesOf(data, size));
    if (!profile)
        return 0;
    (void)orvel::profileDescription(profile.get());
    for (const bool gray : {false, true}) {
        orvel::FloatImage pixels(3, 2);
        for (std::int64_t i = 0; i < 3 * 2 * 4; ++i)
            pixels.data()[i] = float(i % 5) / 4.0f;
        orvel::convertToEngineEncoding(pixels, gray, profile.get());
    }
    return 0;
}
