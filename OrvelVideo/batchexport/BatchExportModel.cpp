/*
 * Exports a batch of photographs in the background and keeps the job list, summary and report path
 * that the user interface shows. start checks the whole request, resets the model and hands a Run
 * with its own copies to a serial worker. There Run::execute creates the folder and the exporter,
 * drives each job through opening, rendering and writing on separate threads, and writes the
 * optional report. The worker never touches the model directly: results travel as steps queued on
 * the GUI thread, where update, applyProgress and applyEnd drop whatever no longer belongs to the
 * current run.
 */
#include "OrvelVideo/batchexport/BatchExportModel.h"

#include "OrvelCore/support/AtomicFile.h"
#include "OrvelCore/support/Errors.h"
#include "OrvelCore/support/Folders.h"
#include "OrvelVideo/batchexport/BatchPipeline.h"

#include <QCoreApplication>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <system_error>
#include <utility>

namespace orvel {

// A run's stop flag and its identity: each accepted start makes a new one,
// and the run's posted steps land only while the model still holds the very
// same object. Never reset.
class BatchCancellation {
public:
    // Set from the model's side while the worker polls isSet, hence the lock around a plain bool.
    // Setting it twice does no harm.
    void set()
    {
        std::lock_guard lock(lock_);
        value_ = true;
    }
    bool isSet() const
    {
        std::lock_guard lock(lock_);
        return value_;
    }

private:
    mutable std::mutex lock_;
    bool value_ = false;
};

namespace {

const char* const cancelledMessage = "Cancelled before processing";
const char* const renderingMessage = "Rendering full resolution";

// The text the user sees for a failure: the error's own message.
std::string messageOf(const std::exception_ptr& error)
{
    // error must not be null, because rethrowing a null exception_ptr is undefined. Callers pass
    // the exception being handled or test the pointer first.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        return failure.what();
    } catch (...) {
        return "The export failed for an unknown reason.";
    }
}

// For failures of the file system itself (creating the destination folder,
// moving a photograph into place): the system's text of the failing call.
std::string fileSystemMessage(const FileWriteError& error)
{
    // An error without a code falls back to its own text.
    return error.code() ? error.code().message() : error.what();
}

// Absolute, with "." and ".." resolved and no trailing separator: two paths
// that name one file this way are one photograph.
std::filesystem::path standardized(const std::filesystem::path& path)
{
    // If the current folder cannot be read, the path stays relative and is only tidied, so no
    // exception leaves this function.
    std::error_code error;
    std::filesystem::path absolute = path.is_absolute() ? path : std::filesystem::absolute(path, error);
    if (error)
        absolute = path;
    // This works on the text and never asks the disk, so links are not followed: a link and its
    // target count as two photographs. "/a/b/../c/" becomes "/a/c/", and the step below removes
    // the final slash to give "/a/c".
    absolute = absolute.lexically_normal();
    if (absolute.filename().empty() && absolute != absolute.root_path())
        absolute = absolute.parent_path();
    return absolute;
}

bool finiteComponents(const FilmLUT::Rgb& rgb)
{
    return std::all_of(rgb.begin(), rgb.end(), [](float value) { return std::isfinite(value); });
}

// Tells whether a table can be used for rendering: size in range, texel count matching the size, a
// domain of positive width in each channel and finite numbers throughout.
bool wellFormed(const FilmLUT& table)
{
    const std::int64_t size = table.size();
    // The range is tested before the product below, so size³ is formed only from a bounded size. A
    // size of 33 asks for 35937 entries.
    if (size < FilmLUT::minimumSize || size > FilmLUT::maximumSize)
        return false;
    if (table.rgba().size() != static_cast<std::size_t>(size * size * size))
        return false;
    if (!finiteComponents(table.domainMin()) || !finiteComponents(table.domainMax()))
        return false;
    // Equal ends are refused as well, since a domain of zero width leaves nothing to scale by.
    for (int c = 0; c < 3; ++c)
        if (!(table.domainMin()[c] < table.domainMax()[c]))
            return false;
    return std::all_of(table.rgba().begin(), table.rgba().end(), [](const FilmLUT::Entry& entry) {
        return std::all_of(entry.begin(), entry.end(), [](float value) { return std::isfinite(value); });
    });
}

// The empty id and the three listed ones work without captured tables; for any other id start
// insists on printLUTs.
bool printNeedsTables(const std::string& profile)
{
    return !(profile.empty() || profile == "linear" || profile == "cineon" ||
             profile == "kodak:endura-glossy:paper");
}

} // namespace

