#pragma once

#include "OrvelVideo/editorkit/EditorTheme.h"

#include <QColor>
#include <QLabel>
#include <QWidget>

namespace orvel {

// A one-line label that keeps its whole text and draws what fits, cut short
// at `mode` (the end for status texts, the middle for file names); the whole
// text is its accessible name.
class ElidedLabel : public QWidget {
public:
    explicit ElidedLabel(Qt::TextElideMode mode = Qt::ElideRight, QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return text_; }
    void setColor(const QColor& color);
    // The text as drawn at the current width.
    QString displayedText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QColor color_;
    Qt::TextElideMode mode_;
};

// A thin vertical line between groups of a bar.
class BarDivider : public QWidget {
public:
    explicit BarDivider(int height, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A label in the editor's font at `size` and `weight`, in `colour`.
QLabel* themed(const QString& text, int size, QFont::Weight weight,
               const QColor& colour = EditorTheme::primary());

} // namespace orvel
