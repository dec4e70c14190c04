#pragma once

#include "OrvelCore/crop/CameraCropMetadata.h"
#include "OrvelCore/gpu/Memory.h"
#include "OrvelCore/imaging/FloatImage.h"
#include "OrvelCore/imaging/ImageProperties.h"
#include "OrvelCore/support/Uuid.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace orvel {

inline constexpr const char* untaggedColorSpaceName = "Color managed RGB";
inline constexpr const char* videoColorSpaceName = "Video";

// The decoded picture of a source: upright, in the engine's encoding
// (sRGB-encoded, extended-range float RGBA). A RAW file's picture is
// developed when it is first asked for, so that opening a RAW file reads only
// its header; every other picture is decoded when the source opens.
class SourceImage {
public:
    explicit SourceImage(FloatImage pixels);
    SourceImage(std::int64_t width, std::int64_t height, std::function<FloatImage()> develop);

    std::int64_t width() const { return width_; }
    std::int64_t height() const { return height_; }

    // Safe from any thread. A development that fails throws its RenderError
    // and is tried again on the next call.
    const FloatImage& pixels() const;

private:
    std::int64_t width_;
    std::int64_t height_;
    std::function<FloatImage()> develop_;
    mutable std::once_flag developed_;
    mutable FloatImage pixels_;
};

// One opened input: a photograph, a RAW file or a video frame, with what the
// file says about itself. Copies share the decoded picture; two sources
// opened from the same file have different identities, so render caches
// never mix them up.
struct RenderSource {
    Uuid identity;
    std::filesystem::path url;
    bool isRaw = false;
    std::shared_ptr<const SourceImage> image;
    // The raw tool's values as the camera suggests them, and the raw tool
    // keys this file supports (both empty for other files).
    std::map<std::string, double> rawDefaults;
    std::set<std::string> rawCapabilities;
    CameraCropMetadata cameraCrop;
    std::int64_t width = 0;
    std::int64_t height = 0;
    // The embedded profile's name, "Color managed RGB" without one, "Video"
    // for video frames.
    std::string colorSpaceName;
    ImageProperties metadata;
    // The file's XMP packet.
    std::optional<std::string> imageMetadata;
    bool isVideo = false;
    // A video frame that is already on the device (the camera input
    // conversion's output); `image` is then null.
    gpu::ImageRef frameTexture;

    // Opens a photograph (JPEG, PNG, TIFF, HEIF or RAW). Throws RenderError
    // "Cannot open this photograph. Choose a supported JPEG, TIFF, PNG, HEIC
    // or RAW file." when it cannot be decoded. A caller that will render it
    // no larger than some size gives that size as minLongSide: the picture
    // may then be decoded reduced (its longer side still at least that
    // long), while width and height stay the file's own.
    static RenderSource open(const std::filesystem::path& url, std::int64_t minLongSide = 0);

    // Wraps a decoded video frame (already in the engine's encoding).
    static RenderSource fromVideoImage(std::shared_ptr<const SourceImage> frame);
    static RenderSource fromVideoTexture(gpu::ImageRef frame);
};

} // namespace orvel
