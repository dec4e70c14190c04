// Clip inspection of 3840 x 2160 movies: one poster frame (ProRes 422 HQ and
// H.264 with B-frames), the eight-frame contact set (H.264), and the contact
// set read back from the contact-frame cache. Goals on 8 cores: a poster
// within 150 ms, a contact set within 1 s, cached frames within 20 ms.
//
// The movies are written once, at start-up, into a temporary folder, and
// the cache lives in another; every uncached iteration clears it first.

#include "OrvelVideo/media/VideoClip.h"
#include "bench/ScratchFolder.h"
#include "tests/support/TestMovie.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;
using orvel::test::TestMovieSpec;

struct Movies {
    orvel::bench::ScratchFolder scratch{"orvel-media-bench"};
    fs::path prores;
    fs::path h264;
    std::unique_ptr<orvel::VideoThumbnailCache> cache;

    Movies()
    {
        TestMovieSpec spec;
        spec.width = 3840;
        spec.height = 2160;
        spec.frameCount = 25;
        spec.audioDuration = 1.0;
        spec.codec = TestMovieSpec::Codec::prores422hq;
        prores = scratch.folder / "uhd-prores.mov";
        orvel::test::writeTestMovie(prores, spec);
        spec.codec = TestMovieSpec::Codec::h264;
        spec.frameCount = 50;
        spec.audioDuration = 2.0;
        h264 = scratch.folder / "uhd-h264.mp4";
        orvel::test::writeTestMovie(h264, spec);
        cache = std::make_unique<orvel::VideoThumbnailCache>(scratch.folder / "ContactPreviews-v1");
    }
};

Movies& movies()
{
    static Movies shared;
    return shared;
}

void inspect(benchmark::State& state, const fs::path& movie, int count, bool cached)
{
    Movies& set = movies();
    orvel::InspectOptions options{set.cache.get(), {}};
    if (cached)
        orvel::VideoClip::inspect(movie, count, {}, options);
    for (auto _ : state) {
        if (!cached) {
            state.PauseTiming();
            set.cache->clear();
            state.ResumeTiming();
        }
        const orvel::VideoClip clip = orvel::VideoClip::inspect(movie, count, {}, options);
        benchmark::DoNotOptimize(clip.thumbnails.data());
    }
}

void posterProRes(benchmark::State& state)
{
    inspect(state, movies().prores, 1, false);
}

void posterH264(benchmark::State& state)
{
    inspect(state, movies().h264, 1, false);
}

void contactSet(benchmark::State& state)
{
    inspect(state, movies().h264, 8, false);
}

void cachedContactSet(benchmark::State& state)
{
    inspect(state, movies().h264, 8, true);
}

} // namespace

BENCHMARK(posterProRes)->Name("BM_InspectClip/poster/3840x2160/prores")->Unit(benchmark::kMillisecond);
BENCHMARK(posterH264)->Name("BM_InspectClip/poster/3840x2160/h264")->Unit(benchmark::kMillisecond);
BENCHMARK(contactSet)->Name("BM_InspectClip/contact8/3840x2160")->Unit(benchmark::kMillisecond);
BENCHMARK(cachedContactSet)->Name("BM_InspectClip/cached")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
