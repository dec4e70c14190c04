/*
 * Supplies controls with get/set pairs for the active clip of a VideoModel. Getters look the
 * active clip up afresh on every call, while setters pass through pinned(), which checks the clip
 * id first. Recipe edits go to the setters the model hands out, camera input edits through
 * changeInput(). track() keeps the callbacks that create such bindings, and rebind() runs them
 * again so that controls get setters pinned to the new clip.
 */
#include "OrvelVideo/videoui/InspectorBindings.h"

#include "OrvelVideo/videomodel/VideoModel.h"

#include <algorithm>

namespace orvel {

namespace {

QString text(std::string_view label)
{
    return QString::fromUtf8(label.data(), qsizetype(label.size()));
}

} // namespace

InspectorBindings::InspectorBindings(VideoModel& model) : model_(model) {}

template <typename T> ControlBinding<T> InspectorBindings::pinned(ControlBinding<T> binding) const
{
    // The id is captured when the binding is made and compared at each write, so a binding made
    // for clip A goes quiet while B is active and works again if A returns. The getter is not
    // pinned: it reads whichever clip is active.
    auto set = [model = &model_, clip = model_.activeID(), write = std::move(binding.set)](const T& value) {
        if (model->activeID() == clip && write)
            write(value);
    };
    return {std::move(binding.get), std::move(set), binding.enabled};
}

const EditRecipe& InspectorBindings::recipe() const
{
    // Read in place: the controls read on every change of the model.
    static const EditRecipe initial = EditRecipe::initial();
    // The result refers into the clip itself, so callers should not hold it across a change of the
    // active clip.
    const VideoClip* clip = model_.activeClip();
    return clip ? clip->recipe : initial;
}

ControlBinding<double> InspectorBindings::value(ToolID tool, const std::string& key) const
{
    return pinned<double>({[this, tool, key] { return recipe().value(tool, key); },
                           std::move(model_.value(tool, key).set), true});
}

ControlBinding<bool> InspectorBindings::flag(ToolID tool, const std::string& key) const
{
    return pinned<bool>({[this, tool, key] { return recipe().flag(tool, key); },
                         std::move(model_.flag(tool, key).set), true});
}

ControlBinding<QString> InspectorBindings::option(ToolID tool, const std::string& key) const
{
    return pinned<QString>(
        {[this, tool, key] { return QString::fromStdString(recipe().option(tool, key)); },
         [set = model_.option(tool, key).set](const QString& text) { set(text.toStdString()); }, true});
}

ControlBinding<bool> InspectorBindings::enabled(ToolID tool) const
{
    return pinned<bool>(
        {[this, tool] { return recipe().enabled(tool); }, std::move(model_.enabled(tool).set), true});
}

const VideoInputSettings& InspectorBindings::input() const
{
    static const VideoInputSettings defaults;
    const VideoClip* clip = model_.activeClip();
    return clip ? clip->input : defaults;
}

void InspectorBindings::changeInput(const std::function<void(VideoInputSettings&)>& change) const
{
    model_.changeInput(change);
}

ControlBinding<double> InspectorBindings::input(double VideoInputSettings::*field) const
{
    // The member pointer picks the setting, so one function serves any double field.
    return pinned<double>({[this, field] { return input().*field; },
                           [this, field](const double& number) {
                               changeInput([&](VideoInputSettings& settings) { settings.*field = number; });
                           },
                           true});
}

ControlBinding<QString> InspectorBindings::inputProfile() const
{
    return pinned<QString>({[this] { return text(label(input().profile)); },
                            [this](const QString& text) {
                                // Text that matches no label yields no value, and the model is
                                // then not called at all.
                                const auto profile = videoInputFromLabel(text.toStdString());
                                if (profile)
                                    changeInput(
                                        [&](VideoInputSettings& settings) { settings.profile = *profile; });
                            },
                            true});
}

ControlBinding<QString> InspectorBindings::log2Conversion() const
{
    return pinned<QString>(
        {[this] { return text(label(input().log2Conversion)); },
         [this](const QString& text) {
             const auto conversion = videoLog2ConversionFromLabel(text.toStdString());
             if (conversion)
                 changeInput([&](VideoInputSettings& settings) { settings.log2Conversion = *conversion; });
         },
         true});
}

void InspectorBindings::track(QObject* owner, std::function<void()> bind)
{
    // Running before storing puts binders registered inside this call earlier in the list.
    bind();
    binders_.push_back({owner, std::move(bind)});
}

void InspectorBindings::rebind()
{
    std::erase_if(binders_, [](const Binder& binder) { return binder.owner.isNull(); });
    // A binder may build controls that register more binders.
    const std::size_t count = binders_.size();
    // Binders added during the loop have already run in track(), so the count stays fixed: if the
    // second of 3 adds one, the loop still ends after index 2. The owner is tested again because
    // an earlier binder may have destroyed it.
    for (std::size_t index = 0; index < count; ++index)
        if (binders_[index].owner) {
            // Growth can reallocate the vector, which would destroy a function still running from
            // it.
            const std::function<void()> bind = binders_[index].bind; // the list may grow meanwhile
            bind();
        }
}

} // namespace orvel
