#pragma once

#include <QAbstractButton>
#include <functional>

namespace orvel {

// A square toolbar button showing a symbol: white on a faint white square
// while selected, the primary colour otherwise, and at 35 % opacity, taking
// no clicks, while disabled. The label is its tooltip and accessible name.
class EditorIconButton : public QAbstractButton {
    Q_OBJECT
public:
    EditorIconButton(const QString& symbol, const QString& label, std::function<void()> action,
                     QWidget* parent = nullptr);

    void setSymbol(const QString& symbol);
    void setLabel(const QString& label);
    void setSelected(bool selected);
    void setDisabled(bool disabled);
    void setAction(std::function<void()> action) { action_ = std::move(action); }

    const QString& symbol() const { return symbol_; }
    bool selected() const { return selected_; }

    QSize sizeHint() const override { return {32, 32}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    bool selected_ = false;
    std::function<void()> action_;
};

} // namespace orvel
