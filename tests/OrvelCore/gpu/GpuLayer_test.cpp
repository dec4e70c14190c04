/*
 * Runs small kernels on a real OpenCL device and compares what they leave in images and buffers
 * with the same arithmetic done on the host. The usual path is to encode floats into a pixel
 * format, create images, record dispatches into a CommandList, commit, wait, check the status and
 * read the floats back. Around that path the tests pin down the life of a list, the ownership of
 * images and host pixels, the program cache and the byte count. The tests at TextureStorage and
 * PixelCoding need no device, and the others share one device, queue and program through the
 * fixture.
 */
#include "OrvelCore/gpu/Gpu.h"
#include "OrvelCore/gpu/LutImages.h"
#include "OrvelCore/support/FileRead.h"
#include "OrvelCore/support/ResourceLocator.h"
#include "OrvelCore/tables/FilmLUT.h"

#include <gtest/gtest.h>

#include <CL/cl_half.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace orvel::gpu {
namespace {

// Scales every pixel by a record's factor and adds its pixel position, so a
// wrong coordinate, a lost record or a write outside the grid shows. The
// texture kernels follow CoreKernels.cl, whose prelude they use.
constexpr const char* testKernels = R"CL(
typedef struct { float scale; uint unused; } ScaleRecord;

__kernel void testScale(TEXTURE2D_IN(input), TEXTURE2D_OUT(output), __constant const ScaleRecord* u)
{
    const int x = get_global_id(0), y = get_global_id(1);
    if (x >= TEXTURE_WIDTH(output) || y >= TEXTURE_HEIGHT(output))
        return;
    const float4 v = READ_TEXEL2D(input, (int2)(x, y));
    WRITE_TEXEL2D(output, (int2)(x, y), v * u->scale + (float4)(x, y, 0.0f, 0.0f) * 0.001f);
}

typedef struct { uint w, h, d, unused; } Size3;

__kernel void testFill3D(__global float4* out, __constant const Size3* s)
{
    const uint x = get_global_id(0), y = get_global_id(1), z = get_global_id(2);
    if (x >= s->w || y >= s->h || z >= s->d)
        return;
    out[(z * s->h + y) * s->w + x] = (float4)(x, y, z, 1.0f);
}

// The texel at the position moved by a record's offset (edges repeat),
// plus the sum of two more textures' first texel and two buffers' values,
// so every argument position shows.
typedef struct { int dx, dy, dz, unused; } Offset3;

float4 testShifted(TEXTURE3D_IN(volume), int3 position, __constant const Offset3* o)
{
    return READ_TEXEL3D(volume, position + (int3)(o->dx, o->dy, o->dz));
}

#ifdef CORE_TEXTURE3D_WRITES
__kernel void testShift3D(TEXTURE3D_IN(volume), TEXTURE3D_OUT(shifted), TEXTURE2D_IN(first),
                          __constant const Offset3* o, __global const float* added)
{
    const int x = get_global_id(0), y = get_global_id(1), z = get_global_id(2);
    if (x >= TEXTURE_WIDTH(shifted) || y >= TEXTURE_HEIGHT(shifted) || z >= TEXTURE_DEPTH(shifted))
        return;
    const float4 extra = READ_TEXEL2D(first, (int2)(0, 0)) + added[0];
    WRITE_TEXEL3D(shifted, (int3)(x, y, z), testShifted(TEXTURE(volume), (int3)(x, y, z), o) + extra);
}
#endif

__kernel void testShift2D(TEXTURE2D_IN(input), TEXTURE2D_OUT(output), __constant const Offset3* o)
{
    const int x = get_global_id(0), y = get_global_id(1);
    if (x >= TEXTURE_WIDTH(output) || y >= TEXTURE_HEIGHT(output))
        return;
    WRITE_TEXEL2D(output, (int2)(x, y), READ_TEXEL2D(input, (int2)(x + o->dx, y + o->dy)));
}
)CL";

// Handed to the kernel as raw bytes, so the members have to match the OpenCL struct of the same
// name in order and size.
struct ScaleRecord {
    float scale;
    std::uint32_t unused;
};

// Four 32-bit integers, matching the kernels' struct. testShift2D reads dx and dy and ignores dz.
struct Offset3 {
    std::int32_t dx, dy, dz, unused;
};

// CoreKernels.cl and the test kernels.
std::string testSource()
{
    // The core file comes first because the test kernels use its texture macros. The static keeps
    // one string for the whole run, so the file is read once and repeated builds pass identical
    // source.
    static const std::string source =
        readFileBytes(resourceDirectory() / "kernels" / "CoreKernels.cl") + "\n" + testKernels;
    return source;
}

// Holds what is costly to make, so the kernels are compiled once for the suite and not once per
// test. Tests therefore share the queue, and those that check memory or untouched pixels call
// finish() on it first.
class GpuLayer : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        device = Device::shared();
        // A failed ASSERT leaves this function at once, so the null device is not dereferenced on
        // the next line.
        ASSERT_NE(device, nullptr) << "these tests need an OpenCL device";
        queue = new Queue(*device);
        // A plain pointer to the shared_ptr, so the program's reference is dropped in
        // TearDownTestSuite and not during static destruction, when the OpenCL runtime may be
        // shutting down.
        program = new std::shared_ptr<const Program>(Program::build(*device, testSource(), preciseOptions));
    }
    static void TearDownTestSuite()
    {
        // The device comes from Device::shared() and is not deleted here.
        delete program;
        delete queue;
    }

    static ImageRef imageOf(std::size_t w, std::size_t h, PixelFormat format, float base)
    {
        std::vector<float> rgba(w * h * 4);
        // The pattern repeats after 37 values, which is no multiple of 4, so neighbouring pixels
        // and channels differ and a swap shows. The values stay between base and base + 0.36.
        for (std::size_t i = 0; i < rgba.size(); ++i)
            rgba[i] = base + 0.01f * static_cast<float>(i % 37);
        const auto bytes = encodePixels(format, rgba);
        return Image::create2D(*device, w, h, format, bytes.data());
    }

    static inline const Device* device = nullptr;
    static inline Queue* queue = nullptr;
    static inline std::shared_ptr<const Program>* program = nullptr;
};

