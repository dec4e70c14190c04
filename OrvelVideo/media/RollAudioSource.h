#pragma once

#include "OrvelVideo/media/VideoComposition.h"

#include <cstdint>
#include <memory>
#include <stop_token>
#include <vector>

namespace orvel {

// The sound of a roll as one stream of 48 kHz stereo 16-bit samples: each
// clip's first audio stream, cut to its picture and placed under it, and
// silence everywhere else up to the roll's end. Read in order, from the
// start (an export) or from where a player seeks.
class RollAudioSource {
public:
    static constexpr int sampleRate = 48000;

    explicit RollAudioSource(RollTimeline timeline, std::stop_token stop = {});
    ~RollAudioSource();
    RollAudioSource(const RollAudioSource&) = delete;
    RollAudioSource& operator=(const RollAudioSource&) = delete;

    // Some clip of the roll has sound under its picture.
    bool hasAudio() const;
    // The roll's length in samples.
    std::int64_t totalSamples() const { return total_; }
    std::int64_t position() const { return position_; }
    // Moves the read position to the sample of `time` (clamped to the
    // roll); the next read decodes from there.
    void seek(MediaTime time);

    // Appends up to `count` interleaved stereo samples (fewer at the end) to
    // `out`; returns how many. Throws RenderError "Cannot read " + name when
    // a clip's sound cannot be decoded.
    std::int64_t read(std::int64_t count, std::vector<std::int16_t>& out);

private:
    struct Decoder;
    // The sample of the roll where a time falls.
    static std::int64_t sampleAt(MediaTime time);

    RollTimeline timeline_;
    std::stop_token stop_;
    std::int64_t total_ = 0;
    std::int64_t position_ = 0;
    std::size_t segment_ = 0;
    std::unique_ptr<Decoder> decoder_;
};

} // namespace orvel
