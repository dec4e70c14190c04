// The roll's sound from a movie that may come from anywhere: the movie's
// tracks placed in a composition (as the roll does, the file opened once),
// then its first sound track decoded, resampled to 48 kHz stereo and cut to
// the picture, in reads from the start and after a seek into the middle.
// Every input is refused with a RenderError or gives exactly the roll's
// samples, never more.

#include "OrvelCore/support/Errors.h"
#include "OrvelVideo/media/RollAudioSource.h"
#include "OrvelVideo/media/VideoComposition.h"
#include "fuzz/support/FuzzInput.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const orvel::fuzz::MemoryFile file(data, size);
    // The clip as inspection would give it, with a duration of its own (the
    // decoder must cut the sound to it whatever the file declares).
    orvel::VideoClip clip;
    clip.url = file.path();
    clip.id = orvel::Uuid::random();
    clip.recipe = orvel::EditRecipe::initial();
    clip.duration = orvel::MediaTime{std::int64_t(1 + (size > 1 ? data[1] % 4 : 0)) * 600, 600};
    clip.frameDuration = orvel::MediaTime{1, 25};
    clip.size = {64, 36};
    try {
        const auto roll = orvel::VideoCompositionBuilder::make({clip, clip}, 1);
        orvel::RollAudioSource source(roll.asset);
        // 8 seconds of a 48 kHz roll at most.
        const std::int64_t total = source.totalSamples();
        if (total < 0 || total > 8 * orvel::RollAudioSource::sampleRate + 2)
            std::abort();
        std::vector<std::int16_t> samples;
        std::int64_t read = 0;
        while (read < total) {
            const auto got = source.read(4096, samples);
            if (got <= 0 || got > 4096)
                std::abort();
            read += got;
        }
        if (read != total || samples.size() != std::size_t(2 * total))
            std::abort();
        source.seek(orvel::MediaTime{clip.duration.value / 2, clip.duration.timescale});
        samples.clear();
        source.read(4096, samples);
    } catch (const orvel::RenderError&) {
    }
    return 0;
}