// One photograph of the run. Its index k in Run::work is also its index in the worker's job list
// and in the slots of exportAll, so none of the three may be reordered during a run.
struct BatchExportModel::WorkItem {
    ExportJob job;
    BatchRenderInput input;
    BatchReportEntry entry;
};

// One accepted run, carried to the worker by value: the model is only held
// weakly, so a run outlives nothing it needs.
struct BatchExportModel::Run {
    // Copied freely on the worker but looked into only by the steps that post queues, on the GUI
    // thread.
    QPointer<BatchExportModel> model;
    std::shared_ptr<BatchCancellation> token;
    std::vector<WorkItem> work;
    ExportSettings settings;
    std::filesystem::path destination;
    // A copy of the model's factory, so the worker can make its exporter even when the model is
    // gone.
    BatchExporterFactory exporterFactory;

    // On the worker.
    void execute();

private:
    // What the stages hand on for one job.
    struct Slot {
        // open fills either photograph or openError, and render replaces the photograph with
        // picture. Both pointers may be empty after open, which render treats as a failure.
        std::unique_ptr<BatchPhotoExporter::Photograph> photograph;
        std::exception_ptr openError;
        std::unique_ptr<BatchPhotoExporter::Picture> picture;
    };

    // Queues `step` on the GUI thread after everything the run posted
    // before; it runs only while the model exists.
    void post(std::function<void(BatchExportModel&)> step) const;
    void end(std::vector<ExportJob> jobs, std::optional<std::filesystem::path> reportURL,
             std::string summary) const;
    // Fails every job that has not finished with `message` and ends the run.
    void fail(std::vector<ExportJob> jobs, const std::string& message) const;
    // Runs every job through the opening, rendering and writing stages; returns
    // once each has ended.
    void exportAll(BatchPhotoExporter& exporter, std::vector<ExportJob>& jobs);
    // False when the run was cancelled before this job; the job has then already ended.
    bool begin(std::size_t k, ExportJob& job);
    // True when a picture waits in the slot for write; false when the job has ended, cancelled or
    // failed.
    bool render(BatchPhotoExporter& exporter, std::size_t k, ExportJob& job, Slot& slot);
    void write(BatchPhotoExporter& exporter, std::size_t k, ExportJob& job, Slot& slot);
    // Ends job `job` failed with the error's message.
    void failJob(ExportJob& job, WorkItem& item, const std::exception_ptr& error) const;
    // Sends the job's present state to the model as copies, so the worker may go on changing its
    // own job.
    void postJob(const ExportJob& job) const;
    std::filesystem::path writePhotograph(BatchPhotoExporter& exporter, const WorkItem& item,
                                          BatchPhotoExporter::Picture& picture) const;
};

void BatchExportModel::Run::post(std::function<void(BatchExportModel&)> step) const
{
    // Steps go through the application object, which lives on the GUI
    // thread and outlives every model, so they stay in posting order and the
    // model's own lifetime is only ever checked there.
    QCoreApplication* application = QCoreApplication::instance();
    // Without an application object there is no GUI thread to run the step, so it is dropped.
    if (application == nullptr)
        return;
    QMetaObject::invokeMethod(
        application,
        [model = model, step = std::move(step)] {
            if (model)
                step(*model);
        },
        Qt::QueuedConnection);
}

void BatchExportModel::Run::end(std::vector<ExportJob> jobs, std::optional<std::filesystem::path> reportURL,
                                std::string summary) const
{
    // The step holds the token by shared_ptr although applyEnd compares bare pointers. While the
    // step waits, the object stays alive, so a later run's token cannot get the same address and
    // be taken for this one.
    post([token = token, jobs = std::move(jobs), reportURL = std::move(reportURL),
          summary = std::move(summary)](BatchExportModel& model) {
        model.applyEnd(token.get(), jobs, reportURL, summary);
    });
}

