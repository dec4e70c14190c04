/*
 * Creates, fills, reads and counts the OpenCL memory behind textures and plain buffers, and
 * converts pixels between floats and the stored formats. A texture becomes an OpenCL image or a
 * buffer of texels according to the device's storage, and reads and writes follow the same split.
 * Each object holds one reference to its memory and drops it in its destructor, while the byte
 * count falls only when the runtime frees the memory. Transfers block, so host memory can be
 * reused as soon as they return. Half-float conversion is split into blocks and uses processor
 * instructions where allowed and present.
 */
#include "OrvelCore/gpu/Memory.h"

#include "OrvelCore/gpu/CommandList.h"
#include "OrvelCore/gpu/Device.h"
#include "OrvelCore/gpu/Error.h"
#include "OrvelCore/support/ParallelRows.h"

#include <CL/cl_half.h>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace orvel::gpu {

namespace {

// Atomic because the runtime may call releaseBytes on a thread of its own. Relaxed order is
// enough: the number guards no other memory.
std::atomic<std::uint64_t> liveBytes{0};

// The runtime calls this once it has really freed the memory, which may be
// after our last reference went, when queued work still used the object.
void CL_CALLBACK releaseBytes(cl_mem, void* bytes)
{
    // The pointer is the byte count itself in disguise, not an address, so there is nothing to
    // dereference or delete.
    liveBytes.fetch_sub(reinterpret_cast<std::uintptr_t>(bytes), std::memory_order_relaxed);
}

// Counts `bytes` for `memory` until the runtime frees it.
void account(cl_mem memory, std::size_t bytes)
{
    liveBytes.fetch_add(bytes, std::memory_order_relaxed);
    if (clSetMemObjectDestructorCallback(memory, releaseBytes,
                                         reinterpret_cast<void*>(static_cast<std::uintptr_t>(bytes))) !=
        CL_SUCCESS) {
        // Without the callback the count would never go down; count nothing.
        liveBytes.fetch_sub(bytes, std::memory_order_relaxed);
    }
}

cl_image_format clFormat(PixelFormat format)
{
    switch (format) {
    case PixelFormat::rgba32Float:
        return {CL_RGBA, CL_FLOAT};
    case PixelFormat::rgba16Float:
        return {CL_RGBA, CL_HALF_FLOAT};
    case PixelFormat::rgba8Unorm:
        return {CL_RGBA, CL_UNORM_INT8};
    case PixelFormat::bgra8Unorm:
        return {CL_BGRA, CL_UNORM_INT8};
    }
    // Reached only by a value outside the enum. It agrees with the 16 bytes that bytesPerPixel
    // answers in that case.
    return {CL_RGBA, CL_FLOAT};
}

// In buffer storage BGRA texels are kept in RGBA order (so kernels read
// both 8-bit formats alike): the red and blue bytes of each pixel trade
// places on the way in and out.
bool keptSwapped(TextureStorage storage, PixelFormat format)
{
    return storage == TextureStorage::buffers && format == PixelFormat::bgra8Unorm;
}

// The exchange undoes itself, so the same function serves writing and reading. Green and alpha
// stay where they are.
void swapRedBlue(std::byte* pixels, std::size_t bytes)
{
    for (std::size_t i = 0; i + 3 < bytes; i += 4)
        std::swap(pixels[i], pixels[i + 2]);
}

// Works on a copy because the caller's pixels are const. The copy has to outlive the OpenCL call
// that reads it.
std::vector<std::byte> swappedRedBlue(const void* pixels, std::size_t bytes)
{
    const auto* first = static_cast<const std::byte*>(pixels);
    std::vector<std::byte> swapped(first, first + bytes);
    swapRedBlue(swapped.data(), bytes);
    return swapped;
}

std::uint8_t unorm8(float value)
{
    // Written as a negated comparison so that NaN, which fails every comparison, also becomes 0.
    if (!(value > 0.0f))
        return 0;
    if (value >= 1.0f)
        return 255;
    // The value is strictly between 0 and 1 here, so the result fits a byte. 0.5 gives 127.5,
    // which lround takes away from zero to 128.
    return static_cast<std::uint8_t>(std::lround(value * 255.0f));
}

} // namespace

