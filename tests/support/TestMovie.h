#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvel::test {

// A short movie written at test time with FFmpeg's libraries, so media tests
// need no footage in the repository. The container follows the file's
// extension (".mov" QuickTime, ".mp4" MPEG-4).
//
// Every frame shows its index: the picture is a flat grey of level
// testMovieGrey(index), with a pure red block over its top-left quarter that
// tells a reader which way up the picture came out.
struct TestMovieSpec {
    // mpeg4: MPEG-4 Part 2, whose picture size an MPEG-4 file keeps only in
    // the decoder configuration.
    enum class Codec { h264, hevc, prores422hq, mpeg4 };

    Codec codec = Codec::h264;
    int width = 320;
    int height = 180;
    // Seconds per frame, as value / timescale: 1/25, 1001/30000, 1/24 ...
    std::int64_t frameDurationValue = 1;
    std::int32_t frameDurationTimescale = 25;
    int frameCount = 25;
    // Clockwise rotation of the display matrix (0, 90, 180 or 270 degrees),
    // and a scale it also applies (a picture shown larger than it is coded).
    int rotation = 0;
    double displayScale = 1;
    bool video = true;
    // H.264 only: two B-frames between references.
    bool bFrames = true;
    // Frames between keyframes.
    int keyframeInterval = 12;
    // Frames of empty time before the first picture (an empty edit).
    int videoStartFrames = 0;
    // HEVC only: Main 10 (4:2:0 at 10 bits) instead of 8 bits.
    bool tenBit = false;
    // Every other frame lasts two frame durations: a variable frame rate.
    bool variableRate = false;

    // H.264 only: instead of the grey and the marker, vertical bars of equal
    // width, left to right, of these Y'CbCr code values of `barBits` bits (8
    // or 10), coded losslessly in 4:2:0 so a reader sees exactly these values.
    std::vector<std::array<int, 3>> bars = {};
    int barBits = 8;

    // Mono audio (PCM in QuickTime, AAC in MPEG-4) from `audioStart` for
    // `audioDuration` seconds; none when the duration is not set.
    std::optional<double> audioDuration = std::nullopt;
    double audioStart = 0;

    // Colour tags of the video stream, as FFmpeg's enumeration values
    // (AVColorPrimaries, AVColorTransferCharacteristic, AVColorSpace,
    // AVColorRange); BT.709 limited range unless told.
    int colorPrimaries = 1;
    int colorTransfer = 1;
    int colorSpace = 1;
    int colorRange = 1;

    // A camera log identifier written as text into a child atom of the
    // first video sample entry (after a zero version-and-flags field).
    std::optional<std::string> logTransfer = std::nullopt;
    std::string logAtomType = "logt";
};

// Writes the movie; throws std::runtime_error naming what failed.
void writeTestMovie(const std::filesystem::path& path, const TestMovieSpec& spec);

// The grey level frame `index` is painted with, and the index a measured
// level stands for (the nearest one).
int testMovieGrey(int index);
int testMovieFrameIndex(int measuredGrey);

// Inserts an atom with `type` and `payload` as the last child of the first
// sample entry of the first video track, growing every enclosing atom. The
// movie atom must come after the media data, as FFmpeg writes it by default.
void insertSampleEntryAtom(const std::filesystem::path& path, const std::string& type,
                           const std::string& payload);

} // namespace orvel::test
