// Per-photograph edits: parking and saving them, the settings clipboard, image
// series files and recipe projects.
#include "OrvelVideo/photomodel/EditorModel.h"

#include "OrvelCore/recipe/ToolID.h"
#include "OrvelCore/support/Errors.h"
#include "OrvelCore/tables/FilmLUTError.h"
#include "OrvelVideo/photomodel/ProfilePackages.h"
#include "OrvelVideo/photomodel/RecipeProject.h"
#include "OrvelVideo/photomodel/StoredFiles.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <sys/stat.h>

#include <algorithm>
#include <limits>

namespace orvel {

namespace fs = std::filesystem;

namespace {

// Both extensions are held without the dot; the filters, suggested names and withExtension() add
// it.
const char* const seriesExtension = "orvelseries";
const char* const projectExtension = "orvellab";
const char* const notEmbedded = "The recipe uses an imported profile that was not embedded. Reimport its "
                                "original LUT, then save a new recipe.";

// Just a count of 1 takes the singular: "Settings pasted to 1 image", but "0 images" and "3
// images".
std::string countText(std::string_view lead, std::size_t count)
{
    return std::string(lead) + std::to_string(count) + " image" + (count == 1 ? "" : "s");
}

// The chosen name with the extension added when it has none of its own.
fs::path withExtension(fs::path chosen, std::string_view extension)
{
    // "trip" with "orvelseries" becomes "trip.orvelseries"; "trip.old" has an extension and is
    // returned unchanged.
    if (chosen.extension().empty())
        chosen += "." + std::string(extension);
    return chosen;
}

// A path a series or project may name: absolute, and nothing but a regular
// file when something is there (a folder, FIFO or device is refused without
// being opened).
bool isUsablePhotoPath(const fs::path& path, bool mustExist)
{
    // A relative path would mean another file whenever the working directory changed.
    if (path.empty() || !path.is_absolute())
        return false;
    // stat() follows symbolic links, so a link to a regular file passes and a link to a folder
    // does not.
    struct stat info {};
    // Whatever makes stat() fail, a missing file or a folder that may not be searched, counts as
    // nothing being there. With mustExist false such a path is accepted.
    if (::stat(path.c_str(), &info) != 0)
        return !mustExist;
    return S_ISREG(info.st_mode);
}

// Installs the packages and renames, in the recipes, any that went in
// under another identifier than their own.
template <class Install>
void installPackages(const std::vector<FilmProfilePackage>& packages, std::vector<EditRecipe*> recipes,
                     Install install)
{
    // If package A goes in under identifier B, each recipe passed in that names A is made to name
    // B. The recipes are changed through their pointers, so this has to run before they are
    // copied, saved or applied.
    for (const FilmProfilePackage& package : packages) {
        const std::string key = install(package);
        if (key == package.identifier.text())
            continue;
        // A key that does not parse as a Uuid cannot stand in a recipe as an identifier, so the
        // recipes then keep the old one.
        if (const auto renamed = Uuid::parse(key))
            for (EditRecipe* recipe : recipes)
                profilepackages::renameProfileID(*recipe, package.identifier, *renamed);
    }
}

} // namespace

void EditorModel::publishStatus(std::string text)
{
    publish(status_, std::move(text), &EditorModel::statusChanged);
}

// ---- Saving one photograph's edits.

void EditorModel::saveImageEdits(const fs::path& url, const EditRecipe& recipe)
{
    photoPreviews_->setRecipe(recipe, url);
    // Whether a photograph counts as edited comes from comparing recipes, not from a flag: setting
    // everything back to the initial values by hand removes the mark again.
    const bool edited = recipe != initialRecipe(url);
    // The set is changed in a copy and published whole, so the visible one is not altered before
    // publish() sees the difference.
    auto ids = editedImageIDs_;
    if (edited)
        ids.insert(imageID(url));
    else
        ids.erase(imageID(url));
    publish(editedImageIDs_, std::move(ids), &EditorModel::editedImageIDsChanged);
    QPointer<EditorModel> self(this);
    // Takes along the packages the recipe refers to, so savedRecipe() can install them again when
    // it loads the record. The outcome comes back through the callback.
    imageEditStore_->save(url, recipe, films_.referencedPackages(recipe), edited,
                          [self](std::exception_ptr failure) {
                              if (!failure)
                                  return;
                              std::string message;
                              try {
                                  // An exception_ptr can be read only by throwing it again.
                                  // Something other than a std::exception leaves the message
                                  // empty, and the fixed first sentence is then shown by itself.
                                  std::rethrow_exception(failure);
                              } catch (const std::exception& error) {
                                  message = error.what();
                              } catch (...) {
                              }
                              // The error is set on the GUI thread, and the guarded pointer is
                              // tested there, as the model may be gone by the time the save ends.
                              QMetaObject::invokeMethod(
                                  qApp,
                                  [self, message] {
                                      if (self)
                                          self->setError("Could not save image settings. " + message);
                                  },
                                  Qt::QueuedConnection);
                          });
}

// Looks for the newest edits first: the live recipe if the photograph is open, then its parked
// document, then the stored record, and at last the initial recipe. Loading a record can throw,
// and it can install profiles, so this is more than a plain lookup.
EditRecipe EditorModel::savedRecipe(const fs::path& url)
{
    const std::string id = imageID(url);
    // Photographs are compared by imageID(), the same key that the parked documents and the edited
    // marks use.
    if (sourceURL_ && imageID(*sourceURL_) == id)
        return recipe_;
    if (const FilmStripDocument* parked = series_.document(id))
        return parked->recipe;
    if (auto stored = imageEditStore_->load(url)) {
        EditRecipe recipe = stored->first.recipe;
        std::vector<EditRecipe*> recipes{&recipe};
        // The record brings its own profiles. They are installed first, and the local recipe is
        // renamed to match, before it is returned.
        installPackages(stored->second, recipes,
                        [this](const FilmProfilePackage& p) { return installImportedProfile(p); });
        return recipe.fillingDefaults();
    }
    return initialRecipe(url);
}

// Gives one photograph a recipe. The open one takes it as an ordinary edit;
// any other gets it in its parked document, whose undo list keeps the recipe
// it had, so the change can be undone once it is open.
void EditorModel::giveImageEdits(const EditRecipe& recipe, const fs::path& url, std::optional<EditRecipe> base)
{
    const std::string id = imageID(url);
    if (sourceURL_ && imageID(*sourceURL_) == id) {
        change(false, [&](EditRecipe& current) { current = recipe; });
        // The open photograph need not be the active one of the film strip. When it is not, its
        // edits are saved directly under its own path.
        if (activeImageID_ == id)
            persistCurrentImageEdits();
        else
            saveImageEdits(*sourceURL_, recipe_);
        return;
    }
    // The callback supplies the recipe the photograph had before. One read earlier by
    // setImageEdits() is used as it is, which spares a read that would wait for queued saves.
    series_.give(
        id, recipe,
        [&] {
            if (base)
                return *base;
            try {
                return savedRecipe(url);
            } catch (const std::exception&) {
                // A record that cannot be read does not stop the change; the initial recipe then
                // stands in as the earlier state.
                return initialRecipe(url);
            }
        },
        undoLimit);
    saveImageEdits(url, recipe);
}

// Gives one recipe to many photographs in two passes: the first collects what each had before, the
// second hands out the new recipe and queues the saves.
void EditorModel::setImageEdits(const EditRecipe& recipe, const std::vector<fs::path>& urls)
{
    // The open photograph's latest edits are saved before the recipe may replace them.
    persistCurrentImageEdits();
    // The stored edits of every photograph that is neither open nor parked
    // are read first, in one pass, before the saves below are queued: a
    // read waits for the saves queued before it.
    std::unordered_map<std::string, EditRecipe> bases;
    for (const fs::path& url : urls) {
        const std::string id = imageID(url);
        // Open and parked photographs already have their recipe in memory, and a repeated path
        // needs a single read. With A open, B parked and C listed twice, just C is read, once.
        if ((sourceURL_ && imageID(*sourceURL_) == id) || series_.document(id) || bases.contains(id))
            continue;
        try {
            bases.emplace(id, savedRecipe(url));
        } catch (const std::exception&) {
            bases.emplace(id, initialRecipe(url));
        }
    }
    for (const fs::path& url : urls) {
        const auto base = bases.find(imageID(url));
        // No base is passed for a photograph that was skipped above; giveImageEdits() finds its
        // recipe in memory.
        giveImageEdits(recipe, url, base == bases.end() ? std::nullopt : std::optional(base->second));
    }
}

// ---- The settings clipboard.

void EditorModel::copyCurrentEdits()
{
    // With no photograph open, the clipboard keeps what it held.
    if (!source_)
        return;
    series_.copy(recipe_);
    publishStatus("Settings copied");
}

void EditorModel::pasteImageEdits(const std::vector<fs::path>& urls)
{
    if (!series_.copied())
        return;
    // A copy, so that the recipe stays the same for the whole list, whatever happens to the
    // clipboard meanwhile.
    const EditRecipe recipe = *series_.copied();
    setImageEdits(recipe, urls);
    publishStatus(countText("Settings pasted to ", urls.size()));
}

void EditorModel::applyCurrentEditsToFilmStrip()
{
    // Goes by way of the clipboard, so with a photograph open the settings copied earlier are
    // replaced, and the status ends as the message about pasting.
    copyCurrentEdits();
    pasteImageEdits(series_.urls());
}

void EditorModel::clearImageEdits(const std::vector<fs::path>& urls)
{
    // The initial recipe is asked for per photograph, so the list cannot share one call; each goes
    // through setImageEdits() alone and can be undone like a paste.
    for (const fs::path& url : urls)
        setImageEdits(initialRecipe(url), {url});
    publishStatus(countText("Settings cleared for ", urls.size()));
}

// ---- Image series.

void EditorModel::saveImageSeries(const std::vector<fs::path>& urls)
{
    // One save panel at a time: the flag raised below turns further requests away until the panel
    // has answered.
    if (urls.empty() || series_.isSavePanelOpen() || !services_.dialogs)
        return;
    // Puts the open photograph's edits in place first, so the entries gathered below include them.
    persistCurrentImageEdits();
    std::vector<StoredImageEdit> entries;
    // Collects identifiers as text without repeats. Three photographs sharing one imported film
    // each list its identifier, but the file carries the package once.
    std::set<std::string> profileIDs;
    for (const fs::path& url : urls) {
        StoredImageEdit entry;
        try {
            // A record that cannot be read ends the save before the panel opens, rather than
            // leaving that photograph out of the series.
            entry.recipe = savedRecipe(url);
        } catch (const std::exception& error) {
            setError(std::string(error.what()));
            return;
        }
        entry.sourcePath = imageID(url);
        for (const FilmProfilePackage& package : films_.referencedPackages(entry.recipe)) {
            entry.profileIDs.push_back(package.identifier);
            profileIDs.insert(package.identifier.text());
        }
        entries.push_back(std::move(entry));
    }
    std::vector<FilmProfilePackage> packages;
    // Has to follow the loop above, because savedRecipe() can install packages that a stored
    // record brought with it.
    for (const auto& [key, package] : films_.importedProfiles)
        if (profileIDs.contains(package.identifier.text()))
            packages.push_back(package);

    EditorDialogs::FileRequest request;
    request.title = "Save Image Series";
    request.message = "Save the selected photographs and their individual settings. Originals stay in their "
                      "folders.";
    // The name comes from the folder of the first photograph: /photos/trip/a.jpg suggests
    // "trip.orvelseries".
    request.suggestedName = fs::path(urls.front()).parent_path().filename().string() + "." + seriesExtension;
    request.filters = {"Image Series (*." + std::string(seriesExtension) + ")"};
    request.sheet = true;
    series_.setSavePanelOpen(true);
    QPointer<EditorModel> self(this);
    // Entries and packages are captured by value, so the file holds the settings as they were when
    // saving was asked for, not as they are when the panel closes.
    services_.dialogs->chooseFileToSave(request, [self, entries = std::move(entries),
                                                  packages = std::move(packages)](std::vector<fs::path> chosen) {
        QMetaObject::invokeMethod(
            qApp,
            [self, entries, packages, chosen] {
                if (!self)
                    return;
                // Lowered before the test for a cancelled panel; otherwise one cancel would block
                // later saves.
                self->series_.setSavePanelOpen(false);
                if (chosen.empty())
                    return;
                const fs::path url = withExtension(chosen.front(), seriesExtension);
                try {
                    // The series is named after the final file, so "trip.orvelseries" gives
                    // "trip".
                    writeSavedImageSeries(SavedImageSeries{1, url.stem().string(), entries, packages}, url);
                    self->publishStatus("Image series saved");
                } catch (const std::exception& error) {
                    self->setError(std::string(error.what()));
                }
            },
            Qt::QueuedConnection);
    });
}

// Checks the complete file before it changes anything: one bad path, recipe or profile refuses the
// whole series and leaves the open photographs as they were. After that the profiles are
// installed, the recipes handed out and the photographs opened.
void EditorModel::loadImageSeries(const fs::path& url)
{
    SavedImageSeries series;
    try {
        series = decodeSavedImageSeries(storedfiles::readRegular(url, storedfiles::documentLimit));
        // A photograph that is no longer there is accepted, so a series still loads after one of
        // its files was moved; a folder or a relative path is refused.
        for (const StoredImageEdit& entry : series.images)
            if (!isUsablePhotoPath(entry.sourcePath, false))
                throw RenderError("Invalid image series entry");
        for (const StoredImageEdit& entry : series.images) {
            entry.recipe.validate();
            films_.validateProfiles(entry.recipe, series.importedProfiles,
                                    [this](std::string_view id) { return nativeProfiles_->contains(id); });
        }
    } catch (const std::exception& error) {
        setError(std::string(error.what()));
        return;
    }
    // Comes after the checks and before the recipes are handed out, since the open photograph may
    // itself be part of the series.
    persistCurrentImageEdits();
    std::vector<EditRecipe> recipes;
    for (const StoredImageEdit& entry : series.images)
        recipes.push_back(entry.recipe.fillingDefaults());
    // The pointers are taken in a second loop, once the vector is complete: adding to it could
    // move the recipes and leave earlier pointers dangling.
    std::vector<EditRecipe*> targets;
    for (EditRecipe& recipe : recipes)
        targets.push_back(&recipe);
    // Renaming has to be done before giveImageEdits(), which saves the recipes under the
    // identifiers they then hold.
    installPackages(series.importedProfiles, targets,
                    [this](const FilmProfilePackage& p) { return installImportedProfile(p); });
    std::vector<fs::path> urls;
    for (std::size_t i = 0; i < series.images.size(); ++i) {
        const fs::path photo(series.images[i].sourcePath);
        // Both vectors have the same order and length, so index i pairs a photograph with its
        // recipe. Giving no base lets the recipe it had be looked up for undo.
        giveImageEdits(recipes[i], photo, std::nullopt);
        urls.push_back(photo);
    }
    // Cleared before editImages() takes the new list, so the former active photograph is not
    // carried over.
    publish(activeImageID_, std::optional<std::string>(), &EditorModel::activeImageIDChanged);
    editImages(urls);
}

// ---- Recipe projects.

void EditorModel::saveProject()
{
    if (!source_ || !services_.dialogs)
        return;
    EditorDialogs::FileRequest request;
    request.title = "Save Recipe";
    // An open beach.jpg suggests "beach.orvellab"; a picture without a path suggests
    // "Edit.orvellab".
    request.suggestedName = (sourceURL_ ? sourceURL_->stem().string() : std::string("Edit")) + "." +
                            projectExtension;
    request.filters = {"Recipe Project (*." + std::string(projectExtension) + ")"};
    request.sheet = false;
    // Filled before the panel opens and captured by value, so later edits stay out of the file.
    SavedProject project;
    // Without a path the field stays empty, and loadProject() will then apply the recipe to
    // whatever photograph is open.
    if (sourceURL_)
        project.sourcePath = sourceURL_->string();
    project.recipe = recipe_;
    project.importedProfiles = films_.referencedPackages(recipe_);
    QPointer<EditorModel> self(this);
    services_.dialogs->chooseFileToSave(request, [self, project](std::vector<fs::path> chosen) {
        QMetaObject::invokeMethod(
            qApp,
            [self, project, chosen] {
                // Unlike the preset export, the writing itself happens here on the GUI thread, so
                // nothing is written once the model is gone.
                if (!self || chosen.empty())
                    return;
                try {
                    writeSavedProject(project, withExtension(chosen.front(), projectExtension));
                    self->publishStatus("Recipe and imported profiles saved");
                } catch (const std::exception& error) {
                    self->setError(std::string(error.what()));
                }
            },
            Qt::QueuedConnection);
    });
}

void EditorModel::openProject()
{
    if (!services_.dialogs)
        return;
    EditorDialogs::FileRequest request;
    request.title = "Open Recipe";
    request.filters = {"Recipe Projects and Image Series (*." + std::string(projectExtension) + " *." +
                       seriesExtension + ")"};
    request.sheet = false;
    QPointer<EditorModel> self(this);
    services_.dialogs->chooseFilesToOpen(request, [self](std::vector<fs::path> chosen) {
        QMetaObject::invokeMethod(
            qApp,
            [self, chosen] {
                // The panel offers projects and series alike, so the file goes to openURL() rather
                // than straight to loadProject().
                if (self && !chosen.empty())
                    self->openURL(chosen.front());
            },
            Qt::QueuedConnection);
    });
}

// Checks the recipe, its profiles and the path first, with nothing changed if one fails. A project
// without a photograph is applied at once; otherwise the photograph is decoded on the open queue
// and applyProject() runs when it arrives.
void EditorModel::loadProject(const fs::path& url)
{
    SavedProject project;
    try {
        project = readSavedProject(url);
        project.recipe.validate();
        const auto isNative = [this](std::string_view id) { return nativeProfiles_->contains(id); };
        films_.validateProfiles(project.recipe, project.importedProfiles, isNative);
        const std::string film = project.recipe.option(ToolID::film, "profileID");
        // A film is accepted if it is native, already loaded or embedded in this project. An empty
        // option means no profile is named and passes.
        if (!film.empty() && !isNative(film) && !films_.profileLUTs.contains(film) &&
            std::none_of(project.importedProfiles.begin(), project.importedProfiles.end(),
                         [&](const FilmProfilePackage& p) { return p.identifier.text() == film; }))
            throw FilmLUTError::invalid(notEmbedded);
        if (project.sourcePath) {
            if (!fs::path(*project.sourcePath).is_absolute())
                throw RenderError("The recipe's photograph must be named by an absolute path: " +
                                  *project.sourcePath);
            // Refuses a FIFO or device at once, without waiting on it.
            storedfiles::openRegular(*project.sourcePath, std::numeric_limits<std::uint64_t>::max());
        }
    } catch (const std::exception& error) {
        setError(std::string(error.what()));
        return;
    }
    if (!project.sourcePath) {
        applyProject(project.recipe, project.importedProfiles, std::nullopt);
        return;
    }

    // The photograph is decoded on the open queue like any other; a newer
    // open or selection drops this one.
    opening_.begin();
    // Read after begin(), so token and id belong to this request and not to the one before it.
    const auto token = opening_.token();
    const Uuid request = opening_.currentID();
    const fs::path photo(imageID(*project.sourcePath));
    // Copied here so that the work on the queue does not read the model's members from another
    // thread.
    auto sessions = sourceSessions_;
    EditorModel* model = this;
    sourceOpenQueue_->post([=] {
        // Tested before decoding to spare the work, and again after it to spare the answer.
        if (token->isCancelled())
            return;
        std::shared_ptr<RenderSource> source;
        std::string failure;
        try {
            // Held by a shared pointer so the posted lambda copies a pointer, not the source. It
            // stays null when loading fails, which is how the answer tells the two cases apart.
            source = std::make_shared<RenderSource>(sessions->load(photo));
        } catch (const std::exception& error) {
            failure = error.what();
        }
        if (token->isCancelled())
            return;
        // With the model as context, Qt drops the queued call if the model is destroyed before
        // delivery, so the plain pointer needs no guard inside.
        QMetaObject::invokeMethod(
            model,
            [=] {
                // Tested once more on the GUI thread, as a newer request can begin while this
                // answer waits in the event queue. An error from an outdated request is dropped as
                // well.
                if (!model->opening_.isCurrent(request) || token->isCancelled())
                    return;
                if (!source) {
                    model->setError(failure);
                    return;
                }
                model->applyProject(project.recipe, project.importedProfiles, std::pair{*source, photo});
            },
            Qt::QueuedConnection);
    });
}

// Makes the loaded recipe the current one, with its photograph if there is one. With no photograph
// given, the open picture, the film strip and the tab stay as they are.
void EditorModel::applyProject(const EditRecipe& loaded, const std::vector<FilmProfilePackage>& packages,
                               const std::optional<std::pair<RenderSource, fs::path>>& opened)
{
    // Saves the edits of the photograph being left; it must come before the source and the recipe
    // are replaced.
    persistCurrentImageEdits();
    // Crop editing is ended first, so a gesture begun on the old recipe does not go on in the new
    // one.
    endCropGesture();
    crop_.leave();
    EditRecipe recipe = loaded;
    // Works on a copy, since the identifiers may be renamed, and runs before the recipe is
    // published, so the profiles it names have been installed by then.
    installPackages(packages, {&recipe}, [this](const FilmProfilePackage& p) { return installImportedProfile(p); });
    if (opened) {
        installSource(opened->first, opened->second, QImage());
        opening_.forgetSeries();
        // The film strip is cut down to this one photograph, which then becomes the active one.
        series_.setURLs(std::vector<fs::path>{opened->second});
        publish(activeImageID_, std::optional<std::string>(imageID(opened->second)),
                &EditorModel::activeImageIDChanged);
        setWorkspaceTab("Films");
    }
    // Published after the source is in place, so the project's recipe is the one left standing for
    // the new photograph.
    publish(recipe_, recipe.fillingDefaults(), &EditorModel::recipeChanged);
    presetChoice_.select(std::nullopt);
    // Undo starts afresh: the steps kept so far belong to the recipe just replaced, so loading a
    // project cannot be undone.
    history_.clear();
    emit historyChanged();
    // Comes last, when source, recipe and selection agree, so the render and the tiles start from
    // the finished state.
    scheduleRender();
    generateThumbnails();
}

} // namespace orvel
