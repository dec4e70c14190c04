#include "OrvelVideo/libraryui/FilesFolderTree.h"

#include "OrvelVideo/libraryui/FileManagerReveal.h"
#include "OrvelVideo/libraryui/FilesStyle.h"
#include "OrvelVideo/photoui/BusyIndicator.h"
#include "OrvelVideo/sharedmodel/FolderTreeModel.h"
#include "OrvelVideo/videoui/EditorTheme.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

namespace orvel {

namespace {

// The disclosure chevron: invisible and disabled when the row cannot expand,
// but always 15 × 26.
class DisclosureButton final : public QAbstractButton {
public:
    DisclosureButton(const FolderTreeRow& row, QWidget* parent) : QAbstractButton(parent), row_(row)
    {
        setFixedSize(15, FilesFolderTree::rowHeight);
        setEnabled(row.canExpand);
        setFocusPolicy(Qt::NoFocus);
        setAccessibleName(QString::fromStdString((row.expanded ? "Collapse " : "Expand ") + row.node.name));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!row_.canExpand)
            return;
        QPainter painter(this);
        EditorTheme::drawSymbol(
            painter, rect(), row_.expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
            FilesStyle::secondary(), 8);
    }

private:
    FolderTreeRow row_;
};

// The folder's symbol and name, the whole row clickable.
class FolderButton final : public QAbstractButton {
public:
    FolderButton(const FolderTreeRow& row, QWidget* parent) : QAbstractButton(parent), row_(row)
    {
        setFixedHeight(FilesFolderTree::rowHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFocusPolicy(Qt::NoFocus);
        setText(QString::fromStdString(row.node.name));
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addStretch();
        if (row.loading) {
            auto* busy = new BusyIndicator(12, this);
            busy->setObjectName("loading");
            layout->addWidget(busy, 0, Qt::AlignVCenter);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        EditorTheme::drawSymbol(painter, QRectF(0, 0, 14, height()),
                                row_.depth == 0 ? QStringLiteral("internaldrive") : QStringLiteral("folder"),
                                FilesStyle::secondary(), 11);
        painter.setPen(FilesStyle::text());
        const int left = 14 + 7;
        const int available = width() - left - (row_.loading ? 18 : 0);
        painter.drawText(QRect(left, 0, available, height()), Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(text(), Qt::ElideMiddle, available));
    }

private:
    FolderTreeRow row_;
};

// One row: insets, highlight and menu.
class TreeRow final : public QWidget {
public:
    TreeRow(FilesFolderTree& tree, int index, const FolderTreeRow& row, bool current)
        : QWidget(&tree), tree_(tree), index_(index), current_(current)
    {
        setToolTip(QString::fromStdString(row.node.url.string()));
        setProperty("rowID", QString::fromStdString(row.id()));
        setProperty("highlighted", current);
        setFixedHeight(FilesFolderTree::rowHeight);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(FilesFolderTree::leadingInset(row.depth), 0, 8, 0);
        layout->setSpacing(4);
        disclosure = new DisclosureButton(row, this);
        folder = new FolderButton(row, this);
        layout->addWidget(disclosure);
        layout->addWidget(folder);
    }

    DisclosureButton* disclosure;
    FolderButton* folder;

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!current_)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 4, 4);
        painter.fillPath(path, QColor(255, 255, 255, 20));
    }
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        auto* menu = tree_.makeMenu(index_, this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPos());
    }

private:
    FilesFolderTree& tree_;
    int index_;
    bool current_;
};

} // namespace

FilesFolderTree::FilesFolderTree(FolderTreeModel& tree, std::optional<std::filesystem::path> current,
                                 std::function<void(const std::filesystem::path&)> open,
                                 std::function<void(const std::filesystem::path&)> favorite,
                                 std::function<bool(const std::filesystem::path&)> isFavorite,
                                 QWidget* parent)
    : QWidget(parent), tree_(tree), current_(std::move(current)), open_(std::move(open)),
      favorite_(std::move(favorite)), isFavorite_(std::move(isFavorite))
{
    rows_ = new QVBoxLayout(this);
    rows_->setContentsMargins(margin, 0, margin, 0);
    rows_->setSpacing(0);
    connect(&tree_, &FolderTreeModel::rowsChanged, this, &FilesFolderTree::rebuild);
    rebuild();
}

void FilesFolderTree::setCurrent(std::optional<std::filesystem::path> current)
{
    if (current == current_)
        return;
    current_ = std::move(current);
    rebuild();
}

QList<QWidget*> FilesFolderTree::rowWidgets() const
{
    QList<QWidget*> out;
    for (int i = 0; i < rows_->count(); ++i)
        if (auto* widget = rows_->itemAt(i)->widget())
            out << widget;
    return out;
}

QMenu* FilesFolderTree::makeMenu(int row, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    if (row < 0 || row >= tree_.rows().size())
        return menu;
    const auto url = tree_.rows()[row].node.url;
    menu->addAction(QStringLiteral("Open Folder"), this, [this, url] { open_(url); });
    menu->addAction(isFavorite_(url) ? QStringLiteral("Remove from Favorites")
                                     : QStringLiteral("Add to Favorites"),
                    this, [this, url] { favorite_(url); });
    menu->addAction(QStringLiteral("Show in File Manager"), this, [url] { showInFileManager({url}); });
    return menu;
}

void FilesFolderTree::rebuild()
{
    // A row's own click may have led here: its widgets go once it returns.
    while (auto* item = rows_->takeAt(0)) {
        if (auto* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const auto& rows = tree_.rows();
    for (int i = 0; i < rows.size(); ++i) {
        const auto row = rows[i];
        auto* widget = new TreeRow(*this, i, row, current_ && *current_ == row.node.url);
        connect(widget->disclosure, &QAbstractButton::clicked, this,
                [this, node = row.node] { tree_.toggle(node); });
        connect(widget->folder, &QAbstractButton::clicked, this, [this, url = row.node.url] { open_(url); });
        rows_->addWidget(widget);
    }
    // Rows stay 26 points apart in a taller tree.
    rows_->addStretch();
}

} // namespace orvel
