#pragma once

#include "OrvelVideo/sharedmodel/PresetItem.h"

#include <QListView>
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;

namespace orvel {

class FilmPopup;
class PresetCardsModel;
class VideoModel;

// The looks of the Films tab: the built-in film presets and the user's looks
// as a two-column grid of cards, each previewed on the active clip, filtered
// by library, film type and a search text; a click applies a look. Its
// header saves the current correction as a look, applies it to every clip,
// imports presets and applies a saved look by name.
class VideoFilmsBrowser : public QWidget {
    Q_OBJECT
public:
    static const QStringList& libraries();
    static const QStringList& filmTypes();

    explicit VideoFilmsBrowser(VideoModel& model, QWidget* parent = nullptr);

    // How a card's preview is asked for; the default asks the model.
    void setThumbnailRequest(std::function<void(const PresetItem&)> request);
    // Asks previews for the cards in view.
    void requestVisibleThumbnails();
    // The same once the events of this turn are handled: after the model has
    // settled a change (a new active clip empties the previews first) and
    // once for many changes.
    void scheduleThumbnailRequests();

    // "<n> looks · <m> color profiles".
    static QString countText(std::size_t looks, int colorProfiles);

    QToolButton* saveLookButton() const { return saveLook_; }
    QToolButton* moreButton() const { return more_; }
    QMenu* moreMenu() const { return menu_; }
    QLineEdit* searchField() const { return search_; }
    QToolButton* clearSearchButton() const { return clear_; }
    FilmPopup* libraryPicker() const { return library_; }
    FilmPopup* filmTypePicker() const { return filmType_; }
    QLabel* countLine() const { return count_; }
    QListView* grid() const { return grid_; }
    const std::vector<PresetItem>& items() const;

    // Applies the look of a card.
    void apply(const PresetItem& item);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refreshItems();
    void refreshHeader();
    void rebuildMenu();

    VideoModel& model_;
    std::function<void(const PresetItem&)> requestThumbnail_;
    QToolButton* saveLook_;
    QToolButton* more_;
    QMenu* menu_;
    QLineEdit* search_;
    QToolButton* clear_;
    FilmPopup* library_;
    FilmPopup* filmType_;
    QLabel* count_;
    PresetCardsModel* cards_;
    QListView* grid_;
    bool requestScheduled_ = false;
};

} // namespace orvel
