/*
 * Runs one timer for each of two delayed writes. A change cancels the timer still waiting and arms
 * a new one: with a delay of 500 ms, changes at 0 and 300 ms give one write at 800 ms. Setting
 * changes arm theirs only after markReady(), while roll changes do so from the start.
 */
#include "OrvelVideo/videomodel/VideoSaveSchedule.h"

#include "OrvelVideo/sharedmodel/ModelClock.h"

namespace orvel {

VideoSaveSchedule::VideoSaveSchedule(QObject& owner, std::chrono::milliseconds preferencesDelay,
                                     std::chrono::milliseconds autosaveDelay,
                                     std::function<void()> savePreferences, std::function<void()> persist)
    : owner_(owner), preferencesDelay_(preferencesDelay), autosaveDelay_(autosaveDelay),
      savePreferences_(std::move(savePreferences)), persist_(std::move(persist))
{
}

void VideoSaveSchedule::settingChanged(ModelClock& clock, const char* field)
{
    if (!ready_) {
        if (applyingStored_)
            return;
        ++revision_;
        if (field)
            changedDuringStartUp_.insert(field);
        return;
    }
    if (preferencesTimer_)
        preferencesTimer_->cancel();
    preferencesTimer_ = clock.after(&owner_, preferencesDelay_, [this] {
        // Cleared before the call, so a timer armed by a change made during the write is kept
        // rather than dropped afterwards.
        preferencesTimer_.reset();
        savePreferences_();
    });
}

void VideoSaveSchedule::rollChanged(ModelClock& clock)
{
    if (saveTimer_)
        saveTimer_->cancel();
    saveTimer_ = clock.after(&owner_, autosaveDelay_, [this] {
        saveTimer_.reset();
        persist_();
    });
}

void VideoSaveSchedule::cancel()
{
    for (const auto& timer : {saveTimer_, preferencesTimer_})
        if (timer)
            timer->cancel();
    saveTimer_.reset();
    preferencesTimer_.reset();
}

} // namespace orvel