std::size_t bytesPerPixel(PixelFormat format)
{
    switch (format) {
    case PixelFormat::rgba32Float:
        return 16;
    case PixelFormat::rgba16Float:
        return 8;
    case PixelFormat::rgba8Unorm:
    case PixelFormat::bgra8Unorm:
        return 4;
    }
    return 16;
}

// Memory whose last reference has gone may still be counted for a while, until queued work lets
// the runtime free it.
std::uint64_t allocatedBytes()
{
    return liveBytes.load(std::memory_order_relaxed);
}

namespace {

// Runs body(first, last) over consecutive ranges of [0, count) on the
// machine's cores: the half-float conversions of a full-size picture take
// most of a second on one.
void parallelSamples(std::size_t count, const std::function<void(std::size_t, std::size_t)>& body)
{
    // Counted in samples. Being a multiple of 4 and of 8, it puts range borders between whole
    // pixels and between whole vector steps, so only the range that reaches the end can leave a
    // remainder for the software loop.
    constexpr std::size_t block = 16384;
    const auto blocks = static_cast<std::int64_t>((count + block - 1) / block);
    parallelRows(blocks, [&](std::int64_t first, std::int64_t last) {
        // For 40000 samples there are 3 blocks, and min() cuts the last from 49152 back to 40000.
        // Ranges may run at the same time, so body must write only to the places that belong to
        // its own range.
        body(static_cast<std::size_t>(first) * block, std::min(count, static_cast<std::size_t>(last) * block));
    });
}

void halvesInSoftware(const float* samples, std::byte* out, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        // Ties round to even, the same rule the hardware path uses, so where a sample falls in the
        // array does not change its result.
        const cl_half h = cl_half_from_float(samples[i], CL_HALF_RTE);
        // Copied bytewise because `out` is a plain byte pointer with no promise of alignment for a
        // cl_half.
        std::memcpy(out + i * 2, &h, 2);
    }
}

void floatsInSoftware(const std::byte* halves, float* out, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        cl_half h;
        std::memcpy(&h, halves + i * 2, 2);
        out[i] = cl_half_to_float(h);
    }
}

#if defined(__x86_64__)
// Exact either way; NaNs quietened with their payload kept, as
// cl_half_to_float does.
__attribute__((target("avx,f16c"))) void floatsInHardware(const std::byte* halves, float* out, std::size_t count)
{
    // Eight samples go per step and the software loop takes what is left: of 19 samples, 16 are
    // converted here and 3 below. The loads and stores are the unaligned kind, so the pointers
    // need no alignment.
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8)
        _mm256_storeu_ps(out + i,
                         _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(halves + i * 2))));
    floatsInSoftware(halves + i * 2, out + i, count - i);
}

// The functions marked with target("avx,f16c") contain instructions that some x86-64 processors
// lack, so they may run only after this answers true. The processor is asked once and the answer
// kept.
bool hasHalfConversions()
{
    static const bool f16c = __builtin_cpu_supports("avx") && __builtin_cpu_supports("f16c");
    return f16c;
}
#endif

#if defined(__x86_64__)
// The processor's conversion: IEEE round to nearest even, NaNs quietened
// with their upper payload kept, as cl_half_from_float does, at a small
// fraction of its cost.
__attribute__((target("avx,f16c"))) void halvesInHardware(const float* samples, std::byte* out, std::size_t count)
{
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        // The rounding rule is part of the instruction, so the thread's current floating-point
        // rounding mode has no influence.
        const __m128i h = _mm256_cvtps_ph(_mm256_loadu_ps(samples + i), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i * 2), h);
    }
    // Up to 7 samples remain. Samples advance by i, but the output by i * 2, since a half takes
    // two bytes.
    halvesInSoftware(samples + i, out + i * 2, count - i);
}
#endif

} // namespace

