/*
 * Lets the export panel work with a workspace model that does not itself derive from the host
 * interface. The concept checks at compile time that the model has the needed members, and the
 * class template then forwards every virtual call to them. The host keeps no state besides a
 * reference to the model, so what the panel reads is the model's current state.
 */
#pragma once

#include "OrvelVideo/videoui/VideoExportHost.h"

#include <concepts>
#include <memory>

namespace orvel {

// A workspace model that serves the Export tab: every member the panel's
// host forwards to.
// clang-format off
template <class Model>
concept ServesExportPanel = requires(Model& model, const Model& shown, const VideoClip& clip,
                                     const std::string& key, const Uuid& id, QObject* context,
                                     VideoExportSettings settings) {
    { shown.roll() } -> std::convertible_to<const std::vector<VideoClip>&>;
    { shown.exportSettings() } -> std::convertible_to<const VideoExportSettings&>;
    // A call listed without a result type only has to compile. Calls on `shown` must work on a
    // const model, while those on `model` may change it.
    model.setExportSettings(std::move(settings));
    { shown.exportDirectory() } -> std::convertible_to<const std::optional<std::filesystem::path>&>;
    { shown.exporting() } -> std::convertible_to<bool>;
    { shown.exportProgress() } -> std::convertible_to<double>;
    { shown.exportMessage() } -> std::convertible_to<const QString&>;
    { shown.exportedURLs() } -> std::convertible_to<const std::vector<std::filesystem::path>&>;
    { shown.exportPreviews() } -> std::convertible_to<const std::map<Uuid, VideoExportPreviewState>&>;
    { shown.exportProfiles() } -> std::convertible_to<const NativeProfileStore&>;
    model.chooseExportDirectory();
    model.startExport();
    model.cancelExport();
    { shown.exportPreviewKey(clip) } -> std::convertible_to<std::string>;
    { shown.exportCanvas(clip) } -> std::convertible_to<SizeD>;
    { model.loadExportPreview(clip, key) } -> std::convertible_to<ModelTaskHandle>;
    model.releaseExportPreview(id);
    // The empty function stands in for the panel's callback; the model has to accept a
    // std::function<void()>.
    model.observeExportState(context, std::function<void()>{});
};
// clang-format on

// The Export tab's host on the workspace model: each call is the model's
// member of the same name.
template <ServesExportPanel Model> class ModelExportHost final : public VideoExportHost {
public:
    // The model is not owned and must outlive the host.
    explicit ModelExportHost(Model& model) : model_(model) {}

    // The reference is handed on without a copy. The model must therefore return a reference to
    // something it stores, as a result by value would be gone once this returns.
    const std::vector<VideoClip>& roll() const override { return model_.roll(); }
    const VideoExportSettings& exportSettings() const override { return model_.exportSettings(); }
    // Taken by value and moved on, so a caller passing a temporary causes no copy.
    void setExportSettings(VideoExportSettings settings) override
    {
        model_.setExportSettings(std::move(settings));
    }
    const std::optional<std::filesystem::path>& exportDirectory() const override
    {
        return model_.exportDirectory();
    }
    bool exporting() const override { return model_.exporting(); }
    double exportProgress() const override { return model_.exportProgress(); }
    const QString& exportMessage() const override { return model_.exportMessage(); }
    const std::vector<std::filesystem::path>& exportedURLs() const override { return model_.exportedURLs(); }
    const std::map<Uuid, VideoExportPreviewState>& exportPreviews() const override
    {
        return model_.exportPreviews();
    }
    const NativeProfileStore& exportProfiles() const override { return model_.exportProfiles(); }

    void chooseExportDirectory() override { model_.chooseExportDirectory(); }
    void startExport() override { model_.startExport(); }
    void cancelExport() override { model_.cancelExport(); }
    std::string exportPreviewKey(const VideoClip& clip) const override
    {
        return model_.exportPreviewKey(clip);
    }
    SizeD exportCanvas(const VideoClip& clip) const override { return model_.exportCanvas(clip); }
    // The task handle goes straight to the caller; the host keeps none.
    ModelTaskHandle loadExportPreview(const VideoClip& clip, const std::string& key) override
    {
        return model_.loadExportPreview(clip, key);
    }
    void releaseExportPreview(const Uuid& id) override { model_.releaseExportPreview(id); }
    void observeExportState(QObject* context, std::function<void()> changed) override
    {
        // The callback is moved into the model's call, and the host holds no copy of it.
        model_.observeExportState(context, std::move(changed));
    }

private:
    // A reference does not take on the constness of the host. Inside the const methods the model
    // is still non-const, so a non-const overload would be the one chosen.
    Model& model_;
};

} // namespace orvel
