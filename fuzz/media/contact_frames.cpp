// A contact-frame cache file: the binary property list reader, then the
// record and its PNG frames. Whatever decodes must encode and read back the
// same.
#include "OrvelVideo/media/BinaryPlist.h"
#include "OrvelVideo/media/VideoThumbnailCache.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

bool same(const orvel::PlistValue& a, const orvel::PlistValue& b)
{
    if (a.kind != b.kind || a.bytes != b.bytes || a.keys != b.keys || a.items.size() != b.items.size())
        return false;
    for (std::size_t i = 0; i < a.items.size(); ++i) {
        if (!same(a.items[i], b.items[i]))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    try {
        const orvel::PlistValue value = orvel::decodeBinaryPlist(file);
        const std::string again = orvel::encodeBinaryPlist(value);
        if (!same(value, orvel::decodeBinaryPlist(again)))
            std::abort();
    } catch (const orvel::BinaryPlistError&) {
    }
    if (const auto frames = orvel::decodeContactFrames(file, 8)) {
        for (const orvel::Thumbnail& frame : *frames) {
            if (!frame || frame->width > 640 || frame->height > 400 ||
                frame->pixels.size() != std::size_t{4} * frame->width * frame->height)
                std::abort();
        }
    }
    return 0;
}