// Writes count * 2 bytes to `out`. Passing false for allowHardware forces the software loop,
// whatever the processor offers.
void halvesOf(const float* samples, std::byte* out, std::size_t count, bool allowHardware)
{
#if defined(__x86_64__)
    if (allowHardware && hasHalfConversions()) {
        halvesInHardware(samples, out, count);
        return;
    }
#endif
    halvesInSoftware(samples, out, count);
}

// The reverse of halvesOf, with the same choice of path: reads count * 2 bytes and writes `count`
// floats.
void floatsOfHalves(const std::byte* halves, float* out, std::size_t count, bool allowHardware)
{
#if defined(__x86_64__)
    if (allowHardware && hasHalfConversions()) {
        floatsInHardware(halves, out, count);
        return;
    }
#endif
    floatsInSoftware(halves, out, count);
}

// Only whole pixels count: 10 floats make 2 pixels, hence 16 bytes in rgba16Float, and the last 2
// floats are dropped.
std::vector<std::byte> encodePixels(PixelFormat format, std::span<const float> rgba)
{
    std::vector<std::byte> bytes(rgba.size() / 4 * bytesPerPixel(format));
    encodePixels(format, rgba, bytes.data());
    return bytes;
}

// Empty input still allocates one byte. The block is handed out as const once it has been filled.
std::shared_ptr<const std::byte[]> encodedPixels(PixelFormat format, std::span<const float> rgba)
{
    // Left uninitialised: the conversion touches its pages first, on every core.
    std::shared_ptr<std::byte[]> bytes(new std::byte[std::max<std::size_t>(1, rgba.size() / 4 * bytesPerPixel(format))]);
    encodePixels(format, rgba, bytes.get());
    return bytes;
}

// The caller provides room for rgba.size() / 4 * bytesPerPixel(format) bytes; nothing here checks
// it.
void encodePixels(PixelFormat format, std::span<const float> rgba, std::byte* bytes)
{
    const std::size_t pixels = rgba.size() / 4;
    switch (format) {
    case PixelFormat::rgba32Float:
        std::memcpy(bytes, rgba.data(), pixels * 16);
        break;
    case PixelFormat::rgba16Float:
        // The ranges count samples, not pixels: sample 16384 goes to byte 32768.
        parallelSamples(pixels * 4, [&](std::size_t first, std::size_t last) {
            halvesOf(rgba.data() + first, bytes + first * 2, last - first);
        });
        break;
    case PixelFormat::rgba8Unorm:
        for (std::size_t i = 0; i < pixels * 4; ++i)
            bytes[i] = std::byte{unorm8(rgba[i])};
        break;
    case PixelFormat::bgra8Unorm:
        // Byte 0 takes sample 2 and byte 2 takes sample 0, giving true BGRA order. The exchange
        // that buffer storage needs happens later, when an Image takes the pixels.
        for (std::size_t p = 0; p < pixels; ++p) {
            bytes[p * 4 + 0] = std::byte{unorm8(rgba[p * 4 + 2])};
            bytes[p * 4 + 1] = std::byte{unorm8(rgba[p * 4 + 1])};
            bytes[p * 4 + 2] = std::byte{unorm8(rgba[p * 4 + 0])};
            bytes[p * 4 + 3] = std::byte{unorm8(rgba[p * 4 + 3])};
        }
        break;
    }
}

std::vector<float> decodePixels(PixelFormat format, std::span<const std::byte> bytes)
{
    std::vector<float> rgba(bytes.size() / bytesPerPixel(format) * 4);
    decodePixels(format, bytes, rgba);
    return rgba;
}