void BatchExportModel::Run::fail(std::vector<ExportJob> jobs, const std::string& message) const
{
    // Jobs that have finished keep their result. When the report alone fails, the written
    // photographs still show as completed and the message becomes the summary.
    for (ExportJob& job : jobs)
        if (!isFinished(job.status)) {
            job.status = ExportJob::Status::failed;
            job.message = message;
        }
    end(std::move(jobs), std::nullopt, message);
}

void BatchExportModel::Run::postJob(const ExportJob& job) const
{
    post([id = job.id, status = job.status, destination = job.destination, message = job.message](
             BatchExportModel& model) { model.update(id, status, destination, message); });
}

void BatchExportModel::Run::failJob(ExportJob& job, WorkItem& item, const std::exception_ptr& error) const
{
    job.status = ExportJob::Status::failed;
    job.message = messageOf(error);
    // The report entry is updated together with the job, since the report is written from the
    // entries and not from the job list.
    item.entry["error"] = job.message;
    item.entry["status"] = rawValue(job.status);
    postJob(job);
}

std::filesystem::path BatchExportModel::Run::writePhotograph(BatchPhotoExporter& exporter, const WorkItem& item,
                                                             BatchPhotoExporter::Picture& picture) const
{
    // The name is chosen just before writing, on the single writing thread, so it sees the files
    // this run has already written. Sources one/IMG.dng and two/IMG.dng therefore get IMG and
    // IMG_1 when the suffix is empty.
    const std::filesystem::path file = availableURL(item.job.source, destination, settings);
    // The picture is written under a random name in the destination folder itself, so the move
    // stays in one folder and a half-written file never stands under the final name.
    const std::filesystem::path temporary = destination / (".orvellab-" + Uuid::random().text() + "." +
                                                           std::string(fileExtension(settings.format)));
    struct RemoveTemporary {
        const std::filesystem::path& path;
        // Runs on every way out, including an exception from write, and so leaves no partial file
        // behind. The overload with an error code keeps a failed removal from throwing out of the
        // destructor; it also finds nothing to complain about when the file has been moved.
        ~RemoveTemporary()
        {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
        }
    } removeTemporary{temporary};

    exporter.write(picture, item.input, settings, temporary);
    bool moved = false;
    try {
        moved = moveWithoutReplacing(temporary, file);
    } catch (const FileWriteError& error) {
        throw RenderError(fileSystemMessage(error));
    }
    // A file appeared at the name since it was chosen: it is left alone.
    if (!moved)
        throw RenderError(std::make_error_code(std::errc::file_exists).message());
    return file;
}

// On the worker, as the renderer takes the job: the point where a job
// starts, so this is where a cancelled run stops.
bool BatchExportModel::Run::begin(std::size_t k, ExportJob& job)
{
    WorkItem& item = work[k];
    // Filled in before the cancel check, so the report names the cancelled photographs too.
    item.entry["source"] = job.source.string();
    // The flag is read here and not during rendering or writing, so a photograph that has begun is
    // carried to its end.
    if (token->isSet()) {
        job.status = ExportJob::Status::cancelled;
        job.message = cancelledMessage;
        item.entry["status"] = rawValue(job.status);
        post([id = job.id](BatchExportModel& model) {
            model.update(id, ExportJob::Status::cancelled, std::nullopt, cancelledMessage);
        });
        return false;
    }
    job.status = ExportJob::Status::rendering;
    job.message = renderingMessage;
    // k counts from zero: with five photographs the first line reads "Exporting 1 of 5 · " and the
    // file name.
    const std::string line = "Exporting " + std::to_string(k + 1) + " of " + std::to_string(work.size()) +
                             " · " + job.source.filename().string();
    post([token = token, id = job.id, line](BatchExportModel& model) {
        model.applyProgress(token.get(), id, line);
    });
    return true;
}

// On the worker, once the job has begun and is open.
bool BatchExportModel::Run::render(BatchPhotoExporter& exporter, std::size_t k, ExportJob& job, Slot& slot)
{
    // Cancelled at its begin: what was opened for it goes unrendered.
    if (job.status == ExportJob::Status::cancelled) {
        // Releases the opened photograph and any error stored with it.
        slot = {};
        return false;
    }
    try {
        // The error was caught on the opening thread and is raised again here, so a failed opening
        // takes the same path through failJob as a failed rendering.
        if (slot.openError)
            std::rethrow_exception(slot.openError);
        if (!slot.photograph)
            throw RenderError("The photograph could not be opened.");
        slot.picture = exporter.render(*slot.photograph, work[k].input);
        // The opened photograph is not needed for writing; letting it go now keeps its memory from
        // being held while the picture waits its turn.
        slot.photograph.reset();
        return true;
    } catch (...) {
        slot = {};
        failJob(job, work[k], std::current_exception());
        return false;
    }
}

