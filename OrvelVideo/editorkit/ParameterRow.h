#pragma once

#include "OrvelVideo/editorkit/ControlBinding.h"

#include <QWidget>

namespace orvel {

class FilmParameterSlider;
class ParameterValueField;

// One numeric parameter: its label and value field on one line, a slider
// under them. The label shrinks to 80 % before it is cut short; the tooltip
// is the help text, or the label without one.
class ParameterRow : public QWidget, public BoundControl {
    Q_OBJECT
public:
    ParameterRow(const QString& label, ControlBinding<double> value, double minimum, double maximum,
                 double step, const QString& helpText = {}, QWidget* parent = nullptr);

    void setBinding(ControlBinding<double> value);
    void refresh() override;

    const QString& label() const { return label_; }
    QWidget* labelView() const { return labelView_; }
    ParameterValueField* field() const { return field_; }
    FilmParameterSlider* slider() const { return slider_; }

private:
    QString label_;
    QWidget* labelView_ = nullptr;
    ParameterValueField* field_ = nullptr;
    FilmParameterSlider* slider_ = nullptr;
};

} // namespace orvel
