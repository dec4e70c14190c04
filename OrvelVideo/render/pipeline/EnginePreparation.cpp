#include "OrvelVideo/render/pipeline/EnginePreparation.h"

#include "OrvelCore/gpu/Gpu.h"
#include "OrvelCore/recipe/EditRecipe.h"
#include "OrvelCore/recipe/ToolID.h"
#include "OrvelCore/support/Errors.h"
#include "OrvelCore/support/Uuid.h"
#include "OrvelCore/support/ResourceLocator.h"
#include "OrvelCore/tables/BuiltinLooks.h"
#include "OrvelVideo/render/engine/EnginePrograms.h"
#include "OrvelVideo/render/engine/KernelSources.h"
#include "OrvelVideo/render/engine/RenderEngine.h"
#include "OrvelVideo/render/pipeline/KernelBuilders.h"
#include "OrvelVideo/render/sources/RenderSource.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <system_error>

namespace orvel {

namespace {

// Small enough to render in a few milliseconds once compiled, large enough
// that every pass of the look runs (reduced-size chains included).
constexpr std::int64_t warmWidth = 160;
constexpr std::int64_t warmHeight = 90;
// A photograph at an editor preview's size: its pixels are few enough
// canvas texels wide that the fast path makes its grain in tiles, as a
// first preview's is, where the small picture's comes from a texture.
constexpr std::int64_t previewWidth = 1280;
constexpr std::int64_t previewHeight = 720;

FloatImage warmPicture(std::int64_t width = warmWidth, std::int64_t height = warmHeight)
{
    FloatImage image(width, height);
    for (std::int64_t y = 0; y < height; ++y)
        for (std::int64_t x = 0; x < width; ++x) {
            float* p = image.pixel(x, y);
            p[0] = float(x) / float(width - 1);
            p[1] = float(y) / float(height - 1);
            p[2] = (x + y) % 7 == 0 ? 1.2f : 0.3f; // a few highlights for halation and bloom
            p[3] = 1.0f;
        }
    return image;
}

// A film look with the effects a first preview most often has.
EditRecipe warmRecipe()
{
    EditRecipe recipe = EditRecipe::initial();
    for (ToolID tool : {ToolID::film, ToolID::grain, ToolID::halation, ToolID::bloom, ToolID::print})
        recipe.state(tool)->enabled = true;
    recipe.state(ToolID::film)->options["profileID"] = "portrait400";
    return recipe;
}

FilmTables warmTables(const EditRecipe& recipe)
{
    const std::string id = recipe.option(ToolID::film, "profileID");
    for (const BuiltinLook& look : BuiltinLooks::all())
        if (look.id == id)
            return look.tables();
    return std::nullopt;
}

} // namespace

void renderPreparationPictures(PreparationPictures pictures)
{
    RenderEngine engine;
    const auto picture = std::make_shared<SourceImage>(warmPicture());
    const EditRecipe recipe = warmRecipe();
    const FilmTables luts = warmTables(recipe);

    if (pictures != PreparationPictures::videoFrame) {
        RenderSource photo;
        photo.identity = Uuid::random();
        photo.image = picture;
        photo.width = warmWidth;
        photo.height = warmHeight;
        photo.colorSpaceName = "Color managed RGB";
        engine.renderImage(photo, EditRecipe::initial(), std::nullopt, std::nullopt, warmWidth);
        engine.renderImage(photo, recipe, luts, std::nullopt, warmWidth);

        RenderSource preview = photo;
        preview.identity = Uuid::random();
        preview.image = std::make_shared<SourceImage>(warmPicture(previewWidth, previewHeight));
        preview.width = previewWidth;
        preview.height = previewHeight;
        engine.renderImage(preview, recipe, luts, std::nullopt, previewWidth);
    }
    if (pictures == PreparationPictures::photographs)
        return;

    const gpu::ImageRef target =
        gpu::Image::create2D(*engine.device, warmWidth, warmHeight, gpu::PixelFormat::rgba32Float);
    std::promise<std::exception_ptr> finished;
    engine.renderVideo(picture, recipe, luts, std::nullopt, 1, target, true,
                       [&finished](std::exception_ptr error) { finished.set_value(error); });
    if (std::exception_ptr error = finished.get_future().get())
        std::rethrow_exception(error);
}

namespace {

// How long kernel builders may take to get ready, and then to store the
// binaries, before they are ended and the process goes on alone.
constexpr std::chrono::minutes builderReadyLimit{3};
constexpr std::chrono::minutes builderStoreLimit{15};

// The engine's programs on the process's device.
std::vector<render::EngineProgramSource> enginePrograms(const gpu::Device*& device)
{
    device = gpu::Device::shared();
    if (!device)
        throw RenderError("An OpenCL device is required.");
    return render::engineProgramSources(*device, resourceDirectory());
}

// Whether this process leaves the compiling to kernel builders.
bool usesKernelBuilders()
{
    const gpu::Device* device = gpu::Device::shared();
    return device && kernelBuilderCount(render::engineProgramSources(*device, resourceDirectory()).size()) >= 2 &&
           kernelBuildersUsable(*device, kernelBuilderExecutable());
}

// On a first start (nothing prepared before), kernel builders.
std::unique_ptr<KernelBuilders> startKernelBuilders()
{
    const gpu::Device* device = nullptr;
    const std::vector<render::EngineProgramSource> programs = enginePrograms(device);
    if (!usesKernelBuilders() || kernelsPrepared(*device, programs))
        return nullptr;
    try {
        return std::make_unique<KernelBuilders>(kernelBuilderCommands(
            kernelBuilderExecutable(), programs.size(), kernelBuilderCount(programs.size()), resourceDirectory()));
    } catch (const std::system_error&) {
        return nullptr; // no pipes left: the process compiles alone
    }
}

void buildEnginePrograms()
{
    const gpu::Device* device = nullptr;
    const std::vector<render::EngineProgramSource> programs = enginePrograms(device);
    for (std::size_t i = 0; i < programs.size(); ++i)
        render::buildEngineProgram(*device, programs, i);
}

// Keeps a binary of each program the binary cache does not hold yet.
void storeEngineBinaries()
{
    const gpu::Device* device = nullptr;
    for (const render::EngineProgramSource& program : enginePrograms(device))
        if (!gpu::Program::hasStoredBinary(*device, program.source, program.options))
            gpu::Program::storeBinary(*device, program.source, program.options);
}

} // namespace

const char* engineStateName(EnginePreparation::State state)
{
    switch (state) {
    case EnginePreparation::State::waiting:
        return "waiting";
    case EnginePreparation::State::preparing:
        return "preparing";
    case EnginePreparation::State::ready:
        return "ready";
    case EnginePreparation::State::failed:
        return "failed";
    }
    return "unknown";
}

EnginePreparation& EnginePreparation::shared()
{
    // Never destroyed: its thread may still be storing binaries when the
    // application quits, and ends with the process.
    // The builders live from the first step to the second, on the
    // preparation's thread, which they die with.
    static std::unique_ptr<KernelBuilders> builders;
    static EnginePreparation* const preparation = new EnginePreparation(Steps{
        [] {
            // With builders, the programs are built from PoCL's cache once
            // theirs are, while they compile the kernels; whatever they
            // have not compiled when they are ready (or gone) compiles here.
            builders = startKernelBuilders();
            const auto deadline = std::chrono::steady_clock::now() + builderReadyLimit;
            if (builders)
                builders->waitUntilBuilt(deadline);
            buildEnginePrograms();
            const bool compiledByBuilders = builders && builders->waitUntilReady(deadline);
            if (compiledByBuilders) {
                const gpu::Device* device = nullptr;
                const std::vector<render::EngineProgramSource> programs = enginePrograms(device);
                markKernelsPrepared(*device, programs);
            }
            // Every builder ready: PoCL's cache holds the photographs'
            // kernels, which a first preview then only loads, so rendering
            // the photographs here again would only hold it up. Otherwise
            // they compile here; with builders, the video frame's kernels
            // are still theirs to compile when the photographs' are done:
            // the preparation is ready for a first preview, and takes the
            // video frame after.
            if (!compiledByBuilders)
                renderPreparationPictures(builders ? PreparationPictures::photographs : PreparationPictures::all);
        },
        // At the thread's own priority: PoCL compiles under one lock for the
        // whole process, so a thread of lower priority holding it would hold
        // up a render that needs a kernel compiled.
        //
        // With kernel builders the binaries are theirs to store (on PoCL,
        // whose own disk cache makes later starts fast, a binary compiles
        // every kernel of its program once more): the process never holds
        // PoCL's lock for that.
        [] {
            if (builders) {
                if (!builders->waitUntilVideoReady(std::chrono::steady_clock::now() + builderReadyLimit)) {
                    try {
                        renderPreparationPictures(PreparationPictures::videoFrame);
                    } catch (const std::exception&) {
                        // A first frame reports the engine's error itself.
                    }
                }
                builders->waitUntilEnded(std::chrono::steady_clock::now() + builderStoreLimit);
            }
            builders.reset();
            if (!usesKernelBuilders())
                storeEngineBinaries();
        }});
    return *preparation;
}

EnginePreparation::EnginePreparation(Steps steps) : steps_(std::move(steps)) {}

EnginePreparation::~EnginePreparation()
{
    if (thread_.joinable())
        thread_.join();
}

void EnginePreparation::start()
{
    std::lock_guard lock(mutex_);
    if (state_ != State::waiting)
        return;
    state_ = State::preparing;
    thread_ = std::thread([this] { run(); });
}

void EnginePreparation::run()
{
    State outcome = State::ready;
    std::string message;
    try {
        if (steps_.prepare)
            steps_.prepare();
    } catch (const std::exception& error) {
        outcome = State::failed;
        message = error.what();
    } catch (...) {
        outcome = State::failed;
        message = "The render engine could not be prepared.";
    }
    std::vector<std::function<void(State, const std::string&)>> settled;
    {
        std::lock_guard lock(mutex_);
        state_ = outcome;
        error_ = message;
        settled.swap(waiting_);
    }
    changed_.notify_all();
    for (const auto& callback : settled)
        callback(outcome, message);
    if (outcome == State::ready && steps_.afterwards) {
        try {
            steps_.afterwards();
        } catch (...) {
            // Only a faster next start is lost.
        }
    }
    std::lock_guard lock(mutex_);
    finished_ = true;
}

bool EnginePreparation::isBusy() const
{
    std::lock_guard lock(mutex_);
    return state_ != State::waiting && !finished_;
}

void EnginePreparation::wakeWaiters() const
{
    { std::lock_guard lock(mutex_); }
    changed_.notify_all();
}

EnginePreparation::State EnginePreparation::state() const
{
    std::lock_guard lock(mutex_);
    return state_;
}

std::string EnginePreparation::error() const
{
    std::lock_guard lock(mutex_);
    return error_;
}

void EnginePreparation::whenSettled(std::function<void(State, const std::string&)> settled)
{
    std::unique_lock lock(mutex_);
    if (state_ == State::ready || state_ == State::failed) {
        const State state = state_;
        const std::string message = error_;
        lock.unlock();
        settled(state, message);
        return;
    }
    waiting_.push_back(std::move(settled));
}

bool EnginePreparation::waitIfStarted(const std::atomic<bool>* stop) const
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return state_ != State::preparing || (stop && stop->load()); });
    return state_ != State::preparing;
}

} // namespace orvel