// Converts as many whole pixels as both spans hold, and leaves any further floats in `rgba`
// untouched.
void decodePixels(PixelFormat format, std::span<const std::byte> bytes, std::span<float> rgba)
{
    const std::size_t pixels = std::min(bytes.size() / bytesPerPixel(format), rgba.size() / 4);
    const auto u8 = [&](std::size_t i) {
        // 0 and 255 come back as exactly 0 and 1, but values between are quantised: 0.5 is stored
        // as 128 and returns as about 0.502.
        return static_cast<float>(std::to_integer<unsigned>(bytes[i])) / 255.0f;
    };
    switch (format) {
    case PixelFormat::rgba32Float:
        std::memcpy(rgba.data(), bytes.data(), pixels * 16);
        break;
    case PixelFormat::rgba16Float:
        parallelSamples(pixels * 4, [&](std::size_t first, std::size_t last) {
            floatsOfHalves(bytes.data() + first * 2, rgba.data() + first, last - first);
        });
        break;
    case PixelFormat::rgba8Unorm:
        for (std::size_t i = 0; i < pixels * 4; ++i)
            rgba[i] = u8(i);
        break;
    case PixelFormat::bgra8Unorm:
        for (std::size_t p = 0; p < pixels; ++p) {
            rgba[p * 4 + 0] = u8(p * 4 + 2);
            rgba[p * 4 + 1] = u8(p * 4 + 1);
            rgba[p * 4 + 2] = u8(p * 4 + 0);
            rgba[p * 4 + 3] = u8(p * 4 + 3);
        }
        break;
    }
}

// Expects tightly packed pixels in the given format, or null for undefined contents. The pixels
// are copied during the call, so the caller may free them afterwards. Failure throws Error through
// check().
ImageRef Image::create(const Device& device, cl_mem_object_type type, std::size_t width, std::size_t height,
                       std::size_t depth, PixelFormat format, const void* pixels)
{
    const bool is3D = type == CL_MEM_OBJECT_IMAGE3D;
    const std::string what = std::string(device.textureStorage() == TextureStorage::buffers ? "clCreateBuffer"
                                                                                            : "clCreateImage") +
                             "(" + std::to_string(width) + "x" + std::to_string(height) +
                             (is3D ? "x" + std::to_string(depth) : std::string()) + ")";
    cl_mem_flags flags = CL_MEM_READ_WRITE;
    // OpenCL rejects this flag together with a null pointer, so it is set only when there are
    // pixels.
    if (pixels)
        flags |= CL_MEM_COPY_HOST_PTR;
    cl_int status = CL_SUCCESS;
    cl_mem memory = nullptr;
    if (device.textureStorage() == TextureStorage::buffers) {
        // The image limits hold in both storages, so what fits on one fits on
        // the other.
        const std::size_t limit = is3D ? device.features().maxImage3D : device.features().maxImage2D;
        // A side of zero is refused as well, since it would make an empty buffer.
        const auto fits = [&](std::size_t side) { return side >= 1 && side <= limit; };
        if (!fits(width) || !fits(height) || (is3D && !fits(depth)))
            check(CL_INVALID_IMAGE_SIZE, what);
        // A 4x2 texture in rgba16Float takes 4 * 2 * 8 = 64 bytes; there is no padding between
        // rows.
        const std::size_t bytes = width * height * (is3D ? depth : 1) * bytesPerPixel(format);
        // Declared outside the inner block because `pixels` may point into it until clCreateBuffer
        // has made its copy.
        std::vector<std::byte> swapped;
        if (pixels && keptSwapped(TextureStorage::buffers, format)) {
            swapped = swappedRedBlue(pixels, bytes);
            pixels = swapped.data();
        }
        memory = clCreateBuffer(device.context(), flags, bytes, const_cast<void*>(pixels), &status);
    } else {
        const cl_image_format imageFormat = clFormat(format);
        // The zeroed descriptor leaves both pitches at 0, by which OpenCL understands tightly
        // packed rows and slices.
        cl_image_desc desc{};
        desc.image_type = type;
        desc.image_width = width;
        desc.image_height = height;
        desc.image_depth = is3D ? depth : 0;
        memory = clCreateImage(device.context(), flags, &imageFormat, &desc, const_cast<void*>(pixels), &status);
    }
    // Throws before an Image exists; a failed creation has left no memory to release.
    check(status, what);
    ImageRef image(new Image());
    image->memory_ = memory;
    image->width_ = width;
    image->height_ = height;
    // A 2D texture gets depth 1 whatever was passed, so that products of the three sides come out
    // right.
    image->depth_ = is3D ? depth : 1;
    image->is3D_ = is3D;
    image->format_ = format;
    image->storage_ = device.textureStorage();
    account(memory, image->byteSize());
    return image;
}

