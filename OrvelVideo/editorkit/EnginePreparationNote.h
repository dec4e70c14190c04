#pragma once

#include <QWidget>

class QLabel;

namespace orvel {

class EngineReadiness;

// A note laid over the bottom of a window's content while the render engine
// gets ready: "Preparing the render engine…" on a raised rounded panel. It
// lets clicks through to what lies beneath, follows its parent's size, and
// goes once the preparation has settled (ready or failed: the views report
// a failure themselves).
class EnginePreparationNote : public QWidget {
    Q_OBJECT
public:
    // Over `parent`; hidden at once when `preparation` has already settled.
    EnginePreparationNote(EngineReadiness& preparation, QWidget* parent);
    // A note over `parent` while `preparation` runs; none (null) when it was
    // never started or has settled.
    static EnginePreparationNote* over(EngineReadiness& preparation, QWidget* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void place();

    QLabel* text_ = nullptr;
};

} // namespace orvel