// On the writing thread.
void BatchExportModel::Run::write(BatchPhotoExporter& exporter, std::size_t k, ExportJob& job, Slot& slot)
{
    WorkItem& item = work[k];
    try {
        const std::filesystem::path written = writePhotograph(exporter, item, *slot.picture);
        // The picture is freed as soon as the file stands, before the result is reported.
        slot = {};
        item.entry["destination"] = written.string();
        item.entry["status"] = rawValue(ExportJob::Status::completed);
        job.status = ExportJob::Status::completed;
        job.destination = written;
        job.message = written.filename().string();
        postJob(job);
    } catch (...) {
        // No exception may leave this step: the failure becomes the job's result, and the other
        // jobs go on.
        slot = {};
        failJob(job, item, std::current_exception());
    }
}

namespace {

// The batch worker's own share of a run: the render steps, run on the
// worker's thread (where the exporter and its engine were made) until the
// run has ended.
class RenderLoop {
public:
    // May be called from any thread, including from a task that the loop is running.
    void post(std::function<void()> task)
    {
        std::lock_guard hold(lock_);
        tasks_.push_back(std::move(task));
        changed_.notify_one();
    }
    // Asks the loop to end once its queue is empty; tasks posted before this still run.
    void stop()
    {
        std::lock_guard hold(lock_);
        stopped_ = true;
        changed_.notify_one();
    }
    void run()
    {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock hold(lock_);
                // The predicate covers a post or stop that came before the wait began, as well as
                // wake-ups without a cause.
                changed_.wait(hold, [&] { return stopped_ || !tasks_.empty(); });
                // An empty queue after the wait means that stop was called, because the wait ends
                // only for one or the other.
                if (tasks_.empty())
                    return;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            // Runs without the lock. The mutex is not recursive, so a task that posts another one
            // would otherwise block itself.
            task();
        }
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> tasks_;
    bool stopped_ = false;
};

} // namespace

void BatchExportModel::Run::exportAll(BatchPhotoExporter& exporter, std::vector<ExportJob>& jobs)
{
    // One slot for each job, sized once and never resized, so the stages can hold references to
    // different elements on different threads.
    std::vector<Slot> carried(work.size());
    // Declared outside the scope of the two queues, so it still exists while they shut down and
    // their last tasks may yet post to it.
    RenderLoop rendering;
    {
        // Opening and writing each have a thread of their own for the run;
        // both are idle once the last job has ended, and go with this scope.
        SerialQueue opening("com.orvellab.batch-export.open", WorkPriority::userInitiated);
        SerialQueue writing("com.orvellab.batch-export.write", WorkPriority::userInitiated);
        BatchPipeline::Steps steps;
        steps.begin = [&](std::size_t k) { return begin(k, jobs[k]); };
        steps.open = [&](std::size_t k) {
            // The exception is stored and not passed on, because begin may not yet have run for
            // this job and render is where its outcome is decided.
            try {
                carried[k].photograph = exporter.open(jobs[k].source);
            } catch (...) {
                carried[k].openError = std::current_exception();
            }
        };
        steps.render = [&](std::size_t k) { return render(exporter, k, jobs[k], carried[k]); };
        steps.write = [&](std::size_t k) { write(exporter, k, jobs[k], carried[k]); };
        // This is what lets rendering.run() below return; without it the worker would wait for
        // ever.
        steps.finished = [&rendering] { rendering.stop(); };
        BatchPipeline::Executors executors;
        executors.open = [&opening](std::function<void()> task) { opening.post(std::move(task)); };
        executors.render = [&rendering](std::function<void()> task) { rendering.post(std::move(task)); };
        executors.write = [&writing](std::function<void()> task) { writing.post(std::move(task)); };
        // Render tasks posted from here on wait in the loop's queue until run takes them on this
        // thread.
        BatchPipeline::start(work.size(), std::move(steps), std::move(executors));
        rendering.run();
    }
}

