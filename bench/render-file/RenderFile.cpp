/*
 * Renders one image through a film recipe and writes the result as a 16-bit PNG or a float TIFF. A
 * run parses the arguments, reads the recipe, picks the film tables, renders on the GPU, writes
 * the picture and then prints the engine's metrics as one JSON line. Two render paths share the
 * same recipe and tables: the still path through the engine's output call, and the video path,
 * which draws into a target image allocated here. Failures travel as exceptions up to the run
 * function, which turns them into exit codes. The example recipes are built in code and also serve
 * the benchmarks.
 */
#include "bench/render-file/RenderFile.h"

#include "OrvelCore/support/AtomicFile.h"
#include "OrvelCore/support/Errors.h"
#include "OrvelCore/support/FileRead.h"
#include "OrvelCore/tables/BuiltinLooks.h"
#include "OrvelVideo/render/export/ExportWriters.h"
#include "OrvelVideo/render/sources/PhotoReader.h"
#include "OrvelVideo/render/pipeline/RenderPipeline.h"
#include "OrvelVideo/render/sources/RenderSource.h"

#include <nlohmann/json.hpp>
#include <tiffio.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <future>
#include <iostream>
#include <memory>
#include <fcntl.h>
#include <unistd.h>

namespace orvel::renderfile {

namespace {

// Digits only: no spaces, no sign, nothing after them.
std::int64_t positiveInteger(const std::string& text)
{
    // from_chars skips no spaces and takes no plus sign, but it does take a minus, hence the test
    // of the first character. The end pointer catches trailing text ("12px" stops at "p"), the
    // error code catches overflow, and value < 1 rejects "0". The empty test comes before front(),
    // which needs at least one character.
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || text.front() < '0' || text.front() > '9' || error != std::errc() ||
        end != text.data() + text.size() || value < 1)
        throw UsageError("--max-dimension takes a positive whole number, not \"" + text + "\"");
    return value;
}

std::string lowerExtension(const std::filesystem::path& path)
{
    // Only the last extension counts, with its dot: "a.b.PNG" gives ".png". The lambda takes
    // unsigned char because std::tolower is undefined for negative char values.
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

void writePng16(const std::filesystem::path& path, const FloatImage& image)
{
    ExportRaster raster;
    raster.width = image.width();
    raster.height = image.height();
    raster.depth = 16;
    // Three samples a pixel: the fourth float of each source pixel, the alpha, is not written.
    raster.samples16.resize(static_cast<std::size_t>(image.width() * image.height()) * 3);
    for (std::int64_t i = 0; i < image.width() * image.height(); ++i)
        for (int c = 0; c < 3; ++c) {
            const float v = image.data()[i * 4 + c];
            // Written as v > 0 so that a NaN, which fails every comparison, becomes 0 instead of
            // reaching the integer cast. Values above 1 are capped at 1.
            const float clamped = v > 0.0f ? std::min(v, 1.0f) : 0.0f;
            // Adding 0.5 rounds to nearest: 0.5 gives 32767.5 + 0.5 = 32768, and 1.0 gives
            // 65535.5, cut to 65535, so the result fits 16 bits.
            raster.samples16[static_cast<std::size_t>(i * 3 + c)] =
                static_cast<std::uint16_t>(clamped * 65535.0f + 0.5f);
        }
    // The handle closes on return, which hands stdio's buffered bytes to the kernel; writeImage
    // relies on this when it reopens the file to sync it.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file || !writePng(file.get(), raster, {}))
        throw std::runtime_error("Cannot write " + path.string());
}

// Keeps all four channels as 32-bit floats with no clamping, so values below 0 or above 1 survive,
// unlike in the PNG.
void writeFloatTiff(const std::filesystem::path& path, const FloatImage& image)
{
    std::unique_ptr<TIFF, void (*)(TIFF*)> tiff(TIFFOpen(path.c_str(), "w"), &TIFFClose);
    if (!tiff)
        throw std::runtime_error("Cannot write " + path.string());
    TIFF* t = tiff.get();
    const auto width = static_cast<std::uint32_t>(image.width());
    const auto height = static_cast<std::uint32_t>(image.height());
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 32);
    TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    // Declares the fourth sample as alpha that is not multiplied into the colours; RGB photometric
    // alone accounts for only three of the four samples.
    const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 1);
    // TIFFWriteScanline takes a non-const buffer, so each row is copied out of the const image
    // first.
    std::vector<float> row(static_cast<std::size_t>(width) * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        std::copy(image.row(y), image.row(y) + row.size(), row.begin());
        if (TIFFWriteScanline(t, row.data(), y, 0) < 0)
            throw std::runtime_error("Cannot write " + path.string());
    }
}

