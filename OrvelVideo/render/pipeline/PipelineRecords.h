#pragma once

// Uniform records of the passes that the pipeline driver and the source
// preparation encode themselves, byte for byte as the kernels in
// resources/kernels declare them (same field names, same order). The colour
// and tone records built by ExtraHostMapping and the crop warp record of
// DesktopCropMapping are declared with their builders.

#include "OrvelCore/hostmaths/ExtraUniforms.h"
#include "OrvelVideo/render/stages/bloom.h"
#include "OrvelVideo/render/stages/film.h"
#include "OrvelVideo/render/stages/halation.h"

#include <cstdint>

namespace orvel::render {

// "desktopCropROI" (DesktopCrop.cl): the crop rectangle's top-left pixel.
struct CropOriginUniforms {
    std::uint32_t x;
    std::uint32_t y;
};
static_assert(sizeof(CropOriginUniforms) == 8);

// "orvelSourceTone" (Workspace.cl): the source tool's sliders / 100.
struct SourceToneUniforms {
    float shadows;
    float highlights;
};
static_assert(sizeof(SourceToneUniforms) == 8);

// "coreFilmCompression" (ExtraKernels.cl): the compression tool's sliders as
// they are (percent).
struct FilmCompressionUniforms {
    float impact;
    float whitePoint;
    float tonalRange;
    float colorDensity;
};
static_assert(sizeof(FilmCompressionUniforms) == 16);

// "coreAdditiveMixer" (ExtraKernels.cl): each 0 or 1.
struct AdditiveMixerUniforms {
    std::uint32_t bloomEnabled;
    std::uint32_t halationEnabled;
    std::uint32_t bloomMaskMode;
    std::uint32_t halationMaskMode;
};
static_assert(sizeof(AdditiveMixerUniforms) == 16);

// "extraLightMix" (the fast path): both combines' records and the mixer's.
struct LightMixUniforms {
    HalationCombineUniforms halation;
    BloomCombineUniforms bloom;
    AdditiveMixerUniforms mixer;
};
static_assert(sizeof(LightMixUniforms) == 52);

// "extraBakeFinish" and "extraFinishBaked" (the fast path): print, portable
// film table and saturation in one pass, each step on or off.
struct FinishPointUniforms {
    PortableFilmUniforms film;
    ExtraHostMapping::SaturationUniforms saturation;
    float printOpacity;
    std::uint32_t printEnabled;
    std::uint32_t filmEnabled;
    std::uint32_t saturationEnabled;
};
static_assert(sizeof(FinishPointUniforms) == 124);

// "orvelNormalizeRecoveredCLUT", "extraCineonStream": a single 32-bit 0.
using ReservedUniforms = std::uint32_t;

// "orvelOutputBlend": the finished picture's share, impact / 100.
using OutputBlendUniforms = float;

// How a video frame's colour is encoded for its target.
enum class VideoTransfer : std::uint32_t {
    asIs = 0,     // the engine's own sRGB encoding (on-screen display)
    bt709 = 1,    // the BT.709 camera curve: the inverse of the frame decoding
    gamma1961 = 2 // a pure 1/1.961 power (the legacy colour of video frames)
};

// "orvelVideoOutput" (Workspace.cl).
struct VideoOutputUniforms {
    float scale;   // target pixels per picture pixel
    float offsetX; // the picture's top-left corner in the target
    float offsetY;
    VideoTransfer transfer;
};
static_assert(sizeof(VideoOutputUniforms) == 16);

} // namespace orvel::render