// The grids, such as 13 by 7 or a single pixel, are unlikely to be whole multiples of a work
// group. If the global size is rounded up, the kernel's own bounds test keeps the extra work items
// from writing.
TEST_F(GpuLayer, DispatchRunsOverGridsThatAreNotWholeGroups)
{
    struct Case {
        PixelFormat format;
        std::size_t width, height;
        // The allowed error follows the precision of the format: one step of 1/255 for the 8-bit
        // formats, somewhat more than float rounding for half floats.
        float tolerance;
    };
    const Case cases[] = {
        {PixelFormat::rgba32Float, 13, 7, 1e-6f},
        {PixelFormat::rgba16Float, 9, 17, 2e-3f},
        {PixelFormat::rgba8Unorm, 1, 1, 1.0f / 255.0f},
        {PixelFormat::bgra8Unorm, 5, 3, 1.0f / 255.0f},
    };
    const Kernel kernel = (*program)->makeKernel("testScale");
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.format));
        const ImageRef input = imageOf(c.width, c.height, c.format, 0.1f);
        const ImageRef output = Image::create2D(*device, c.width, c.height, c.format);
        // Read back from the image instead of reusing the floats it was made from, so the input's
        // own rounding to its format does not count as an error of the kernel.
        const std::vector<float> before = input->readFloats(*queue);

        CommandList list(*queue);
        // Images and buffers are numbered separately. The record is buffer 0 although it is the
        // kernel's third argument, after images 0 and 1.
        list.dispatch(kernel)
            .setImage(input, 0)
            .setImage(output, 1)
            .setRecord(ScaleRecord{0.5f, 0}, 0)
            .threads({c.width, c.height}, kernel.standardGroup());
        list.commit();
        list.waitUntilCompleted();
        // Fatal, since the pixels mean nothing after a failed run; the message carries the error
        // of the list.
        ASSERT_EQ(list.status(), CommandList::Status::completed) << list.completion().error;

        const std::vector<float> after = output->readFloats(*queue);
        for (std::size_t y = 0; y < c.height; ++y)
            for (std::size_t x = 0; x < c.width; ++x)
                for (std::size_t k = 0; k < 4; ++k) {
                    const std::size_t i = (y * c.width + x) * 4 + k;
                    // Repeats the kernel's position term: at pixel (12, 6) red gains 0.012 and
                    // green 0.006, so a swapped or shifted coordinate shows.
                    const float offset = k == 0 ? 0.001f * x : k == 1 ? 0.001f * y : 0.0f;
                    EXPECT_NEAR(after[i], before[i] * 0.5f + offset, c.tolerance)
                        << x << "," << y << "," << k;
                }
    }
}

TEST_F(GpuLayer, CompletionReportsOnceWithGpuTimes)
{
    const Kernel kernel = (*program)->makeKernel("testScale");
    const ImageRef input = imageOf(8, 8, PixelFormat::rgba32Float, 0.0f);
    const ImageRef output = Image::create2D(*device, 8, 8, PixelFormat::rgba32Float);
    // Atomic because the handler runs on a thread of the OpenCL runtime. seen is a plain object
    // and is read only after the wait has returned.
    std::atomic<int> calls{0};
    CommandList::Completion seen;
    CommandList list(*queue);
    // Two dispatches, the second reading the image the first wrote, still make one list and so one
    // completion report.
    for (int pass = 0; pass < 2; ++pass)
        list.dispatch(kernel)
            .setImage(pass == 0 ? input : output, 0)
            .setImage(pass == 0 ? output : input, 1)
            .setRecord(ScaleRecord{1.0f, 0})
            .threads({8, 8}, kernel.standardGroup());
    // The handler holds the last reference to an image: it is released on
    // the runtime's thread once the handler has run.
    const auto base = allocatedBytes();
    // Created after base was read, so the count returns to base only once this image is gone.
    auto onlyInHandler = Image::create2D(*device, 16, 16, PixelFormat::rgba32Float);
    // Moving the image into the closure makes the handler its last owner. The other captures are
    // references to locals, which is sound because the test waits for the list before they go out
    // of scope.
    list.addCompletedHandler([&, keep = std::move(onlyInHandler)](const CommandList::Completion& completion) {
        seen = completion;
        ++calls;
    });
    list.commit();
    list.waitUntilCompleted();
    EXPECT_EQ(calls.load(), 1);
    // Checked straight after the wait: the handler and what it owned have to be released before
    // waitUntilCompleted() returns, not at some later moment.
    EXPECT_EQ(allocatedBytes(), base);
    EXPECT_EQ(seen.status, CommandList::Status::completed);
    EXPECT_TRUE(seen.error.empty());
    EXPECT_GT(seen.gpuStartNanoseconds, 0u);
    EXPECT_GE(seen.gpuEndNanoseconds, seen.gpuStartNanoseconds);

    // A handler added after completion runs at once with the same report.
    int late = 0;
    // Runs inside this call on the calling thread, which is why a plain int is enough for the
    // count.
    list.addCompletedHandler([&](const CommandList::Completion& completion) {
        late += completion.status == CommandList::Status::completed;
    });
    EXPECT_EQ(late, 1);
}

// Work is handed to the queue by commit() alone. Destroying a list that is still recording
// discards its dispatches and its handlers without running them.
TEST_F(GpuLayer, DroppedListRunsNothing)
{
    const Kernel kernel = (*program)->makeKernel("testScale");
    const ImageRef input = imageOf(4, 4, PixelFormat::rgba32Float, 0.5f);
    // Filled with known pixels and not left blank, so an unwanted write can be told from the
    // original content.
    const ImageRef output = imageOf(4, 4, PixelFormat::rgba32Float, 0.25f);
    const std::vector<float> before = output->readFloats(*queue);
    bool handlerRan = false;
    {
        CommandList list(*queue);
        list.dispatch(kernel)
            .setImage(input, 0)
            .setImage(output, 1)
            .setRecord(ScaleRecord{2.0f, 0})
            .threads({4, 4}, kernel.standardGroup());
        list.addCompletedHandler([&](const CommandList::Completion&) { handlerRan = true; });
        list.waitUntilCompleted(); // never committed: returns at once
        EXPECT_EQ(list.status(), CommandList::Status::recording);
    }
    // Waits for whatever the queue holds, so a dispatch enqueued by mistake would have landed
    // before the comparison.
    queue->finish();
    EXPECT_EQ(output->readFloats(*queue), before);
    EXPECT_FALSE(handlerRan);
}

