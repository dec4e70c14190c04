#pragma once

#include "OrvelVideo/media/VideoExporter.h"
#include "OrvelVideo/videomodel/PreviewServices.h"
#include "tests/OrvelVideo/videomodel/workspace/ModelFixture.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

namespace orvel::test {

// An export-preview renderer the test answers by hand; it counts pauses and
// can hold a drain until the test lets it go.
class ScriptedPreviews final : public ExportPreviewService {
public:
    struct Request {
        VideoClip clip;
        SizeD canvas;
        MediaTime cadence;
        std::string key;
        std::stop_token stop;
        ImageDone done;
    };

    void pause() override { ++pauses; }
    void resume() override { ++resumes; }
    void drain(std::function<void()> done) override
    {
        if (holdDrain)
            heldDrain = std::move(done);
        else
            done();
    }
    void image(const VideoClip& clip, SizeD canvas, MediaTime cadence, const std::string& key, std::stop_token stop,
               ImageDone done) override
    {
        requests.push_back({clip, canvas, cadence, key, std::move(stop), std::move(done)});
    }

    std::vector<Request> requests;
    int pauses = 0;
    int resumes = 0;
    bool holdDrain = false;
    std::function<void()> heldDrain;
};

// Tiny movies of 64 x 36 pixels, twelve frames at 25 per second, made in the
// footage folder, and an export folder of the test's own.
struct ExportFixture : ModelFixture {
    ExportFixture() { std::filesystem::create_directories(out()); }
    // A writer still held by a failed test is let go before the model and
    // the fixture go.
    ~ExportFixture() override { letGo(); }
    // Fixtures with writers of their own call it in their destructor.
    void letGo()
    {
        release = true;
        model.reset();
        QThreadPool::globalInstance()->waitForDone();
    }

    // Holds the calling (exporting) thread until the test sets `release`.
    void holdUntilReleased() const
    {
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::atomic<bool> release{false};

    std::filesystem::path out() const { return temp / "out"; }

    std::filesystem::path tinyMovie(const std::string& name, int frames = 12)
    {
        if (std::filesystem::exists(footage() / name))
            return footage() / name;
        TestMovieSpec spec;
        spec.width = 64;
        spec.height = 36;
        spec.frameCount = frames;
        return movie(name, spec);
    }

    // A started model whose roll holds these movies (by name, in order) and
    // whose export goes to out().
    VideoModel& withRoll(const std::vector<std::string>& names)
    {
        VideoModel& model = started();
        std::vector<std::filesystem::path> urls;
        for (const auto& name : names)
            urls.push_back(tinyMovie(name));
        model.loadURLs(urls, true);
        EXPECT_TRUE(loaded());
        EXPECT_EQ(model.roll().size(), names.size());
        model.setExportDirectory(out());
        return model;
    }

    bool exported()
    {
        return waitFor([&] { return !model->exporting() && model->exportTask() && model->exportTask()->isFinished(); });
    }

    std::vector<std::string> written() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(out()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

} // namespace orvel::test
