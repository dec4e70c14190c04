#include "OrvelCore/gpu/Gpu.h"
#include "OrvelCore/gpu/LutImages.h"
#include "OrvelCore/tables/FilmLUT.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>

namespace orvel::gpu {
namespace {

// Scales every pixel by a record's factor and adds its pixel position, so a
// wrong coordinate, a lost record or a write outside the grid shows.
constexpr const char* testSource = R"CL(
typedef struct { float scale; uint unused; } ScaleRecord;

__kernel void testScale(__read_only image2d_t input, __write_only image2d_t output,
                        __constant const ScaleRecord* u)
{
    const int x = get_global_id(0), y = get_global_id(1);
    if (x >= get_image_width(output) || y >= get_image_height(output))
        return;
    const float4 v = read_imagef(input, (int2)(x, y));
    write_imagef(output, (int2)(x, y), v * u->scale + (float4)(x, y, 0.0f, 0.0f) * 0.001f);
}

typedef struct { uint w, h, d, unused; } Size3;

__kernel void testFill3D(__global float4* out, __constant const Size3* s)
{
    const uint x = get_global_id(0), y = get_global_id(1), z = get_global_id(2);
    if (x >= s->w || y >= s->h || z >= s->d)
        return;
    out[(z * s->h + y) * s->w + x] = (float4)(x, y, z, 1.0f);
}
)CL";

struct ScaleRecord {
    float scale;
    std::uint32_t unused;
};

class GpuLayer : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        device = Device::shared();
        ASSERT_NE(device, nullptr) << "these tests need an OpenCL device";
        queue = new Queue(*device);
        program = new std::shared_ptr<const Program>(Program::build(*device, testSource, preciseOptions));
    }
    static void TearDownTestSuite()
    {
        delete program;
        delete queue;
    }

    static ImageRef imageOf(std::size_t w, std::size_t h, PixelFormat format, float base)
    {
        std::vector<float> rgba(w * h * 4);
        for (std::size_t i = 0; i < rgba.size(); ++i)
            rgba[i] = base + 0.01f * static_cast<float>(i % 37);
        const auto bytes = encodePixels(format, rgba);
        return Image::create2D(*device, w, h, format, bytes.data());
    }

    static inline const Device* device = nullptr;
    static inline Queue* queue = nullptr;
    static inline std::shared_ptr<const Program>* program = nullptr;
};