void BatchExportModel::Run::execute()
{
    // The worker's own list, in the same order as work. The model gets single changes as they
    // happen and the whole list at the end.
    std::vector<ExportJob> jobs;
    jobs.reserve(work.size());
    for (const WorkItem& item : work)
        jobs.push_back(item.job);

    try {
        // Done before the exporter is made, so an unusable folder fails the run without the cost
        // of preparing the engine.
        createFolders(destination);
    } catch (const FileWriteError& error) {
        return fail(std::move(jobs), fileSystemMessage(error));
    } catch (...) {
        return fail(std::move(jobs), messageOf(std::current_exception()));
    }

    std::unique_ptr<BatchPhotoExporter> exporter;
    try {
        // Called here and not in start, so the exporter is created on the thread that will render
        // with it.
        exporter = exporterFactory();
        if (!exporter)
            throw RenderError("The export could not be prepared.");
    } catch (...) {
        return fail(std::move(jobs), messageOf(std::current_exception()));
    }

    exportAll(*exporter, jobs);
    // The engine and its caches go before the report is written.
    exporter.reset();

    // Each job is counted under one status at most. Three completed, one failed and one cancelled
    // out of five give 3, 1 and 1.
    BatchRunCounts counts;
    for (const ExportJob& job : jobs) {
        if (job.status == ExportJob::Status::completed)
            ++counts.completed;
        else if (job.status == ExportJob::Status::failed)
            ++counts.failed;
        else if (job.status == ExportJob::Status::cancelled)
            ++counts.cancelled;
    }
    std::optional<std::filesystem::path> reportURL;
    // Without this setting no report is written and reportURL stays empty in the final step.
    if (settings.processingInfo) {
        std::vector<BatchReportEntry> entries;
        entries.reserve(work.size());
        for (const WorkItem& item : work)
            entries.push_back(item.entry);
        try {
            reportURL = writeBatchReport(destination, counts, entries);
        } catch (...) {
            return fail(std::move(jobs), messageOf(std::current_exception()));
        }
    }
    end(std::move(jobs), std::move(reportURL), endOfRunSummary(counts));
}

BatchExportModel::BatchExportModel(QObject* parent) : BatchExportModel(makeRenderEngineExporter, parent) {}

// The token exists from the start, so the destructor and stopRequestedCheck need no null test
// before the first run.
BatchExportModel::BatchExportModel(BatchExporterFactory exporterFactory, QObject* parent)
    : QObject(parent), cancellation_(std::make_shared<BatchCancellation>()),
      exporterFactory_(std::move(exporterFactory)),
      queue_(std::make_unique<SerialIOWorker>("com.orvellab.batch-export", WorkPriority::userInitiated))
{
}

BatchExportModel::~BatchExportModel()
{
    // Set before the queue is taken down, so a run still on the worker ends its remaining jobs as
    // cancelled instead of exporting them.
    cancellation_->set();
    queue_.reset();
}

std::int64_t BatchExportModel::finishedCount() const
{
    return std::count_if(jobs_.begin(), jobs_.end(),
                         [](const ExportJob& job) { return isFinished(job.status); });
}

std::int64_t BatchExportModel::completedCount() const
{
    return std::count_if(jobs_.begin(), jobs_.end(),
                         [](const ExportJob& job) { return job.status == ExportJob::Status::completed; });
}

double BatchExportModel::progress() const
{
    // An empty list counts as no progress and avoids dividing zero by zero.
    if (jobs_.empty())
        return 0;
    return static_cast<double>(finishedCount()) / static_cast<double>(jobs_.size());
}

// Cancelled jobs are left out. With two completed, one failed and one cancelled of four,
// processedCount is 3 and processedProgress 0.75.
std::int64_t BatchExportModel::processedCount() const
{
    return std::count_if(jobs_.begin(), jobs_.end(), [](const ExportJob& job) {
        return job.status == ExportJob::Status::completed || job.status == ExportJob::Status::failed;
    });
}

double BatchExportModel::processedProgress() const
{
    if (jobs_.empty())
        return 0;
    return static_cast<double>(processedCount()) / static_cast<double>(jobs_.size());
}

