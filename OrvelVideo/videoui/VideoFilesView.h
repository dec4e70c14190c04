#pragma once

#include "OrvelVideo/videoui/CardAccessibility.h"

#include <QListView>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <set>
#include <vector>

// moc cannot read <concepts>, which Uuid brings in.
#ifndef Q_MOC_RUN
#include "OrvelCore/support/Uuid.h"
#endif

class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace orvel {

class FilesGridModel;
class SelectionCommandAnchor;
class VideoFolderSidebar;
class VideoModel;
struct VideoClip;

// The grid of clip cards: columns of 205 to 300 points with 12 between them,
// the current card as the focused one, clicks and keys turned into selection
// changes of the model. The cards only draw frames the clips already hold.
// Assistive technology reads each card by the clip's name, valued by its
// length, size and codec, selected with the clip; pressing it is a click,
// and it offers "Edit Clip" as its menu does.
class VideoFilesGrid : public QListView, public AccessibleCards {
    Q_OBJECT
public:
    static constexpr int minimumColumn = 205;
    static constexpr int maximumColumn = 300;
    static constexpr int gap = 12;

    VideoFilesGrid(VideoModel& model, FilesGridModel& cards, QWidget* parent = nullptr);

    // The width of one card for a grid `width` wide.
    static int columnWidth(int width);
    // The clip of a card, or null.
    const VideoClip* clipAt(const QModelIndex& index) const;
    QModelIndex indexOf(const Uuid& id) const;

    // What a click does: `modifiers` as the mouse event gives them.
    std::function<void(const VideoClip&, Qt::KeyboardModifiers)> clicked;
    std::function<void(const VideoClip&)> doubleClicked;
    std::function<void(const VideoClip&)> returnPressed;
    std::function<void(const VideoClip&, const QPoint& globalPosition)> menuRequested;
    // "Edit Clip" asked for without the menu.
    std::function<void(const VideoClip&)> editRequested;

    static inline const QString editClipAction = QStringLiteral("Edit Clip");
    // "00:00:12.480, 3840 by 2160, hvc1".
    static QString accessibleValue(const VideoClip& clip);
    QString cardText(int row, QAccessible::Text kind) const override;
    void addCardState(int row, QAccessible::State& state) const override;
    QStringList cardActionNames(int row) const override;
    void doCardAction(int row, const QString& name) override;

    void updateColumns();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    VideoModel& model_;
    FilesGridModel& cards_;
};

// The Files tab: the folder sidebar, the open folder's title with the search
// field and the edit button, the clip cards or the empty state, and the
// status line. It shows the model's state and hands every action to the
// model.
class VideoFilesView : public QWidget {
    Q_OBJECT
public:
    // How a file is shown in the file manager; the default asks the desktop.
    using Reveal = std::function<void(const std::filesystem::path& file)>;

    explicit VideoFilesView(VideoModel& model, QWidget* parent = nullptr);
    ~VideoFilesView() override;

    void setReveal(Reveal reveal) { reveal_ = std::move(reveal); }

    // "Edit 1 Clip", "Edit 3 Clips".
    static QString editTitle(std::size_t count);

    VideoFolderSidebar* sidebar() const { return sidebar_; }
    QLabel* title() const { return title_; }
    QLabel* subtitle() const { return subtitle_; }
    QLineEdit* searchField() const { return search_; }
    QPushButton* editButton() const { return edit_; }
    QWidget* emptyState() const { return empty_; }
    QLabel* emptyHeading() const { return emptyHeading_; }
    QPushButton* chooseFolderButton() const { return chooseFolder_; }
    QPushButton* openVideosButton() const { return openVideos_; }
    VideoFilesGrid* grid() const { return grid_; }
    QLabel* statusText() const { return status_; }
    QLabel* selectedCount() const { return count_; }
    QProgressBar* progress() const { return progress_; }
    // The context menu of a card, made for that card (the caller owns it).
    QMenu* makeContextMenu(const VideoClip& clip, QWidget* parent);

    // The actions of a card.
    void selectionClick(const VideoClip& clip, Qt::KeyboardModifiers modifiers);
    void editClip(const VideoClip& clip);
    void addToFilmRoll(const VideoClip& clip);
    void selectAllVisible();
    void invertSelection();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refreshFiles();
    void refreshSelection();
    void refreshHeader();
    void refreshStatus();
    void scrollToReturnTarget();

    VideoModel& model_;
    Reveal reveal_;
    VideoFolderSidebar* sidebar_;
    QLabel* title_;
    QLabel* subtitle_;
    QLineEdit* search_;
    QPushButton* edit_;
    QStackedWidget* content_;
    QWidget* empty_;
    QLabel* emptyHeading_;
    QPushButton* chooseFolder_;
    QPushButton* openVideos_;
    FilesGridModel* cards_;
    VideoFilesGrid* grid_;
    QLabel* status_;
    QLabel* count_;
    QProgressBar* progress_;
    SelectionCommandAnchor* selectAll_;
    std::optional<Uuid> scrolledTo_;
};

} // namespace orvel
