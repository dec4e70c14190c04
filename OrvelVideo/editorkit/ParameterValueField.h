#pragma once

#include "OrvelVideo/editorkit/ControlBinding.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <optional>

namespace orvel {

// The texts of parameter values: two decimals in the user's locale, read back
// in the same locale.
namespace ParameterValueText {

// The value with exactly two fraction digits and the locale's grouping.
QString string(double value, const QLocale& locale);
// The text as a number: trimmed, the locale's grouping separators dropped,
// its decimal separator read as ".", then the whole text read by the C
// library's rules in the "C" locale (signs, exponents, hexadecimal forms);
// clamped to [minimum, maximum], not rounded. Nothing for text that is not
// wholly one finite number.
std::optional<double> value(const QString& text, double minimum, double maximum, const QLocale& locale);

} // namespace ParameterValueText

// The small value field of a parameter row: right-aligned digits without a
// frame, showing the bound value in the user's locale (QLocale()). Return or
// leaving the field reads the text, clamps it to the range and writes it when
// it differs from the bound value; the field then shows the stored value
// again. While the user has typed text not yet committed, model changes do not
// replace it; a field that merely holds the focus follows the model, so that
// leaving it later never writes back a value the model has since replaced.
class ParameterValueField : public QLineEdit, public BoundControl {
    Q_OBJECT
public:
    explicit ParameterValueField(QWidget* parent = nullptr);
    ParameterValueField(ControlBinding<double> value, double minimum, double maximum, const QString& label,
                        QWidget* parent = nullptr);
    // Text still being typed is dropped: the binding may not outlive the field.
    ~ParameterValueField() override;

    // A text being typed for the previous binding is committed to it first.
    void setBinding(ControlBinding<double> value);
    void setRange(double minimum, double maximum);
    // The accessible name becomes the label followed by " value".
    void setLabel(const QString& label);
    void refresh() override;
    // Reads the text and writes it, as Return does.
    void commit();
    // The user has typed text that is not committed yet: it belongs to them.
    bool editing() const { return hasFocus() && isModified(); }

    QSize sizeHint() const override { return {57, 18}; }
    QSize minimumSizeHint() const override { return {20, 18}; }

    // Whether the undo or redo key pressed in a field belongs to the window's
    // history rather than the field's own: it does unless the user has typed
    // text there that is not committed yet.
    static bool leavesUndoToWindow(const QLineEdit& field, const QKeyEvent& key);

signals:
    // The user committed a new value (after it was written).
    void edited();

protected:
    bool event(QEvent* event) override;

private:
    QString canonicalText() const;
    void showCanonical();

    ControlBinding<double> binding_;
    double minimum_ = 0;
    double maximum_ = 1;
};

} // namespace orvel
