// The Cineon inverse curve bundled with the application.
#include "OrvelCore/support/FileRead.h"
#include "OrvelCore/tables/CineonStreamMapping.h"
#include "fuzz/support/FuzzInput.h"

// Runs the curve decoder on arbitrary bytes; a FileReadError is an accepted result, while an
// exception of another type escapes and counts as a finding.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        (void)orvel::CineonStreamMapping::decodeInverseCurve(orvel::fuzz::textOf(data, size),
                                                             "inverse-curve.f32");
    } catch (const orvel::FileReadError&) {
    }
    return 0;
}