// commit() checks the whole list before it enqueues anything. An incomplete dispatch at the end
// therefore stops the complete ones before it, and the output is either fully updated or not
// touched.
TEST_F(GpuLayer, MisuseIsRefusedBeforeAnythingIsEnqueued)
{
    const Kernel kernel = (*program)->makeKernel("testScale");
    const ImageRef input = imageOf(4, 4, PixelFormat::rgba32Float, 0.5f);
    const ImageRef output = imageOf(4, 4, PixelFormat::rgba32Float, 0.25f);
    const std::vector<float> before = output->readFloats(*queue);

    {
        // Buffer 0 missing, so the first (complete) dispatch must not run either.
        CommandList list(*queue);
        list.dispatch(kernel)
            .setImage(input, 0)
            .setImage(output, 1)
            .setRecord(ScaleRecord{2.0f, 0})
            .threads({4, 4}, kernel.standardGroup());
        // Binds both images but no record, so the kernel's last argument has no value.
        list.dispatch(kernel).setImage(input, 0).setImage(output, 1).threads({4, 4}, kernel.standardGroup());
        EXPECT_THROW(list.commit(), Error);
        // A refused commit leaves the list recording, as if commit() had not been called.
        EXPECT_EQ(list.status(), CommandList::Status::recording);
    }
    queue->finish();
    EXPECT_EQ(output->readFloats(*queue), before);

    CommandList list(*queue);
    list.commit(); // an empty list completes at once
    EXPECT_EQ(list.status(), CommandList::Status::completed);
    // A list is good for one commit. After that it takes neither a second commit nor further
    // dispatches, even if it was empty.
    EXPECT_THROW(list.commit(), Error);
    EXPECT_THROW(list.dispatch(kernel), Error);
    EXPECT_THROW((*program)->makeKernel("noSuchKernel"), Error);
}

// A placeholder program (a process building only some programs) answers its
// kernels; their dispatches are recorded and skipped, whatever they bind,
// while the real ones of the same list run and the list completes.
TEST_F(GpuLayer, PlaceholderKernelsAreRecordedAndSkipped)
{
    const auto placeholder = Program::placeholder(*device, {"testScale", "elsewhere"});
    EXPECT_TRUE(placeholder->isPlaceholder());
    EXPECT_FALSE((*program)->isPlaceholder());
    // The names come back in the order they were given.
    EXPECT_EQ(placeholder->kernelNames(), (std::vector<std::string>{"testScale", "elsewhere"}));
    EXPECT_TRUE(placeholder->hasKernel("elsewhere"));
    // A placeholder answers for the names it was given and no others, so a misspelt kernel name is
    // still caught.
    EXPECT_THROW(placeholder->makeKernel("noSuchKernel"), Error);
    const Kernel skipped = placeholder->makeKernel("testScale");
    EXPECT_EQ(&skipped.program(), placeholder.get());
    const Kernel kernel = (*program)->makeKernel("testScale");

    const ImageRef input = imageOf(4, 4, PixelFormat::rgba32Float, 0.5f);
    const ImageRef untouched = imageOf(4, 4, PixelFormat::rgba32Float, 0.25f);
    const ImageRef written = imageOf(4, 4, PixelFormat::rgba32Float, 0.25f);
    const std::vector<float> before = untouched->readFloats(*queue);
    // The skipped dispatch is tried at the front and at the back of the list, since the first and
    // last commands are where a gap could upset the start or the completion of the list.
    for (bool placeholderFirst : {true, false}) {
        CommandList list(*queue);
        const auto skip = [&] {
            // Not even its record bound: a placeholder takes any arguments.
            list.dispatch(skipped).setImage(input, 0).setImage(untouched, 1).threads({4, 4}, skipped.standardGroup());
        };
        if (placeholderFirst)
            skip();
        list.dispatch(kernel)
            .setImage(input, 0)
            .setImage(written, 1)
            .setRecord(ScaleRecord{2.0f, 0})
            .threads({4, 4}, kernel.standardGroup());
        if (!placeholderFirst)
            skip();
        list.commit();
        list.waitUntilCompleted();
        EXPECT_EQ(list.status(), CommandList::Status::completed) << list.completion().error;
        EXPECT_EQ(untouched->readFloats(*queue), before);
        // The real kernel doubles 0.5 and adds its position term, so the result differs from the
        // 0.25 pattern in both rounds, though the second round writes the same pixels again.
        EXPECT_NE(written->readFloats(*queue), before);
    }
    // A list of placeholders only completes at once.
    CommandList list(*queue);
    list.dispatch(skipped).setImage(input, 0).setImage(untouched, 1).threads({4, 4}, skipped.standardGroup());
    list.commit();
    // Read without waiting: with nothing to enqueue, the list is complete when commit() returns.
    EXPECT_EQ(list.status(), CommandList::Status::completed);
}

TEST_F(GpuLayer, ProgramsAreCompiledOncePerSourceAndOptions)
{
    // The counter belongs to the whole process, so the test compares differences, not totals.
    const auto compiledBefore = Program::compileCount();
    const auto again = Program::build(*device, testSource(), preciseOptions);
    // The same object, not an equal one: a second build with the same source and options is
    // answered from the cache.
    EXPECT_EQ(again.get(), program->get());
    EXPECT_EQ(Program::compileCount(), compiledBefore);

    const auto fast = Program::build(*device, testSource(), fastMathOptions);
    EXPECT_NE(fast.get(), program->get());
    // Options are part of the cache key. The count rises by one only while no earlier test has had
    // this source built with fastMathOptions.
    EXPECT_EQ(Program::compileCount(), compiledBefore + 1);
    EXPECT_TRUE(fast->hasKernel("testScale"));
}

TEST_F(GpuLayer, BuildErrorCarriesTheCompilerLog)
{
    // The undeclared name appears in the compiler's complaint, which gives the check below
    // something definite to search for.
    const std::string broken = "__kernel void broken(__global float* a) { a[0] = undefinedThing; }";
    try {
        Program::build(*device, broken, preciseOptions);
        // Reached only if the build succeeded, which would otherwise let the test pass without
        // checking anything.
        FAIL() << "expected a build error";
    } catch (const BuildError& error) {
        EXPECT_NE(std::string(error.what()).find("undefinedThing"), std::string::npos) << error.what();
    }
}

