#pragma once

#include "OrvelVideo/media/ScopeReduction.h"

#include <QImage>

#include <memory>
#include <mutex>
#include <vector>

namespace orvel {

class RenderEngine;

// What the scopes show of one frame: the normalised red, green and blue
// histogram (three lists of 256) and the luma waveform, W x 128 pixels.
struct VideoScopeResult {
    std::vector<std::vector<double>> channels;
    QImage waveform;
};

// Measures frames for the scopes. measure() counts the histogram (the
// render engine's counting and square-root normalisation) and the waveform
// of a frame the compositor has already reduced, on any thread; reduce()
// makes that reduction itself on the default OpenCL device from a frame on
// the device (an engine made on first use and kept), for frames that do not
// come from the player. One caller at a time.
class VideoHistogramAnalyzer {
public:
    static constexpr int waveformHeight = 128;

    VideoHistogramAnalyzer();
    ~VideoHistogramAnalyzer();
    VideoHistogramAnalyzer(const VideoHistogramAnalyzer&) = delete;
    VideoHistogramAnalyzer& operator=(const VideoHistogramAnalyzer&) = delete;

    static VideoScopeResult measure(const ScopeReduction& frame);

    // A frame on the device (8-bit), or on the host as 8-bit BGRA, reduced
    // as the compositor reduces the frames it shows; throws the device's
    // error.
    ScopeReduction reduce(const gpu::ImageRef& frame);
    ScopeReduction reduce(const std::byte* bgra, std::size_t width, std::size_t height);
    RenderEngine& engine();

private:
    std::unique_ptr<RenderEngine> engine_;
};

} // namespace orvel