void BatchExportModel::validateTables(const std::optional<std::vector<FilmLUT>>& tables,
                                      std::set<Uuid>& validated)
{
    // Missing tables are no error here; start decides from the recipe whether they are needed.
    if (!tables)
        return;
    if (tables->size() != 3)
        throw RenderError("Invalid captured export profile tables");
    for (const FilmLUT& table : *tables) {
        // Photographs often share a profile, and wellFormed reads every texel, so a table with a
        // known identity is not scanned again. An identity is recorded only after its table has
        // passed.
        if (validated.count(table.textureIdentity()) != 0)
            continue;
        if (!wellFormed(table))
            throw RenderError("Invalid captured export profile tables");
        validated.insert(table.textureIdentity());
    }
}

// Throws RenderError, or what the validations throw, before it changes any state of the model: the
// previous run's jobs and report stay visible when a request is refused.
void BatchExportModel::start(std::vector<BatchRenderInput> items, const ExportSettings& settings,
                             const std::filesystem::path& destination)
{
    if (isRunning_)
        throw RenderError("An export is already running");
    settings.validate();
    if (items.empty())
        throw RenderError("Select at least one photograph");

    std::set<Uuid> validated;
    std::set<std::filesystem::path> sources;
    std::vector<WorkItem> work;
    for (BatchRenderInput& item : items) {
        item.recipe.validate();
        validateTables(item.luts, validated);
        validateTables(item.printLUTs, validated);
        if (item.recipe.enabled(ToolID::film) &&
            item.recipe.option(ToolID::film, "profileID") != "original" && !item.luts)
            throw RenderError("The selected film profile is unavailable. Import its profile package again.");
        if (item.recipe.enabled(ToolID::print) &&
            printNeedsTables(item.recipe.option(ToolID::print, "profileID")) && !item.printLUTs)
            throw RenderError("The selected print profile is unavailable. Import its profile package again.");
        BatchReportEntry entry = reportEntry(item.recipe);
        // A photograph given twice is exported once, with the recipe of its first appearance. The
        // first item always gets in, so work is never empty.
        if (!sources.insert(standardized(item.source)).second)
            continue;
        ExportJob job{Uuid::random(), item.source, std::nullopt, ExportJob::Status::waiting, {}};
        // The report entry and the job have taken what they need from item by now, so it can be
        // moved.
        work.push_back({std::move(job), std::move(item), std::move(entry)});
    }

    jobs_.clear();
    for (const WorkItem& item : work)
        jobs_.push_back(item.job);
    emit jobsChanged();
    destination_ = destination;
    emit destinationChanged();
    if (reportURL_) {
        reportURL_.reset();
        emit reportURLChanged();
    }
    // The new token must be in place before the run is queued. Steps of an earlier run that are
    // still waiting carry the old one and no longer match.
    cancellation_ = std::make_shared<BatchCancellation>();
    isRunning_ = true;
    emit isRunningChanged();
    if (cancelRequested_) {
        cancelRequested_ = false;
        emit cancelRequestedChanged();
    }
    setSummary("Preparing export…");

    // Shared, so that copying the queued closure does not copy the work. Everything in it is a
    // copy or a weak pointer, which lets the model change or vanish meanwhile.
    auto run = std::make_shared<Run>(Run{QPointer<BatchExportModel>(this), cancellation_, std::move(work),
                                         settings, destination, exporterFactory_});
    queue_->enqueue([run] { run->execute(); },
                    [](std::exception_ptr error) {
                        if (error)
                            std::fprintf(stderr, "batch export: %s\n", messageOf(error).c_str());
                    });
}

// Gives each source the same recipe and tables. The checks are left to the other start, which also
// refuses an empty list.
void BatchExportModel::start(const std::vector<std::filesystem::path>& inputs, const EditRecipe& recipe,
                             const std::optional<std::vector<FilmLUT>>& luts,
                             const std::optional<std::vector<FilmLUT>>& printLUTs,
                             const ExportSettings& settings, const std::filesystem::path& destination)
{
    std::vector<BatchRenderInput> items;
    items.reserve(inputs.size());
    for (const std::filesystem::path& source : inputs)
        items.push_back({source, recipe, luts, printLUTs});
    start(std::move(items), settings, destination);
}

void BatchExportModel::cancel()
{
    // Without a run there is nothing to stop, and no line to show for it.
    if (!isRunning_)
        return;
    // The worker sees this at the next begin; photographs already begun are still finished.
    cancellation_->set();
    if (!cancelRequested_) {
        cancelRequested_ = true;
        emit cancelRequestedChanged();
    }
    setSummary("Finishing the current photograph…");
}

