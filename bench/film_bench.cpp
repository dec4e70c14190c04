// The film look stages on a 3840 x 2160 frame on the default OpenCL device:
// grain, a film profile's three tables and the print transform. Each
// iteration encodes, commits and waits (see EngineBenchSupport.h).

#include "EngineBenchSupport.h"

#include "OrvelCore/recipe/EditRecipe.h"
#include "OrvelVideo/render/stages/film.h"
#include "OrvelVideo/render/stages/grain.h"
#include "OrvelVideo/render/stages/printTransform.h"

namespace {

using orvel::EditRecipe;
using orvel::FilmLUT;
using orvel::ToolID;
using orvel::bench::engine;
using orvel::bench::filledImage;
using orvel::bench::runEncoded;
using orvel::gpu::CommandList;

// Film grain of a photograph with the tool's defaults (default canvas,
// negative film): softening, a 5511 x 3100 generator texture (too large to be
// kept beside a 4K image, so made every time) and the resampling.
void grain(benchmark::State& state)
{
    const auto input = filledImage(3840, 2160);
    EditRecipe recipe = EditRecipe::initial();
    recipe.state(ToolID::grain)->enabled = true;
    runEncoded(state, [&](CommandList& command) {
        return orvel::render::grain(engine(), input, recipe, nullptr, command);
    });
}

// Three 33^3 tables, as the built-in looks make them, at -0.7 EV; their
// textures are uploaded once and then kept.
void filmProfile(benchmark::State& state)
{
    const auto input = filledImage(3840, 2160);
    std::vector<FilmLUT> luts;
    for (int t = 0; t < 3; ++t) {
        FilmLUT::Entries entries;
        for (int b = 0; b < 33; ++b)
            for (int g = 0; g < 33; ++g)
                for (int r = 0; r < 33; ++r)
                    entries.push_back({r / 32.0f, g / 32.0f, (b + t) / 34.0f, 1.0f});
        luts.emplace_back("bench", 33, FilmLUT::Rgb{0, 0, 0}, FilmLUT::Rgb{1, 1, 1}, std::move(entries));
    }
    EditRecipe recipe = EditRecipe::initial();
    recipe.state(ToolID::film)->enabled = true;
    recipe.state(ToolID::film)->values["pushPull"] = -0.7;
    runEncoded(state, [&](CommandList& command) {
        return orvel::render::film(engine(), input, recipe, luts, ToolID::film, command);
    });
}

// Fixed print settings: the cube is generated on the first iteration and
// kept, so the figure is the apply pass.
void printTransform(benchmark::State& state)
{
    const auto input = filledImage(3840, 2160);
    EditRecipe recipe = EditRecipe::initial();
    recipe.state(ToolID::print)->enabled = true;
    recipe.state(ToolID::print)->values["exposure"] = 0.4;
    recipe.state(ToolID::print)->values["tonalContrast"] = 20;
    runEncoded(state, [&](CommandList& command) {
        return orvel::render::printTransform(engine(), input, recipe, command);
    });
}

const bool registered = [] {
    benchmark::RegisterBenchmark("BM_Grain/3840x2160", grain)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_FilmProfile/3840x2160", filmProfile)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_PrintTransform/3840x2160", printTransform)
        ->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace

BENCHMARK_MAIN();
