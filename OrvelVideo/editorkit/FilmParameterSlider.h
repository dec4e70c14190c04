#pragma once

#include "OrvelVideo/editorkit/ControlAccessibility.h"
#include "OrvelVideo/editorkit/ControlBinding.h"
#include "OrvelVideo/editorkit/ParameterEditGestureHost.h"

#include <QWidget>
#include <memory>

namespace orvel {

// The editor's parameter slider: a thin track, an accent fill from zero (or
// the nearer end of the range) to the value, and an 8-pixel knob. Dragged
// values are rounded to the step and clamped to the range before they are
// written, and a value equal to the bound one is not written.
//
// A press begins a drag at the host found among the parents (see
// ParameterEditGestureHost), jumps to the pointer and follows it; the drag
// ends once: on release, or when the slider is hidden, disabled, destroyed
// or loses the mouse. Arrow keys step the value without a drag.
class FilmParameterSlider : public QWidget, public BoundControl, public AccessibleValueSource {
    Q_OBJECT
public:
    explicit FilmParameterSlider(QWidget* parent = nullptr);
    FilmParameterSlider(ControlBinding<double> value, double minimum, double maximum, double step,
                        const QString& label, QWidget* parent = nullptr);
    ~FilmParameterSlider() override;

    void setBinding(ControlBinding<double> value);
    void setRange(double minimum, double maximum);
    void setStep(double step);
    void setLabel(const QString& label);
    void refresh() override;

    double value() const { return shown_; }
    double minimum() const { return minimum_; }
    double maximum() const { return maximum_; }
    double step() const { return step_; }
    bool dragging() const { return dragging_; }

    // `raw` rounded to the step (steps of 0.000001 when the step is smaller;
    // halves away from zero), then clamped to [minimum, maximum].
    static double rounded(double raw, double minimum, double maximum, double step);
    // The value under a horizontal position, before rounding.
    double valueAt(double x) const;
    // The track's horizontal position of a value.
    double positionOf(double value) const;

    QSize sizeHint() const override { return {120, 10}; }
    QSize minimumSizeHint() const override { return {20, 10}; }

    // The knob rectangle's width; the track stops half of it short of each end.
    static constexpr double knobWidth = 10;

    // A slider with the value as text and as a number, stepped by the
    // increase and decrease actions as by the arrow keys.
    QAccessible::Role accessibleRole() const override { return QAccessible::Slider; }
    QString accessibleValueText() const override;
    QStringList accessibleActionNames() const override;
    void doAccessibleAction(const QString& name) override;
    std::optional<Number> accessibleNumber() const override;
    void setAccessibleNumber(double value) override;

signals:
    // The user changed the value (after it was written).
    void edited();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    // The slider's action: a new raw value from the pointer or a key.
    void changed(double raw);
    void endDrag();
    double increment() const;

    ControlBinding<double> binding_;
    double minimum_ = 0;
    double maximum_ = 1;
    double step_ = 0;
    double shown_ = 0;
    bool dragging_ = false;
    std::unique_ptr<ParameterEditGestureHost::Gesture> gesture_;
};

} // namespace orvel
