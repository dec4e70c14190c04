#pragma once

#include "OrvelCore/tables/FilmLUT.h"

#include <string>
#include <vector>

namespace orvel {

// A film look generated from five numbers, needing no files. Its id is the
// profile id recipes store; "original" is the identity look.
struct BuiltinLook {
    std::string id;
    std::string name; // also the title of the generated tables
    std::string category;
    float warmth;     // added to red and taken from blue, scaled by brightness
    float contrast;   // slope around mid-grey
    float saturation; // colour gain around the luma
    float lift;       // offset of mid-grey from 0.5
    bool monochrome;  // saturation taken as 0

    static constexpr std::int64_t tableSize = 33;

    // Three new 33³ tables for −2, 0 and +2 EV, in that order.
    std::vector<FilmLUT> tables() const;
};

struct BuiltinLooks {
    // The eight looks, built once on first use and never changed.
    static const std::vector<BuiltinLook>& all();
};

} // namespace orvel
