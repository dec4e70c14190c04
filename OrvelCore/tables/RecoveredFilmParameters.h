#pragma once

#include <cstdint>

namespace orvel {

// Uniform record of the native film-profile kernel, copied byte for byte into
// its parameter buffer.
struct RecoveredFilmParameters {
    float opacity = 1;
    float isoIndex = 0;      // exposure in EV, −2 (under table) … +2 (over table)
    float mixingOpacity = 1; // exp(−2·isoIndex²): weight of the normal table
    std::uint32_t compressionEnabled = 0;
    float compressionImpact = 1;
    std::uint32_t compensatePaper = 0;

    static RecoveredFilmParameters atExposure(float exposure, float opacity, bool compressionEnabled,
                                              float compressionImpact, bool compensatePaper);
};
static_assert(sizeof(RecoveredFilmParameters) == 24);

} // namespace orvel
