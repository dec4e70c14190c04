// User presets, imported film profiles and snapshots of the photograph
// being edited.
#include "OrvelVideo/photomodel/EditorModel.h"

#include "OrvelCore/recipe/ToolID.h"
#include "OrvelCore/support/Errors.h"
#include "OrvelVideo/photomodel/PresetNames.h"
#include "OrvelVideo/photomodel/ProfileImport.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <algorithm>

namespace orvel {

namespace fs = std::filesystem;

namespace {

const char* const presetFilter = "Orvel Preset (*.orvelpreset)";
// Held without the dot; exportSelectedPreset() adds it when it completes a file name.
const char* const presetExtension = "orvelpreset";
// Used by the three exposure panels. importLUT() has a wider filter of its own, since it also
// takes .orvelprofile packages.
const char* const tableFilter = "3D LUT (*.cube *.png)";

// Runs `body` on the GUI thread after the panel's answer, unless the model
// is gone by then.
template <class Body> EditorDialogs::Chosen afterPanel(EditorModel* model, Body body)
{
    // A guarded pointer, which turns null when the model is destroyed while the panel is still
    // open.
    QPointer<EditorModel> self(model);
    return [self, body = std::move(body)](std::vector<fs::path> chosen) {
        // The context is qApp, not the model, so posting the call does not touch a model that may
        // be gone. The list of chosen files travels by value.
        QMetaObject::invokeMethod(
            qApp,
            [self, body, chosen = std::move(chosen)] {
                // Tested when the body is about to run, not when the panel answers, because the
                // model can go away between the two.
                if (self)
                    body(*self, chosen);
            },
            Qt::QueuedConnection);
    };
}

} // namespace

// ---- Film tiles.

void EditorModel::applyPreset(const PresetItem& preset)
{
    // The recipe is worked out in full before change() hands over the live one, so the edit itself
    // is a single assignment.
    const EditRecipe prepared = preparedRecipe(preset, true);
    change(false, [&](EditRecipe& recipe) { recipe = prepared; });
    presetChoice_.select(preset.id);
}

void EditorModel::toggleFavorite(const std::string& id)
{
    presetChoice_.toggleFavorite(id);
}

// ---- User presets.

void EditorModel::setShowSavePreset(bool on)
{
    presetChoice_.setShowSave(on);
}

void EditorModel::requestSavePreset()
{
    setShowSavePreset(true);
}

// Turns the current recipe and the profile packages it refers to into a preset, stores it, then
// adds and selects its tile. The sheet closes after that, so an exception from save() reaches the
// caller with the sheet still open and no tile added.
void EditorModel::saveUserPreset(const std::string& name)
{
    const UserPreset made =
        UserPreset::make(presetnames::savedName(name), recipe_, films_.referencedPackages(recipe_));
    // From here on the preset returned by the store is used, not the one passed in, so the tile,
    // the selection and the message agree with what was stored.
    const UserPreset stored = presetStore_.save(made);
    installUserPreset(stored);
    presetChoice_.select(stored.id.text());
    setShowSavePreset(false);
    publishStatus("Preset saved: " + stored.name);
    generateThumbnails();
}

void EditorModel::importUserPreset()
{
    // Without a dialogs service the command does nothing and reports nothing.
    if (!services_.dialogs)
        return;
    EditorDialogs::FileRequest request;
    request.title = "Import Preset";
    request.message = "Import a portable Orvel preset with its embedded profiles.";
    request.filters = {presetFilter};
    services_.dialogs->chooseFilesToOpen(request,
                                         afterPanel(this, [](EditorModel& model, const auto& chosen) {
                                             // An empty list means the panel was cancelled. Of
                                             // several files, the first would be taken.
                                             if (!chosen.empty())
                                                 model.loadUserPreset(chosen.front());
                                         }));
}

// Works in two stages: reading, checking and storing the preset, where a failure ends in an error
// message, and then applying it to the photograph as an ordinary edit.
void EditorModel::loadUserPreset(const fs::path& url)
{
    std::string id;
    std::string name;
    try {
        const UserPreset read = PresetStore::read(url);
        NativeProfileStore* native = nativeProfiles_;
        // Checked before importPreset(), so a preset whose profiles fail the check is not added to
        // the store.
        films_.validateProfiles(read.recipe, read.importedProfiles,
                                [native](std::string_view profile) { return native->contains(profile); });
        // A stored preset of the same id and other content is kept: the file
        // comes in under a new id.
        const UserPreset stored = presetStore_.importPreset(read);
        installUserPreset(stored);
        // The id is taken from the stored preset, not from the file: the two differ when the
        // preset came in under a new id, and the tile search below needs the stored one.
        id = stored.id.text();
        name = stored.name;
    } catch (const std::exception& error) {
        setError(std::string(error.what()));
        return;
    }
    const auto item = std::find_if(films_.presets.begin(), films_.presets.end(),
                                   [&](const PresetItem& preset) { return preset.id == id; });
    // With no tile of that id, the recipe and the selection stay as they were; the preset is
    // stored all the same, and its import is still reported.
    if (item != films_.presets.end()) {
        const EditRecipe prepared = preparedRecipe(*item, true);
        change(false, [&](EditRecipe& recipe) { recipe = prepared; });
        presetChoice_.select(id);
    }
    generateThumbnails();
    publishStatus("Imported preset: " + name);
}

void EditorModel::exportSelectedPreset()
{
    if (!services_.dialogs)
        return;
    std::optional<UserPreset> preset;
    // A selected preset found in the store is exported as stored, even if the recipe has been
    // edited since. With no selection, or one that is not in the store, the current recipe goes
    // out as "Custom Settings".
    if (presetChoice_.selectedID())
        for (const UserPreset& stored : presetStore_.items())
            if (stored.id.text() == *presetChoice_.selectedID()) {
                preset = stored;
                break;
            }
    // Anything else is written as the current settings, not stored.
    if (!preset)
        preset = UserPreset::make("Custom Settings", recipe_, films_.referencedPackages(recipe_));
    EditorDialogs::FileRequest request;
    request.title = "Export Preset";
    request.suggestedName = filmlist::exportFileName(preset->name);
    request.filters = {presetFilter};
    QPointer<EditorModel> self(this);
    // The preset is captured by value, so edits made while the panel is open do not reach the
    // file.
    services_.dialogs->chooseFileToSave(request, [self, preset = *preset](std::vector<fs::path> chosen) {
        if (chosen.empty())
            return;
        fs::path target = chosen.front();
        // "Soft" becomes "Soft.orvelpreset", while "Soft.bak" already has an extension and keeps
        // it.
        if (target.extension().empty())
            target += std::string(".") + presetExtension;
        // An optional rather than an empty string marks success, so a failure with an empty
        // message still counts as one.
        std::optional<std::string> failure;
        try {
            // Written directly in the panel's answer, without the model: the file is saved even if
            // the model is gone, and just the report goes to the GUI thread.
            PresetStore::write(preset, target);
        } catch (const std::exception& error) {
            failure = error.what();
        }
        QMetaObject::invokeMethod(
            qApp,
            [self, failure] {
                if (!self)
                    return;
                if (failure)
                    self->setError(*failure);
                else
                    self->publishStatus("Portable preset exported");
            },
            Qt::QueuedConnection);
    });
}

// ---- Imported film profiles.

void EditorModel::installAndSelectProfile(const FilmProfilePackage& package)
{
    // The key can differ from the package's own identifier, so the selection has to use the
    // returned one.
    const std::string key = installImportedProfile(package);
    // Selects the profile when a table is loaded under the key or the native store has it;
    // otherwise the current film stays.
    if (films_.profileLUTs.contains(key) || nativeProfiles_->contains(key))
        selectProfile(key);
}

void EditorModel::importLUT()
{
    if (!services_.dialogs)
        return;
    EditorDialogs::FileRequest request;
    request.title = "Import LUT";
    request.message = "Import a 3D .cube, Hald PNG, or portable .orvelprofile package.";
    request.filters = {"Film Profiles (*.cube *.png *.orvelprofile)"};
    request.manyFiles = true;
    request.sheet = false;
    services_.dialogs->chooseFilesToOpen(
        request, afterPanel(this, [](EditorModel& model, const auto& chosen) {
            if (chosen.empty())
                return;
            // Each failure replaces the message; the files that load stay.
            for (const profileimport::Outcome& outcome : profileimport::importFiles(chosen)) {
                // Files that load are selected one after another, so the last good one ends up as
                // the film. If the second of three fails, its error is set, and the first and
                // third are still installed.
                if (outcome.package)
                    model.installAndSelectProfile(*outcome.package);
                else
                    model.setError(outcome.error);
            }
            // Done once after the loop rather than per file, as the tiles are redrawn for the
            // whole list.
            model.generateThumbnails();
        }));
}

// Asks for three tables in turn and makes one profile of them. The steps are written last to
// first, because each lambda copies the one that follows it: the first panel's answer calls
// second, whose answer calls third, which does the import.
void EditorModel::importExposureProfile()
{
    if (!services_.dialogs)
        return;
    // Captures nothing, so copies of it stay usable in the later panels, after this method has
    // returned.
    const auto request = [](const char* message) {
        EditorDialogs::FileRequest r;
        r.title = "Import Exposure Profile";
        r.message = message;
        r.acceptLabel = "Choose LUT";
        r.filters = {tableFilter};
        r.sheet = false;
        return r;
    };
    // The three panels follow one another; cancelling any ends the import.
    auto third = [request](EditorModel& model, fs::path normal, fs::path under) {
        // The paths chosen so far are handed on by value and not kept in the model, so a cancelled
        // import leaves nothing to clear up.
        model.services_.dialogs->chooseFilesToOpen(
            request("3 of 3 \u00b7 Choose the over-exposure (+2 EV) LUT."),
            afterPanel(&model, [normal, under](EditorModel& m, const auto& chosen) {
                if (chosen.empty())
                    return;
                // The three files are first read here. If they do not make a profile, the error is
                // shown and the thumbnails are left as they are.
                try {
                    m.installAndSelectProfile(
                        profileimport::importExposureProfile(normal, under, chosen.front()));
                } catch (const std::exception& error) {
                    m.setError(std::string(error.what()));
                    return;
                }
                m.generateThumbnails();
            }));
    };
    auto second = [request, third](EditorModel& model, fs::path normal) {
        model.services_.dialogs->chooseFilesToOpen(
            request("2 of 3 \u00b7 Choose the under-exposure (\u22122 EV) LUT."),
            afterPanel(&model, [normal, third](EditorModel& m, const auto& chosen) {
                if (!chosen.empty())
                    third(m, normal, chosen.front());
            }));
    };
    services_.dialogs->chooseFilesToOpen(request("1 of 3 \u00b7 Choose the normal-exposure LUT."),
                                         afterPanel(this, [second](EditorModel& m, const auto& chosen) {
                                             if (!chosen.empty())
                                                 second(m, chosen.front());
                                         }));
}

// ---- Snapshots.

void EditorModel::addSnapshot()
{
    // A snapshot needs an open photograph and a render engine, since its thumbnail is rendered
    // from them.
    if (!source_ || !render_.engine())
        return;
    // The same recipe goes to the list and to the renderer, so the thumbnail shows what restoring
    // would bring back.
    renderSnapshotThumbnail(snapshots_.add(recipe_), recipe_);
}

void EditorModel::restoreSnapshot(const std::string& id)
{
    const EditRecipe* kept = snapshots_.recipe(id);
    if (!kept)
        return;
    // Copied out before change() runs, so the assignment does not depend on the pointer into the
    // snapshot list staying valid. Restoring is an ordinary edit and leaves the snapshot in place.
    const EditRecipe saved = *kept;
    change(false, [&](EditRecipe& recipe) { recipe = saved; });
}

void EditorModel::deleteSnapshot(const std::string& id)
{
    snapshots_.remove(id);
}

} // namespace orvel
