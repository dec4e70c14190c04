#pragma once

#include "OrvelVideo/editorkit/ParameterEditGestureHost.h"

#include <QWidget>

class QLabel;
class QMenu;
class QPushButton;
class QToolButton;

namespace orvel {

class EditorIconButton;
class StillImage;
class VideoFilmRollView;
class VideoFilmsBrowser;
class VideoModel;
class VideoTransportView;
class VideoViewport;

// The player area of the Films tab: a faint dark fill, the player surface
// with a still of the active clip over it until the player shows a frame,
// the empty state of an empty roll, and "Preparing playback…" in the top
// right corner, which lets clicks through.
class VideoPlayerArea : public QWidget {
    Q_OBJECT
public:
    explicit VideoPlayerArea(VideoModel& model, QWidget* parent = nullptr);

    void refresh();

    VideoViewport* surface() const { return surface_; }
    StillImage* poster() const { return poster_; }
    QWidget* emptyState() const { return emptyState_; }
    QPushButton* chooseVideos() const { return chooseVideos_; }
    QWidget* preparingOverlay() const { return preparing_; }
    QLabel* preparingText() const { return preparingText_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    VideoModel& model_;
    VideoViewport* surface_;
    StillImage* poster_;
    QWidget* emptyState_;
    QPushButton* chooseVideos_;
    QWidget* preparing_;
    QLabel* preparingText_ = nullptr;
};

// The Films tab: the films browser, the player with transport, scopes, Film
// Roll and status bar in the middle, and the inspector on the right. It is
// the host of the parameter sliders' drags inside it, which it reports to the
// model so that one drag is one edit.
class VideoFilmsWorkspace : public QWidget, public ParameterEditGestureHost {
    Q_OBJECT
public:
    explicit VideoFilmsWorkspace(VideoModel& model, QWidget* parent = nullptr);
    ~VideoFilmsWorkspace() override;

    void parameterEditing(bool editing) override;
    void refresh();

    VideoFilmsBrowser* browser() const { return browser_; }
    VideoPlayerArea* playerArea() const { return player_; }
    QWidget* inspectorPlace() const { return inspector_; }
    QWidget* transportPlace() const;
    VideoTransportView* transport() const { return transport_; }
    QWidget* scopesPlace() const { return scopes_; }
    QWidget* filmRollPlace() const;
    VideoFilmRollView* filmRoll() const { return filmRoll_; }
    QLabel* statusName() const { return statusName_; }
    QLabel* statusDetails() const { return statusDetails_; }

    // The Films line under the player: the clip's size, codec, rate and
    // colour space.
    static QString technicalLine(double width, double height, const QString& codec, double fps);

private:
    VideoModel& model_;
    VideoFilmsBrowser* browser_;
    VideoPlayerArea* player_;
    VideoTransportView* transport_;
    QWidget* scopes_;
    VideoFilmRollView* filmRoll_;
    QWidget* inspector_;
    QLabel* statusName_;
    QLabel* statusDetails_;
};

// The editor actions the window header shows in Films: compare, actual size,
// histogram, undo, redo and the menu that copies and pastes edits.
class VideoEditorToolbar : public QWidget {
    Q_OBJECT
public:
    explicit VideoEditorToolbar(VideoModel& model, QWidget* parent = nullptr);

    void refresh();

    EditorIconButton* compare() const { return compare_; }
    EditorIconButton* actualSize() const { return actualSize_; }
    EditorIconButton* histogram() const { return histogram_; }
    EditorIconButton* undo() const { return undo_; }
    EditorIconButton* redo() const { return redo_; }
    QToolButton* editsButton() const { return edits_; }
    QMenu* editsMenu() const { return menu_; }

private:
    VideoModel& model_;
    EditorIconButton* compare_;
    EditorIconButton* actualSize_;
    EditorIconButton* histogram_;
    EditorIconButton* undo_;
    EditorIconButton* redo_;
    QToolButton* edits_;
    QMenu* menu_;
    QAction* copy_;
    QAction* pasteCurrent_;
    QAction* pasteAll_;
    QAction* applyAll_;
    QAction* clear_;
};

} // namespace orvel
