#pragma once

// Pieces of the pipeline driver (RenderEngine::output) that tests and tools
// look at on their own.

#include "OrvelCore/gpu/Gpu.h"
#include "OrvelCore/hostmaths/ExtraUniforms.h"
#include "OrvelCore/imaging/FloatImage.h"
#include "OrvelVideo/render/pipeline/PipelineRecords.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvel {

struct EditRecipe;

namespace render {

// Environment switches of the engine act only when their value is exactly "1".
bool environmentSwitch(const char* name);

struct WorkingSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
};

// The source scaled so its longer side is at most maxDimension (never
// enlarged), each side truncated and then raised to at least 2. None when a
// side would exceed 16384 before the raise.
std::optional<WorkingSize> workingSize(std::int64_t sourceWidth, std::int64_t sourceHeight,
                                       std::optional<std::int64_t> maxDimension);

// Video frames larger than 2048 on a side (or any frame with
// ORVEL_VIDEO_FORCE_STAGES) run in three command lists, each of the first two
// waited for before the next is recorded.
bool stagedMode(bool hasVideoTarget, const WorkingSize& size);

// The records of the finishing passes.
ExtraHostMapping::ExpandUniforms finalExpandUniforms(const EditRecipe& recipe);
ExtraHostMapping::ColorHeadUniforms colorHeadUniforms(const EditRecipe& recipe);

// The grain clock of a video frame: (seed mod 65521) x 0.013137 + 0.37, in
// 32-bit floats.
float videoGrainClock(std::uint32_t frameSeed);

// "VIDEO_GPU_MS stages=[3.25, 7.5] final=4"
std::string videoTimingLine(const std::vector<double>& stages, double finalMilliseconds);

// How a video frame is encoded for its target: as it is for the screen; the
// BT.709 curve for video (the inverse of how frames are decoded, so a frame
// without edits comes back as it went in); with ORVEL_VIDEO_LEGACY_COLOR the
// pure 1/1.961 power that earlier builds encoded frames with, which renders
// shadows and midtones a little lighter.
VideoTransfer videoTransfer(bool displayOutput, bool legacyColor);

// A finished texture read back to the host as it is (the engine's encoding,
// extended range). Throws gpu::Error when it cannot be read.
FloatImage downloadPicture(gpu::Queue& queue, const gpu::ImageRef& image);

// The picture fitted into the target (one scale for both sides) and centred.
VideoOutputUniforms videoPlacement(std::size_t pictureWidth, std::size_t pictureHeight,
                                   std::size_t targetWidth, std::size_t targetHeight, VideoTransfer transfer);

} // namespace render
} // namespace orvel
