// Preparing and starting the export of the open photograph or a selection.
#include "OrvelVideo/photomodel/EditorModel.h"

#include "OrvelCore/recipe/ToolID.h"
#include "OrvelCore/support/Errors.h"

namespace orvel {

namespace fs = std::filesystem;

// Looks in the already loaded tables first and loads a native profile only when the id is not
// there. An empty or unknown id gives an empty result, which callers must check.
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
    export_.setShowPanel(on);
}

void EditorModel::exportImage()
{
    // While a batch is running, a new request only brings up the panel and prepares nothing.
    if (batch_->isRunning()) {
        setShowExportPanel(true);
        return;
    }
    if (!sourceURL_)
        return;
    persistCurrentImageEdits();
    export_.prepareCurrent(*sourceURL_);
}

void EditorModel::exportImages(const std::vector<fs::path>& urls)
{
    if (batch_->isRunning()) {
        setShowExportPanel(true);
        return;
    }
    if (urls.empty())
        return;
    // Saved before the loop because savedRecipe is read for each path, and the open photograph may
    // be among them.
    persistCurrentImageEdits();
    std::vector<BatchRenderInput> items;
    // All or nothing: one photograph with an enabled film but no tables stops the whole selection,
    // and the message goes to setError.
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
    export_.prepareItems(std::move(items));
}

// Throws when nothing can be exported, so the caller must handle errors. Prepared items carry
// their own recipes and tables; otherwise the open photograph's recipe_ applies to the inputs.
void EditorModel::startExport(const ExportSettings& settings, const fs::path& destination)
{
    if (export_.inputs().empty())
        throw RenderError("Select photographs to export");
    if (const auto& prepared = export_.preparedItems()) {
        batch_->start(*prepared, settings, destination);
    } else {
        const FilmTables luts = tables(recipe_.option(ToolID::film, "profileID"));
        const FilmTables printLUTs = tables(recipe_.option(ToolID::print, "profileID"));
        if (recipe_.enabled(ToolID::film) && !luts)
            throw RenderError("The selected film profile is not available");
        batch_->start(export_.inputs(), recipe_, luts, printLUTs, settings, destination);
    }
    // Runs after the batch has started, so a failure to save preferences only changes the status
    // message and does not stop the export.
    export_.started(settings, destination, *this, [this](const std::string& message) {
        publishStatus("Export started; preferences could not be saved. " + message);
    });
}

} // namespace orvel
