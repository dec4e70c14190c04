#pragma once

#include "OrvelCore/export/ExportJob.h"
#include "OrvelCore/export/ExportSettings.h"
#include "OrvelCore/services/SerialIOWorker.h"
#include "OrvelVideo/batchexport/BatchExportReport.h"
#include "OrvelVideo/batchexport/BatchPhotoExporter.h"

#include <QObject>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orvel {

class BatchCancellation;
struct BatchExportModelAccess;

// Runs one batch export of photographs at a time. On the GUI thread it checks
// a request, turns the inputs into jobs and publishes them; its worker
// ("com.orvellab.batch-export") then renders the photographs one after
// another with an exporter of the run's own, while a thread of the run opens
// the next photograph and another writes the last one (BatchPipeline),
// posting every job change back in order. A job starts when it goes to
// render: cancelling takes effect there, so the photograph rendering and the
// one being written are finished and every later job ends cancelled. A run
// ends with the final jobs, a one-line summary and, with processing
// information on, the report file.
//
// Everything here runs on the GUI thread; every published value has a getter
// and a change signal. The posted steps of a run are dropped once the model
// is gone, when the run has ended or when another run has replaced it.
class BatchExportModel : public QObject {
    Q_OBJECT
public:
    // Runs export with the application's render engine exporter.
    explicit BatchExportModel(QObject* parent = nullptr);
    // Runs make their exporter with `exporterFactory` (on the worker).
    explicit BatchExportModel(BatchExporterFactory exporterFactory, QObject* parent = nullptr);
    // Cancels a run that is going and waits until it has ended: the
    // photographs in hand (rendering or being written) are finished and moved
    // into place, or removed, and the report is written. Its published steps
    // are then dropped.
    ~BatchExportModel() override;

    // Published state.
    // The jobs of the current or last run, in input order, one per distinct
    // photograph.
    const std::vector<ExportJob>& jobs() const { return jobs_; }
    // From an accepted start until the end of its run has been applied.
    bool isRunning() const { return isRunning_; }
    // Set by cancel() during a run, cleared by the next accepted start.
    bool cancelRequested() const { return cancelRequested_; }
    const std::optional<std::filesystem::path>& destination() const { return destination_; }
    // The report of the last run, when one was written.
    const std::optional<std::filesystem::path>& reportURL() const { return reportURL_; }
    const std::string& summary() const { return summary_; }

    // Read from jobs(): finished are completed, failed or cancelled.
    std::int64_t finishedCount() const;
    std::int64_t completedCount() const;
    // finishedCount() / jobs().size(); 0 without jobs.
    double progress() const;
    // The photographs worked on: completed or failed, not the cancelled ones
    // that were never started. What the panel's counter and bar show, so that
    // a cancelled run reads as far as it got.
    std::int64_t processedCount() const;
    // processedCount() / jobs().size(); 0 without jobs.
    double processedProgress() const;

    // Checks the request in this order and throws the first failure,
    // changing nothing: a run is going ("An export is already running"); the
    // settings ("Invalid export settings"); an empty list ("Select at least
    // one photograph"); then every item in order, duplicates included: its
    // recipe's own validation, its captured film and print tables ("Invalid
    // captured export profile tables"; a table shared by several items is
    // checked once), missing film or print tables for a profile that needs
    // them, and its report entry (the recipe's encoding error). Items naming
    // the same file (their absolute paths with "." and ".." resolved) give
    // one job. Then publishes the new run and queues it.
    void start(std::vector<BatchRenderInput> items, const ExportSettings& settings,
               const std::filesystem::path& destination);
    // One item per file with the shared recipe and tables, then as above.
    void start(const std::vector<std::filesystem::path>& inputs, const EditRecipe& recipe,
               const std::optional<std::vector<FilmLUT>>& luts,
               const std::optional<std::vector<FilmLUT>>& printLUTs, const ExportSettings& settings,
               const std::filesystem::path& destination);

    // Asks the run that is going to stop after the photograph rendering (and
    // the one being written): the jobs after it end cancelled, a photograph
    // already opened for the next one included. Without a run it changes
    // nothing.
    void cancel();

    // For the application's termination flush: cancels the run that is
    // going (as cancel()) and calls `done` once it has ended, with its
    // photographs in hand written or removed and its report written, or at
    // once when no run is going. Returns at once; `done` is called on the
    // worker's thread.
    void cancelAndWait(std::function<void()> done);

    // The file `input` is exported to in `folder`: its name without the last
    // extension, the settings' suffix and the format's extension, or with
    // "_1", "_2" ... before the extension when a file (or link) exists at the
    // name or the name is the input itself.
    static std::filesystem::path availableURL(const std::filesystem::path& input,
                                              const std::filesystem::path& folder,
                                              const ExportSettings& settings);

signals:
    void jobsChanged();
    void isRunningChanged();
    void cancelRequestedChanged();
    void destinationChanged();
    void reportURLChanged();
    void summaryChanged();

private:
    friend struct BatchExportModelAccess;
    struct WorkItem;
    struct Run;

    // One job change of the running run; ignored when no run is going, no
    // job has the id or the job has already finished.
    void update(const Uuid& id, ExportJob::Status status,
                const std::optional<std::filesystem::path>& destination, const std::string& message);
    // The progress line of the run `token` (only while it is the current
    // run), then its job change.
    void applyProgress(const BatchCancellation* token, const Uuid& id, const std::string& line);
    // The end of the run `token`, when it is still the current one.
    void applyEnd(const BatchCancellation* token, std::vector<ExportJob> jobs,
                  std::optional<std::filesystem::path> reportURL, std::string summary);

    void setSummary(std::string summary);
    // Tells whether the model has asked its runs to stop (cancel(), the
    // destructor); the returned check may be called from any thread, even
    // while the model is being destroyed.
    std::function<bool()> stopRequestedCheck() const;

    // Checks one item's captured tables (none, or exactly three well-formed
    // ones), skipping tables whose texture identity is in `validated` and
    // adding the others. Throws "Invalid captured export profile tables".
    static void validateTables(const std::optional<std::vector<FilmLUT>>& tables, std::set<Uuid>& validated);

    std::vector<ExportJob> jobs_;
    bool isRunning_ = false;
    bool cancelRequested_ = false;
    std::optional<std::filesystem::path> destination_;
    std::optional<std::filesystem::path> reportURL_;
    std::string summary_;
    std::shared_ptr<BatchCancellation> cancellation_;
    BatchExporterFactory exporterFactory_;
    // Last, so that it is gone (its run ended) before anything it uses.
    std::unique_ptr<SerialIOWorker> queue_;
};

} // namespace orvel
