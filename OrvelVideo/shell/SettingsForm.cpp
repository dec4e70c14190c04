/*
 * Builds the widgets and layouts that settings pages are put together from. page() and section()
 * return the outer widget and hand back through a pointer, which must not be null, the layout the
 * caller fills. Widgets made without a parent, and the row from leadingRow(), belong to the caller
 * until they are placed in a layout or parent.
 */
#include "OrvelVideo/shell/SettingsForm.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace orvel::settingsform {

namespace {

constexpr int calloutPixelSize = 12;

} // namespace

QLabel* helpLine(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    // Shown as written, so a path or message containing "<" is not taken for markup.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(calloutPixelSize);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QGroupBox* section(const QString& title, QFormLayout** form, QWidget* parent)
{
    auto* box = new QGroupBox(title, parent);
    *form = new QFormLayout(box);
    // Pickers keep their natural width, as in a settings form; texts that may
    // be long (paths) ask for the room.
    (*form)->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    (*form)->setRowWrapPolicy(QFormLayout::DontWrapRows);
    return box;
}

QHBoxLayout* leadingRow(std::initializer_list<QWidget*> widgets)
{
    auto* row = new QHBoxLayout;
    for (QWidget* widget : widgets)
        row->addWidget(widget, 0, Qt::AlignVCenter);
    // The stretch takes the spare width; without it the controls would spread across the row.
    row->addStretch();
    return row;
}

QWidget* page(QVBoxLayout** content)
{
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget;
    *content = new QVBoxLayout(inner);
    // The layout is already on inner, as QScrollArea needs it to be before this call, which also
    // passes ownership of inner to the scroll area.
    scroll->setWidget(inner);
    return scroll;
}

} // namespace orvel::settingsform
