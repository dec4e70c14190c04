#pragma once

#include "OrvelVideo/editorkit/ControlBinding.h"

#include <QString>
#include <QWidget>
#include <span>
#include <string>
#include <string_view>

class QAbstractButton;
class QButtonGroup;
class QVBoxLayout;

namespace orvel {

class ChoiceComboBox;
class InspectorBindings;
class ParameterRow;

// The body of the optical distortion panel: three tabs (geometry, edge blur,
// chromatic aberrations) over the tool's numbers and choices. The frame
// scale shows as its magnification, 0 … 80, where the recipe stores 100 … 180.
// The shown tab is the panel's own and starts at "Geometry".
class VideoOpticalControls : public QWidget, public BoundControl {
    Q_OBJECT
public:
    explicit VideoOpticalControls(InspectorBindings& bindings, QWidget* parent = nullptr);

    void refresh() override;

    // "Geometry", "Edge blur" or "Chromatic aberrations".
    QString tab() const { return tab_; }
    void setTab(const QString& tab);
    // The tab's button ("Geometry", "Edge blur", "Chrom. Aber.").
    QAbstractButton* tabButton(const QString& tag) const;
    // The row or picker with this title on any tab, or null.
    ParameterRow* row(const QString& title) const;
    ChoiceComboBox* picker(const QString& title) const;

private:
    ParameterRow* opticalParameter(QVBoxLayout& column, const std::string& key, const QString& help);
    ChoiceComboBox* compactPicker(QVBoxLayout& column, const QString& title, const std::string& key,
                                  std::span<const std::string_view> options);
    void showTab();

    InspectorBindings& bindings_;
    QString tab_ = QStringLiteral("Geometry");
    QButtonGroup* tabs_ = nullptr;
    QWidget* geometry_ = nullptr;
    QWidget* edgeBlur_ = nullptr;
    QWidget* chromatic_ = nullptr;
    ParameterRow* anisotropy_ = nullptr;
};

} // namespace orvel
