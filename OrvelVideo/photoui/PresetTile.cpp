#include "OrvelVideo/photoui/PresetTile.h"

#include "OrvelVideo/editorkit/EditorTheme.h"
#include "OrvelVideo/photomodel/EditorModel.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace orvel {

namespace {

// The thumbnail button: drawn entirely by the tile's state.
class PresetPicture : public QAbstractButton {
public:
    explicit PresetPicture(PresetTile& tile) : QAbstractButton(&tile), tile_(tile)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }
    void paintEvent(QPaintEvent*) override;

private:
    PresetTile& tile_;
};

// The heart: filled and accent-coloured for a favourite.
class HeartButton : public QAbstractButton {
public:
    HeartButton(PresetTile& tile, std::function<bool()> favorite)
        : QAbstractButton(&tile), favorite_(std::move(favorite))
    {
        setFixedSize(14, 14);
        setFocusPolicy(Qt::TabFocus);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const bool on = favorite_();
        EditorTheme::drawSymbol(painter, QRectF(rect()), on ? QStringLiteral("heart.fill") : QStringLiteral("heart"),
                                on ? EditorTheme::accent() : QColor(120, 120, 120), 10);
    }

private:
    std::function<bool()> favorite_;
};

} // namespace

PresetTile::PresetTile(EditorModel& model, PresetItem preset, QWidget* parent)
    : QWidget(parent), model_(model), preset_(std::move(preset))
{
    apply_ = new PresetPicture(*this);
    name_ = new QLabel(this);
    name_->setFont(EditorTheme::font(10));
    name_->setWordWrap(true);
    name_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette palette = name_->palette();
    palette.setColor(QPalette::WindowText, EditorTheme::secondary());
    name_->setPalette(palette);
    heart_ = new HeartButton(*this, [this] { return isFavorite(); });
    connect(apply_, &QAbstractButton::clicked, this, [this] { model_.applyPreset(preset_); });
    connect(heart_, &QAbstractButton::clicked, this, [this] { model_.toggleFavorite(preset_.id); });
    setPreset(preset_);
}

void PresetTile::setPreset(PresetItem preset)
{
    preset_ = std::move(preset);
    const QString name = QString::fromStdString(preset_.name);
    apply_->setToolTip(QStringLiteral("Apply ") + name);
    apply_->setAccessibleName(QStringLiteral("Apply film ") + name);
    name_->setText(name);
    refresh();
}

int PresetTile::heightFor(int width, double aspect)
{
    return int(std::lround(width / std::max(aspect, 0.01))) + gap + captionHeight;
}

bool PresetTile::isSelected() const
{
    return model_.selectedPresetID() == preset_.id;
}

bool PresetTile::isFavorite() const
{
    return model_.favoriteIDs().contains(preset_.id);
}

QImage PresetTile::picture() const
{
    if (auto it = model_.thumbnails().find(preset_.id); it != model_.thumbnails().end() && !it->second.isNull())
        return it->second;
    return model_.original();
}

QString PresetTile::pictureKind() const
{
    if (auto it = model_.thumbnails().find(preset_.id); it != model_.thumbnails().end() && !it->second.isNull())
        return QStringLiteral("thumbnail");
    if (!model_.original().isNull())
        return QStringLiteral("original");
    return QStringLiteral("symbol");
}

void PresetTile::refresh()
{
    const QString name = QString::fromStdString(preset_.name);
    heart_->setAccessibleName((isFavorite() ? QStringLiteral("Remove ") : QStringLiteral("Add ")) + name +
                              QStringLiteral(" favorite"));
    apply_->update();
    heart_->update();
}

void PresetTile::resizeEvent(QResizeEvent*)
{
    const int pictureHeight = height() - gap - captionHeight;
    apply_->setGeometry(0, 0, width(), pictureHeight);
    const int top = pictureHeight + gap;
    heart_->move(width() - heart_->width(), top);
    name_->setGeometry(0, top, width() - heart_->width() - 3, captionHeight);
}

void PresetPicture::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath shape;
    shape.addRoundedRect(box, 5, 5);
    painter.save();
    painter.setClipPath(shape);
    painter.fillRect(box, EditorTheme::panel());
    const QImage picture = tile_.picture();
    if (!picture.isNull()) {
        QSizeF size = QSizeF(picture.size()).scaled(box.size(), Qt::KeepAspectRatio);
        QRectF target(QPointF(0, 0), size);
        target.moveCenter(box.center());
        painter.drawImage(target, picture);
    } else {
        EditorTheme::drawSymbol(painter, box, QStringLiteral("photo"), QColor(89, 89, 89), 22);
    }
    if (tile_.isSelected()) {
        const QRectF mark(box.right() - 6 - 16, box.top() + 6, 16, 16);
        painter.setBrush(Qt::white);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(mark.adjusted(3, 3, -3, -3));
        EditorTheme::drawSymbol(painter, mark, QStringLiteral("checkmark.circle.fill"), EditorTheme::accent(), 16);
    }
    painter.restore();
    painter.setPen(QPen(tile_.isSelected() ? EditorTheme::accent() : QColor(Qt::transparent), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}

} // namespace orvel