// The frame's target: its own size fitted to maxDimension.
render::WorkingSize targetSize(const FloatImage& frame, std::optional<std::int64_t> maxDimension)
{
    const auto size = render::workingSize(frame.width(), frame.height(), maxDimension);
    if (!size)
        throw RenderError("This image exceeds the GPU texture limit. Export a smaller source.");
    return *size;
}

Rendered renderFrame(RenderEngine& engine, const Options& options, const EditRecipe& recipe,
                     const FilmTables& luts)
{
    FloatImage frame = openPhotograph(options.input).pixels;
    // Must be computed before the frame is moved into the SourceImage below.
    const render::WorkingSize size = targetSize(frame, options.maxDimension);
    const gpu::ImageRef target = gpu::Image::create2D(
        *engine.device, std::size_t(size.width), std::size_t(size.height), gpu::PixelFormat::rgba32Float);
    // The promise carries the error as a plain value, with a null pointer meaning success. The
    // callback captures it by reference, so this function has to wait on the future before it
    // returns; the wait also ensures the target is drawn before it is downloaded.
    std::promise<std::exception_ptr> finished;
    engine.renderVideo(std::make_shared<SourceImage>(std::move(frame)), recipe, luts, std::nullopt, 0, target,
                       false, [&](std::exception_ptr error) { finished.set_value(error); });
    if (std::exception_ptr error = finished.get_future().get())
        std::rethrow_exception(error);
    return {render::downloadPicture(*engine.queue, target), engine.lastFrameMetrics};
}

// Enables the tool and overlays the given settings: keys named here are replaced or added, the
// others keep what the recipe already had. The recipe must hold a state for the tool, as the
// pointer is dereferenced unchecked. Returns the same recipe, not a copy.
EditRecipe& withTool(EditRecipe& recipe, ToolID tool, ToolValues values = {}, ToolOptions options = {},
                     ToolFlags flags = {})
{
    ToolState& state = *recipe.state(tool);
    state.enabled = true;
    for (const auto& [key, value] : values)
        state.values[key] = value;
    for (const auto& [key, value] : options)
        state.options[key] = value;
    for (const auto& [key, value] : flags)
        state.flags[key] = value;
    return recipe;
}

} // namespace

