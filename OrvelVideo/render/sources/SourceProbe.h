#pragma once

#include "OrvelCore/crop/CameraCropMetadata.h"
#include "OrvelVideo/render/sources/PhotoDecoding.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace orvel {

// What opening a photograph would tell about it, read from the file's
// headers only: the RAW flag with the camera's defaults for the raw tool,
// the upright size and the camera's crop. Equal to the same fields of
// RenderSource::open, so a photograph's starting recipe can be known without
// decoding its pixels.
struct SourceProbe {
    bool isRaw = false;
    std::map<std::string, double> rawDefaults;
    std::set<std::string> rawCapabilities;
    CameraCropMetadata cameraCrop;
    std::int64_t width = 0;
    std::int64_t height = 0;

    // Throws PhotoOpenError (a RenderError with the open message) when the
    // file is not a photograph that could be opened, as far as its headers
    // tell, saying whether it is unreadable, of no supported format or a
    // damaged file of one. Exiv2 and LibRaw only see files whose signature
    // names a format they are given (see openExiv2Image), never more than
    // maxPhotoFileBytes.
    static SourceProbe read(const std::filesystem::path& url);

    // Why read() refuses the file, for a file that could not be opened or
    // thumbnailed; damaged when read() does not refuse it after all.
    static PhotoOpenFailure failureOf(const std::filesystem::path& url);
};

} // namespace orvel
