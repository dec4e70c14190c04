#pragma once

#include "OrvelVideo/media/VideoInputSettings.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orvel {

// Reads up to `size` bytes at `offset` into `out`; gives how many it read
// (fewer only at the end of the file or on a failure).
using MovieByteReader = std::function<std::size_t(std::uint64_t offset, char* out, std::size_t size)>;

// The camera log identifier of a QuickTime/MPEG-4 file: FFmpeg does not hand
// out the sample description's log transfer function, so the atoms are read
// here, moov / trak (the first whose handler is "vide") / mdia / minf / stbl /
// stsd, and the child atoms of that description's first sample entry.
//
// Assumed layout (no recording that carries it could be examined, so the
// reading is deliberately loose): the identifier is ASCII text filling the
// payload of one child atom of the visual sample entry, after an optional
// zero version-and-flags field and before optional NUL padding. The atom's
// type is not relied on: the first child atom under 1 KiB whose payload is
// such a text, other than the known binary configuration atoms, gives the
// identifier.
//
// Every atom size and offset is checked against its parent and the file; at
// most 65,536 atoms are looked at. Nothing when there is no such text.
std::optional<std::string> sampleEntryLogText(std::uint64_t fileSize, const MovieByteReader& read);
std::optional<std::string> sampleEntryLogText(std::string_view file);

// The camera input an identifier stands for: "apple-wide-gamut" anywhere in
// it is Apple Log 2, otherwise "apple-log" is Apple Log, anything else (and
// no identifier) Rec.709.
VideoInput cameraInputFromLogText(const std::optional<std::string>& text);

} // namespace orvel
