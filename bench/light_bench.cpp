// The light stages (defringe, halation, bloom, optical distortion) on a
// 3840 x 2160 frame with their tools' initial settings, on the default
// OpenCL device.

#include "EngineBenchSupport.h"

#include "OrvelCore/recipe/EditRecipe.h"
#include "OrvelCore/recipe/OpticalDistortion.h"
#include "OrvelVideo/render/stages/bloom.h"
#include "OrvelVideo/render/stages/defringe.h"
#include "OrvelVideo/render/stages/halation.h"
#include "OrvelVideo/render/stages/opticalDistortion.h"

namespace {

using orvel::EditRecipe;
using orvel::ToolID;
using orvel::bench::engine;
using orvel::bench::filledImage;
using orvel::bench::runEncoded;
using orvel::gpu::CommandList;
using orvel::gpu::ImageRef;

// Starts from the initial recipe and switches on one tool, leaving its other settings alone. The
// state pointer is not checked, so `tool` must be one the initial recipe has a state for.
EditRecipe recipeWith(ToolID tool)
{
    EditRecipe recipe = EditRecipe::initial();
    recipe.state(tool)->enabled = true;
    return recipe;
}

// Input and recipe are made once, ahead of runEncoded, so the lambda holds just the stage call.
// The stage's name is written in full because plain `halation` would name this benchmark function;
// the other benchmarks follow the same pattern.
void halation(benchmark::State& state)
{
    const ImageRef input = filledImage(3840, 2160);
    const EditRecipe recipe = recipeWith(ToolID::halation);
    runEncoded(state, [&](CommandList& command) {
        return orvel::render::halation(engine(), input, recipe, command);
    });
}

void bloom(benchmark::State& state)
{
    const ImageRef input = filledImage(3840, 2160);
    const EditRecipe recipe = recipeWith(ToolID::bloom);
    runEncoded(state, [&](CommandList& command) {
        return orvel::render::bloom(engine(), input, recipe, 1.0f, command);
    });
}

void defringe(benchmark::State& state)
{
    const ImageRef input = filledImage(3840, 2160);
    EditRecipe recipe = recipeWith(ToolID::source);
    // Defringe has no ToolID of its own here: it is a flag on the source tool, so the recipe sets
    // both the tool's `enabled` and this flag.
    recipe.state(ToolID::source)->flags["defringeEnabled"] = true;
    runEncoded(state, [&](CommandList& command) {
        return orvel::render::defringe(engine(), input, recipe, command);
    });
}

// Every part of the lens at once: distortion, the soft field (with its
// pyramid) and fringes.
void optical(benchmark::State& state)
{
    const ImageRef input = filledImage(3840, 2160);
    EditRecipe recipe = EditRecipe::initial();
    orvel::ToolState& lens = *recipe.state(ToolID::optical);
    // `lens` refers to the state inside `recipe`, so these writes reach the stage. This assignment
    // replaces the whole state and must come before the lines below, or it would overwrite
    // `enabled` and the four values.
    lens = orvel::OpticalDistortion::defaultState();
    lens.enabled = true;
    lens.values["distortion"] = 20;
    lens.values["softness"] = 50;
    lens.values["clearRadius"] = 30;
    lens.values["chroma"] = 30;
    runEncoded(state, [&](CommandList& command) {
        return orvel::render::opticalDistortion(engine(), input, recipe, orvel::RawPreviewQuality::full,
                                                command);
    });
}

// Initialising this constant runs the lambda before main, so the benchmarks are registered by the
// time main looks for them. The 3840x2160 in each name is plain text, not an argument: a new size
// must be changed both here and in the filledImage calls.
const bool registered = [] {
    benchmark::RegisterBenchmark("BM_Halation/3840x2160", halation)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Bloom/3840x2160", bloom)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Defringe/3840x2160", defringe)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Optical/3840x2160", optical)->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace

BENCHMARK_MAIN();
