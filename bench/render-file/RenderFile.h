#pragma once

// orvel-render-file: one photograph (or one video frame) through the render
// pipeline into a file, with the driver's metrics. A development tool shared
// by the benchmarks and the golden-image tests; not part of the application.

#include "OrvelCore/imaging/FloatImage.h"
#include "OrvelCore/recipe/EditRecipe.h"
#include "OrvelVideo/render/engine/RenderEngine.h"

#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvel::renderfile {

struct Options {
    std::filesystem::path input;
    std::filesystem::path recipe;
    std::filesystem::path output;
    std::optional<std::filesystem::path> normal;
    std::optional<std::filesystem::path> under;
    std::optional<std::filesystem::path> over;
    std::optional<std::int64_t> maxDimension;
    bool video = false;
};

// A command line that cannot be used; what() says why.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* usage =
    "usage: orvel-render-file INPUT RECIPE.json OUTPUT [--normal T] [--under T] [--over T] "
    "[--max-dimension N] [--video]";

// The recipes the benchmarks and golden images render: "default" (the
// default recipe), "look" (a built-in look with grain, halation, bloom and
// print on) and "all" (every tool on, away from its defaults). Throws
// std::invalid_argument for another name.
EditRecipe exampleRecipe(std::string_view name);

// Throws UsageError.
Options parseArguments(const std::vector<std::string>& arguments);

// The recipe file in the stored JSON form, completed with the defaults and
// validated. Throws RenderError or the JSON reader's error.
EditRecipe readRecipe(const std::filesystem::path& path);

// The film tables: the given files (a missing under or over table takes the
// normal one), else the built-in look the recipe's film profile names, else
// none. Throws FilmLUTError or FileReadError from the readers.
FilmTables filmTables(const Options& options, const EditRecipe& recipe);

struct Rendered {
    FloatImage image; // the engine's output encoding: sRGB, or BT.709 for a video frame
    std::map<std::string, double> metrics;
};

// A photograph through RenderEngine::output (maxDimension as given), or a
// frame (a 16-bit PNG or TIFF in the engine's encoding) through renderVideo
// into a target of the frame's size fitted to maxDimension.
Rendered render(RenderEngine& engine, const Options& options, const EditRecipe& recipe,
                const FilmTables& luts);

// A ".png" file (16 bits, RGB) or a ".tif"/".tiff" file (32-bit float RGBA).
// Throws std::runtime_error when the file cannot be written or the
// extension is neither.
void writeImage(const std::filesystem::path& path, const FloatImage& image);

// The metrics as one JSON object on one line, keys sorted.
std::string metricsLine(const std::map<std::string, double>& metrics);

// The whole tool: parse, render, write, print the metrics line. Returns the
// exit status: 0 done, 1 the render or a file failed (the message on
// stderr), 2 a bad command line.
int run(const std::vector<std::string>& arguments);

} // namespace orvel::renderfile