ImageRef Image::create2D(const Device& device, std::size_t width, std::size_t height, PixelFormat format,
                         const void* pixels)
{
    return create(device, CL_MEM_OBJECT_IMAGE2D, width, height, 1, format, pixels);
}

ImageRef Image::create3D(const Device& device, std::size_t width, std::size_t height, std::size_t depth,
                         PixelFormat format, const void* pixels)
{
    return create(device, CL_MEM_OBJECT_IMAGE3D, width, height, depth, format, pixels);
}

namespace {

// Lets a wrapped texture's host memory go once the runtime has freed the
// texture (which may be after its last reference, while queued work used it).
void CL_CALLBACK releaseOwner(cl_mem, void* holder)
{
    // Deletes the heap-held shared_ptr, which gives up one reference; the pixels themselves go
    // when no other owner is left.
    delete static_cast<std::shared_ptr<const void>*>(holder);
}

} // namespace

// Makes a texture over the caller's own pixels instead of a copy. That works only in buffer
// storage and for formats kept in their usual byte order; otherwise, or when the pixels or owner
// are null, create2D makes an ordinary texture. The pixels must not change while the texture is in
// use.
ImageRef Image::wrap2D(const Device& device, std::size_t width, std::size_t height, PixelFormat format,
                       std::shared_ptr<const void> owner, const void* pixels)
{
    if (device.textureStorage() != TextureStorage::buffers || keptSwapped(TextureStorage::buffers, format) ||
        !pixels || !owner)
        return create2D(device, width, height, format, pixels);
    const std::string what = "clCreateBuffer(" + std::to_string(width) + "x" + std::to_string(height) + ", host)";
    const std::size_t limit = device.features().maxImage2D;
    if (width < 1 || height < 1 || width > limit || height > limit)
        check(CL_INVALID_IMAGE_SIZE, what);
    const std::size_t bytes = width * height * bytesPerPixel(format);
    cl_int status = CL_SUCCESS;
    // The runtime may read the host memory at any time until it frees the buffer, so the pixels
    // have to stay alive that long. Read-only fits the const pixels: kernels may not write to
    // them.
    cl_mem memory = clCreateBuffer(device.context(), CL_MEM_READ_ONLY | CL_MEM_USE_HOST_PTR, bytes,
                                   const_cast<void*>(pixels), &status);
    check(status, what);
    // The C callback carries a single void*, so the owner moves into a shared_ptr on the heap,
    // which releaseOwner deletes later.
    auto* holder = new std::shared_ptr<const void>(std::move(owner));
    if (clSetMemObjectDestructorCallback(memory, releaseOwner, holder) != CL_SUCCESS) {
        // Without the callback nothing could say when the pixels may go: a copy.
        delete holder;
        clReleaseMemObject(memory);
        return create2D(device, width, height, format, pixels);
    }
    ImageRef image(new Image());
    image->memory_ = memory;
    image->width_ = width;
    image->height_ = height;
    image->format_ = format;
    image->storage_ = TextureStorage::buffers;
    image->readsHostMemory_ = true;
    account(memory, image->byteSize());
    return image;
}

Image::~Image()
{
    if (memory_)
        clReleaseMemObject(memory_);
}

// `pixels` must hold byteSize() bytes. CL_TRUE makes the call wait, which is what lets the
// temporary `swapped` be destroyed on return. On an in-order queue that also means waiting for the
// work queued before it.
void Image::write(Queue& queue, const void* pixels)
{
    if (storage_ == TextureStorage::buffers) {
        std::vector<std::byte> swapped;
        if (keptSwapped(storage_, format_)) {
            swapped = swappedRedBlue(pixels, byteSize());
            pixels = swapped.data();
        }
        check(clEnqueueWriteBuffer(queue.handle(), memory_, CL_TRUE, 0, byteSize(), pixels, 0, nullptr, nullptr),
              "clEnqueueWriteBuffer");
        return;
    }
    const std::size_t origin[3] = {0, 0, 0};
    // OpenCL wants a depth of 1, not 0, in the region of a 2D image, which is what create stores.
    const std::size_t region[3] = {width_, height_, depth_};
    check(clEnqueueWriteImage(queue.handle(), memory_, CL_TRUE, origin, region, 0, 0, pixels, 0, nullptr,
                              nullptr),
          "clEnqueueWriteImage");
}

