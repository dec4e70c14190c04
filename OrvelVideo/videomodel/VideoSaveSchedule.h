#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

class QObject;

namespace orvel {

class ModelClock;
class ModelTimer;

// When the workspace writes its settings and its autosave: each waits its
// delay after the last change, a new change starting the wait again. Until
// the start-up has applied the stored settings none is written; the
// settings the user changes meanwhile are noted, and keep the user's value.
// GUI thread only; the writes run in `owner`'s thread while it lives.
class VideoSaveSchedule {
public:
    VideoSaveSchedule(QObject& owner, std::chrono::milliseconds preferencesDelay,
                      std::chrono::milliseconds autosaveDelay, std::function<void()> savePreferences,
                      std::function<void()> persist);

    // The stored settings have been applied: changes are written from now on.
    bool ready() const { return ready_; }
    void markReady() { ready_ = true; }
    // How many settings changes came before the stored ones were applied.
    std::int64_t revision() const { return revision_; }

    // The setting `field` changed (none: every one may have): the settings
    // are written once the delay has passed; before the start-up ended, the
    // field is noted instead.
    void settingChanged(ModelClock& clock, const char* field);
    // Around applying the stored settings, which are no change of the user's.
    void applyingStored(bool applying) { applyingStored_ = applying; }
    // The user has not set `field` during the start-up.
    bool untouched(const char* field) const { return !changedDuringStartUp_.contains(field); }

    // The roll changed: the autosave runs once the delay has passed.
    void rollChanged(ModelClock& clock);

    // Neither write is waiting any more.
    void cancel();

private:
    QObject& owner_;
    std::chrono::milliseconds preferencesDelay_;
    std::chrono::milliseconds autosaveDelay_;
    std::function<void()> savePreferences_;
    std::function<void()> persist_;
    bool ready_ = false;
    std::int64_t revision_ = 0;
    std::set<std::string> changedDuringStartUp_;
    bool applyingStored_ = false;
    std::shared_ptr<ModelTimer> preferencesTimer_;
    std::shared_ptr<ModelTimer> saveTimer_;
};

} // namespace orvel
