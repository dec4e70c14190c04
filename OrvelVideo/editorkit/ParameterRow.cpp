/*
 * Lays out a label and a number field on one line with a slider below, all for one bound number.
 * Field and slider each hold their own copy of the binding and write to it themselves; the row
 * only passes on new bindings and refreshes, and connects the two so that neither shows an old
 * value.
 */
#include "OrvelVideo/editorkit/ParameterRow.h"

#include "OrvelVideo/editorkit/EditorTheme.h"
#include "OrvelVideo/editorkit/FilmParameterSlider.h"
#include "OrvelVideo/editorkit/ParameterValueField.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace orvel {

namespace {

// One line of text that scales down to 80 % to fit, then is cut short.
class ShrinkingLabel final : public QWidget {
public:
    ShrinkingLabel(const QString& text, QWidget* parent) : QWidget(parent), text_(text)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        setAccessibleName(text);
    }

    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font());
        return {qCeil(metrics.horizontalAdvance(text_)), qCeil(metrics.height())};
    }
    // A minimum width of 0 lets the layout squeeze the label while the field keeps its fixed size.
    QSize minimumSizeHint() const override { return {0, qCeil(QFontMetricsF(font()).height())}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const QFontMetricsF metrics(font());
        const qreal natural = metrics.horizontalAdvance(text_);
        // Text 100 wide in a width of 90 is scaled by 0.9 and shown whole. In a width of 60 the
        // scale stops at 0.8, and the text is cut to 60 / 0.8 = 75 units, which fill the 60 once
        // scaled. Empty text takes the first branch, so there is no division by zero.
        const qreal scale = natural <= width() ? 1.0 : std::max(0.8, width() / natural);
        painter.translate(0, height() / 2.0);
        painter.scale(scale, scale);
        const qreal room = width() / scale;
        const QString shown = metrics.elidedText(text_, Qt::ElideRight, room);
        painter.setPen(EditorTheme::secondary());
        // The origin is at mid-height, so this baseline centres the text: ascent 12 and descent 4
        // put it 4 below the middle, with 8 on either side.
        painter.drawText(QPointF(0, (metrics.ascent() - metrics.descent()) / 2), shown);
    }

private:
    QString text_;
};

} // namespace

ParameterRow::ParameterRow(const QString& label, ControlBinding<double> value, double minimum, double maximum,
                           double step, const QString& helpText, QWidget* parent)
    : QWidget(parent), label_(label)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    labelView_ = new ShrinkingLabel(label, this);
    labelView_->setFont(EditorTheme::font(13));
    field_ = new ParameterValueField(value, minimum, maximum, label, this);
    field_->setFixedSize(57, 18);
    line->addWidget(labelView_, 1);
    line->addSpacing(2);
    line->addWidget(field_);
    column->addLayout(line);
    slider_ = new FilmParameterSlider(value, minimum, maximum, step, label, this);
    slider_->setFixedHeight(10);
    column->addWidget(slider_);
    setToolTip(helpText.isEmpty() ? label : helpText);
    // Both show the one value: an edit in one shows in the other.
    connect(slider_, &FilmParameterSlider::edited, field_, &ParameterValueField::refresh);
    // The slider's refresh() emits no edited(), so an edit in the field stops there.
    connect(field_, &ParameterValueField::edited, slider_, &FilmParameterSlider::refresh);
}

void ParameterRow::setBinding(ControlBinding<double> value)
{
    // The field takes a copy first; the slider may then take the original by move.
    field_->setBinding(value);
    slider_->setBinding(std::move(value));
}

void ParameterRow::refresh()
{
    field_->refresh();
    slider_->refresh();
}

} // namespace orvel
