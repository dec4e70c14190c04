// The pipeline driver: RenderEngine::output.

#include "OrvelVideo/render/pipeline/RenderPipeline.h"
#include "OrvelCore/damage/DamagePipeline.h"
#include "OrvelCore/hostmaths/ExtraHostMapping.h"
#include "OrvelCore/support/Errors.h"
#include "OrvelCore/support/ThumbnailCancellation.h"
#include "OrvelVideo/render/pipeline/PipelineRecords.h"
#include "OrvelVideo/render/engine/PrimitiveRecords.h"
#include "OrvelVideo/render/engine/RenderEngine.h"
#include "OrvelVideo/render/sources/RenderSource.h"
#include "OrvelVideo/render/pipeline/SourcePreparation.h"
#include "OrvelVideo/render/stages/film.h"
#include "OrvelVideo/render/stages/grain.h"
#include "OrvelVideo/render/stages/printTransform.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace orvel {

namespace render {

// The null test comes first because getenv returns null for an unset variable and a string_view
// cannot be built from that. Values such as "true", "01" or an empty string count as off. The
// environment is read anew on each call.
bool environmentSwitch(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && std::string_view(value) == "1";
}

// Both sides share one scale, and each product is truncated. 6000 x 4000 with a maximum of 1500
// gives scale 0.25 and 1500 x 1000; 10000 x 3 with a maximum of 1000 gives 1000 x 0, raised to
// 1000 x 2. Without a maximum the scale is 1, so a 20000-pixel side yields nullopt. Callers must
// test the result before using it.
std::optional<WorkingSize> workingSize(std::int64_t sourceWidth, std::int64_t sourceHeight,
                                       std::optional<std::int64_t> maxDimension)
{
    const double scale = maxDimension
                             ? std::min(1.0, static_cast<double>(*maxDimension) /
                                                 static_cast<double>(std::max(sourceWidth, sourceHeight)))
                             : 1.0;
    const auto w = static_cast<std::int64_t>(scale * static_cast<double>(sourceWidth));
    const auto h = static_cast<std::int64_t>(scale * static_cast<double>(sourceHeight));
    if (w > 16384 || h > 16384)
        return std::nullopt;
    return WorkingSize{std::max<std::int64_t>(2, w), std::max<std::int64_t>(2, h)};
}

bool stagedMode(bool hasVideoTarget, const WorkingSize& size)
{
    // The comparison is strict: a long side of 2048 stays in one list and 2049 is staged. A render
    // without a video target is not staged at any size, and for one the environment is not even
    // read.
    return hasVideoTarget &&
           (std::max(size.width, size.height) > 2048 || environmentSwitch("ORVEL_VIDEO_FORCE_STAGES"));
}

ExtraHostMapping::ExpandUniforms finalExpandUniforms(const EditRecipe& recipe)
{
    // The color mode is compared as text: "Luma" gives 1 and every other string gives 0.
    ExtraHostMapping::ExpandUniforms uniforms =
        ExtraHostMapping::expand({static_cast<float>(recipe.value(ToolID::expand, "blackPoint")),
                                  static_cast<float>(recipe.value(ToolID::expand, "whitePoint")),
                                  recipe.option(ToolID::expand, "colorMode") == "Luma" ? 1u : 0u, 100.0f});
    // The builder keeps its impact argument as it is; the pass always runs at
    // full strength.
    uniforms.impact = 1.0f;
    return uniforms;
}

ExtraHostMapping::ColorHeadUniforms colorHeadUniforms(const EditRecipe& recipe)
{
    const auto value = [&](const char* key) {
        return static_cast<float>(recipe.value(ToolID::colorHead, key));
    };
    // The braces fill the builder's argument by position, so these values must stay in its field
    // order. Swapping two of the floats would still compile and would quietly exchange two
    // controls.
    return ExtraHostMapping::colorHead(
        {value("yellow"), value("magenta"), value("cyan"), value("preserveExposure"), value("impact"),
         value("shadowsTone"), value("midtonesTone"), value("highlightsTone"),
         recipe.flag(ToolID::colorHead, "splitToningEnabled"), recipe.flag(ToolID::colorHead, "colorOnly")});
}

float videoGrainClock(std::uint32_t frameSeed)
{
    // The remainder is taken in integers before the conversion to float. A large 32-bit seed has
    // more digits than a float can hold, so neighbouring frames could otherwise share a clock
    // value. Seed 0 gives 0.37, seed 100 gives about 1.6837, and seed 65521 wraps back to 0.37.
    return static_cast<float>(frameSeed % 65521u) * 0.013137f + 0.37f;
}

std::string videoTimingLine(const std::vector<double>& stages, double finalMilliseconds)
{
    std::ostringstream line;
    line << "VIDEO_GPU_MS stages=[";
    // The separator goes before each entry but the first. A frame that was not staged has no
    // entries and prints "stages=[]".
    for (std::size_t i = 0; i < stages.size(); ++i)
        line << (i ? ", " : "") << stages[i];
    line << "] final=" << finalMilliseconds;
    return line.str();
}

VideoTransfer videoTransfer(bool displayOutput, bool legacyColor)
{
    // Display output is tested first, so it wins over the legacy switch when both are set.
    if (displayOutput)
        return VideoTransfer::asIs;
    return legacyColor ? VideoTransfer::gamma1961 : VideoTransfer::bt709;
}

// The smaller of the two side ratios is used, so the whole picture fits and the spare room is
// split evenly on both sides. A 1920 x 1080 picture in a 1080 x 1080 target gets scale 0.5625, is
// placed as 1080 x 607.5 and has offsets 0 and 236.25. The offsets are not rounded, and a picture
// smaller than its target is enlarged. Both picture sides must be above zero, since they are
// divisors.
VideoOutputUniforms videoPlacement(std::size_t pictureWidth, std::size_t pictureHeight,
                                   std::size_t targetWidth, std::size_t targetHeight, VideoTransfer transfer)
{
    const double scale = std::min(static_cast<double>(targetWidth) / static_cast<double>(pictureWidth),
                                  static_cast<double>(targetHeight) / static_cast<double>(pictureHeight));
    const double placedWidth = static_cast<double>(pictureWidth) * scale;
    const double placedHeight = static_cast<double>(pictureHeight) * scale;
    return {static_cast<float>(scale),
            static_cast<float>((static_cast<double>(targetWidth) - placedWidth) / 2.0),
            static_cast<float>((static_cast<double>(targetHeight) - placedHeight) / 2.0), transfer};
}

} // namespace render

