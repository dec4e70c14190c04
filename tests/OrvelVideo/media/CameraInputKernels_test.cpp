/*
 * Runs the camera input kernels on the GPU and holds their pixels against the CPU functions in
 * camerainput. A grid of code values is uploaded, a transform or a single kernel is recorded into
 * a command list, and the pixels are read back once the list has completed. Most comparisons are
 * made in linear light with a tolerance relative to the value. The last two tests cover the
 * failures: a missing source, which must be remembered, and a source that doesn't compile.
 */
#include "OrvelCore/gpu/Gpu.h"
#include "OrvelCore/support/Errors.h"
#include "OrvelCore/support/ResourceLocator.h"
#include "OrvelVideo/media/CameraInputColor.h"
#include "OrvelVideo/media/CameraInputKernels.h"
#include "OrvelVideo/media/CameraInputTransform.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace orvel;
using camerainput::Vec3;

namespace {

struct Gpu {
    // The device has to stay declared before the queue, which is initialised from it.
    const gpu::Device* device = gpu::Device::shared();
    gpu::Queue queue{*device};
};

Gpu& gpuContext()
{
    // Created on first use and deliberately never deleted, so no GPU object is torn down during
    // static destruction at exit, when the driver may already be gone.
    static Gpu* const context = new Gpu();
    return *context;
}

// A frame of code values: a grid over -0.05 ... 1.05 on each channel, so the
// curves are met below black and above white too.
std::vector<float> codeGrid(int side)
{
    std::vector<float> pixels;
    for (int b = 0; b < side; ++b)
        for (int g = 0; g < side; ++g)
            for (int r = 0; r < side; ++r) {
                // The side must be at least 2, as the step divides by side - 1. With 9 the step is
                // 0.1375, from -0.05 at index 0 to 1.05 at index 8. Red varies fastest, and the
                // alpha of 0.75 differs from 0 and 1 so that a kernel which overwrites it shows
                // up.
                const auto at = [&](int i) { return -0.05f + 1.1f * static_cast<float>(i) / (side - 1); };
                pixels.insert(pixels.end(), {at(r), at(g), at(b), 0.75f});
            }
    return pixels;
}

gpu::ImageRef upload(const std::vector<float>& rgba, std::size_t width)
{
    // The height follows from the data: 729 pixels at width 27 give 27 rows. The width has to
    // divide the pixel count, or the rest is left out.
    return gpu::Image::create2D(*gpuContext().device, width, rgba.size() / 4 / width,
                                gpu::PixelFormat::rgba32Float, rgba.data());
}

// Records one transform, waits for it and returns the pixels as RGBA floats. The output must have
// the size of the input, because the callers compare both arrays index by index.
std::vector<float> run(VideoInputTransform& transform, const std::vector<float>& rgba, std::size_t width,
                       const VideoInputSettings& settings)
{
    const auto input = upload(rgba, width);
    gpu::CommandList list(gpuContext().queue);
    const auto output = transform.apply(list, input, settings);
    EXPECT_EQ(output->width(), input->width());
    EXPECT_EQ(output->height(), input->height());
    // The order matters: nothing runs before the commit, and the pixels are valid only after the
    // wait. The status check then puts the device's error into the test's message, where wrong
    // pixels alone would say little.
    list.commit();
    list.waitUntilCompleted();
    EXPECT_EQ(list.status(), gpu::CommandList::Status::completed) << list.completion().error;
    return output->readFloats(gpuContext().queue);
}

// Compares in the linear light the values stand for, relative to their size
// (log curves map a code step to a large linear one at the top).
void expectNearReference(const std::vector<float>& got, const std::vector<float>& input,
                         const std::function<Vec3(const Vec3&)>& reference, double tolerance)
{
    for (std::size_t i = 0; i < input.size(); i += 4) {
        const Vec3 expected = reference({input[i], input[i + 1], input[i + 2]});
        for (int c = 0; c < 3; ++c) {
            // Both sides are sRGB coded, so both are decoded before they are compared. The
            // tolerance is absolute up to 1 and relative above: with 2e-5, a wanted value of 50
            // may be off by 0.001.
            const double want = camerainput::srgbDecode(expected[c]);
            const double have = camerainput::srgbDecode(got[i + c]);
            ASSERT_NEAR(have, want, tolerance * std::max(1.0, std::fabs(want)))
                << "pixel " << i / 4 << " channel " << c << " code " << input[i] << " " << input[i + 1] << " "
                << input[i + 2];
        }
        // Alpha is compared exactly, since the transform has to hand it through untouched.
        ASSERT_EQ(got[i + 3], input[i + 3]);
    }
}

VideoInputTransform& transformUnderTest()
{
    // The transform is given these tables by reference, so they are built first and, like the
    // transform, never deleted. One transform serves all tests that call this, so they also show
    // that one profile's run leaves nothing behind that upsets the next.
    static VideoTechnicalLUTs* const tables = new VideoTechnicalLUTs();
    static VideoInputTransform* const transform = new VideoInputTransform(*tables);
    return *transform;
}

} // namespace

