// The camera's framing from a file's tags (DNG default crop, Exif pixel
// dimensions), as a RAW source reads it.
#include "OrvelCore/crop/CameraCropMetadata.h"
#include "OrvelVideo/render/sources/MetadataReader.h"
#include "fuzz/support/FuzzInput.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto metadata = orvel::readFileMetadata(orvel::fuzz::bytesOf(data, size));
    if (!metadata)
        return 0;
    for (const orvel::SizeD oriented :
         {orvel::SizeD{4000, 3000}, orvel::SizeD{3000, 4000}, orvel::SizeD{1, 1}}) {
        const auto crop = orvel::CameraCropMetadata::read(metadata->properties, oriented, true);
        const auto& f = crop.frame;
        if (!std::isfinite(f.x) || !std::isfinite(f.y) || !std::isfinite(f.width) || !std::isfinite(f.height))
            std::abort();
    }
    return 0;
}
