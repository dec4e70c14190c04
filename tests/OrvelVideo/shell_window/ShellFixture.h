/*
 * Builds an OrvelVideoApp whose data lives in a temporary folder and whose model, folder opener
 * and cache measurement a test can watch or replace. SetUp points the environment at that folder
 * before makeApp creates anything. A test then calls makeApp and reads what happened from model
 * and shownFolders. TearDown takes things apart in reverse: pool work first, then the app, then
 * the updates it was given by reference.
 */
#pragma once

#include "OrvelVideo/shell/AppUpdates.h"
#include "OrvelVideo/shell/OrvelVideoApp.h"
#include "tests/OrvelVideo/shell/RecordingModel.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"
#include "tests/support/window/WindowTest.h"

#include <QApplication>
#include <QMainWindow>
#include <QThreadPool>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace orvel::test {

// One application over a temporary data folder, with a recording model.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        environment_.set("ORVELLAB_DATA_DIR", data_.path().string());
        environment_.set("ORVEL_TEST_UPDATE_HOST", std::nullopt);
    }
    void TearDown() override
    {
        // Measurements on the pool call into the fixture.
        QThreadPool::globalInstance()->waitForDone();
        app_.reset();
        updates_.reset();
        QApplication::processEvents();
    }

    virtual std::unique_ptr<AppUpdates> makeUpdates()
    {
        return std::make_unique<AppUpdates>("orvel-video", "1.0", 100, data_ / "UpdateData" / "Updates.json",
                                            UpdateSession{}, std::nullopt);
    }

    OrvelVideoApp& makeApp(QStringList arguments = {"orvel-video"},
                           OrvelVideoApp::ContentFactory content = nullptr,
                           const std::function<void(OrvelVideoApp::Options&)>& adjust = nullptr)
    {
        // A second call within one test keeps the same updates, so state stored there carries over
        // to the new app.
        if (!updates_)
            updates_ = makeUpdates();
        OrvelVideoApp::Options options;
        options.arguments = std::move(arguments);
        options.content = std::move(content);
        options.settingsServices.showFolder = [this](const std::filesystem::path& folder) {
            shownFolders.push_back(folder);
        };
        options.settingsServices.measureCache = [this] {
            // measure is read when a measurement runs, not when the app is built; left empty,
            // presetCacheDiskUsage answers.
            return measure ? measure() : presetCacheDiskUsage();
        };
        // Runs after the defaults above, so adjust can override them.
        if (adjust)
            adjust(options);
        app_ = std::make_unique<OrvelVideoApp>(
            [this] {
                auto made = std::make_unique<RecordingModel>();
                // Ownership leaves with the returned pointer; this one is only borrowed and must
                // not outlive the model.
                model = made.get();
                return made;
            },
            *updates_, std::move(options));
        return *app_;
    }

    ScopedEnvironment environment_;
    TempDir data_;
    std::unique_ptr<AppUpdates> updates_;
    std::unique_ptr<OrvelVideoApp> app_;
    RecordingModel* model = nullptr;
    std::vector<std::filesystem::path> shownFolders;
    std::function<PresetCacheUsage()> measure;
};

} // namespace orvel::test
