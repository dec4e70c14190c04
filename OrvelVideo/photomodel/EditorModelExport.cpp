// Preparing and starting the export of the open photograph or a selection.
#include "OrvelVideo/photomodel/EditorModel.h"

#include "OrvelCore/recipe/ToolID.h"
#include "OrvelCore/support/Errors.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

namespace orvel {

namespace fs = std::filesystem;

FilmTables EditorModel::tables(const std::string& id) const
{
    if (id.empty())
        return std::nullopt;
    if (const auto it = films_.profileLUTs.find(id); it != films_.profileLUTs.end())
        return it->second;
    if (nativeProfiles_->contains(id))
        return nativeProfiles_->load(id);
    return std::nullopt;
}

void EditorModel::setShowExportPanel(bool on)
{
    publish(showExportPanel_, on, &EditorModel::showExportPanelChanged);
}

void EditorModel::exportImage()
{
    if (batch_->isRunning()) {
        setShowExportPanel(true);
        return;
    }
    if (!sourceURL_)
        return;
    persistCurrentImageEdits();
    publish(exportInputs_, std::vector<fs::path>{*sourceURL_}, &EditorModel::exportInputsChanged);
    preparedExportItems_.reset();
    publish(exportRecipeDescription_, std::string("current photograph settings"),
            &EditorModel::exportRecipeDescriptionChanged);
    setShowExportPanel(true);
}

void EditorModel::exportImages(const std::vector<fs::path>& urls)
{
    if (batch_->isRunning()) {
        setShowExportPanel(true);
        return;
    }
    if (urls.empty())
        return;
    persistCurrentImageEdits();
    std::vector<BatchRenderInput> items;
    try {
        for (const fs::path& url : urls) {
            BatchRenderInput input;
            input.source = url;
            input.recipe = savedRecipe(url);
            input.luts = tables(input.recipe.option(ToolID::film, "profileID"));
            input.printLUTs = tables(input.recipe.option(ToolID::print, "profileID"));
            if (input.recipe.enabled(ToolID::film) && !input.luts)
                throw RenderError("A photograph uses a film profile that is unavailable: " +
                                  url.filename().string());
            items.push_back(std::move(input));
        }
    } catch (const std::exception& error) {
        setError(std::string(error.what()));
        return;
    }
    std::vector<fs::path> sources;
    for (const BatchRenderInput& item : items)
        sources.push_back(item.source);
    preparedExportItems_ = std::move(items);
    publish(exportInputs_, std::move(sources), &EditorModel::exportInputsChanged);
    publish(exportRecipeDescription_, std::string("saved settings for each photograph"),
            &EditorModel::exportRecipeDescriptionChanged);
    setShowExportPanel(true);
}

void EditorModel::startExport(const ExportSettings& settings, const fs::path& destination)
{
    if (exportInputs_.empty())
        throw RenderError("Select photographs to export");
    if (preparedExportItems_) {
        batch_->start(*preparedExportItems_, settings, destination);
    } else {
        const FilmTables luts = tables(recipe_.option(ToolID::film, "profileID"));
        const FilmTables printLUTs = tables(recipe_.option(ToolID::print, "profileID"));
        if (recipe_.enabled(ToolID::film) && !luts)
            throw RenderError("The selected film profile is not available");
        batch_->start(exportInputs_, recipe_, luts, printLUTs, settings, destination);
    }
    publish(exportSettings_, settings, &EditorModel::exportSettingsChanged);
    publish(exportDestination_, std::optional<fs::path>(destination), &EditorModel::exportDestinationChanged);
    const auto failed = [this](const std::string& message) {
        publishStatus("Export started; preferences could not be saved. " + message);
    };
    QPointer<EditorModel> self(this);
    try {
        exportPreferencesStore_->save(settings, destination.string(), [self, failed](std::exception_ptr error) {
            if (!error)
                return;
            std::string message;
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                message = e.what();
            } catch (...) {
            }
            QMetaObject::invokeMethod(
                qApp,
                [self, failed, message] {
                    if (self)
                        failed(message);
                },
                Qt::QueuedConnection);
        });
    } catch (const std::exception& error) {
        failed(error.what());
    }
}

} // namespace orvel
