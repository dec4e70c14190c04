#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QAbstractButton;
class QLabel;

namespace orvel {

class VideoModel;
struct PresetItem;
struct Rgba8Image;
struct VideoClip;
struct VideoLook;

// A plain area filled with one colour in a rounded rectangle; its layout
// holds what sits on it.
class RoundedPanel : public QWidget {
public:
    RoundedPanel(const QColor& fill, qreal radius, QWidget* parent = nullptr);
    void setFill(const QColor& fill);
    const QColor& fill() const { return fill_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fill_;
    qreal radius_;
};

// An image scaled to fit the widget with its aspect ratio kept (letterboxed
// on nothing: what is behind shows around it), or filling it, cropped.
class StillImage : public QWidget {
public:
    explicit StillImage(QWidget* parent = nullptr);
    void setImage(const QImage& image);
    const QImage& image() const { return image_; }
    void setFill(bool fill) { fill_ = fill; }
    // Where the image lands in `box` when fitted.
    static QRectF fitted(const QSizeF& image, const QRectF& box);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
    bool fill_ = false;
};

// A contact frame as an image (null for none).
QImage thumbnailImage(const std::shared_ptr<const Rgba8Image>& frame);

// The rows of a painted list or grid: values with what each says for a
// role (its display and accessible texts).
template <class T> class ValueListModel : public QAbstractListModel {
public:
    explicit ValueListModel(std::function<QVariant(const T&, int role)> describe)
        : describe_(std::move(describe))
    {
    }

    std::vector<T> rows;

    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(rows.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= int(rows.size()))
            return {};
        return describe_(rows[std::size_t(index.row())], role);
    }
    const T* at(int row) const
    {
        return row >= 0 && row < int(rows.size()) ? &rows[std::size_t(row)] : nullptr;
    }
    void reset(std::vector<T> next)
    {
        beginResetModel();
        rows = std::move(next);
        endResetModel();
    }

private:
    std::function<QVariant(const T&, int)> describe_;
};

// A fixed-size area that a later view of the workspace fills; it draws
// nothing but keeps the place of that view in the layout.
class ViewPlace : public QWidget {
public:
    ViewPlace(const QString& name, QWidget* parent = nullptr);
};

// Property setters that change a widget only when the value differs, so a
// refresh from the model leaves focus, cursor and scroll positions alone.
void setTextIfChanged(QLabel* label, const QString& text);
void setVisibleIfChanged(QWidget* widget, bool visible);
void setEnabledIfChanged(QWidget* widget, bool enabled);

// A label in `font` and `colour`.
QLabel* colouredLabel(const QString& text, const QFont& font, const QColor& colour,
                      QWidget* parent = nullptr);

// A number with fixed decimals, never in the user's numeric locale.
QString fixedDecimals(double value, int decimals);

// "<width> × <height>", fractions dropped.
QString pixelSizeText(double width, double height);

} // namespace orvel