EditRecipe exampleRecipe(std::string_view name)
{
    EditRecipe recipe = EditRecipe::initial();
    if (name == "default")
        return recipe;
    if (name == "look") {
        // Only the film profile is chosen here; the other tools of this look are switched on with
        // the values the initial recipe gives them.
        withTool(recipe, ToolID::film, {}, {{"profileID", "portrait400"}});
        withTool(recipe, ToolID::grain);
        withTool(recipe, ToolID::halation);
        withTool(recipe, ToolID::bloom);
        return withTool(recipe, ToolID::print);
    }
    if (name != "all")
        throw std::invalid_argument("no example recipe named " + std::string(name));
    withTool(recipe, ToolID::raw);
    withTool(recipe, ToolID::crop,
             {{"rotation", 4}, {"left", 4}, {"top", 6}, {"width", 90}, {"height", 88}, {"perspectiveH", 15}});
    // The defringe amount and its switch are separate entries, one in the values and one in the
    // flags, so both are set. Split toning on the colour head has its own flag too.
    withTool(recipe, ToolID::source,
             {{"exposure", 0.2}, {"temp", 12}, {"tint", -6}, {"shadows", 20}, {"highlights", -25},
              {"defringe", 60}},
             {}, {{"defringeEnabled", true}});
    withTool(recipe, ToolID::film, {{"pushPull", 0.4}}, {{"profileID", "portrait400"}});
    withTool(recipe, ToolID::developer,
             {{"contrastBoost", 15}, {"gammaCorrection", -8}, {"colorSeparation", 85}, {"colorBoost", 20}});
    withTool(recipe, ToolID::compression);
    withTool(recipe, ToolID::expand, {{"blackPoint", 3}, {"whitePoint", 97}});
    withTool(recipe, ToolID::print, {{"exposure", 0.1}, {"tonalContrast", 10}, {"saturation", 90}});
    withTool(recipe, ToolID::colorHead, {{"yellow", 6}, {"magenta", -4}, {"shadowsTone", 30}}, {},
             {{"splitToningEnabled", true}});
    withTool(recipe, ToolID::grain, {{"amount", 35}, {"size", 6}});
    withTool(recipe, ToolID::halation, {{"amplify", 55}, {"hue", 40}});
    withTool(recipe, ToolID::bloom, {{"highlights", 70}, {"diffusion", 60}});
    withTool(recipe, ToolID::optical, {{"distortion", -20}, {"zoom", 104}, {"softness", 30}, {"chroma", 25}});
    withTool(recipe, ToolID::damage,
             {{"totalAmount", 60}, {"dustScale", 100}, {"hairsScale", 100}, {"scratchesScale", 100}});
    withTool(recipe, ToolID::overscan, {{"scale", 20}, {"exposure", 0.3}}, {{"gateType", "Super 16mm 1.66:1"}});
    withTool(recipe, ToolID::vignette, {{"exposure", -0.6}});
    return withTool(recipe, ToolID::output, {{"impact", 92}});
}

// The list must not include the program name, which would count as a fourth positional argument. A
// repeated option keeps its last value.
Options parseArguments(const std::vector<std::string>& arguments)
{
    Options options;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Advances i past the value, so the loop does not read it again as an argument. The value
        // is taken as it stands: "--normal --video" makes "--video" the table's path and leaves
        // video mode off.
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= arguments.size())
                throw UsageError(argument + " needs a value");
            return arguments[++i];
        };
        if (argument == "--normal")
            options.normal = value();
        else if (argument == "--under")
            options.under = value();
        else if (argument == "--over")
            options.over = value();
        else if (argument == "--max-dimension")
            options.maxDimension = positiveInteger(value());
        else if (argument == "--video")
            options.video = true;
        else if (argument.rfind("--", 0) == 0)
            throw UsageError("unknown option " + argument);
        else
            positional.push_back(argument);
    }
    if (positional.size() != 3)
        throw UsageError("INPUT, RECIPE.json and OUTPUT are needed");
    // filmTables looks at the under and over tables only when a normal one is given, so without it
    // they would be ignored silently.
    if ((options.under || options.over) && !options.normal)
        throw UsageError("--under and --over need --normal");
    options.input = positional[0];
    options.recipe = positional[1];
    options.output = positional[2];
    // Checked here so that a wrong extension fails before any decoding or rendering.
    const std::string extension = lowerExtension(options.output);
    if (extension != ".png" && extension != ".tif" && extension != ".tiff")
        throw UsageError("OUTPUT must end in .png (16-bit) or .tif (float)");
    return options;
}

EditRecipe readRecipe(const std::filesystem::path& path)
{
    // The read is bounded by maxRecipeFileBytes. Validation runs on the recipe as stored, before
    // the defaults are filled in.
    const EditRecipe stored = nlohmann::json::parse(readFileBytes(path, maxRecipeFileBytes)).get<EditRecipe>();
    stored.validate();
    return stored.fillingDefaults();
}

