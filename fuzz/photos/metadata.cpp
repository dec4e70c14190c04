// Exif, IPTC and XMP of a whole file, and a TIFF-structured Exif block.
#include "OrvelCore/imaging/ImageProperties.h"
#include "OrvelVideo/render/sources/MetadataReader.h"
#include "fuzz/support/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto metadata = orvel::readFileMetadata(orvel::fuzz::bytesOf(data, size));
    orvel::ImageProperties properties;
    orvel::readExifBlock(orvel::fuzz::bytesOf(data, size), properties);
    (void)metadata;
    return 0;
}
