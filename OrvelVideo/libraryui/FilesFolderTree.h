#pragma once

#include <QWidget>

#include <QPointer>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>

class QScrollBar;

namespace orvel {

class FolderTreeModel;

// The expandable folder tree of the library sidebar: one row per visible
// row of the tree model, with a disclosure control (its space kept when the
// folder cannot expand), the folder's symbol and name, a busy indicator while
// it is listed, the current folder highlighted and a context menu. Row
// widgets are made only for the rows near the part of the tree in view.
class FilesFolderTree : public QWidget {
    Q_OBJECT
public:
    static constexpr int margin = 5;
    static constexpr int indentStep = 12;
    static constexpr int rowHeight = 26;

    FilesFolderTree(FolderTreeModel& tree, std::optional<std::filesystem::path> current,
                    std::function<void(const std::filesystem::path&)> open,
                    std::function<void(const std::filesystem::path&)> favorite,
                    std::function<bool(const std::filesystem::path&)> isFavorite, QWidget* parent = nullptr);

    // A new current folder is scrolled into view once the tree holds its
    // row (the tree opens along its path as its parents are listed).
    void setCurrent(std::optional<std::filesystem::path> current);

    // The row widgets that exist, in order (made again whenever the model's
    // rows or the current folder change, and as the tree scrolls).
    QList<QWidget*> rowWidgets() const;
    // Rows made beyond those in view, above and below.
    static constexpr int spareRows = 10;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The titles and enabled states of the row's menu.
    QMenu* makeMenu(int row, QWidget* parent);

    static int leadingInset(int depth) { return depth * indentStep + margin; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Drops every row widget and makes those in view again.
    void rebuild();
    // Makes the rows in view that do not exist yet and drops those far out.
    void placeRows();
    void followScrolling();
    // Scrolls the current folder's row into view when one is waiting to be.
    void revealCurrent();
    // Moves the enclosing list to the scroll value the reveal asked for, as
    // soon as its range reaches it.
    void scrollToTarget();

    FolderTreeModel& tree_;
    std::optional<std::filesystem::path> current_;
    std::function<void(const std::filesystem::path&)> open_;
    std::function<void(const std::filesystem::path&)> favorite_;
    std::function<bool(const std::filesystem::path&)> isFavorite_;
    std::map<int, QWidget*> live_; // row index -> its widget
    QPointer<QScrollBar> scrolling_;
    bool revealPending_ = false;
    std::optional<int> scrollTarget_;
};

} // namespace orvel
