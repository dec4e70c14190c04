/*
 * Builds a roll of a silent clip and a clip whose sound starts late, then reads its audio through
 * RollAudioSource. The whole roll is read first and kept as the reference; reads after a seek must
 * match it sample for sample.
 */
#include "OrvelVideo/media/RollAudioSource.h"
#include "OrvelVideo/media/VideoThumbnailCache.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestMovie.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace orvel;
using orvel::test::TempDir;
using orvel::test::TestMovieSpec;

namespace {

// The loudest sample in [from, to) seconds of interleaved stereo.
int loudest(const std::vector<std::int16_t>& samples, double from, double to)
{
    int peak = 0;
    // Truncated to a whole sample time before doubling, so the index always lands on a left
    // sample.
    const auto first = static_cast<std::size_t>(from * RollAudioSource::sampleRate) * 2;
    // Clamped, so a range past the end stays inside the vector.
    const auto last = std::min(samples.size(), static_cast<std::size_t>(to * RollAudioSource::sampleRate) * 2);
    for (auto i = first; i < last; ++i)
        peak = std::max(peak, std::abs(int(samples[i])));
    return peak;
}

} // namespace

TEST(RollAudioSource, SoundUnderItsPictureAndSilenceElsewhere)
{
    TempDir folder, cacheFolder;
    VideoThumbnailCache cache(cacheFolder.path());
    TestMovieSpec silent;
    silent.width = 64;
    silent.height = 36;
    TestMovieSpec late = silent;
    late.audioStart = 0.5;
    late.audioDuration = 2.0; // past its 1 s picture
    orvel::test::writeTestMovie(folder / "silent.mov", silent);
    orvel::test::writeTestMovie(folder / "late.mov", late);
    auto first = VideoClip::inspect(folder / "silent.mov", 1, {}, {&cache, {}});
    auto second = VideoClip::inspect(folder / "late.mov", 1, {}, {&cache, {}});
    // On the roll this clip runs from 1 to 2 s, so its sound begins at 1.5 s and is cut at 2 s.
    second.duration = MediaTime{1, 1}; // the picture's length
    const auto roll = VideoCompositionBuilder::make({first, second});

    RollAudioSource source(roll.asset);
    ASSERT_TRUE(source.hasAudio());
    // Counts sample times, not values: each one is a left and right pair.
    EXPECT_EQ(source.totalSamples(), 2 * RollAudioSource::sampleRate);
    std::vector<std::int16_t> samples;
    // Read in uneven pieces, as an export interleaves it with its frames.
    while (source.read(1921, samples) > 0) {
    }
    // read appends to the vector and returns 0 at the end, so the pieces add up to the whole roll.
    ASSERT_EQ(samples.size(), std::size_t(source.totalSamples()) * 2);
    // The bounds keep clear of the onset at 1.5 s.
    EXPECT_EQ(loudest(samples, 0, 1.49), 0) << "silence under the first clip and before the late sound";
    EXPECT_GT(loudest(samples, 1.55, 1.95), 100) << "the second clip's sound, placed 0.5 s into it";

    // A player reads from where it seeks: the same samples as from the start.
    for (double from : {1.7, 0.2, 1.5}) {
        source.seek(MediaTime::fromSeconds(from, 600));
        EXPECT_EQ(source.position(), std::int64_t(from * RollAudioSource::sampleRate));
        std::vector<std::int16_t> part;
        // 4800 sample times are 9600 values, the length compared below.
        EXPECT_EQ(source.read(4800, part), 4800);
        const auto at = samples.begin() + std::ptrdiff_t(from * RollAudioSource::sampleRate) * 2;
        const std::vector<std::int16_t> expected(at, at + 9600);
        EXPECT_TRUE(part == expected) << from; // PCM sound: sample for sample
    }
    // 9 s is past the 2 s roll, so the position stops at its end.
    source.seek({9, 1});
    EXPECT_EQ(source.position(), source.totalSamples());

    // A roll with no sound in any clip reports none.
    const auto without = VideoCompositionBuilder::make({first});
    EXPECT_FALSE(RollAudioSource(without.asset).hasAudio());
}