TEST_F(GpuLayer, AllocatedBytesFollowImagesAndBuffers)
{
    // Work still queued from earlier tests may hold images. Letting it finish first keeps base
    // from falling during the test.
    queue->finish();
    const auto base = allocatedBytes();
    {
        const ImageRef image = Image::create2D(*device, 10, 3, PixelFormat::rgba16Float);
        // A half-float pixel takes 8 bytes, so 10 by 3 pixels count 240, with no padding of rows.
        EXPECT_EQ(allocatedBytes(), base + 10 * 3 * 8);
        const ImageRef cube = Image::create3D(*device, 4, 4, 4, PixelFormat::rgba32Float);
        const BufferRef buffer = Buffer::create(*device, 1000);
        // The cube adds 64 texels of 16 bytes, 1024 in all, and the buffer its 1000 bytes.
        EXPECT_EQ(allocatedBytes(), base + 240 + 4 * 4 * 4 * 16 + 1000);

        // A recorded list holds its images until it is dropped.
        auto held = Image::create2D(*device, 2, 2, PixelFormat::rgba32Float);
        {
            const Kernel kernel = (*program)->makeKernel("testScale");
            CommandList list(*queue);
            // One image serves as both input and output, which does no harm here because the list
            // is never committed.
            list.dispatch(kernel)
                .setImage(held, 0)
                .setImage(held, 1)
                .setRecord(ScaleRecord{1, 0})
                .threads({2, 2}, kernel.standardGroup());
            // Gives up the test's own reference. The 2 by 2 image still counts its 64 bytes, since
            // the recorded dispatch refers to it.
            held.reset();
            EXPECT_EQ(allocatedBytes(), base + 240 + 1024 + 1000 + 64);
        }
        // Dropping the list released the image without any work having run.
        EXPECT_EQ(allocatedBytes(), base + 240 + 1024 + 1000);
    }
    EXPECT_EQ(allocatedBytes(), base);
    // A refused allocation counts nothing.
    EXPECT_THROW(Image::create2D(*device, device->features().maxImage2D + 1, 1, PixelFormat::rgba32Float),
                 Error);
    EXPECT_EQ(allocatedBytes(), base);
}

// Fills a buffer from a kernel and copies it into a 3D image within one list. This is a way to
// fill a volume that does not depend on the device being able to write 3D textures from a kernel.
TEST_F(GpuLayer, BufferFillsA3DImage)
{
    const Kernel kernel = (*program)->makeKernel("testFill3D");
    const std::size_t w = 3, h = 2, d = 5;
    // One float4 of 16 bytes for each of the 30 texels.
    const BufferRef buffer = Buffer::create(*device, w * h * d * 16);
    const ImageRef cube = Image::create3D(*device, w, h, d, PixelFormat::rgba32Float);
    // Mirrors the kernel's Size3, whose w and h turn a position into an index. Here the record is
    // buffer 1, because the output buffer takes number 0.
    struct Size3 {
        std::uint32_t w, h, d, unused;
    };
    CommandList list(*queue);
    list.dispatch(kernel)
        .setBuffer(buffer, 0)
        .setRecord(Size3{3, 2, 5, 0}, 1)
        .threads({w, h, d}, kernel.standardGroup());
    // Recorded after the dispatch, so the copy sees the texels that kernel wrote.
    list.copyBufferToImage(buffer, cube);
    list.commit();
    list.waitUntilCompleted();
    ASSERT_EQ(list.status(), CommandList::Status::completed) << list.completion().error;
    const auto texels = cube->readFloats(*queue);
    for (std::size_t z = 0; z < d; ++z)
        for (std::size_t y = 0; y < h; ++y)
            for (std::size_t x = 0; x < w; ++x) {
                // Texels are packed with x running fastest, then y, then z, the same order the
                // kernel used. With the sides 3, 2 and 5 all different, a swapped axis shows.
                const float* t = &texels[((z * h + y) * w + x) * 4];
                EXPECT_EQ(t[0], x);
                EXPECT_EQ(t[1], y);
                EXPECT_EQ(t[2], z);
                EXPECT_EQ(t[3], 1.0f);
            }
}

// The texels of `rgba` as a texture of `format` holds them.
std::vector<float> storedAs(PixelFormat format, const std::vector<float>& rgba)
{
    // Gives the host's prediction of what a texture returns: encoding rounds and clamps as the
    // format does, and decoding gives the floats back.
    return decodePixels(format, encodePixels(format, rgba));
}

