/*
 * Holds what an export begins with and tells the model about changes through publishVia, which
 * sends the matching notification when a value changes. The two prepare methods fill the list of
 * inputs and then show the panel, so it appears with its contents in place. When an export starts,
 * its settings and folder are kept here first and then handed to the store, whose outcome may
 * arrive later.
 */
#include "OrvelVideo/photomodel/EditorExportState.h"

#include "OrvelVideo/sharedmodel/Publish.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

namespace orvel {

namespace fs = std::filesystem;

// A null store is replaced before the body runs, so store_ can be used without a test. The
// restored values are assigned directly and send no notification.
EditorExportState::EditorExportState(std::shared_ptr<ExportPreferencesStore> store,
                                     Notifications notifications)
    : store_(store ? std::move(store) : std::make_shared<ExportPreferencesStore>()),
      notify_(std::move(notifications))
{
    const ExportPreferences preferences = store_->restore();
    settings_ = preferences.settings;
    destination_ = preferences.destination;
}

void EditorExportState::setShowPanel(bool on)
{
    publishVia<Emission::onChange>(showPanel_, on, notify_.showPanelChanged);
}

void EditorExportState::prepareCurrent(const fs::path& url)
{
    publishVia<Emission::onChange>(inputs_, std::vector<fs::path>{url}, notify_.inputsChanged);
    preparedItems_.reset();
    publishVia<Emission::onChange>(recipeDescription_, std::string("current photograph settings"),
                                   notify_.recipeDescriptionChanged);
    setShowPanel(true);
}

void EditorExportState::prepareItems(std::vector<BatchRenderInput> items)
{
    // The paths are copied out first, because the move below leaves items without its contents.
    std::vector<fs::path> sources;
    for (const BatchRenderInput& item : items)
        sources.push_back(item.source);
    preparedItems_ = std::move(items);
    publishVia<Emission::onChange>(inputs_, std::move(sources), notify_.inputsChanged);
    publishVia<Emission::onChange>(recipeDescription_, std::string("saved settings for each photograph"),
                                   notify_.recipeDescriptionChanged);
    setShowPanel(true);
}

void EditorExportState::started(const ExportSettings& settings, const fs::path& destination, QObject& owner,
                                std::function<void(const std::string&)> saveFailed)
{
    publishVia<Emission::onChange>(settings_, settings, notify_.settingsChanged);
    publishVia<Emission::onChange>(destination_, std::optional<fs::path>(destination),
                                   notify_.destinationChanged);
    try {
        // The save may outlive owner, so the queued call tests this pointer on the GUI thread just
        // before it reports.
        QPointer<QObject> self(&owner);
        store_->save(settings, destination.string(), [self, saveFailed](std::exception_ptr error) {
            if (!error)
                return;
            // Stays empty when the error is not a std::exception; saveFailed is still called.
            std::string message;
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                message = e.what();
            } catch (...) {
            }
            QMetaObject::invokeMethod(
                qApp,
                [self, saveFailed, message] {
                    if (self)
                        saveFailed(message);
                },
                Qt::QueuedConnection);
        });
    } catch (const std::exception& error) {
        saveFailed(error.what());
    }
}

} // namespace orvel
