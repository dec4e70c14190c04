#pragma once

#include "OrvelVideo/batchexport/BatchExportModel.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvel {

// Reaches the model's private steps: the job change that runs apply, and the
// captured-table check.
struct BatchExportModelAccess {
    static void update(BatchExportModel& model, const Uuid& id, ExportJob::Status status,
                       const std::optional<std::filesystem::path>& destination, const std::string& message)
    {
        model.update(id, status, destination, message);
    }
    static std::function<bool()> stopRequestedCheck(const BatchExportModel& model)
    {
        return model.stopRequestedCheck();
    }
    static void validateTables(const std::optional<std::vector<FilmLUT>>& tables, std::set<Uuid>& validated)
    {
        BatchExportModel::validateTables(tables, validated);
    }
};

} // namespace orvel

namespace orvel::test {

// The one application object of the program (posted steps go through it);
// never destroyed, as tearing Qt down among static destructors crashes.
inline QCoreApplication& application()
{
    static int argc = 1;
    static char name[] = "batch-export-test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}

// Runs the event loop until `condition` holds. There is no deadline: a
// condition that never comes true ends the program at its CTest time limit.
// Returns true, so that a call reads as the assertion it stands for.
inline bool processUntil(const std::function<bool()>& condition)
{
    application();
    while (!condition()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!condition())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Lets the run end and applies everything it posted.
inline bool waitForEnd(const BatchExportModel& model)
{
    return processUntil([&] { return !model.isRunning(); });
}

// Names in `folder` that begin with ".orvellab-": hidden temporaries that
// must never outlive their photograph.
inline std::vector<std::string> hiddenTemporaries(const std::filesystem::path& folder)
{
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.path().filename().string().rfind(".orvellab-", 0) == 0)
            found.push_back(entry.path().filename().string());
    return found;
}

inline std::vector<std::filesystem::path> reportsIn(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.path().filename().string().rfind("OrvelLab-export-", 0) == 0)
            found.push_back(entry.path());
    return found;
}

// A gate a fake photograph waits at until the test opens it.
class Gate {
public:
    void open()
    {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    void pass()
    {
        std::unique_lock lock(mutex_);
        ++waiting_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return open_; });
        --waiting_;
    }
    // Until a photograph waits at the gate.
    void waitForArrival()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return waiting_ > 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    int waiting_ = 0;
};

// A scripted exporter: opening, rendering and writing do what the script
// says for a photograph's file name; by default a photograph is written as
// its source's name in a small file. It counts the opened photographs and
// rendered pictures alive at once, which the run must keep bounded.
struct FakeScript {
    std::function<void(const std::filesystem::path& source)> onOpen;
    std::function<void(const std::filesystem::path& source)> onRender;
    // Called with the file to write; the default writer runs when it returns.
    std::function<void(const std::filesystem::path& source, const std::filesystem::path& file)> onWrite;

    std::mutex lock;
    int photographs = 0;
    int pictures = 0;
    int mostPhotographs = 0;
    int mostPictures = 0;
    void count(int& alive, int& most, int change)
    {
        std::lock_guard hold(lock);
        alive += change;
        most = std::max(most, alive);
    }

    // Each step as it starts and ends ("open a.png", "opened a.png", "render
    // ...", "rendered ...", "write ...", "written ..."), in the order they
    // happened across the run's threads.
    std::vector<std::string> events;
    void note(const std::string& what, const std::filesystem::path& source)
    {
        std::lock_guard hold(lock);
        events.push_back(what + " " + source.filename().string());
    }
    std::vector<std::string> log()
    {
        std::lock_guard hold(lock);
        return events;
    }
};

class FakeExporter final : public BatchPhotoExporter {
public:
    explicit FakeExporter(std::shared_ptr<FakeScript> script) : script_(std::move(script)) {}

    struct Photo final : Photograph {
        explicit Photo(std::shared_ptr<FakeScript> script) : script(std::move(script))
        {
            this->script->count(this->script->photographs, this->script->mostPhotographs, 1);
        }
        ~Photo() override { script->count(script->photographs, script->mostPhotographs, -1); }
        std::shared_ptr<FakeScript> script;
        std::filesystem::path source;
    };
    struct Rendered final : Picture {
        explicit Rendered(std::shared_ptr<FakeScript> script) : script(std::move(script))
        {
            this->script->count(this->script->pictures, this->script->mostPictures, 1);
        }
        ~Rendered() override { script->count(script->pictures, script->mostPictures, -1); }
        std::shared_ptr<FakeScript> script;
        std::filesystem::path source;
    };

    std::unique_ptr<Photograph> open(const std::filesystem::path& source) override
    {
        script_->note("open", source);
        if (script_->onOpen)
            script_->onOpen(source);
        auto photo = std::make_unique<Photo>(script_);
        photo->source = source;
        script_->note("opened", source);
        return photo;
    }

    std::unique_ptr<Picture> render(Photograph& photograph, const BatchRenderInput&) override
    {
        const auto& source = static_cast<Photo&>(photograph).source;
        script_->note("render", source);
        if (script_->onRender)
            script_->onRender(source);
        auto picture = std::make_unique<Rendered>(script_);
        picture->source = source;
        script_->note("rendered", source);
        return picture;
    }

    void write(Picture& picture, const BatchRenderInput&, const ExportSettings&,
               const std::filesystem::path& file) override
    {
        const auto& source = static_cast<Rendered&>(picture).source;
        script_->note("write", source);
        if (script_->onWrite)
            script_->onWrite(source, file);
        writeFile(file, "pixels of " + source.filename().string());
        script_->note("written", source);
    }

private:
    std::shared_ptr<FakeScript> script_;
};

inline BatchExporterFactory fakeFactory(std::shared_ptr<FakeScript> script)
{
    return [script] { return std::make_unique<FakeExporter>(script); };
}

// Empty files named as given in `folder`, to export (the fake exporter never
// reads them).
inline std::vector<std::filesystem::path> sourceFiles(const std::filesystem::path& folder,
                                                      const std::vector<std::string>& names)
{
    std::filesystem::create_directories(folder);
    std::vector<std::filesystem::path> paths;
    for (const auto& name : names) {
        writeFile(folder / name, "source " + name);
        paths.push_back(folder / name);
    }
    return paths;
}

} // namespace orvel::test