namespace {

using render::Clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// An end stamp that is not later than the start counts as 0 ms, which keeps missing or reversed
// stamps out of the totals. Otherwise nanoseconds become milliseconds: a span of 3,250,000 gives
// 3.25.
double gpuMilliseconds(const gpu::CommandList::Completion& completion)
{
    if (completion.gpuEndNanoseconds <= completion.gpuStartNanoseconds)
        return 0.0;
    return static_cast<double>(completion.gpuEndNanoseconds - completion.gpuStartNanoseconds) / 1e6;
}

void stopIfCancelled(const ThumbnailCancellation* cancellation)
{
    // A null pointer means the render cannot be cancelled. The throw unwinds through output, whose
    // scope guards then restore the engine's recording state.
    if (cancellation && cancellation->isCancelled())
        throw CancellationError();
}

// The error of GPU work that failed after it was committed.
[[noreturn]] void throwFailure(const gpu::CommandList& list)
{
    throw gpu::Error(list.completion().error, CL_INVALID_OPERATION);
}

// Both the presence of the tables and their exact number are tested, so a partly filled set is
// turned down before any GPU work starts.
bool holdsThree(const FilmTables& tables)
{
    return tables && tables->size() == 3;
}

// Print profiles that render without imported tables. Any other ID needs a set of three print
// tables when print is on, or output throws.
const std::vector<std::string_view> printProfilesWithoutTables = {"", "linear", "cineon",
                                                                  "kodak:endura-glossy:paper"};

// EXTRA_FINISH_TABLE_SIZE in FilmProfile.cl.
constexpr std::size_t bakedFinishSize = 97;

// finishPoint binds tables 0, 1 and 2, so at least three must be present. One table that asks for
// native sampling rules out the fused pass for the whole set.
bool portableTables(const FilmTables& tables)
{
    return tables && tables->size() >= 3 &&
           std::none_of(tables->begin(), tables->end(),
                        [](const FilmLUT& lut) { return lut.nativeSampling(); });
}

// The fast path's point pass: the print (when on), the film table and, with
// `saturation`, the print's saturation, each step's host code as its own
// pass has it.
gpu::ImageRef finishPoint(RenderEngine& engine, const gpu::ImageRef& texture, const EditRecipe& recipe,
                          const std::vector<FilmLUT>& luts, bool saturation, gpu::CommandList& command)
{
    // The record starts zeroed and each step that runs sets its own switch to 1, so a step that is
    // off stays switched off in the shader.
    render::FinishPointUniforms uniforms{};
    const bool print = recipe.enabled(ToolID::print);
    const render::FilmTextures tables = render::filmTextures(engine, recipe, luts, ToolID::film);
    // With print off this slot still needs an image, so film table 1 is bound there while
    // printEnabled stays 0. With print on, the print's own cube replaces it.
    gpu::ImageRef cube = tables.tables[1];
    if (print) {
        const render::PrintCube printed = render::printCube(engine, recipe, command);
        cube = printed.cube;
        uniforms.printOpacity = printed.opacity.opacity;
        uniforms.printEnabled = 1;
    }
    uniforms.film = render::portableFilmUniforms(recipe, ToolID::film, luts);
    uniforms.filmEnabled = 1;
    if (saturation) {
        uniforms.saturation =
            ExtraHostMapping::saturation(static_cast<float>(recipe.value(ToolID::print, "saturation")));
        uniforms.saturationEnabled = 1;
    }
    // The steps baked into a table over [-1/4, 5/4]^3 (a 97^3 pass on the
    // device), sampled once per pixel; runs with pixels outside it take the
    // steps themselves. A table is made again only when what it was made
    // from changed (the record, the tables and the print settings), and is
    // reused only once the list that made it has completed.
    std::string key(reinterpret_cast<const char*>(&uniforms), sizeof uniforms);
    // The key joins the raw bytes of the record, the film table key and, with print on, the print
    // settings. A new input that changes the baked result must be added here too, or an outdated
    // table would be taken for a match.
    key += render::lutCacheKey(ToolID::film, recipe.option(ToolID::film, "profileID"), luts, 0);
    if (print)
        key += render::printCacheKey(render::printSettings(recipe));
    // All three tests must hold. A table with the right key whose list is still running, or has
    // failed, is passed over, and the code below bakes a new one that replaces it.
    if (engine.bakedFinish && engine.bakedFinish->key == key && engine.bakedFinish->written->load())
        return engine.encode(
            "extraFinishBaked", texture,
            {engine.bakedFinish->cube, cube, tables.tables[0], tables.tables[1], tables.tables[2]}, uniforms,
            command);
    gpu::ImageRef baked;
    gpu::BufferRef staging;
    // Where the device cannot write 3D textures, the kernel writes into a buffer of the same size
    // that is then copied into the image. At 97 x 97 x 97 texels of 16 bytes, that is about 14.6
    // MB for each of the two.
    const bool writesImages = engine.device->features().textureWrites3D;
    try {
        baked = gpu::Image::create3D(*engine.device, bakedFinishSize, bakedFinishSize, bakedFinishSize,
                                     gpu::PixelFormat::rgba32Float);
        if (!writesImages)
            staging = gpu::Buffer::create(*engine.device, baked->byteSize());
    } catch (const gpu::Error&) {
        // An allocation failure leaves here as a RenderError with a message for the user, not as a
        // raw GPU error.
        throw RenderError("Not enough GPU memory. Try a smaller photograph.");
    }
    // Images and buffers are counted apart: the staging buffer is buffer 0
    // and the record buffer 1 where the device cannot write 3D textures.
    gpu::Dispatch& bake = engine.dispatch("extraBakeFinish", command);
    // The baked image takes image slot 0 when the kernel writes it directly, which moves the
    // inputs up by one: the cube is then image 1 and the tables 2 to 4. With the staging buffer
    // they are image 0 and images 1 to 3.
    const unsigned first = writesImages ? 1 : 0;
    if (writesImages)
        bake.setImage(baked, 0).setRecord(uniforms, 0);
    else
        bake.setBuffer(staging, 0).setRecord(uniforms, 1);
    bake.setImage(cube, first)
        .setImage(tables.tables[0], first + 1)
        .setImage(tables.tables[1], first + 2)
        .setImage(tables.tables[2], first + 3)
        .threads({bakedFinishSize, bakedFinishSize, bakedFinishSize}, {8, 4});
    // The copy is recorded between the bake and the pass that samples the table, so the image is
    // filled by the time it is read.
    if (!writesImages)
        command.copyBufferToImage(staging, baked);
    // The handler holds its own reference to the flag, so it can still set it after this call has
    // returned or after another bake has replaced the engine's entry. On failure the flag stays
    // false and the table is never reused.
    auto written = std::make_shared<std::atomic<bool>>(false);
    command.addCompletedHandler([written](const gpu::CommandList::Completion& completion) {
        if (completion.status == gpu::CommandList::Status::completed)
            written->store(true);
    });
    // The entry is stored before its list is even committed; the false flag holds later renders
    // off it. This render may use the new table at once because its own pass follows the bake in
    // the same list.
    engine.bakedFinish = PendingPrintCube{key, baked, std::move(written)};
    return engine.encode("extraFinishBaked", texture,
                         {baked, cube, tables.tables[0], tables.tables[1], tables.tables[2]}, uniforms,
                         command);
}

} // namespace