TEST(CameraInputKernels, EveryProfileMatchesItsReferenceOnAGrid)
{
    test::ScopedEnvironment environment;
    // Set before the runs below, so that Apple Log 2 is held against camerainput::convert like the
    // other profiles.
    environment.set("ORVEL_VIDEO_LEGACY_LOG2", "1");
    const auto input = codeGrid(9);
    for (VideoInput profile : allVideoInputs) {
        VideoInputSettings settings;
        settings.profile = profile;
        // The grid of 9 * 9 * 9 = 729 pixels is laid out as 27 by 27.
        const auto got = run(transformUnderTest(), input, 27, settings);
        expectNearReference(
            got, input, [&](const Vec3& code) { return camerainput::convert(code, settings); }, 2e-5);
    }
}

// 18 % grey at each maker's published code value comes out as 18 % grey.
TEST(CameraInputKernels, PublishedMidGreyComesOutAsMidGrey)
{
    test::ScopedEnvironment environment;
    environment.set("ORVEL_VIDEO_LEGACY_LOG2", "1");
    // The S-Log3 rows use the published code 420 of 1023, so they don't depend on the encoder
    // here. The other rows encode 0.18 with the CPU curves, which have their own tests.
    const std::pair<VideoInput, float> greys[] = {
        {VideoInput::rec709, static_cast<float>(camerainput::bt709Encode(0.18))},
        {VideoInput::slog3Cine, 420.0f / 1023.0f},
        {VideoInput::slog3, 420.0f / 1023.0f},
        {VideoInput::appleLog, static_cast<float>(camerainput::appleLogEncode(0.18))},
        {VideoInput::vlog, static_cast<float>(camerainput::vlogEncode(0.18))},
        {VideoInput::appleLog2, static_cast<float>(camerainput::appleLogEncode(0.18))},
    };
    for (const auto& [profile, code] : greys) {
        VideoInputSettings settings;
        settings.profile = profile;
        // Eight equal pixels in one row, alpha included. As they are all the same, checking the
        // first one is enough.
        const std::vector<float> pixels(8 * 4, code);
        const auto got = run(transformUnderTest(), pixels, 8, settings);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(camerainput::srgbDecode(got[c]), 0.18, 1e-4) << label(profile);
    }
}

