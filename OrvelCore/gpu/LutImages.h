#pragma once

#include "OrvelCore/gpu/Memory.h"
#include "OrvelCore/tables/LutTexture.h"

namespace orvel::gpu {

class Device;

// A lookup table's texture on the OpenCL device: an RGBA float 3D image.
class LutImage : public LutTexture {
public:
    explicit LutImage(ImageRef image) : image_(std::move(image)) {}
    const ImageRef& image() const { return image_; }

private:
    ImageRef image_;
};

// Makes lookup-table textures on the device: FilmLUT::makeTexture(maker)
// answers a LutImage.
class LutImageMaker : public LutTextureDevice {
public:
    explicit LutImageMaker(const Device& device) : device_(&device) {}
    // Null when the device refuses the image (or the request's texels do not
    // fill an N x N x N cube).
    std::shared_ptr<LutTexture> makeLutTexture(const LutTextureRequest& request) override;

private:
    const Device* device_;
};

} // namespace orvel::gpu
