#pragma once

#include "OrvelCore/tables/FilmLUT.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace orvel::fuzz {

// What every table a reader returns must satisfy; a breach aborts the run.
inline void checkTable(const FilmLUT& lut)
{
    const auto n = lut.size();
    if (n < FilmLUT::minimumSize || n > FilmLUT::maximumSize ||
        lut.rgba().size() != static_cast<std::size_t>(n * n * n))
        std::abort();
    for (int c = 0; c < 3; ++c)
        if (!(lut.domainMin()[c] < lut.domainMax()[c]) || !std::isfinite(lut.domainMin()[c]) ||
            !std::isfinite(lut.domainMax()[c]))
            std::abort();
    for (const auto& entry : lut.rgba())
        for (float value : entry)
            if (!std::isfinite(value))
                std::abort();
    const auto probe = lut.sample({std::nanf(""), lut.domainMin()[1], lut.domainMax()[2] * 2});
    (void)probe;
}

// Titles are left out: bytes that are not UTF-8 are written as U+FFFD.
inline void checkSameTable(const FilmLUT& a, const FilmLUT& b)
{
    if (a.size() != b.size() || a.domainMin() != b.domainMin() || a.domainMax() != b.domainMax() ||
        a.nativeSampling() != b.nativeSampling() || a.rgba().size() != b.rgba().size() ||
        std::memcmp(a.rgba().data(), b.rgba().data(), a.rgba().size() * sizeof(FilmLUT::Entry)) != 0)
        std::abort();
}

} // namespace orvel::fuzz