std::function<bool()> BatchExportModel::stopRequestedCheck() const
{
    // Bound to the token held at this moment. A check taken before start keeps watching the
    // earlier token, so take it once the run has started.
    return [token = cancellation_] { return token->isSet(); };
}

// Does not block the caller: an empty task goes in behind the run, and done is called from its
// completion.
void BatchExportModel::cancelAndWait(std::function<void()> done)
{
    cancel();
    // The worker is serial: this runs once the run (if any) has ended.
    queue_->enqueue([] {},
                    [done = std::move(done)](std::exception_ptr) {
                        if (done)
                            done();
                    });
}

std::filesystem::path BatchExportModel::availableURL(const std::filesystem::path& input,
                                                     const std::filesystem::path& folder,
                                                     const ExportSettings& settings)
{
    const std::string base = input.stem().string() + settings.suffix;
    const std::string extension = "." + std::string(fileExtension(settings.format));
    // Comparing with the source keeps its own name from being chosen even when the source is
    // missing from disk and the name looks free.
    const std::filesystem::path self = standardized(input);
    std::filesystem::path candidate = folder / (base + extension);
    for (std::int64_t number = 1;; ++number) {
        std::error_code error;
        const std::filesystem::file_type type = std::filesystem::symlink_status(candidate, error).type();
        // Whatever stands at the name, even a dangling link, takes it; a name
        // whose state cannot be read is left to the move, which never
        // replaces.
        const bool taken =
            type != std::filesystem::file_type::not_found && type != std::filesystem::file_type::none;
        if (!taken && standardized(candidate) != self)
            return candidate;
        // Numbering begins at 1: if IMG.jpg and IMG_1.jpg are taken, the third attempt is
        // IMG_2.jpg. The number follows the suffix and precedes the extension.
        candidate = folder / (base + "_" + std::to_string(number) + extension);
    }
}

void BatchExportModel::update(const Uuid& id, ExportJob::Status status,
                              const std::optional<std::filesystem::path>& destination,
                              const std::string& message)
{
    // Steps that arrive after the end of a run must not alter its final list.
    if (!isRunning_)
        return;
    const auto job =
        std::find_if(jobs_.begin(), jobs_.end(), [&](const ExportJob& each) { return each.id == id; });
    // Ids are made anew at each start, so a step from an earlier run finds no job here. A job that
    // has finished is never moved back to an earlier status.
    if (job == jobs_.end() || isFinished(job->status))
        return;
    job->status = status;
    job->message = message;
    // No destination means no news about it; the stored one is kept.
    if (destination)
        job->destination = destination;
    emit jobsChanged();
}

void BatchExportModel::applyProgress(const BatchCancellation* token, const Uuid& id, const std::string& line)
{
    // The summary belongs to the whole run, so the token has to match. The job needs no such test,
    // because update looks it up by id.
    if (isRunning_ && cancellation_.get() == token)
        setSummary(line);
    update(id, ExportJob::Status::rendering, std::nullopt, renderingMessage);
}

void BatchExportModel::applyEnd(const BatchCancellation* token, std::vector<ExportJob> jobs,
                                std::optional<std::filesystem::path> reportURL, std::string summary)
{
    // Only the current run may end the model's run, and only once; an old token or a second call
    // changes nothing.
    if (!isRunning_ || cancellation_.get() != token)
        return;
    // The worker's list replaces the model's, which also brings in jobs failed by Run::fail, for
    // which no single updates were posted.
    jobs_ = std::move(jobs);
    emit jobsChanged();
    if (reportURL_ != reportURL) {
        reportURL_ = std::move(reportURL);
        emit reportURLChanged();
    }
    setSummary(std::move(summary));
    // Cleared last, so whoever reacts to isRunningChanged finds the final jobs, report and summary
    // in place.
    isRunning_ = false;
    emit isRunningChanged();
}

void BatchExportModel::setSummary(std::string summary)
{
    // An unchanged line sends no signal, so repeated calls cause no needless redrawing.
    if (summary_ == summary)
        return;
    summary_ = std::move(summary);
    emit summaryChanged();
}

} // namespace orvel