// Test pixels with values below 0, above 1 and between 8-bit steps.
std::vector<float> testPixels(std::size_t count)
{
    std::vector<float> rgba(count * 4);
    // 7 and 37 have no common factor, so the values run through all 37 steps from -0.3 to about
    // 1.4 in scattered order. The ends lie outside 0...1 on purpose, to make the 8-bit formats
    // clamp.
    for (std::size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = -0.3f + 0.0473f * static_cast<float>((i * 7) % 37);
    return rgba;
}

// Compares a shifted copy with one built on the host. The prediction applies the formats twice:
// the source as the input stores it, then the shifted result as the output stores it.
TEST_F(GpuLayer, TexturesReadWithEdgesRepeatedAndWriteInTheirOwnFormat)
{
    struct Case {
        PixelFormat input, output;
        Offset3 offset;
        bool writtenLater; // the input's texels come by Image::write, not at creation
    };
    // Small offsets mix inner and edge reads. The offset (40, -40) puts every read outside, so the
    // whole output has to be the top right texel.
    const Case cases[] = {
        {PixelFormat::rgba32Float, PixelFormat::rgba32Float, {0, 0, 0, 0}, false},
        {PixelFormat::rgba32Float, PixelFormat::rgba32Float, {-3, 2, 0, 0}, false},
        {PixelFormat::rgba32Float, PixelFormat::rgba32Float, {40, -40, 0, 0}, false},
        {PixelFormat::rgba32Float, PixelFormat::rgba16Float, {1, 0, 0, 0}, false},
        {PixelFormat::rgba32Float, PixelFormat::rgba8Unorm, {0, 1, 0, 0}, false},
        {PixelFormat::rgba32Float, PixelFormat::bgra8Unorm, {-1, -1, 0, 0}, false},
        {PixelFormat::rgba16Float, PixelFormat::rgba32Float, {2, 3, 0, 0}, false},
        {PixelFormat::rgba16Float, PixelFormat::rgba32Float, {0, 0, 0, 0}, true},
        {PixelFormat::rgba8Unorm, PixelFormat::rgba32Float, {-2, 0, 0, 0}, false},
        {PixelFormat::bgra8Unorm, PixelFormat::rgba32Float, {0, -5, 0, 0}, false},
        {PixelFormat::bgra8Unorm, PixelFormat::rgba32Float, {0, 0, 0, 0}, true},
        {PixelFormat::bgra8Unorm, PixelFormat::bgra8Unorm, {1, 1, 0, 0}, false},
    };
    const std::size_t w = 7, h = 5;
    const std::vector<float> source = testPixels(w * h);
    const Kernel kernel = (*program)->makeKernel("testShift2D");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.input)) + " -> " +
                     std::to_string(static_cast<int>(c.output)) + " by " + std::to_string(c.offset.dx) + "," +
                     std::to_string(c.offset.dy) + (c.writtenLater ? ", written later" : ""));
        const auto bytes = encodePixels(c.input, source);
        // Without initial bytes the image is created first and filled by write() on the next step,
        // which covers the second way texels get in.
        const ImageRef input = Image::create2D(*device, w, h, c.input, c.writtenLater ? nullptr : bytes.data());
        if (c.writtenLater)
            input->write(*queue, bytes.data());
        const ImageRef output = Image::create2D(*device, w, h, c.output);
        CommandList list(*queue);
        list.dispatch(kernel).setImage(input, 0).setImage(output, 1).setRecord(c.offset, 0).threads(
            {w, h}, kernel.standardGroup());
        list.commit();
        list.waitUntilCompleted();
        ASSERT_EQ(list.status(), CommandList::Status::completed) << list.completion().error;

        const std::vector<float> read = storedAs(c.input, source);
        std::vector<float> expected(read.size());
        for (std::size_t y = 0; y < h; ++y)
            for (std::size_t x = 0; x < w; ++x) {
                // Computed in signed long because x + dx can be negative: x = 0 with dx = -3 gives
                // -3 and clamps to 0. As size_t it would wrap to a huge value and pick the
                // opposite edge.
                const auto sx = std::clamp<long>(static_cast<long>(x) + c.offset.dx, 0, w - 1);
                const auto sy = std::clamp<long>(static_cast<long>(y) + c.offset.dy, 0, h - 1);
                for (std::size_t k = 0; k < 4; ++k)
                    expected[(y * w + x) * 4 + k] = read[(sy * w + sx) * 4 + k];
            }
        expected = storedAs(c.output, expected);
        const std::vector<float> after = output->readFloats(*queue);
        // The sizes are checked first because the loop below indexes both vectors.
        ASSERT_EQ(after.size(), expected.size());
        for (std::size_t i = 0; i < after.size(); ++i)
            EXPECT_NEAR(after[i], expected[i], 1e-6f) << "pixel " << i / 4 << " channel " << i % 4;
    }
}

// A texture over host pixels (wrap2D) reads them as a copy would, in place
// where the device reads host memory, and keeps their owner while the
// texture or queued work on it lives, though every other holder let go.
TEST_F(GpuLayer, WrappedHostPixelsReadAsACopyAndOutliveTheirHolders)
{
    struct Case {
        PixelFormat format;
        // False for BGRA, whose texels are kept in RGBA order in buffer storage, so host bytes in
        // BGRA order cannot be read where they lie.
        bool inPlace; // in buffer storage
    };
    const Case cases[] = {{PixelFormat::rgba32Float, true},
                          {PixelFormat::rgba16Float, true},
                          {PixelFormat::rgba8Unorm, true},
                          {PixelFormat::bgra8Unorm, false}};
    const std::size_t w = 9, h = 4;
    const std::vector<float> source = testPixels(w * h);
    const Kernel kernel = (*program)->makeKernel("testShift2D");
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.format));
        auto owner = std::make_shared<const std::vector<std::byte>>(encodePixels(c.format, source));
        // Watches the pixels without keeping them alive, so the test can tell who still holds
        // them.
        const std::weak_ptr<const std::vector<std::byte>> watched = owner;
        // Takes the owner along with the pointer: the pointer says where the pixels are, the owner
        // keeps that memory valid.
        ImageRef input = Image::wrap2D(*device, w, h, c.format, owner, owner->data());
        EXPECT_EQ(input->readsHostMemory(), c.inPlace && device->textureStorage() == TextureStorage::buffers);
        EXPECT_EQ(input->width(), w);
        EXPECT_EQ(input->format(), c.format);
        // The test lets go here. From now on pixels read in place live through the image alone.
        owner.reset();
        if (input->readsHostMemory()) {
            EXPECT_FALSE(watched.expired()) << "the texture holds its pixels";
        }
        const ImageRef output = Image::create2D(*device, w, h, PixelFormat::rgba32Float);
        CommandList list(*queue);
        list.dispatch(kernel).setImage(input, 0).setImage(output, 1).setRecord(Offset3{1, 0, 0, 0}, 0).threads(
            {w, h}, kernel.standardGroup());
        // Dropped before the commit, so the recorded list is what has to carry the image, and with
        // it the host pixels, until the kernel has run.
        input.reset();
        // The lock may fail, and rightly so, where the pixels were copied at creation. If they are
        // still there, they must be there in full.
        if (const auto pixels = watched.lock()) {
            EXPECT_EQ(pixels->size(), w * h * bytesPerPixel(c.format));
        }
        list.commit();
        list.waitUntilCompleted();
        ASSERT_EQ(list.status(), CommandList::Status::completed) << list.completion().error;
        const std::vector<float> read = storedAs(c.format, source);
        const std::vector<float> after = output->readFloats(*queue);
        ASSERT_EQ(after.size(), read.size());
        for (std::size_t y = 0; y < h; ++y)
            for (std::size_t x = 0; x < w; ++x)
                for (std::size_t k = 0; k < 4; ++k)
                    EXPECT_NEAR(after[(y * w + x) * 4 + k], read[(y * w + std::min(x + 1, w - 1)) * 4 + k], 1e-6f)
                        << "pixel " << x << "," << y << " channel " << k;
    }
}

