#pragma once

#include <QWidget>

#include <filesystem>
#include <functional>
#include <optional>

class QVBoxLayout;

namespace orvel {

class FolderTreeModel;

// The expandable folder tree of the library sidebar: one row per visible
// row of the tree model, with a disclosure control (its space kept when the
// folder cannot expand), the folder's symbol and name, a busy indicator while
// it is listed, the current folder highlighted and a context menu.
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

    void setCurrent(std::optional<std::filesystem::path> current);

    // The row widgets, in order (rebuilt whenever the model's rows change).
    QList<QWidget*> rowWidgets() const;
    // The titles and enabled states of the row's menu.
    QMenu* makeMenu(int row, QWidget* parent);

    static int leadingInset(int depth) { return depth * indentStep + margin; }

private:
    void rebuild();

    FolderTreeModel& tree_;
    std::optional<std::filesystem::path> current_;
    std::function<void(const std::filesystem::path&)> open_;
    std::function<void(const std::filesystem::path&)> favorite_;
    std::function<bool(const std::filesystem::path&)> isFavorite_;
    QVBoxLayout* rows_ = nullptr;
};

} // namespace orvel