void Image::read(Queue& queue, void* pixels) const
{
    if (storage_ == TextureStorage::buffers) {
        check(clEnqueueReadBuffer(queue.handle(), memory_, CL_TRUE, 0, byteSize(), pixels, 0, nullptr, nullptr),
              "clEnqueueReadBuffer");
        // The exchange is made in the caller's copy after the read has finished; the texels on the
        // device stay in RGBA order.
        if (keptSwapped(storage_, format_))
            swapRedBlue(static_cast<std::byte*>(pixels), byteSize());
        return;
    }
    const std::size_t origin[3] = {0, 0, 0};
    const std::size_t region[3] = {width_, height_, depth_};
    check(clEnqueueReadImage(queue.handle(), memory_, CL_TRUE, origin, region, 0, 0, pixels, 0, nullptr,
                             nullptr),
          "clEnqueueReadImage");
}

std::vector<float> Image::readFloats(Queue& queue) const
{
    std::vector<std::byte> bytes(byteSize());
    read(queue, bytes.data());
    return decodePixels(format_, bytes);
}

// Fills the caller's floats without allocating the result. The span may be larger than the
// picture, and the surplus is not touched.
void Image::readFloats(Queue& queue, std::span<float> rgba) const
{
    const std::size_t samples = width_ * height_ * depth_ * 4;
    // Tested before anything is read, because the direct read below writes the full picture
    // without looking at the span's length.
    if (rgba.size() < samples)
        check(CL_INVALID_VALUE, "readFloats(" + std::to_string(rgba.size()) + " samples)");
    // The stored bytes already are the floats wanted, so they are read straight into place with no
    // temporary.
    if (format_ == PixelFormat::rgba32Float) {
        read(queue, rgba.data());
        return;
    }
    // Left uninitialised: the read writes every byte.
    const std::unique_ptr<std::byte[]> bytes(new std::byte[byteSize()]);
    read(queue, bytes.get());
    decodePixels(format_, std::span<const std::byte>(bytes.get(), byteSize()), rgba);
}

BufferRef Buffer::create(const Device& device, std::size_t size, const void* contents)
{
    // OpenCL refuses zero-sized buffers; an empty table still needs something to bind.
    const bool copy = contents && size > 0;
    const cl_mem_flags flags = CL_MEM_READ_WRITE | (copy ? CL_MEM_COPY_HOST_PTR : 0);
    cl_int status = CL_SUCCESS;
    cl_mem memory = clCreateBuffer(device.context(), flags, std::max<std::size_t>(size, 1),
                                   copy ? const_cast<void*>(contents) : nullptr, &status);
    check(status, "clCreateBuffer(" + std::to_string(size) + " bytes)");
    BufferRef buffer(new Buffer());
    buffer->memory_ = memory;
    // Keeps the size asked for. An empty table therefore has one byte on the device but is
    // recorded and counted as 0.
    buffer->size_ = size;
    account(memory, size);
    return buffer;
}

Buffer::~Buffer()
{
    if (memory_)
        clReleaseMemObject(memory_);
}

// Both `size` and `offset` are in bytes. A range that passes the end of the buffer makes OpenCL
// report an error, which check() throws. The call waits, so `bytes` can be reused on return.
void Buffer::write(Queue& queue, const void* bytes, std::size_t size, std::size_t offset)
{
    check(clEnqueueWriteBuffer(queue.handle(), memory_, CL_TRUE, offset, size, bytes, 0, nullptr, nullptr),
          "clEnqueueWriteBuffer");
}

// Waits for earlier work on an in-order queue, so the bytes include what kernels queued before it
// have written.
void Buffer::read(Queue& queue, void* bytes, std::size_t size, std::size_t offset) const
{
    check(clEnqueueReadBuffer(queue.handle(), memory_, CL_TRUE, offset, size, bytes, 0, nullptr, nullptr),
          "clEnqueueReadBuffer");
}

} // namespace orvel::gpu