TEST(CameraInputKernels, AdjustmentsAtTheirBoundsMatchTheReference)
{
    const auto input = codeGrid(7);
    struct Case {
        const char* name;
        VideoInputSettings settings;
    };
    std::vector<Case> cases;
    // Starts from the defaults, sets the profile and lets the caller change what it needs, so each
    // case names only what sets it apart.
    const auto with = [](VideoInput profile, auto change) {
        VideoInputSettings s;
        s.profile = profile;
        change(s);
        return s;
    };
    cases.push_back({"exposure 6", with(VideoInput::slog3, [](auto& s) { s.exposure = 6; })});
    cases.push_back({"exposure -6", with(VideoInput::vlog, [](auto& s) { s.exposure = -6; })});
    cases.push_back({"temperature 100", with(VideoInput::rec709, [](auto& s) { s.temperature = 100; })});
    cases.push_back({"temperature -100", with(VideoInput::appleLog, [](auto& s) { s.temperature = -100; })});
    cases.push_back({"tint 100", with(VideoInput::slog3Cine, [](auto& s) { s.tint = 100; })});
    cases.push_back({"tint -100", with(VideoInput::rec709, [](auto& s) { s.tint = -100; })});
    cases.push_back({"rolloff 1", with(VideoInput::slog3, [](auto& s) { s.rolloff = 1; })});
    // Two stops of exposure multiply the linear values by 4, which pushes much of the grid up into
    // the shoulder. Without that, few Rec.709 codes would be bright enough to test it.
    cases.push_back({"rolloff 0.3", with(VideoInput::rec709, [](auto& s) {
                         s.rolloff = 0.3;
                         s.exposure = 2;
                     })});
    cases.push_back({"saturation 0", with(VideoInput::appleLog, [](auto& s) { s.saturation = 0; })});
    cases.push_back({"saturation 2", with(VideoInput::vlog, [](auto& s) { s.saturation = 2; })});
    for (const Case& c : cases) {
        // The assertions sit in a shared helper, so without this trace a failure would not tell
        // which case it belongs to.
        SCOPED_TRACE(c.name);
        const auto got = run(transformUnderTest(), input, 49, c.settings);
        expectNearReference(
            got, input, [&](const Vec3& code) { return camerainput::convert(code, c.settings); }, 3e-5);
    }
}

TEST(CameraInputKernels, Rec709DefaultsComeBackThroughTheBt709Output)
{
    const auto input = codeGrid(11);
    // The grid of 11 * 11 * 11 = 1331 pixels is 121 wide and 11 high.
    const auto got = run(transformUnderTest(), input, 121, VideoInputSettings{});
    for (std::size_t i = 0; i < input.size(); ++i) {
        if (i % 4 == 3)
            continue;
        // The result is sRGB coded. Decoding it to linear light and encoding that with BT.709 must
        // give back the code that went in, also for the codes below 0 and above 1.
        const double back = camerainput::bt709Encode(camerainput::srgbDecode(got[i]));
        ASSERT_NEAR(back, input[i], 1e-4) << i;
    }
}

TEST(CameraInputKernels, AppleLog2KernelsMatchTheirReference)
{
    auto kernels = CameraInputKernels::shared();
    const auto input = codeGrid(7);
    // All five adjustments are away from neutral at once, so one that a kernel ignores or applies
    // in the wrong order changes the result.
    VideoInputSettings settings;
    settings.profile = VideoInput::appleLog2;
    settings.exposure = 1.5;
    settings.temperature = -40;
    settings.tint = 25;
    settings.rolloff = 0.6;
    settings.saturation = 1.4;
    const auto source = upload(input, 49);
    const auto prepared = gpu::Image::create2D(*gpuContext().device, 49, 7, gpu::PixelFormat::rgba32Float);
    const auto finished = gpu::Image::create2D(*gpuContext().device, 49, 7, gpu::PixelFormat::rgba32Float);
    gpu::CommandList list(gpuContext().queue);
    // Both kernels take the same bindings: input at 0, output at 1, then the record. The grid is
    // given as 49 by 7 pixels, which holds the 343 grid points.
    const auto record = [&](const gpu::Kernel& kernel, const gpu::ImageRef& in, const gpu::ImageRef& out,
                            const camerainput::CameraInputUniforms& u) {
        list.dispatch(kernel).setImage(in, 0).setImage(out, 1).setRecord(u).threads(
            CameraInputKernels::runGrid(49, 7), kernel.standardGroup());
    };
    record(kernels->prepareAppleLog2, source, prepared, camerainput::prepareAppleLog2Uniforms(settings));
    // Reads the source and not the prepared image, so each kernel is tested by itself and an error
    // in the first can't hide or cause one in the second. The arguments repeat the roll-off and
    // saturation of the settings above.
    record(kernels->finishAppleLog2, source, finished, camerainput::finishAppleLog2Uniforms(0.6, 1.4));
    list.commit();
    list.waitUntilCompleted();
    const auto preparedPixels = prepared->readFloats(gpuContext().queue);
    const auto finishedPixels = finished->readFloats(gpuContext().queue);
    for (std::size_t i = 0; i < input.size(); i += 4) {
        const Vec3 code{input[i], input[i + 1], input[i + 2]};
        const Vec3 wantPrepared = camerainput::prepareAppleLog2(code, settings);
        const Vec3 wantFinished = camerainput::finishAppleLog2(code, 0.6, 1.4);
        for (int c = 0; c < 3; ++c) {
            ASSERT_NEAR(preparedPixels[i + c], wantPrepared[c], 2e-5) << i;
            // The tolerance alone would let -0.00001 through. The prepared values serve as
            // coordinates into a table, so they have to stay strictly within 0 to 1.
            ASSERT_GE(preparedPixels[i + c], 0.0f);
            ASSERT_LE(preparedPixels[i + c], 1.0f);
            // Compared in linear light with the same relative tolerance as in expectNearReference,
            // while the prepared codes, limited to 0 to 1, can be compared directly.
            ASSERT_NEAR(camerainput::srgbDecode(finishedPixels[i + c]),
                        camerainput::srgbDecode(wantFinished[c]),
                        3e-5 * std::max(1.0, std::fabs(camerainput::srgbDecode(wantFinished[c]))))
                << i;
        }
    }
    // A neutral recipe gives the table's values back through the BT.709 output.
    const auto neutral = camerainput::finishAppleLog2({0.25, 0.5, 0.75}, 0, 1);
    EXPECT_NEAR(camerainput::bt709Encode(camerainput::srgbDecode(neutral[1])), 0.5, 1e-12);
}

