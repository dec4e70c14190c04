/*
 * Converts a decoded frame by one of two routes, chosen on each call from the clip's profile and
 * an environment variable: a single kernel, or for Apple Log 2 a prepare, cube lookup and finish
 * sequence built on a technical table. Both apply() overloads fetch the table before recording
 * anything, then hand over to convertWithKernel() or convertWithTable(). These turn gpu::Error
 * into a RenderError, while errors from the table lookup pass through untouched. The cube
 * textures, cached between calls, are guarded by cubesLock_.
 */
#include "OrvelVideo/media/CameraInputTransform.h"

#include "OrvelCore/gpu/Error.h"
#include "OrvelCore/support/Errors.h"
#include "OrvelVideo/media/CameraInputColor.h"

#include <cstdlib>
#include <cstring>
#include <optional>

namespace orvel {

bool usesTechnicalTable(const VideoInputSettings& settings)
{
    if (settings.profile != VideoInput::appleLog2)
        return false;
    const char* legacy = std::getenv("ORVEL_VIDEO_LEGACY_LOG2");
    // The null test must come first, since strcmp may not be given a null pointer. An unset
    // variable, "0" or "true" all leave the table in use.
    return legacy == nullptr || std::strcmp(legacy, "1") != 0;
}

VideoInputTransform::VideoInputTransform(VideoTechnicalLUTs& tables)
    : VideoInputTransform(CameraInputKernels::shared(), tables)
{
}

// Keeps a reference to `tables`, not a copy, so the tables must outlive this object.
VideoInputTransform::VideoInputTransform(std::shared_ptr<const CameraInputKernels> kernels,
                                         VideoTechnicalLUTs& tables)
    : kernels_(std::move(kernels)), tables_(tables)
{
}

namespace {

gpu::ImageRef outputLike(gpu::CommandList& list, const gpu::ImageRef& source)
{
    return gpu::Image::create2D(list.queue().device(), source->width(), source->height(),
                                gpu::PixelFormat::rgba32Float);
}

void record(gpu::CommandList& list, const gpu::Kernel& kernel, const gpu::ImageRef& input,
            const gpu::ImageRef& output, const camerainput::CameraInputUniforms& uniforms)
{
    // The grid follows the output: at 1920 x 1080 it is 240 x 1080 work-items, and a width of 1921
    // gives 241, the last run covering one real pixel.
    list.dispatch(kernel, kernel.name())
        .setImage(input, 0)
        .setImage(output, 1)
        .setRecord(uniforms, 0)
        .threads(CameraInputKernels::runGrid(output->width(), output->height()), kernel.standardGroup());
}

// ORVEL_RENDER_PATH=reference runs the table path in its three steps; by
// default they are one pass.
bool referencePath()
{
    const char* path = std::getenv("ORVEL_RENDER_PATH");
    return path != nullptr && std::strcmp(path, "reference") == 0;
}

} // namespace

gpu::ImageRef VideoInputTransform::apply(gpu::CommandList& list, const gpu::ImageRef& source,
                                         const VideoInputSettings& settings)
{
    // Read once, so that the route taken and the error text agree even if the environment changes
    // during the call.
    const bool table = usesTechnicalTable(settings);
    // The table's error comes before any allocation.
    const auto loaded = table ? std::optional(tables_.table(settings.log2Conversion)) : std::nullopt;
    gpu::ImageRef output;
    try {
        output = outputLike(list, source);
    } catch (const gpu::Error&) {
        throw RenderError(table ? "Apple Log 2 conversion failed" : "Camera color transform failed");
    }
    if (table)
        convertWithTable(list, source, settings, *loaded, output);
    else
        convertWithKernel(list, source, settings, output);
    return output;
}

// `output` sets the dispatch grid and its size is not compared with the source's, so the caller
// has to match them.
void VideoInputTransform::apply(gpu::CommandList& list, const gpu::ImageRef& source,
                                const VideoInputSettings& settings, const gpu::ImageRef& output)
{
    if (!usesTechnicalTable(settings))
        return convertWithKernel(list, source, settings, output);
    const VideoTechnicalLUTs::Table table = tables_.table(settings.log2Conversion);
    convertWithTable(list, source, settings, table, output);
}

void VideoInputTransform::convertWithKernel(gpu::CommandList& list, const gpu::ImageRef& source,
                                            const VideoInputSettings& settings, const gpu::ImageRef& output)
{
    try {
        record(list, kernels_->cameraInput, source, output, camerainput::cameraInputUniforms(settings));
    } catch (const gpu::Error&) {
        throw RenderError("Camera color transform failed");
    }
}

void VideoInputTransform::convertWithTable(gpu::CommandList& list, const gpu::ImageRef& source,
                                           const VideoInputSettings& settings,
                                           const VideoTechnicalLUTs::Table& table,
                                           const gpu::ImageRef& output)
{
    try {
        const gpu::Device& device = list.queue().device();
        const auto cube = cubeOf(device, table);
        if (!referencePath()) {
            const gpu::Kernel& fused = kernels_->appleLog2Table;
            list.dispatch(fused, fused.name())
                .setImage(source, 0)
                .setImage(output, 1)
                .setImage(cube, 2)
                .setRecord(camerainput::prepareAppleLog2Uniforms(settings), 0)
                .setRecord(camerainput::finishAppleLog2Uniforms(settings.rolloff, settings.saturation), 1)
                .threads(CameraInputKernels::runGrid(output->width(), output->height()),
                         fused.standardGroup());
            return;
        }
        auto prepared = outputLike(list, source);
        record(list, kernels_->prepareAppleLog2, source, prepared,
               camerainput::prepareAppleLog2Uniforms(settings));
        auto looked = outputLike(list, source);
        const gpu::Kernel& cubeKernel = kernels_->colorCube;
        // The lookup runs one work-item per pixel, not per run of eight: 2,073,600 at 1920 x 1080
        // against 259,200 for the steps around it.
        list.dispatch(cubeKernel, cubeKernel.name())
            .setImage(prepared, 0)
            .setImage(looked, 1)
            .setImage(cube, 2)
            .threads({looked->width(), looked->height()}, cubeKernel.standardGroup());
        record(list, kernels_->finishAppleLog2, looked, output,
               camerainput::finishAppleLog2Uniforms(settings.rolloff, settings.saturation));
    } catch (const gpu::Error&) {
        throw RenderError("Apple Log 2 conversion failed");
    }
}

gpu::ImageRef VideoInputTransform::cubeOf(const gpu::Device& device, const VideoTechnicalLUTs::Table& table)
{
    // Held through the upload as well, so two callers asking for the same new table cannot both
    // create its cube.
    std::lock_guard guard(cubesLock_);
    auto found = cubes_.find(table.data.get());
    if (found != cubes_.end())
        return found->second.second;
    // Four channels per entry mean the data must hold 4 * n^3 floats, 143,748 for a dimension of
    // 33.
    const auto n = static_cast<std::size_t>(table.dimension);
    // The host bytes are the table's own, in the cube's layout already.
    auto cube = gpu::Image::create3D(device, n, n, n, gpu::PixelFormat::rgba32Float, table.data->data());
    cube->setLabel("Technical LUT cube");
    // The key is the address of the table's data. Storing the shared pointer beside the cube keeps
    // that data alive, so the address cannot be reused by a different table and match the wrong
    // cube.
    cubes_.emplace(table.data.get(), std::make_pair(table.data, cube));
    return cube;
}

} // namespace orvel
