#pragma once

#include "OrvelVideo/library/LibraryModel.h"
#include "tests/OrvelVideo/shell/TestApplication.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace orvel::test {

// Runs the GUI thread's event loop until `done` holds. There is no deadline:
// a condition that never comes true ends the program at its CTest time
// limit. Returns true, so that a call reads as the assertion it stands for.
template <class Done>
bool waitFor(Done done)
{
    application();
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!done())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A folder made at test time, with files of given sizes.
inline void touchFile(const std::filesystem::path& path, std::size_t bytes = 1)
{
    writeFile(path, std::string(bytes, 'x'));
}

// A gate in front of a work function: calls block until the test releases
// them, one at a time or all, so interleavings are exact.
class Gate {
public:
    void release(int count = 1)
    {
        std::lock_guard lock(mutex_);
        released_ += count;
        changed_.notify_all();
    }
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
        changed_.wait(lock, [&] { return open_ || released_ > 0; });
        if (!open_)
            --released_;
        --waiting_;
        ++passed_;
    }
    int waiting()
    {
        std::lock_guard lock(mutex_);
        return waiting_;
    }
    int passed()
    {
        std::lock_guard lock(mutex_);
        return passed_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int released_ = 0;
    int waiting_ = 0;
    int passed_ = 0;
    bool open_ = false;
};

// Services for a model under test: a home folder and an empty mount table
// for its folder tree, a chooser that must not be used, and optional seams.
inline LibraryModel::Services testServices(const TempDir& folder)
{
    LibraryModel::Services services;
    std::filesystem::create_directories(folder / "home");
    services.homeFolder = folder / "home";
    writeFile(folder / "mountinfo", "");
    services.mountTable = folder / "mountinfo";
    return services;
}

inline std::vector<std::string> names(const std::vector<LibraryItem>& items)
{
    std::vector<std::string> out;
    for (const auto& item : items)
        out.push_back(item.name);
    return out;
}

} // namespace orvel::test
