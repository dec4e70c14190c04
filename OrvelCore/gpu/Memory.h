#pragma once

#include "OrvelCore/gpu/Device.h"
#include "OrvelCore/gpu/OpenCL.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace orvel::gpu {

class Queue;

// Pixel formats of our images. Kernels read and write every one of them as
// float4 (through the texture macros of CoreKernels.cl); only the storage
// differs. The order is the format code kernels see in buffer storage.
enum class PixelFormat {
    rgba32Float, // 16 bytes per pixel: the working format
    rgba16Float, // 8 bytes: reduced-precision intermediates
    rgba8Unorm,  // 4 bytes: 8-bit sources and assets
    bgra8Unorm   // 4 bytes: 8-bit data in blue-green-red-alpha order
};

std::size_t bytesPerPixel(PixelFormat format);

// Bytes held by every Image and Buffer of this process that the OpenCL
// runtime has not yet freed. An object dropped while queued work still uses
// it counts until the runtime lets it go. This is the "currently allocated
// size" that the video memory budget compares against.
std::uint64_t allocatedBytes();

// Host pixels <-> float RGBA. `encodePixels` packs rgba (4 floats a pixel,
// rows tightly packed) into the format's bytes (half floats rounded to
// nearest even, 8-bit values clamped and rounded); `decodePixels` undoes it.
std::vector<std::byte> encodePixels(PixelFormat format, std::span<const float> rgba);
// The same into `bytes` (room for the whole picture), and into a new block
// left uninitialised until the conversion writes it, for a texture to hold.
void encodePixels(PixelFormat format, std::span<const float> rgba, std::byte* bytes);
std::shared_ptr<const std::byte[]> encodedPixels(PixelFormat format, std::span<const float> rgba);
std::vector<float> decodePixels(PixelFormat format, std::span<const std::byte> bytes);
// `count` floats as half floats (round to nearest even, two bytes each, in
// the host's order) at `out`: with the processor's conversion where it has
// one unless `allowHardware` is false, bit for bit the same either way.
void halvesOf(const float* samples, std::byte* out, std::size_t count, bool allowHardware = true);
// And back: `count` half floats at `halves` as floats (exact).
void floatsOfHalves(const std::byte* halves, float* out, std::size_t count, bool allowHardware = true);
// Into the caller's samples: as many whole pixels as both hold.
void decodePixels(PixelFormat format, std::span<const std::byte> bytes, std::span<float> rgba);

class Image;
class Buffer;
using ImageRef = std::shared_ptr<Image>;
using BufferRef = std::shared_ptr<Buffer>;

// A 2D or 3D texture, read and written by kernels, without mipmaps: an OpenCL
// image, or in buffer storage (the device's textureStorage()) a buffer of
// texels in the same format, rows tightly packed, with the same size limits
// (BGRA texels in RGBA order there; transfers keep the format's order).
// Shared ownership stands for a texture's reference count: caches, recorded
// work and callers may all hold the same image.
class Image {
public:
    // Throws Error when the runtime refuses (too large, out of memory). With
    // `pixels`, the image starts as a copy of them (rows tightly packed, in
    // the image's own format); without, its contents are undefined.
    static ImageRef create2D(const Device& device, std::size_t width, std::size_t height, PixelFormat format,
                             const void* pixels = nullptr);
    static ImageRef create3D(const Device& device, std::size_t width, std::size_t height, std::size_t depth,
                             PixelFormat format, const void* pixels = nullptr);
    // A 2D texture that kernels only read, over `pixels` (rows tightly
    // packed, in the format's layout) where the device reads host memory in
    // place (buffer storage, no BGRA swap): no copy is made, and `owner`,
    // which holds the pixels, is kept until the runtime has let the texture
    // go. Elsewhere a copy, as create2D makes. The pixels must not change
    // while the texture lives.
    static ImageRef wrap2D(const Device& device, std::size_t width, std::size_t height, PixelFormat format,
                           std::shared_ptr<const void> owner, const void* pixels);
    // Whether the texture reads its owner's host memory in place (wrap2D).
    bool readsHostMemory() const { return readsHostMemory_; }

    std::size_t width() const { return width_; }
    std::size_t height() const { return height_; }
    std::size_t depth() const { return depth_; } // 1 for a 2D image
    bool is3D() const { return is3D_; }
    PixelFormat format() const { return format_; }
    std::size_t byteSize() const { return width_ * height_ * depth_ * bytesPerPixel(format_); }
    TextureStorage storage() const { return storage_; }
    cl_mem handle() const { return memory_; } // the image, or the buffer in buffer storage

    const std::string& label() const { return label_; }
    void setLabel(std::string label) { label_ = std::move(label); }

    // Blocking transfers of the whole image, rows tightly packed, in the
    // image's format; they wait for earlier work on the queue. Both storages.
    void write(Queue& queue, const void* pixels);
    void read(Queue& queue, void* pixels) const;
    // The whole image as float RGBA (mainly for tests and read-backs).
    std::vector<float> readFloats(Queue& queue) const;
    // The same into `rgba`, which holds at least width x height x depth x 4
    // samples (a float image is read straight into it); throws gpu::Error
    // when it is shorter.
    void readFloats(Queue& queue, std::span<float> rgba) const;

    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    ~Image();

private:
    Image() = default;
    static ImageRef create(const Device& device, cl_mem_object_type type, std::size_t width,
                           std::size_t height, std::size_t depth, PixelFormat format, const void* pixels);

    cl_mem memory_ = nullptr;
    std::size_t width_ = 0, height_ = 0, depth_ = 1;
    bool is3D_ = false;
    PixelFormat format_ = PixelFormat::rgba32Float;
    TextureStorage storage_ = TextureStorage::images;
    bool readsHostMemory_ = false;
    std::string label_;
};

// A linear device buffer (kernel argument `__global T*`).
class Buffer {
public:
    // Throws Error when the runtime refuses. With `contents`, the buffer starts
    // as a copy of `size` bytes from there.
    static BufferRef create(const Device& device, std::size_t size, const void* contents = nullptr);

    std::size_t size() const { return size_; }
    cl_mem handle() const { return memory_; }

    void write(Queue& queue, const void* bytes, std::size_t size, std::size_t offset = 0);
    void read(Queue& queue, void* bytes, std::size_t size, std::size_t offset = 0) const;

    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    ~Buffer();

private:
    Buffer() = default;
    cl_mem memory_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace orvel::gpu