TEST_F(GpuLayer, DispatchRunsOverGridsThatAreNotWholeGroups)
{
    struct Case {
        PixelFormat format;
        std::size_t width, height;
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
        const std::vector<float> before = input->readFloats(*queue);

        CommandList list(*queue);
        list.dispatch(kernel)
            .setImage(input, 0)
            .setImage(output, 1)
            .setRecord(ScaleRecord{0.5f, 0}, 0)
            .threads({c.width, c.height}, kernel.standardGroup());
        list.commit();
        list.waitUntilCompleted();
        ASSERT_EQ(list.status(), CommandList::Status::completed) << list.completion().error;

        const std::vector<float> after = output->readFloats(*queue);
        for (std::size_t y = 0; y < c.height; ++y)
            for (std::size_t x = 0; x < c.width; ++x)
                for (std::size_t k = 0; k < 4; ++k) {
                    const std::size_t i = (y * c.width + x) * 4 + k;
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
    std::atomic<int> calls{0};
    CommandList::Completion seen;
    CommandList list(*queue);
    for (int pass = 0; pass < 2; ++pass)
        list.dispatch(kernel)
            .setImage(pass == 0 ? input : output, 0)
            .setImage(pass == 0 ? output : input, 1)
            .setRecord(ScaleRecord{1.0f, 0})
            .threads({8, 8}, kernel.standardGroup());
    // The handler holds the last reference to an image: it is released on
    // the runtime's thread once the handler has run.
    const auto base = allocatedBytes();
    auto onlyInHandler = Image::create2D(*device, 16, 16, PixelFormat::rgba32Float);
    list.addCompletedHandler([&, keep = std::move(onlyInHandler)](const CommandList::Completion& completion) {
        seen = completion;
        ++calls;
    });
    list.commit();
    list.waitUntilCompleted();
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(allocatedBytes(), base);
    EXPECT_EQ(seen.status, CommandList::Status::completed);
    EXPECT_TRUE(seen.error.empty());
    EXPECT_GT(seen.gpuStartNanoseconds, 0u);
    EXPECT_GE(seen.gpuEndNanoseconds, seen.gpuStartNanoseconds);

    // A handler added after completion runs at once with the same report.
    int late = 0;
    list.addCompletedHandler([&](const CommandList::Completion& completion) {
        late += completion.status == CommandList::Status::completed;
    });
    EXPECT_EQ(late, 1);
}

TEST_F(GpuLayer, DroppedListRunsNothing)
{
    const Kernel kernel = (*program)->makeKernel("testScale");
    const ImageRef input = imageOf(4, 4, PixelFormat::rgba32Float, 0.5f);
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
    queue->finish();
    EXPECT_EQ(output->readFloats(*queue), before);
    EXPECT_FALSE(handlerRan);
}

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
        list.dispatch(kernel).setImage(input, 0).setImage(output, 1).threads({4, 4}, kernel.standardGroup());
        EXPECT_THROW(list.commit(), Error);
        EXPECT_EQ(list.status(), CommandList::Status::recording);
    }
    queue->finish();
    EXPECT_EQ(output->readFloats(*queue), before);

    CommandList list(*queue);
    list.commit(); // an empty list completes at once
    EXPECT_EQ(list.status(), CommandList::Status::completed);
    EXPECT_THROW(list.commit(), Error);
    EXPECT_THROW(list.dispatch(kernel), Error);
    EXPECT_THROW((*program)->makeKernel("noSuchKernel"), Error);
}

TEST_F(GpuLayer, ProgramsAreCompiledOncePerSourceAndOptions)
{
    const auto compiledBefore = Program::compileCount();
    const auto again = Program::build(*device, testSource, preciseOptions);
    EXPECT_EQ(again.get(), program->get());
    EXPECT_EQ(Program::compileCount(), compiledBefore);

    const auto fast = Program::build(*device, testSource, fastMathOptions);
    EXPECT_NE(fast.get(), program->get());
    EXPECT_EQ(Program::compileCount(), compiledBefore + 1);
    EXPECT_EQ(fast->kernelNames(), (std::vector<std::string>{"testScale", "testFill3D"}));
}

TEST_F(GpuLayer, BuildErrorCarriesTheCompilerLog)
{
    const std::string broken = "__kernel void broken(__global float* a) { a[0] = undefinedThing; }";
    try {
        Program::build(*device, broken, preciseOptions);
        FAIL() << "expected a build error";
    } catch (const BuildError& error) {
        EXPECT_NE(std::string(error.what()).find("undefinedThing"), std::string::npos) << error.what();
    }
}

TEST_F(GpuLayer, AllocatedBytesFollowImagesAndBuffers)
{
    queue->finish();
    const auto base = allocatedBytes();
    {
        const ImageRef image = Image::create2D(*device, 10, 3, PixelFormat::rgba16Float);
        EXPECT_EQ(allocatedBytes(), base + 10 * 3 * 8);
        const ImageRef cube = Image::create3D(*device, 4, 4, 4, PixelFormat::rgba32Float);
        const BufferRef buffer = Buffer::create(*device, 1000);
        EXPECT_EQ(allocatedBytes(), base + 240 + 4 * 4 * 4 * 16 + 1000);

        // A recorded list holds its images until it is dropped.
        auto held = Image::create2D(*device, 2, 2, PixelFormat::rgba32Float);
        {
            const Kernel kernel = (*program)->makeKernel("testScale");
            CommandList list(*queue);
            list.dispatch(kernel)
                .setImage(held, 0)
                .setImage(held, 1)
                .setRecord(ScaleRecord{1, 0})
                .threads({2, 2}, kernel.standardGroup());
            held.reset();
            EXPECT_EQ(allocatedBytes(), base + 240 + 1024 + 1000 + 64);
        }
        EXPECT_EQ(allocatedBytes(), base + 240 + 1024 + 1000);
    }
    EXPECT_EQ(allocatedBytes(), base);
    // A refused allocation counts nothing.
    EXPECT_THROW(Image::create2D(*device, device->features().maxImage2D + 1, 1, PixelFormat::rgba32Float),
                 Error);
    EXPECT_EQ(allocatedBytes(), base);
}

