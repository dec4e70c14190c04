#pragma once

#include "OrvelCore/gpu/CommandList.h"
#include "OrvelVideo/media/CameraInputKernels.h"
#include "OrvelVideo/media/TechnicalTables.h"
#include "OrvelVideo/media/VideoInputSettings.h"

#include <map>
#include <memory>
#include <mutex>

namespace orvel {

// True when Apple Log 2 footage goes through its technical table: the
// profile is Apple Log 2 and ORVEL_VIDEO_LEGACY_LOG2 is not exactly "1"
// (read afresh at each call).
bool usesTechnicalTable(const VideoInputSettings& settings);

// Brings one decoded video frame (R'G'B' code values, matrix and range
// removed) into the engine's encoding according to the clip's settings.
// Every dispatch is recorded on the caller's command list (the engine's
// queue); nothing waits. Owners call it from their own serial queue.
class VideoInputTransform {
public:
    // The shared kernels; throws their load error unchanged.
    explicit VideoInputTransform(VideoTechnicalLUTs& tables = VideoTechnicalLUTs::shared());
    VideoInputTransform(std::shared_ptr<const CameraInputKernels> kernels, VideoTechnicalLUTs& tables);

    // The converted frame, a new RGBA float image of the source's size.
    // Apple Log 2 through its table (usesTechnicalTable): the table's error
    // unchanged, else RenderError "Apple Log 2 conversion failed" when a
    // dispatch or its output cannot be made. Every other profile:
    // RenderError "Camera color transform failed".
    gpu::ImageRef apply(gpu::CommandList& list, const gpu::ImageRef& source,
                        const VideoInputSettings& settings);
    // The same into `output`, a texture of the source's size that the caller
    // provides (for example from its engine's texture pool, which spares the
    // first touch of a new UHD texture every frame).
    void apply(gpu::CommandList& list, const gpu::ImageRef& source, const VideoInputSettings& settings,
               const gpu::ImageRef& output);

private:
    void convertWithKernel(gpu::CommandList& list, const gpu::ImageRef& source,
                           const VideoInputSettings& settings, const gpu::ImageRef& output);
    void convertWithTable(gpu::CommandList& list, const gpu::ImageRef& source,
                          const VideoInputSettings& settings, const VideoTechnicalLUTs::Table& table,
                          const gpu::ImageRef& output);
    // The table's cube as a 3D float texture, uploaded once per table.
    gpu::ImageRef cubeOf(const gpu::Device& device, const VideoTechnicalLUTs::Table& table);

    std::shared_ptr<const CameraInputKernels> kernels_;
    VideoTechnicalLUTs& tables_;
    std::mutex cubesLock_;
    std::map<const std::vector<float>*, std::pair<std::shared_ptr<const std::vector<float>>, gpu::ImageRef>>
        cubes_;
};

} // namespace orvel