TEST_F(GpuLayer, KernelsWrite3DTexturesAndSeeEveryArgumentInPlace)
{
    // testShift3D is compiled only where the core kernels define 3D writes, so without that
    // feature there may be no such kernel to ask for.
    if (!device->features().textureWrites3D)
        GTEST_SKIP() << "the device cannot write 3D textures";
    const Kernel kernel = (*program)->makeKernel("testShift3D");
    const std::size_t w = 3, h = 4, d = 5;
    const std::vector<float> source = testPixels(w * h * d);
    // Only the first texel should be added. The 9s in the second make a read from the wrong place
    // stand out.
    const float firstTexel[8] = {0.25f, 0.5f, 0.75f, 1.0f, 9.0f, 9.0f, 9.0f, 9.0f};
    const ImageRef first = Image::create2D(*device, 2, 1, PixelFormat::rgba32Float, firstTexel);
    const float added = 0.125f;
    // No shift, a mixed one, and one that passes the edges: with width 3 and height 4, offsets of
    // -4 and 9 clamp every x to 0 and every y to 3.
    const Offset3 offsets[] = {{0, 0, 0, 0}, {1, -1, 2, 0}, {-4, 9, -1, 0}};
    for (PixelFormat format : {PixelFormat::rgba32Float, PixelFormat::rgba16Float}) {
        const auto bytes = encodePixels(format, source);
        const ImageRef volume = Image::create3D(*device, w, h, d, format, bytes.data());
        const std::vector<float> read = storedAs(format, source);
        for (const Offset3& o : offsets) {
            SCOPED_TRACE(std::to_string(static_cast<int>(format)) + " by " + std::to_string(o.dx) + "," +
                         std::to_string(o.dy) + "," + std::to_string(o.dz));
            const ImageRef shifted = Image::create3D(*device, w, h, d, format);
            CommandList list(*queue);
            // Three images numbered 0 to 2 and two buffers numbered 0 and 1, bound by kind and not
            // by their place in the kernel's argument list. A mix-up of any two changes the sum.
            list.dispatch(kernel)
                .setImage(volume, 0)
                .setImage(shifted, 1)
                .setImage(first, 2)
                .setRecord(o, 0)
                .setArray(std::span<const float>(&added, 1), 1)
                .threads({w, h, d}, kernel.standardGroup());
            list.commit();
            list.waitUntilCompleted();
            ASSERT_EQ(list.status(), CommandList::Status::completed) << list.completion().error;

            std::vector<float> expected(read.size());
            // Works on signed values, so positions shifted below zero clamp to the first texel.
            const auto at = [](long v, long size) { return std::clamp<long>(v, 0, size - 1); };
            for (std::size_t z = 0; z < d; ++z)
                for (std::size_t y = 0; y < h; ++y)
                    for (std::size_t x = 0; x < w; ++x) {
                        const long sx = at(static_cast<long>(x) + o.dx, w);
                        const long sy = at(static_cast<long>(y) + o.dy, h);
                        const long sz = at(static_cast<long>(z) + o.dz, d);
                        // The kernel's sum on the host: the shifted texel, the channel of the
                        // first texel and the added value. Red, for example, gains 0.25 + 0.125 =
                        // 0.375.
                        for (std::size_t k = 0; k < 4; ++k)
                            expected[((z * h + y) * w + x) * 4 + k] =
                                read[((sz * h + sy) * w + sx) * 4 + k] + firstTexel[k] + added;
                    }
            // The sum is stored in the output's format too, so it is rounded once more before the
            // comparison.
            expected = storedAs(format, expected);
            const std::vector<float> after = shifted->readFloats(*queue);
            ASSERT_EQ(after.size(), expected.size());
            for (std::size_t i = 0; i < after.size(); ++i)
                EXPECT_NEAR(after[i], expected[i], 1e-6f) << "texel " << i / 4 << " channel " << i % 4;
        }
    }
}

TEST_F(GpuLayer, CopiedTexturesHoldTheSameTexels)
{
    for (PixelFormat format : {PixelFormat::rgba32Float, PixelFormat::rgba16Float, PixelFormat::bgra8Unorm}) {
        SCOPED_TRACE(static_cast<int>(format));
        // Enough pixels for the 6 by 2 by 3 volume. The flat image is made from the same bytes and
        // takes the first 12 of the 36 pixels.
        const std::vector<float> source = testPixels(6 * 2 * 3);
        const auto bytes = encodePixels(format, source);
        const ImageRef flat = Image::create2D(*device, 6, 2, format, bytes.data());
        const ImageRef flatCopy = Image::create2D(*device, 6, 2, format);
        const ImageRef cube = Image::create3D(*device, 6, 2, 3, format, bytes.data());
        const ImageRef cubeCopy = Image::create3D(*device, 6, 2, 3, format);
        CommandList list(*queue);
        list.copyImage(flat, flatCopy);
        list.copyImage(cube, cubeCopy);
        list.commit();
        list.waitUntilCompleted();
        ASSERT_EQ(list.status(), CommandList::Status::completed) << list.completion().error;
        const std::vector<float> expected = storedAs(format, source);
        // Exact equality, since a copy moves stored texels without converting them again.
        EXPECT_EQ(cubeCopy->readFloats(*queue), expected);
        EXPECT_EQ(flatCopy->readFloats(*queue), std::vector<float>(expected.begin(), expected.begin() + 6 * 2 * 4));
    }
    CommandList list(*queue);
    // Refused when the copy is recorded, not at commit. Both images have the same extent, so the
    // format is the only difference.
    EXPECT_THROW(list.copyImage(Image::create2D(*device, 2, 2, PixelFormat::rgba32Float),
                                Image::create2D(*device, 2, 2, PixelFormat::rgba16Float)),
                 Error);
    // Buffers keep BGRA texels in RGBA order, so bytes in BGRA order cannot
    // be copied in as they are.
    const ImageRef bgra = Image::create2D(*device, 2, 2, PixelFormat::bgra8Unorm);
    const BufferRef bytes = Buffer::create(*device, bgra->byteSize());
    // The same request is valid or not depending on where the device keeps its textures: image
    // storage takes BGRA bytes directly.
    if (device->textureStorage() == TextureStorage::buffers)
        EXPECT_THROW(list.copyBufferToImage(bytes, bgra), Error);
    else
        EXPECT_NO_THROW(list.copyBufferToImage(bytes, bgra));
}

