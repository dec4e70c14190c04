#pragma once

#include "OrvelCore/gpu/OpenCL.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orvel::gpu {

// What the kernels and the layer may rely on, read from the device's own
// report (never from its vendor's name).
struct DeviceFeatures {
    bool halfArithmetic = false;  // cl_khr_fp16: the `half` type in kernel code
    bool imageWrites3D = false;   // cl_khr_3d_image_writes: write_imagef on image3d_t
    bool readWriteImages = false; // __read_write images (OpenCL C 2.0 and later)
    bool textureWrites3D = false; // kernels can write 3D textures: imageWrites3D, or buffer storage
    std::size_t maxImage2D = 0;   // largest side of a 2D image
    std::size_t maxImage3D = 0;   // largest side of a 3D image
};

// Where the textures of a device live (gpu::Image holds one or the other).
// Images suit GPUs: texture caches and format conversion in hardware. On a
// CPU device every image read is an opaque library call that stops the
// compiler's work-group vectoriser, and reads from a plain buffer are several
// times faster.
enum class TextureStorage { images, buffers };

// The storage for a device of `type` (CL_DEVICE_TYPE_*): `request` ("images"
// or "buffers", ignoring case; the value of ORVEL_OPENCL_TEXTURES) when it is
// one of those, else the device type's default: buffers on CPU devices,
// images on every other.
TextureStorage textureStorageFor(cl_device_type type, std::string_view request);
std::optional<TextureStorage> parseTextureStorage(std::string_view request);
const char* textureStorageName(TextureStorage storage);

// The process-wide OpenCL device and its context, shared by every engine.
//
// Chosen once, on first use: the first GPU of any platform, else the first CPU
// device. The environment variable ORVEL_OPENCL_DEVICE picks another: "gpu" or
// "cpu" (the first of that type), a number (that position in the list of all
// devices, platforms in order), or any other text (the first device whose
// device or platform name contains it, ignoring case). Its texture storage
// follows textureStorageFor(its type, ORVEL_OPENCL_TEXTURES). The choice is
// written once to stderr.
class Device {
public:
    // The device, or null when none is usable (no platform, no device, or
    // ORVEL_OPENCL_DEVICE names none); the answer never changes afterwards.
    static const Device* shared();

    cl_context context() const { return context_; }
    cl_device_id id() const { return device_; }
    const std::string& name() const { return name_; }
    const std::string& platformName() const { return platformName_; }
    // What identifies the compiler behind the device, for caches of built
    // programs: its vendor, OpenCL version, driver version and the
    // platform's version.
    const std::string& vendor() const { return vendor_; }
    const std::string& deviceVersion() const { return deviceVersion_; }
    const std::string& driverVersion() const { return driverVersion_; }
    const std::string& platformVersion() const { return platformVersion_; }
    bool isGpu() const { return isGpu_; }
    TextureStorage textureStorage() const { return textureStorage_; }
    const DeviceFeatures& features() const { return features_; }

    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;
    ~Device();

private:
    Device(cl_platform_id platform, cl_device_id device);

    cl_context context_ = nullptr;
    cl_device_id device_ = nullptr;
    std::string name_;
    std::string platformName_;
    std::string vendor_;
    std::string deviceVersion_;
    std::string driverVersion_;
    std::string platformVersion_;
    bool isGpu_ = false;
    TextureStorage textureStorage_ = TextureStorage::images;
    DeviceFeatures features_;

    friend struct DeviceChoice;
};

} // namespace orvel::gpu