// Renders one picture: checks, source preparation, grain, finishing passes, then one of two
// endings. With a video target and a completion callback it returns once the last list is
// committed, and failures of that list reach the callback. Otherwise it waits, throws on failure
// and updates the caches. Errors raised earlier are thrown in both cases.
gpu::ImageRef RenderEngine::output(const RenderSource& source, const EditRecipe& recipe,
                                   const FilmTables& luts, const FilmTables& printLUTs,
                                   std::optional<std::int64_t> maxDimension,
                                   RawPreviewQuality rawPreviewQuality,
                                   const ThumbnailCancellation* cancellation,
                                   const gpu::ImageRef& videoTarget, VideoCompletion videoCompletion)
{
    // Checks.
    if (recipe.enabled(ToolID::film) && recipe.option(ToolID::film, "profileID") != "original" &&
        !holdsThree(luts))
        throw RenderError("The selected film profile is unavailable. Import its profile package again.");
    // Read even when print is off, because the choice of finishing passes below looks at it as
    // well.
    const std::string printProfile = recipe.option(ToolID::print, "profileID");
    if (recipe.enabled(ToolID::print) &&
        std::find(printProfilesWithoutTables.begin(), printProfilesWithoutTables.end(), printProfile) ==
            printProfilesWithoutTables.end() &&
        !holdsThree(printLUTs))
        throw RenderError("The selected print profile is unavailable. Import its profile package again.");
    stopIfCancelled(cancellation);

    // The one origin for the CPU times of this render. It travels in the request too, so the
    // preparation time counts from the same moment.
    const Clock::time_point start = Clock::now();
    lastFrameMetrics.clear();
    // A render that ended by an exception may have left pending grain behind. Without this reset,
    // the photo ending below could promote it to the cached grain under another render's result.
    pendingGrain.reset();
    texturePool.trim(texturePoolByteLimit);

    const auto size = render::workingSize(source.width, source.height, maxDimension);
    if (!size)
        throw RenderError("This image exceeds the GPU texture limit. Export a smaller source.");
    // Staging follows the working size, not the size of the video target.
    const bool staged = render::stagedMode(videoTarget != nullptr, *size);
    const bool timing = render::environmentSwitch("ORVEL_VIDEO_TIMING");
    // The fast path keeps the picture in half float up to the finishing
    // passes, which write full floats again.
    const bool fast = renderPath == RenderPath::fast;
    // The destructor clears the flag on an exception as well, so a failed fast render does not
    // leave the engine making half-float intermediates for the next one.
    struct HalfScope {
        bool& flag;
        ~HalfScope() { flag = false; }
    } halfScope{halfIntermediates};
    halfIntermediates = fast;

    // The list being recorded takes back the textures its earlier passes
    // have let go (TexturePool::take).
    struct RecordingScope {
        // Clears the engine's pointer on every way out. The lists live inside this call, so a
        // pointer left set would refer to a destroyed list.
        const gpu::CommandList*& list;
        ~RecordingScope() { list = nullptr; }
    } recordingScope{recordingList};

    // A staged render runs each group of work in its own list and waits for
    // it; a failing group's list is dropped without being committed.
    std::vector<double> stageTimes;
    double stagedGpuMilliseconds = 0;
    // The body records into a fresh list, and the pointer is cleared before the commit because
    // nothing may be recorded after it. GPU time is summed for every stage, while the per-stage
    // figures are kept just for the timing line. A failed list throws before its time is counted.
    const auto stage = [&](const std::function<void(gpu::CommandList&)>& body) {
        gpu::CommandList list(*queue, "stage");
        recordingList = &list;
        body(list);
        recordingList = nullptr;
        list.commit();
        list.waitUntilCompleted();
        if (list.status() != gpu::CommandList::Status::completed)
            throwFailure(list);
        stagedGpuMilliseconds += gpuMilliseconds(list.completion());
        if (timing)
            stageTimes.push_back(gpuMilliseconds(list.completion()));
    };
    // Without staging, one list carries the whole render. With staging this stays null until grain
    // is done, when the finishing list is made.
    std::unique_ptr<gpu::CommandList> command;
    if (!staged) {
        command = std::make_unique<gpu::CommandList>(*queue, "render");
        recordingList = command.get();
    }

    const PrefixKey key =
        PrefixKey::of(source.identity, maxDimension, size->width, size->height, rawPreviewQuality, recipe);
    // The checkpoint is copied: the store at the end may drop the entry.
    std::optional<Checkpoint> checkpoint;
    // Full-size renders and video sources do not look for a checkpoint, so they prepare their
    // source afresh each time.
    if (maxDimension && !source.isVideo)
        if (const Checkpoint* found = checkpoints.find(key))
            checkpoint = *found;

    // Source preparation.
    const render::PrefixRequest request{
        source, recipe, size->width, size->height, maxDimension, rawPreviewQuality, cancellation, start};
    render::PrefixResult prefix;
    // The same body serves both modes: a staged render runs it in its own list and waits, the
    // other records it into the shared list. The result is assigned from inside the lambda.
    const auto prepare = [&](gpu::CommandList& list) {
        prefix = render::prepareSource(*this, list, checkpoint ? &*checkpoint : nullptr, request);
    };
    if (staged)
        stage(prepare);
    else
        prepare(*command);
    // Kept apart from the picture that moves on, because the checkpoint at the end stores the
    // state before grain and the state after it.
    const gpu::ImageRef preGrain = prefix.current;
    // The overscan mask of this render's own prefix (or of the checkpoint
    // that stands for it), handed to every pass that needs it.
    const gpu::ImageRef mask = prefix.mask;
    lastFrameMetrics["before_grain_cpu_ms"] = millisecondsSince(start);

    // Grain.
    gpu::ImageRef current = preGrain;
    // There are three cases. A checkpoint whose grain settings still match supplies its finished
    // picture. A checkpoint with different grain settings, or none at all, runs grain on the
    // prepared picture. With grain off the picture passes through, so the pictures before and
    // after grain are the same.
    const auto grain = [&](gpu::CommandList& list) {
        if (checkpoint && checkpoint->reusesPostGrain(recipe)) {
            current = checkpoint->postGrain;
            lastFrameMetrics["post_grain_cache_hit"] = 1;
        } else if (recipe.enabled(ToolID::grain)) {
            current = render::grain(*this, current, recipe, mask, list, render::previewScale(*this, request));
        }
    };
    // The stage has been waited for by the time the grain references are dropped, so their memory
    // can be released before the finishing list is recorded.
    if (staged) {
        stage(grain);
        pendingGrain.reset();
        cachedGrain.reset();
        command = std::make_unique<gpu::CommandList>(*queue, "finish");
        recordingList = command.get();
    } else {
        grain(*command);
    }
    const gpu::ImageRef postGrain = current;
    lastFrameMetrics["through_grain_cpu_ms"] = millisecondsSince(start);

    // Finishing passes.
    halfIntermediates = false;
    gpu::CommandList& list = *command;
    // In mask mode the film and print tables are skipped and the fused pass is ruled out. The
    // print transform still runs if enabled, and so do expand, color head, damage and the print's
    // saturation.
    const bool maskMode = (recipe.enabled(ToolID::halation) && recipe.flag(ToolID::halation, "maskMode")) ||
                          (recipe.enabled(ToolID::bloom) && recipe.flag(ToolID::bloom, "maskMode"));
    // The fast path runs print, a portable film table and (when nothing lies
    // between them) saturation as one point pass.
    const bool fusedFinish = fast && !maskMode && recipe.enabled(ToolID::film) && portableTables(luts);
    // In pass order saturation comes after the print tables, the cineon table, expand, color head
    // and damage. If any of them runs, saturation must stay a pass of its own, or it would be
    // applied before that step.
    const bool fusedSaturation = fusedFinish && recipe.enabled(ToolID::print) && !printLUTs &&
                                 printProfile != "cineon" && !recipe.enabled(ToolID::expand) &&
                                 !recipe.enabled(ToolID::colorHead) && !recipe.enabled(ToolID::damage);
    // finishPoint already contains the print step, so the separate transform sits in the else
    // branch; running both would print the picture twice.
    if (fusedFinish)
        current = finishPoint(*this, current, recipe, *luts, fusedSaturation, list);
    else if (recipe.enabled(ToolID::print))
        current = render::printTransform(*this, current, recipe, list);
    if (!maskMode) {
        // This cannot meet the fused pass: a first table with native sampling makes portableTables
        // false. The normalisation must come before the film table reads the picture.
        if (recipe.enabled(ToolID::film) && printProfile == "linear" && luts && !luts->empty() &&
            luts->front().nativeSampling())
            current = encode("orvelNormalizeRecoveredCLUT", current, {}, render::ReservedUniforms{0}, list);
        if (recipe.enabled(ToolID::film) && luts && !fusedFinish)
            current = render::film(*this, current, recipe, *luts, ToolID::film, list);
        // The print tables go through the same film stage a second time, after the film tables,
        // with the settings of the print tool.
        if (recipe.enabled(ToolID::print) && printLUTs)
            current = render::film(*this, current, recipe, *printLUTs, ToolID::print, list);
        if (recipe.enabled(ToolID::print) && printProfile == "cineon")
            current = encode("extraCineonStream", current, {cineonLUT}, render::ReservedUniforms{0}, list);
    }
    if (recipe.enabled(ToolID::expand))
        current = encode("extraExpand", current, {}, render::finalExpandUniforms(recipe), list);
    // The shader has a mask slot in every case, so a render without overscan binds the engine's
    // neutral mask.
    if (recipe.enabled(ToolID::colorHead))
        current = encode("extraColorHead", current, {mask ? mask : neutralMask},
                         render::colorHeadUniforms(recipe), list);
    if (recipe.enabled(ToolID::damage))
        // The mask goes in explicitly: a checkpoint hit skips the overscan
        // stage, so no state of the damage pipeline describes this render.
        current = damagePipeline->applyDamage(current, recipe, list, mask);
    // Skipped when finishPoint has already applied the saturation, which would otherwise count
    // twice.
    if (recipe.enabled(ToolID::print) && !fusedSaturation)
        current = encode(
            "extraSaturation", current, {},
            ExtraHostMapping::saturation(static_cast<float>(recipe.value(ToolID::print, "saturation"))),
            list);
    if (recipe.enabled(ToolID::output)) {
        // The blend mixes back to the cropped picture from before any correction. An impact of 40
        // is passed as 0.4; at 100 or more the edited picture stands alone and the pass is
        // skipped.
        const double impact = recipe.value(ToolID::output, "impact");
        if (impact < 100.0)
            current = encode("orvelOutputBlend", current, {prefix.initial},
                             render::OutputBlendUniforms{static_cast<float>(impact / 100.0)}, list);
    }
    // The last point at which a cancelled render can drop the current list before it is committed.
    stopIfCancelled(cancellation);

    // Video finish: into the caller's target, without waiting.
    if (videoTarget && videoCompletion) {
        const render::VideoOutputUniforms placement = render::videoPlacement(
            current->width(), current->height(), videoTarget->width(), videoTarget->height(),
            render::videoTransfer(videoDisplayOutput, render::environmentSwitch("ORVEL_VIDEO_LEGACY_COLOR")));
        // The fast path encodes a run of pixels at a time.
        if (fast)
            dispatch("extraVideoOutput", list)
                .setImage(current, 0)
                .setImage(videoTarget, 1)
                .setRecord(placement, 0)
                .threads(render::pixelRunGrid(videoTarget->width(), videoTarget->height()),
                         render::lineRunGroup(pipelines.at("extraVideoOutput")));
        else
            dispatch("orvelVideoOutput", list)
                .setImage(current, 0)
                .setImage(videoTarget, 1)
                .setRecord(placement, 0)
                .threads({videoTarget->width(), videoTarget->height(), 1},
                         pipelines.at("orvelVideoOutput").standardGroup());
        // The engine and the completion handler share this object. A later frame may replace the
        // engine's reference, yet the handler still fills the times of its own frame.
        auto times = std::make_shared<VideoFrameTimes>();
        lastVideoFrameTimes = times;
        const Clock::time_point committed = Clock::now();
        lastFrameMetrics["encode_cpu_ms"] =
            std::chrono::duration<double, std::milli>(committed - start).count();
        lastFrameMetrics["checkpoint_bytes"] = static_cast<double>(checkpoints.bytes());
        recordingList = nullptr;
        // Everything is captured by value because the handler runs after output may have returned.
        // It is added before the commit so that it cannot miss the completion.
        list.addCompletedHandler([timing, stageTimes, stagedGpuMilliseconds, videoCompletion, times,
                                  committed](const gpu::CommandList::Completion& done) {
            times->waitMilliseconds = millisecondsSince(committed);
            // Earlier stages are added in: stages of 3.25 and 7.5 ms with a last list of 4 ms give
            // 14.75. The printed line keeps the three figures apart.
            times->gpuMilliseconds = stagedGpuMilliseconds + gpuMilliseconds(done);
            if (timing) {
                std::printf("%s\n", render::videoTimingLine(stageTimes, gpuMilliseconds(done)).c_str());
                std::fflush(stdout);
            }
            // A null exception pointer tells the callback that the frame succeeded. The times are
            // filled in before the callback runs, so it can read them.
            std::exception_ptr error;
            if (done.status != gpu::CommandList::Status::completed)
                error = std::make_exception_ptr(gpu::Error(done.error, CL_INVALID_OPERATION));
            videoCompletion(error);
        });
        pendingGrain.reset();
        cachedGrain.reset();
        list.commit();
        // The GPU may still be working on this picture; the callback marks the point at which it
        // is finished.
        return current;
    }

    // Photo finish: wait, keep what a later render can reuse, hand back.
    recordingList = nullptr;
    const Clock::time_point committed = Clock::now();
    list.commit();
    list.waitUntilCompleted();
    // The times are recorded before the status is tested, so a failed render leaves its metrics
    // too.
    lastFrameMetrics["encode_cpu_ms"] = std::chrono::duration<double, std::milli>(committed - start).count();
    lastFrameMetrics["wait_ms"] = millisecondsSince(committed);
    lastFrameMetrics["gpu_ms"] = gpuMilliseconds(list.completion());
    // This test stands before every store below, so pictures from a failed list do not reach the
    // checkpoint or the raw preview cache.
    if (list.status() != gpu::CommandList::Status::completed)
        throwFailure(list);
    // The render's passes have let their textures go.
    texturePool.trim(texturePoolByteLimit);

    // A full-size render drops its pending grain and stores no checkpoint. The cached grain and
    // checkpoints of earlier previews are left as they are.
    if (!maxDimension) {
        pendingGrain.reset();
    } else {
        // With nothing pending, for instance when grain came from the checkpoint or is off, the
        // cached grain is kept.
        if (pendingGrain)
            cachedGrain = pendingGrain;
        pendingGrain.reset();
        // The grain settings are copied next to the picture they produced, so a later render can
        // tell whether that picture still fits. A recipe without an entry for grain stores an
        // empty optional.
        const ToolState* grainState = recipe.state(ToolID::grain);
        checkpoints.store({key, prefix.initial, preGrain, mask,
                           grainState ? std::optional<ToolState>(*grainState) : std::nullopt, postGrain},
                          checkpointByteLimit);
    }
    lastFrameMetrics["checkpoint_bytes"] = static_cast<double>(checkpoints.bytes());
    // The key and texture are moved out, which is fine because the prefix is not read again.
    if (prefix.rawPreviewCandidate)
        rawPreviewCache.store(std::move(prefix.rawPreviewCandidate->key),
                              std::move(prefix.rawPreviewCandidate->texture), rawPreviewByteLimit);
    // A cancellation seen this late discards the returned picture, but what was stored above stays
    // available to the next render.
    stopIfCancelled(cancellation);
    return current;
}

} // namespace orvel