TEST_F(GpuLayer, DeviceKeepsTexturesWhereTheEnvironmentAsks)
{
    // Null when the variable is not set; it is turned into an empty request below, which selects
    // the default for the device type.
    const char* request = std::getenv("ORVEL_OPENCL_TEXTURES");
    const cl_device_type type = device->isGpu() ? CL_DEVICE_TYPE_GPU : CL_DEVICE_TYPE_CPU;
    EXPECT_EQ(device->textureStorage(), textureStorageFor(type, request ? request : ""));
    // An unknown word parses to nothing and leaves the default in place, so the stricter check
    // applies to recognised requests only.
    if (const auto requested = parseTextureStorage(request ? request : "")) {
        EXPECT_EQ(device->textureStorage(), *requested);
    }
    const ImageRef image = Image::create2D(*device, 2, 2, PixelFormat::rgba8Unorm);
    EXPECT_EQ(image->storage(), device->textureStorage());
}

// Covers the choice as a plain function of device type and request, so rows for a GPU, a CPU and
// an accelerator run on any machine.
TEST(TextureStorage, RequestOverridesTheDeviceDefault)
{
    struct Case {
        cl_device_type type;
        const char* request;
        TextureStorage expected;
    };
    // Without a request, CPUs use buffers and the other types images. A request is matched as a
    // whole word in any case: "BUFFERS" counts, while "buffer" is unknown and falls back to the
    // default.
    const Case cases[] = {
        {CL_DEVICE_TYPE_GPU, "", TextureStorage::images},
        {CL_DEVICE_TYPE_CPU, "", TextureStorage::buffers},
        {CL_DEVICE_TYPE_ACCELERATOR, "", TextureStorage::images},
        {CL_DEVICE_TYPE_GPU, "buffers", TextureStorage::buffers},
        {CL_DEVICE_TYPE_CPU, "Images", TextureStorage::images},
        {CL_DEVICE_TYPE_CPU, "BUFFERS", TextureStorage::buffers},
        {CL_DEVICE_TYPE_GPU, "buffer", TextureStorage::images},
        {CL_DEVICE_TYPE_GPU, "textures", TextureStorage::images},
    };
    for (const Case& c : cases)
        EXPECT_EQ(textureStorageFor(c.type, c.request), c.expected)
            << c.request << " on " << (c.type == CL_DEVICE_TYPE_GPU ? "GPU" : "CPU");
    // STREQ compares the characters; EXPECT_EQ on two C strings would compare their addresses.
    EXPECT_STREQ(textureStorageName(TextureStorage::buffers), "buffers");
    EXPECT_STREQ(textureStorageName(TextureStorage::images), "images");
}

TEST_F(GpuLayer, FilmTablesBecome3DImagesWithRedAlongX)
{
    // Red changes fastest and blue slowest, so the entry for (r, g, b) is number (b * 3 + g) * 3 +
    // r. The different steps of 0.5, 0.25 and 0.125 make swapped axes visible.
    FilmLUT::Entries entries;
    for (int b = 0; b < 3; ++b)
        for (int g = 0; g < 3; ++g)
            for (int r = 0; r < 3; ++r)
                entries.push_back({r * 0.5f, g * 0.25f, b * 0.125f, 1.0f});
    const FilmLUT table("Check", 3, {0, 0, 0}, {1, 1, 1}, entries);
    LutImageMaker maker(*device);
    // makeTexture() returns the general texture type, and the cast checks that this maker produced
    // a GPU image.
    const auto texture = std::dynamic_pointer_cast<LutImage>(table.makeTexture(maker));
    ASSERT_NE(texture, nullptr);
    const ImageRef& image = texture->image();
    EXPECT_TRUE(image->is3D());
    EXPECT_EQ(image->label(), "Check");
    const auto texels = image->readFloats(*queue);
    ASSERT_EQ(texels.size(), 27u * 4);
    // Exact, since these fractions are powers of two or small multiples of them and lose nothing
    // in the image.
    for (std::size_t i = 0; i < entries.size(); ++i)
        for (std::size_t k = 0; k < 4; ++k)
            EXPECT_EQ(texels[i * 4 + k], entries[i][k]);

    // Texels that do not fill the cube make no texture (an allocation failure
    // for the table), never a read past their end.
    const std::vector<float> short_(8, 0.0f);
    // A cube of side 3 needs 27 * 4 = 108 floats and gets 8. The answer is null, not an exception,
    // so callers have to test the result.
    EXPECT_EQ(maker.makeLutTexture(LutTextureRequest{"Short", 3, {}, {}, short_}), nullptr);
}

TEST(PixelCoding, FormatsRoundAndClampAsDocumented)
{
    // One value above 1, one below 0, one halfway between 8-bit steps and one with no exact form.
    // For 8 bits, 0.5 * 255 = 127.5 rounds up to 128 and a third gives 85.
    const std::vector<float> rgba = {1.5f, -0.25f, 0.5f, 1.0f / 3.0f};
    struct Case {
        PixelFormat format;
        std::vector<float> decoded;
    };
    const Case cases[] = {
        {PixelFormat::rgba32Float, rgba},
        {PixelFormat::rgba16Float, {1.5f, -0.25f, 0.5f, 0.333251953125f}},
        {PixelFormat::rgba8Unorm, {1.0f, 0.0f, 128 / 255.0f, 85 / 255.0f}},
        {PixelFormat::bgra8Unorm, {1.0f, 0.0f, 128 / 255.0f, 85 / 255.0f}},
    };
    for (const Case& c : cases) {
        const auto bytes = encodePixels(c.format, rgba);
        EXPECT_EQ(bytes.size(), bytesPerPixel(c.format));
        // Decoding gives RGBA order for BGRA as well, which is why both 8-bit rows expect the same
        // floats.
        EXPECT_EQ(decodePixels(c.format, bytes), c.decoded) << static_cast<int>(c.format);
        // The second encoder returns a bare block without a size, so the length for the comparison
        // comes from the vector.
        const auto block = encodedPixels(c.format, rgba);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), block.get())) << static_cast<int>(c.format);
    }
    // Blue comes first in memory for BGRA.
    EXPECT_EQ(std::to_integer<int>(encodePixels(PixelFormat::bgra8Unorm, rgba)[0]), 128);
}

