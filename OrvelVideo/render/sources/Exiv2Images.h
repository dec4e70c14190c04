#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include <exiv2/exiv2.hpp>

namespace orvel {

// Exiv2's reader of a whole file in memory, for the formats the application
// reads and only those, each known by its signature: JPEG, PNG, TIFF (DNG and
// the TIFF-based RAW files with it), HEIF, and the RAW containers of cameras
// (CIFF, MRW, ORF, RAF, RW2, CR3). Empty for anything else: Exiv2's other
// readers (movies, PSD, EPS, JPEG 2000 and more) trust the sizes a file
// declares and can run for minutes on a few bytes, so they are never given
// one. Exiv2 reads the bytes where they are; nothing is written back. The
// caller has run initialiseExiv2() and catches Exiv2's errors.
std::unique_ptr<Exiv2::Image> openExiv2Image(std::span<const std::uint8_t> bytes);

} // namespace orvel