TEST(CameraInputKernels, ColorCubeMatchesAHostTrilinearLookup)
{
    auto kernels = CameraInputKernels::shared();
    constexpr int n = 5;
    std::vector<float> cube;
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                // Not separable, so a wrong axis order shows.
                const float x = r / 4.0f, y = g / 4.0f, z = b / 4.0f;
                cube.insert(cube.end(),
                            {x * x + 0.1f * z, y * (1.0f - x), z * z * z + 0.2f * y, 0.5f + 0.1f * x});
            }
    // Plain trilinear lookup as the reference. The inputs are clamped to 0 to 1 and scaled to cube
    // positions from 0 to 4, so 0.3 becomes 1.2: between entries 1 and 2, with 0.2 of the weight
    // on the upper one.
    const auto host = [&](float rIn, float gIn, float bIn) {
        std::array<float, 4> out{};
        const float p[3] = {std::clamp(rIn, 0.0f, 1.0f) * (n - 1), std::clamp(gIn, 0.0f, 1.0f) * (n - 1),
                            std::clamp(bIn, 0.0f, 1.0f) * (n - 1)};
        int lo[3], hi[3];
        float f[3];
        for (int a = 0; a < 3; ++a) {
            lo[a] = static_cast<int>(std::floor(p[a]));
            // At an input of 1 the lower entry is already the last, 4. Holding the upper one at 4
            // too avoids a read past the cube, and the fraction is 0 there anyway.
            hi[a] = std::min(lo[a] + 1, n - 1);
            f[a] = p[a] - lo[a];
        }
        // The three bits of the corner choose the upper or lower entry for red, green and blue:
        // corner 5 takes upper red, lower green and upper blue. The eight weights sum to 1.
        for (int corner = 0; corner < 8; ++corner) {
            const int r = corner & 1 ? hi[0] : lo[0], g = corner & 2 ? hi[1] : lo[1],
                      b = corner & 4 ? hi[2] : lo[2];
            const float w = (corner & 1 ? f[0] : 1 - f[0]) * (corner & 2 ? f[1] : 1 - f[1]) *
                            (corner & 4 ? f[2] : 1 - f[2]);
            // Red varies fastest and blue slowest, as in the loops that fill the cube: red 1,
            // green 2, blue 3 is entry (3 * 5 + 2) * 5 + 1 = 86.
            for (int c = 0; c < 4; ++c)
                out[c] += w * cube[4 * ((b * n + g) * n + r) + c];
        }
        return out;
    };
    std::vector<float> input;
    // 7, 13 and 29 are odd, so multiplying by them modulo 64 visits each of the 64 steps once, in
    // a different order for each channel. Red and blue also run past 0 and 1, which tests the
    // kernel's clamp.
    for (int i = 0; i < 64; ++i)
        input.insert(input.end(), {-0.2f + 1.4f * ((i * 7) % 64) / 63.0f, ((i * 13) % 64) / 63.0f,
                                   -0.1f + 1.2f * ((i * 29) % 64) / 63.0f, 0.8f});
    const auto source = upload(input, 8);
    const auto texture =
        gpu::Image::create3D(*gpuContext().device, n, n, n, gpu::PixelFormat::rgba32Float, cube.data());
    const auto output = gpu::Image::create2D(*gpuContext().device, 8, 8, gpu::PixelFormat::rgba32Float);
    gpu::CommandList list(gpuContext().queue);
    list.dispatch(kernels->colorCube)
        .setImage(source, 0)
        .setImage(output, 1)
        .setImage(texture, 2)
        .threads({8, 8}, kernels->colorCube.standardGroup());
    list.commit();
    list.waitUntilCompleted();
    const auto got = output->readFloats(gpuContext().queue);
    for (std::size_t i = 0; i < input.size(); i += 4) {
        const auto want = host(input[i], input[i + 1], input[i + 2]);
        for (int c = 0; c < 3; ++c)
            ASSERT_NEAR(got[i + c], want[c], 1e-5) << i;
        // The cube's alpha is multiplied by the input's 0.8, and the colour channels above are not
        // scaled by it.
        ASSERT_NEAR(got[i + 3], want[3] * 0.8f, 1e-5);
    }
}