// The fast conversion must write what the portable one writes, for every
// kind of value: ties either way, the denormal range and its edge, overflow
// into infinity, infinities and NaNs with payloads, both zeros. Counts that
// are not a multiple of the vector width take the scalar tail.
TEST(PixelCoding, HardwareHalvesMatchTheSoftwareConversionBitForBit)
{
    // Kept as bit patterns, because NaN payloads and signalling NaNs cannot be written reliably as
    // float literals.
    std::vector<std::uint32_t> bits = {
        0x00000000u, 0x80000000u, 0x00000001u, 0x807fffffu, // zeros, float denormals
        0x33000000u, 0x33000001u, 0x33800000u, 0xb3400000u, // half denormal edge and its tie
        0x38800000u, 0x387fe000u, 0x387ff000u,              // smallest normal half, ties below it
        0x3f801000u, 0x3f803000u, 0x3f801001u, 0xbf802fffu, // ties to even, just off ties
        0x477fe000u, 0x477fefffu, 0x477ff000u, 0xc77ff000u, // largest half, rounding into infinity
        0x7f7fffffu, 0x7f800000u, 0xff800000u,              // largest float, infinities
        0x7fc00000u, 0x7f800001u, 0xffa5a5a5u, 0x7fbfe000u, // quiet and signalling NaNs
    };
    // Every half value and its float neighbours, and a spread of floats.
    for (std::uint32_t h = 0; h < 0x10000u; ++h) {
        const std::uint32_t f = std::bit_cast<std::uint32_t>(cl_half_to_float(static_cast<cl_half>(h)));
        // A half keeps 13 bits fewer than a float, so neighbouring normal halves lie 0x2000 apart.
        // 0x1000 is then the exact tie, with 0xfff and 0x1001 just below and above it.
        for (const std::uint32_t d : {0u, 1u, 0x1000u, 0xfffu, 0x1001u})
            bits.push_back(f + d);
        // The float one bit pattern below. For zero this wraps to ffffffff, which is one more NaN.
        bits.push_back(f - 1);
    }
    // The limit leaves room for one more step below 2^32, so f cannot wrap and the loop ends. The
    // odd step varies the low bits along with the exponent.
    for (std::uint32_t f = 0; f < 0xfff00000u; f += 0x000ffff1u)
        bits.push_back(f);

    std::vector<float> samples(bits.size());
    std::transform(bits.begin(), bits.end(), samples.begin(), [](std::uint32_t b) { return std::bit_cast<float>(b); });
    // The full run covers the values; the short counts of 7 and 13 are there for what remains
    // after whole vectors.
    for (const std::size_t count : {samples.size(), std::size_t{7}, std::size_t{13}}) {
        std::vector<std::byte> hardware(count * 2), software(count * 2);
        halvesOf(samples.data(), hardware.data(), count);
        // The last argument switches the hardware path off. On a processor without that path both
        // calls may run the same code, and the check against cl_half_from_float below still tests
        // it.
        halvesOf(samples.data(), software.data(), count, false);
        for (std::size_t i = 0; i < count; ++i) {
            cl_half a, b;
            // The output is a byte array, so the halves are copied out rather than read through a
            // cast pointer.
            std::memcpy(&a, hardware.data() + i * 2, 2);
            std::memcpy(&b, software.data() + i * 2, 2);
            ASSERT_EQ(a, b) << std::hex << "float bits " << bits[i];
            // A second, independent reference, rounding to nearest with ties to even. Without it
            // an error common to both paths would go unnoticed.
            ASSERT_EQ(b, cl_half_from_float(samples[i], CL_HALF_RTE)) << std::hex << bits[i];
        }
    }
}

// Every half value, NaNs and denormals included, becomes the same float
// either way.
TEST(PixelCoding, HardwareFloatsMatchTheSoftwareConversionBitForBit)
{
    std::vector<std::byte> halves(0x10000 * 2);
    // Filled in order, so the index of a half is also its bit pattern, which the checks below rely
    // on.
    for (std::uint32_t h = 0; h < 0x10000u; ++h) {
        const auto value = static_cast<cl_half>(h);
        std::memcpy(halves.data() + h * 2, &value, 2);
    }
    for (const std::size_t count : {std::size_t{0x10000}, std::size_t{7}, std::size_t{13}}) {
        std::vector<float> hardware(count), software(count);
        floatsOfHalves(halves.data(), hardware.data(), count);
        floatsOfHalves(halves.data(), software.data(), count, false);
        for (std::size_t h = 0; h < count; ++h) {
            // Compared as bits because NaN is unequal to itself and the two zeros are equal as
            // floats.
            ASSERT_EQ(std::bit_cast<std::uint32_t>(hardware[h]), std::bit_cast<std::uint32_t>(software[h]))
                << std::hex << "half bits " << h;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(software[h]),
                      std::bit_cast<std::uint32_t>(cl_half_to_float(static_cast<cl_half>(h))))
                << std::hex << h;
        }
    }
}

// A picture read into the caller's samples holds what the whole read-back
// returns, in every format; a shorter destination is refused.
TEST_F(GpuLayer, ReadFloatsIntoTheCallersSamples)
{
    for (const PixelFormat format :
         {PixelFormat::rgba32Float, PixelFormat::rgba16Float, PixelFormat::rgba8Unorm, PixelFormat::bgra8Unorm}) {
        const ImageRef image = imageOf(37, 5, format, 0.125f);
        const std::vector<float> whole = image->readFloats(*queue);
        // Three floats longer than the picture and filled with -7, a value the image does not
        // contain, so a write past the last pixel shows in the tail.
        std::vector<float> into(37 * 5 * 4 + 3, -7.0f);
        image->readFloats(*queue, into);
        EXPECT_TRUE(std::equal(whole.begin(), whole.end(), into.begin())) << static_cast<int>(format);
        EXPECT_EQ(into.back(), -7.0f);
        // One float short, the smallest possible shortfall. The call has to throw rather than fill
        // what fits.
        std::vector<float> shorter(37 * 5 * 4 - 1);
        EXPECT_THROW(image->readFloats(*queue, shorter), Error) << static_cast<int>(format);
    }
}

} // namespace
} // namespace orvel::gpu