TEST_F(GpuLayer, BufferFillsA3DImage)
{
    const Kernel kernel = (*program)->makeKernel("testFill3D");
    const std::size_t w = 3, h = 2, d = 5;
    const BufferRef buffer = Buffer::create(*device, w * h * d * 16);
    const ImageRef cube = Image::create3D(*device, w, h, d, PixelFormat::rgba32Float);
    struct Size3 {
        std::uint32_t w, h, d, unused;
    };
    CommandList list(*queue);
    list.dispatch(kernel)
        .setBuffer(buffer, 0)
        .setRecord(Size3{3, 2, 5, 0}, 1)
        .threads({w, h, d}, kernel.standardGroup());
    list.copyBufferToImage(buffer, cube);
    list.commit();
    list.waitUntilCompleted();
    ASSERT_EQ(list.status(), CommandList::Status::completed) << list.completion().error;
    const auto texels = cube->readFloats(*queue);
    for (std::size_t z = 0; z < d; ++z)
        for (std::size_t y = 0; y < h; ++y)
            for (std::size_t x = 0; x < w; ++x) {
                const float* t = &texels[((z * h + y) * w + x) * 4];
                EXPECT_EQ(t[0], x);
                EXPECT_EQ(t[1], y);
                EXPECT_EQ(t[2], z);
                EXPECT_EQ(t[3], 1.0f);
            }
}

TEST_F(GpuLayer, FilmTablesBecome3DImagesWithRedAlongX)
{
    FilmLUT::Entries entries;
    for (int b = 0; b < 3; ++b)
        for (int g = 0; g < 3; ++g)
            for (int r = 0; r < 3; ++r)
                entries.push_back({r * 0.5f, g * 0.25f, b * 0.125f, 1.0f});
    const FilmLUT table("Check", 3, {0, 0, 0}, {1, 1, 1}, entries);
    LutImageMaker maker(*device);
    const auto texture = std::dynamic_pointer_cast<LutImage>(table.makeTexture(maker));
    ASSERT_NE(texture, nullptr);
    const ImageRef& image = texture->image();
    EXPECT_TRUE(image->is3D());
    EXPECT_EQ(image->label(), "Check");
    const auto texels = image->readFloats(*queue);
    ASSERT_EQ(texels.size(), 27u * 4);
    for (std::size_t i = 0; i < entries.size(); ++i)
        for (std::size_t k = 0; k < 4; ++k)
            EXPECT_EQ(texels[i * 4 + k], entries[i][k]);

    // Texels that do not fill the cube make no texture (an allocation failure
    // for the table), never a read past their end.
    const std::vector<float> short_(8, 0.0f);
    EXPECT_EQ(maker.makeLutTexture(LutTextureRequest{"Short", 3, {}, {}, short_}), nullptr);
}

TEST(PixelCoding, FormatsRoundAndClampAsDocumented)
{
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
        EXPECT_EQ(decodePixels(c.format, bytes), c.decoded) << static_cast<int>(c.format);
    }
    // Blue comes first in memory for BGRA.
    EXPECT_EQ(std::to_integer<int>(encodePixels(PixelFormat::bgra8Unorm, rgba)[0]), 128);
}

} // namespace
} // namespace orvel::gpu
