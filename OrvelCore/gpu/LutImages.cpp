/*
 * Turns a cube of RGBA float texels into a labelled 3D texture held by a LutImage, or answers
 * null.
 */
#include "OrvelCore/gpu/LutImages.h"

#include "OrvelCore/gpu/Error.h"

#include <string>

namespace orvel::gpu {

std::shared_ptr<LutTexture> LutImageMaker::makeLutTexture(const LutTextureRequest& request)
{
    if (request.size < 1)
        return nullptr;
    const auto n = static_cast<std::size_t>(request.size);
    // Size 33 needs 33 * 33 * 33 * 4 = 143748 floats; with fewer, create3D would read past the
    // end.
    if (request.rgba.size() != n * n * n * 4)
        return nullptr;
    try {
        ImageRef image = Image::create3D(*device_, n, n, n, PixelFormat::rgba32Float, request.rgba.data());
        image->setLabel(std::string(request.label));
        return std::make_shared<LutImage>(std::move(image));
    } catch (const Error&) {
        return nullptr;
    }
}

} // namespace orvel::gpu
