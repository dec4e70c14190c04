#include "OrvelVideo/render/pipeline/EnginePreparation.h"

#include "OrvelCore/gpu/Gpu.h"
#include "OrvelCore/recipe/EditRecipe.h"
#include "OrvelCore/recipe/ToolID.h"
#include "OrvelCore/support/Errors.h"
#include "OrvelCore/support/Uuid.h"
#include "OrvelCore/support/ResourceLocator.h"
#include "OrvelCore/tables/BuiltinLooks.h"
#include "OrvelVideo/render/engine/KernelSources.h"
#include "OrvelVideo/render/engine/RenderEngine.h"
#include "OrvelVideo/render/sources/RenderSource.h"

#include <future>

namespace orvel {

namespace {

// Small enough to render in a few milliseconds once compiled, large enough
// that every pass of the look runs (reduced-size chains included).
constexpr std::int64_t warmWidth = 160;
constexpr std::int64_t warmHeight = 90;

FloatImage warmPicture()
{
    FloatImage image(warmWidth, warmHeight);
    for (std::int64_t y = 0; y < warmHeight; ++y)
        for (std::int64_t x = 0; x < warmWidth; ++x) {
            float* p = image.pixel(x, y);
            p[0] = float(x) / float(warmWidth - 1);
            p[1] = float(y) / float(warmHeight - 1);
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

// Compiles the kernels of a first photo preview and a first video frame.
void renderWarmPictures()
{
    RenderEngine engine;
    const auto picture = std::make_shared<SourceImage>(warmPicture());
    const EditRecipe recipe = warmRecipe();
    const FilmTables luts = warmTables(recipe);

    RenderSource photo;
    photo.identity = Uuid::random();
    photo.image = picture;
    photo.width = warmWidth;
    photo.height = warmHeight;
    photo.colorSpaceName = "Color managed RGB";
    engine.renderImage(photo, EditRecipe::initial(), std::nullopt, std::nullopt, warmWidth);
    engine.renderImage(photo, recipe, luts, std::nullopt, warmWidth);

    const gpu::ImageRef target =
        gpu::Image::create2D(*engine.device, warmWidth, warmHeight, gpu::PixelFormat::rgba32Float);
    std::promise<std::exception_ptr> finished;
    engine.renderVideo(picture, recipe, luts, std::nullopt, 1, target, true,
                       [&finished](std::exception_ptr error) { finished.set_value(error); });
    if (std::exception_ptr error = finished.get_future().get())
        std::rethrow_exception(error);
}

void buildEnginePrograms()
{
    const gpu::Device* device = gpu::Device::shared();
    if (!device)
        throw RenderError("An OpenCL device is required.");
    const std::filesystem::path folder = resourceDirectory();
    gpu::Program::build(*device, render::preciseProgramSource(folder), gpu::preciseOptions);
    gpu::Program::build(*device, render::fastMathProgramSource(folder), gpu::fastMathOptions);
}

// Keeps a binary of each program the binary cache does not hold yet.
void storeEngineBinaries()
{
    const gpu::Device* device = gpu::Device::shared();
    const std::filesystem::path folder = resourceDirectory();
    const std::pair<std::string, std::string_view> programs[] = {
        {render::preciseProgramSource(folder), gpu::preciseOptions},
        {render::fastMathProgramSource(folder), gpu::fastMathOptions}};
    for (const auto& [source, options] : programs)
        if (!gpu::Program::hasStoredBinary(*device, source, options))
            gpu::Program::storeBinary(*device, source, options);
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
    static EnginePreparation* const preparation = new EnginePreparation(Steps{
        [] {
            buildEnginePrograms();
            renderWarmPictures();
        },
        // At the thread's own priority: PoCL compiles under one lock for the
        // whole process, so a thread of lower priority holding it would hold
        // up a render that needs a kernel compiled.
        [] { storeEngineBinaries(); }});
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