// Tables named on the command line win over the recipe's film profile. Their order is under,
// normal, over, and a missing side is filled with the normal table: with only --normal, all three
// are the same. With no files and no built-in look matching the profile, the result is empty.
FilmTables filmTables(const Options& options, const EditRecipe& recipe)
{
    if (options.normal) {
        const FilmLUT normal = FilmLUT::loadUnencrypted(*options.normal);
        return std::vector<FilmLUT>{options.under ? FilmLUT::loadUnencrypted(*options.under) : normal, normal,
                                    options.over ? FilmLUT::loadUnencrypted(*options.over) : normal};
    }
    const std::string id = recipe.option(ToolID::film, "profileID");
    for (const BuiltinLook& look : BuiltinLooks::all())
        if (look.id == id)
            return look.tables();
    return std::nullopt;
}

Rendered render(RenderEngine& engine, const Options& options, const EditRecipe& recipe,
                const FilmTables& luts)
{
    // The video path decodes the photograph without passing the size limit to the reader and
    // applies it to the target instead.
    if (options.video)
        return renderFrame(engine, options, recipe, luts);
    // Decoded no larger than the render needs.
    const RenderSource source = RenderSource::open(options.input, options.maxDimension.value_or(0));
    // Here maxDimension stays optional, while the open call above takes 0 when no limit was given.
    const gpu::ImageRef result = engine.output(source, recipe, luts, std::nullopt, options.maxDimension,
                                               RawPreviewQuality::full, nullptr);
    return {render::downloadPicture(*engine.queue, result), engine.lastFrameMetrics};
}

void writeImage(const std::filesystem::path& path, const FloatImage& image)
{
    // Tested again because this function can be called without parseArguments, and before a
    // temporary file exists.
    const std::string extension = lowerExtension(path);
    if (extension != ".png" && extension != ".tif" && extension != ".tiff")
        throw std::runtime_error("OUTPUT must end in .png or .tif");
    // Written beside the output, flushed, then moved into place, as the
    // product's writers do: a failed or killed run leaves no partial file.
    const std::filesystem::path temporary = temporaryPathBeside(path);
    try {
        if (extension == ".png")
            writePng16(temporary, image);
        else
            writeFloatTiff(temporary, image);
        // The writer has closed its own handle by now. fsync acts on the file rather than on one
        // descriptor, so a fresh read-only one flushes what the writer wrote. It has to come
        // before the move, or a crash could leave the final name on incomplete data.
        const int fd = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
        const bool synced = fd >= 0 && ::fsync(fd) == 0;
        if (fd >= 0)
            ::close(fd);
        if (!synced)
            throw std::runtime_error("Cannot write " + path.string());
        commitTemporaryFile(temporary, path, ReplacePolicy::replace);
    } catch (const FileWriteError& error) {
        throw std::runtime_error(error.what());
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
}

// dump() without an indent keeps everything on one line. A metric that is not finite comes out as
// null, since JSON has no NaN or infinity.
std::string metricsLine(const std::map<std::string, double>& metrics)
{
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [key, value] : metrics)
        object[key] = value;
    return object.dump();
}

// Returns 0 on success, 1 when reading, rendering or writing fails, and 2 for bad arguments, the
// one case that prints the usage text.
int run(const std::vector<std::string>& arguments)
{
    Options options;
    try {
        options = parseArguments(arguments);
    } catch (const UsageError& error) {
        std::cerr << error.what() << "\n" << usage << "\n";
        return 2;
    }
    try {
        const EditRecipe recipe = readRecipe(options.recipe);
        const FilmTables luts = filmTables(options, recipe);
        // Made after the recipe and tables have loaded, so a bad recipe fails without starting the
        // engine.
        RenderEngine engine;
        const Rendered rendered = render(engine, options, recipe, luts);
        writeImage(options.output, rendered.image);
        // Printed only once the image is in place, so a metrics line on standard output means the
        // file was written; errors go to standard error.
        std::cout << metricsLine(rendered.metrics) << std::endl;
        return 0;
    } catch (const std::exception& error) {
        std::cerr << error.what() << std::endl;
        return 1;
    }
}

} // namespace orvel::renderfile
