#include "OrvelVideo/photoui/SnapshotBrowser.h"
#include "OrvelVideo/photoui/PhotoWindowWidgets.h"

#include "OrvelVideo/editorkit/EditorIconButton.h"
#include "OrvelVideo/editorkit/EditorTheme.h"
#include "OrvelVideo/editorkit/VideoWidgets.h"
#include "OrvelVideo/photomodel/EditorModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace orvel {

namespace {

// A snapshot's picture, filling the row's width, or the placeholder.
class SnapshotPicture : public QAbstractButton {
public:
    explicit SnapshotPicture(QWidget* parent) : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void setPicture(const QImage& image)
    {
        if (image.cacheKey() == image_.cacheKey() && image.isNull() == image_.isNull())
            return;
        image_ = image;
        // The row takes the picture's shape at once: a picture that arrives
        // after the row was laid out is not squeezed into the placeholder.
        if (width() > 0)
            setFixedHeight(heightForWidth(width()));
        updateGeometry();
        update();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        if (image_.isNull() || image_.width() == 0)
            return SnapshotBrowser::placeholderHeight;
        return std::max(1, width * image_.height() / image_.width());
    }
    QSize sizeHint() const override { return {240, heightForWidth(240)}; }
    void resizeEvent(QResizeEvent*) override { setFixedHeight(heightForWidth(width())); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (image_.isNull())
            painter.fillRect(rect(), EditorTheme::panel().lighter(115));
        else
            painter.drawImage(QRectF(rect()), image_);
    }

private:
    QImage image_;
};

} // namespace

SnapshotBrowser::SnapshotBrowser(EditorModel& model, QWidget* parent) : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("snapshotBrowser"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new RoundedPanel(EditorTheme::raised(), 0);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(12, 12, 12, 12);
    headerRow->addWidget(themed(QStringLiteral("Snapshots"), 13, QFont::Medium));
    headerRow->addStretch(1);
    auto* add = new EditorIconButton(QStringLiteral("plus.square"),
                                     QStringLiteral("Save current adjustments as a snapshot"),
                                     [this] { model_.addSnapshot(); });
    add->setAccessibleName(QStringLiteral("Add snapshot"));
    add_ = add;
    headerRow->addWidget(add_);
    column->addWidget(header);

    stack_ = new QStackedWidget;
    empty_ = new QWidget;
    auto* emptyColumn = new QVBoxLayout(empty_);
    emptyColumn->setContentsMargins(24, 24, 24, 24);
    emptyColumn->setSpacing(10);
    auto* symbol = new QLabel;
    symbol->setPixmap(EditorTheme::icon(QStringLiteral("square.stack")).pixmap(27, 27));
    symbol->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(symbol);
    auto* title = themed(QStringLiteral("Keep a version"), 13, QFont::Medium);
    title->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(title);
    auto* hint = themed(QStringLiteral("Save your current look and return to it while exploring."), 11,
                        QFont::Normal, EditorTheme::secondary());
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    emptyColumn->addWidget(hint);
    emptyAdd_ = new QPushButton(QStringLiteral("Add Snapshot"));
    connect(emptyAdd_, &QPushButton::clicked, this, [this] { model_.addSnapshot(); });
    emptyColumn->addWidget(emptyAdd_, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(1);
    stack_->addWidget(empty_);

    scroll_ = new QScrollArea;
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    auto* list = new QWidget;
    list->setAutoFillBackground(false);
    rows_ = new QVBoxLayout(list);
    rows_->setContentsMargins(10, 10, 10, 10);
    rows_->setSpacing(12);
    rows_->addStretch(1);
    scroll_->setWidget(list);
    stack_->addWidget(scroll_);
    column->addWidget(stack_, 1);

    for (auto signal : {&EditorModel::snapshotsChanged, &EditorModel::originalChanged})
        connect(&model_, signal, this, &SnapshotBrowser::refresh);
    refresh();
}

bool SnapshotBrowser::showsEmptyState() const
{
    return stack_->currentWidget() == empty_;
}

QWidget* SnapshotBrowser::row(const std::string& id) const
{
    const auto it = rowByID_.find(id);
    return it == rowByID_.end() ? nullptr : it->second;
}

QAbstractButton* SnapshotBrowser::restoreButton(const std::string& id) const
{
    QWidget* r = row(id);
    return r ? r->findChild<QAbstractButton*>(QStringLiteral("restore")) : nullptr;
}

QAbstractButton* SnapshotBrowser::deleteButton(const std::string& id) const
{
    QWidget* r = row(id);
    return r ? r->findChild<QAbstractButton*>(QStringLiteral("delete")) : nullptr;
}

void SnapshotBrowser::refresh()
{
    const bool hasPhoto = !model_.original().isNull();
    setEnabledIfChanged(add_, hasPhoto);
    setEnabledIfChanged(emptyAdd_, hasPhoto);
    const auto& snapshots = model_.snapshots();
    stack_->setCurrentWidget(snapshots.empty() ? empty_ : static_cast<QWidget*>(scroll_));

    std::map<std::string, QWidget*> next;
    int position = 0;
    for (const SnapshotItem& snapshot : snapshots) {
        QWidget* r = row(snapshot.id);
        if (!r) {
            r = new QWidget;
            auto* rowColumn = new QVBoxLayout(r);
            rowColumn->setContentsMargins(0, 0, 0, 0);
            rowColumn->setSpacing(6);
            auto* picture = new SnapshotPicture(r);
            picture->setObjectName(QStringLiteral("restore"));
            const std::string id = snapshot.id;
            connect(picture, &QAbstractButton::clicked, this, [this, id] { model_.restoreSnapshot(id); });
            rowColumn->addWidget(picture);
            auto* line = new QHBoxLayout;
            auto* name = themed(QString(), 11, QFont::Normal);
            name->setObjectName(QStringLiteral("name"));
            line->addWidget(name);
            line->addStretch(1);
            auto* trash = new EditorIconButton(QStringLiteral("trash"), QString(),
                                               [this, id] { model_.deleteSnapshot(id); });
            trash->setObjectName(QStringLiteral("delete"));
            line->addWidget(trash);
            rowColumn->addLayout(line);
        }
        const QString name = QString::fromStdString(snapshot.name);
        auto* picture =
            static_cast<SnapshotPicture*>(r->findChild<QAbstractButton*>(QStringLiteral("restore")));
        picture->setPicture(snapshot.thumbnail);
        picture->setAccessibleName(QStringLiteral("Restore ") + name);
        setTextIfChanged(r->findChild<QLabel*>(QStringLiteral("name")), name);
        auto* trash =
            static_cast<EditorIconButton*>(r->findChild<QAbstractButton*>(QStringLiteral("delete")));
        trash->setLabel(QStringLiteral("Delete ") + name);
        if (rows_->indexOf(r) != position) {
            rows_->removeWidget(r);
            rows_->insertWidget(position, r);
        }
        next[snapshot.id] = r;
        ++position;
    }
    for (auto& [id, r] : rowByID_) {
        if (!next.contains(id))
            r->deleteLater();
    }
    for (auto& [id, r] : rowByID_) {
        if (!next.contains(id)) {
            rows_->removeWidget(r);
            r->hide();
        }
    }
    rowByID_ = std::move(next);
}

void SnapshotBrowser::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 12, 12);
    painter.fillPath(shape, EditorTheme::panel());
}

} // namespace orvel
