#pragma once

#include "OrvelVideo/editorkit/ToolSection.h"

class QLabel;

namespace orvel {

class ChoiceComboBox;
class InspectorBindings;
class ParameterRow;

// The first panel of the correction inspector: the active clip's camera
// encoding, the Apple Log 2 conversion (shown for that encoding only) and
// the five adjustments of the conversion to Rec.709. It has a header like a
// tool panel but no on/off switch; its reset puts the adjustments back and
// keeps the encoding. Every change is one "Input" step.
class VideoInputPanel : public ToolSection {
    Q_OBJECT
public:
    explicit VideoInputPanel(InspectorBindings& bindings, QWidget* parent = nullptr);

    void refresh() override;

    // The controls, once the panel has been opened.
    ChoiceComboBox* encodingPicker() const { return encoding_; }
    ChoiceComboBox* conversionPicker() const { return conversion_; }
    ParameterRow* row(const QString& label) const;

    static constexpr const char* title = "Input → Rec.709";

private:
    void build(QVBoxLayout& column);
    void resetAdjustments();

    InspectorBindings& bindings_;
    ChoiceComboBox* encoding_ = nullptr;
    QLabel* conversionCaption_ = nullptr;
    ChoiceComboBox* conversion_ = nullptr;
    ParameterRow* rolloff_ = nullptr;
};

// A caption line of a panel in the secondary colour.
QLabel* panelCaption(const QString& text, const QFont& font, QWidget* parent = nullptr);

} // namespace orvel
