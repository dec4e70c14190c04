#pragma once

#include "OrvelVideo/videoui/CardAccessibility.h"

#include <QListView>
#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;

namespace orvel {

class FolderRowsModel;
class FolderTreeModel;
class VideoModel;
struct FolderTreeRow;

// The folder tree's rows: a chevron that expands or collapses a folder and
// the folder's name, which opens it in the grid. Rows are painted; the open
// folder's row sits on a faint white field. Assistive technology reads each
// row as "Open folder " and the name, selected while it is the open folder,
// expanded or collapsed when it has sub-folders; pressing it opens the
// folder, and "Expand" or "Collapse" does what the chevron does.
class VideoFolderList : public QListView, public AccessibleCards {
    Q_OBJECT
public:
    static inline const QString expandAction = QStringLiteral("Expand");
    static inline const QString collapseAction = QStringLiteral("Collapse");

    static constexpr int rowHeight = 28;
    static constexpr int treePadding = 5;

    VideoFolderList(VideoModel& model, FolderTreeModel& tree, QWidget* parent = nullptr);

    // Where the chevron of a row at `depth` sits, in the row's own
    // coordinates (x from the list's inner edge, without the tree padding).
    static QRect chevronRect(int depth);
    // The row rectangle of row `row`, in viewport coordinates.
    QRect rowRect(int row) const;
    const FolderTreeRow* rowAt(int row) const;
    bool isCurrent(const FolderTreeRow& row) const;

    void refresh();

    QString cardText(int row, QAccessible::Text kind) const override;
    void addCardState(int row, QAccessible::State& state) const override;
    QStringList cardActionNames(int row) const override;
    void doCardAction(int row, const QString& name) override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void open(const FolderTreeRow& row);

    VideoModel& model_;
    FolderTreeModel& tree_;
    FolderRowsModel* rows_;
};

// The left column of the Files tab: the folder chooser, a small toolbar
// (parent folder, list again, open single clips), the folder tree and a
// footer with the application's name and version.
class VideoFolderSidebar : public QWidget {
    Q_OBJECT
public:
    VideoFolderSidebar(VideoModel& model, FolderTreeModel& tree, QWidget* parent = nullptr);

    QToolButton* chooseFolderButton() const { return choose_; }
    QToolButton* upButton() const { return up_; }
    QToolButton* refreshButton() const { return refresh_; }
    QPushButton* openVideosButton() const { return openVideos_; }
    VideoFolderList* list() const { return list_; }
    QLabel* footer() const { return footer_; }

    static QString footerText();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    VideoModel& model_;
    QWidget* header_ = nullptr;
    QToolButton* choose_;
    QToolButton* up_;
    QToolButton* refresh_;
    QPushButton* openVideos_;
    VideoFolderList* list_;
    QLabel* footer_;
};

} // namespace orvel
