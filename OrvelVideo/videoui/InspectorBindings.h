#pragma once

#include "OrvelVideo/editorkit/ControlBinding.h"

// moc cannot read <compare>, which the model's records need.
#ifndef Q_MOC_RUN
#include "OrvelCore/recipe/EditRecipe.h"
#include "OrvelCore/recipe/ToolID.h"
#include "OrvelVideo/media/VideoInputSettings.h"
#endif

#include <QPointer>
#include <QString>
#include <functional>
#include <string>
#include <vector>

namespace orvel {

class VideoModel;

// The correction inspector's bindings to the active clip. Each binding is
// tied to the clip that was active when it was made: a write that arrives
// after another clip became active (text typed for one clip and committed
// once the next one shows, a drag across a clip change) is dropped instead of
// landing on the other clip. The controls take fresh bindings through the
// binders they register whenever the active clip changes.
class InspectorBindings {
public:
    explicit InspectorBindings(VideoModel& model);
    InspectorBindings(const InspectorBindings&) = delete;
    InspectorBindings& operator=(const InspectorBindings&) = delete;

    VideoModel& model() const { return model_; }
    // The active clip's recipe and camera input settings (the initial ones
    // without an active clip), read in place.
    const EditRecipe& recipe() const;
    const VideoInputSettings& input() const;

    ControlBinding<double> value(ToolID tool, const std::string& key) const;
    ControlBinding<bool> flag(ToolID tool, const std::string& key) const;
    ControlBinding<QString> option(ToolID tool, const std::string& key) const;
    ControlBinding<bool> enabled(ToolID tool) const;
    // A number of the camera input settings, each write one "Input" step.
    ControlBinding<double> input(double VideoInputSettings::*field) const;
    // The camera encoding and the Apple Log 2 conversion by their labels.
    ControlBinding<QString> inputProfile() const;
    ControlBinding<QString> log2Conversion() const;

    // Runs `bind` now and again after every change of the active clip, for
    // as long as `owner` lives.
    void track(QObject* owner, std::function<void()> bind);
    // The active clip changed: every tracked control takes new bindings.
    void rebind();

private:
    template <typename T> ControlBinding<T> pinned(ControlBinding<T> binding) const;
    void changeInput(const std::function<void(VideoInputSettings&)>& change) const;

    VideoModel& model_;
    struct Binder {
        QPointer<QObject> owner;
        std::function<void()> bind;
    };
    std::vector<Binder> binders_;
};

} // namespace orvel
