#pragma once

#include <QString>
#include <initializer_list>

class QGroupBox;
class QLabel;
class QFormLayout;
class QHBoxLayout;
class QVBoxLayout;
class QWidget;

namespace orvel::settingsform {

// A help or status line: callout size, secondary colour, wrapping.
QLabel* helpLine(const QString& text, QWidget* parent = nullptr);

// A titled section of a settings form with a form layout inside.
QGroupBox* section(const QString& title, QFormLayout** form, QWidget* parent = nullptr);

// A row of controls from the leading edge, vertically centred.
QHBoxLayout* leadingRow(std::initializer_list<QWidget*> widgets);

// A tab page: a scroll area whose content stacks sections from the top.
QWidget* page(QVBoxLayout** content);

} // namespace orvel::settingsform