TEST(CameraInputKernels, MissingSourceIsRememberedAndLookedForOnce)
{
    test::TempDir empty;
    int loads = 0;
    CameraInputKernels::Once once([&] {
        // Counts how often the loader really runs. The folder is empty, so the constructor finds
        // no source and throws.
        ++loads;
        return std::make_shared<const CameraInputKernels>(*gpuContext().device, empty.path());
    });
    // Both stay empty if nothing is thrown, and the comparison with the full message then fails.
    std::string first, second;
    try {
        once.get();
    } catch (const RenderError& error) {
        first = error.what();
    }
    try {
        once.get();
    } catch (const RenderError& error) {
        second = error.what();
    }
    EXPECT_EQ(first, "CameraInput.cl is missing. Reinstall Orvel Video.");
    // The second call must throw the same text without running the loader again, which the count
    // of 1 confirms.
    EXPECT_EQ(second, first);
    EXPECT_EQ(loads, 1);
}

TEST(CameraInputKernels, ABuildErrorKeepsTheCompilersLog)
{
    test::TempDir folder;
    std::filesystem::create_directories(folder.path() / "kernels");
    // The core source is copied intact, so CameraInput.cl is the only thing that can fail to
    // build.
    std::filesystem::copy_file(resourceDirectory() / "kernels" / "CoreKernels.cl",
                               folder.path() / "kernels" / "CoreKernels.cl");
    {
        // The block closes the stream, and so flushes the text, before the constructor below reads
        // the file.
        std::ofstream broken(folder.path() / "kernels" / "CameraInput.cl");
        broken << "__kernel void cameraInput(undeclared_type x) {}\n";
    }
    try {
        CameraInputKernels kernels(*gpuContext().device, folder.path());
        // Reached only if the constructor doesn't throw; without it a build that wrongly succeeds
        // would pass unnoticed.
        FAIL() << "a broken source built";
    } catch (const gpu::BuildError& error) {
        // Compilers word their errors differently, so only the name of the unknown type is looked
        // for. It can get into the message only by way of the build log.
        EXPECT_NE(std::string(error.what()).find("undeclared_type"), std::string::npos) << error.what();
    }
}
