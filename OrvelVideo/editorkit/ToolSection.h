#pragma once

#include "OrvelVideo/editorkit/ControlBinding.h"

#include <QAbstractButton>
#include <QWidget>
#include <functional>
#include <optional>

class QGraphicsOpacityEffect;
class QVBoxLayout;

namespace orvel {

class FilmCheckbox;

// The collapsible panel of one tool: a 36-pixel header with a disclosure
// chevron and the title (the whole free width toggles the panel), a reset
// button, and an enable check box or, with a lock binding, a lock button;
// below it, while expanded, the tool's controls. The controls are built the
// first time the panel opens. They are usable and fully opaque when
// `contentEnabled` says so or, without it, when the tool is enabled; else
// disabled and drawn at 38 % opacity.
class ToolSection : public QWidget, public BoundControl {
    Q_OBJECT
public:
    // Adds the tool's controls to the panel's column.
    using ContentBuilder = std::function<void(QVBoxLayout& column)>;

    ToolSection(const QString& title, ControlBinding<bool> enabled,
                std::optional<ControlBinding<bool>> sourceLock, std::optional<bool> contentEnabled,
                bool expanded, std::function<void()> reset, ContentBuilder content,
                QWidget* parent = nullptr);

    const QString& title() const { return title_; }
    bool expanded() const { return expanded_; }
    void setExpanded(bool expanded);
    void setEnabledBinding(ControlBinding<bool> enabled);
    void setSourceLock(std::optional<ControlBinding<bool>> lock);
    void setContentEnabled(std::optional<bool> contentEnabled);
    // A panel without an on/off switch (and without a lock) shows neither.
    void setEnableBoxShown(bool shown);
    // Reads the enabled state and the lock again and refreshes every control inside.
    void refresh() override;

    // Whether the controls take input (the effective state).
    bool contentUsable() const;
    // The controls' holder once built, else null.
    QWidget* content() const { return content_; }
    QAbstractButton* disclosureButton() const { return disclosure_; }
    QAbstractButton* resetButton() const { return reset_; }
    QAbstractButton* lockButton() const { return lock_; }
    FilmCheckbox* checkbox() const { return checkbox_; }

    static constexpr int headerHeight = 36;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyContentState();
    void applyLock();
    void updateDisclosure();

    QString title_;
    ControlBinding<bool> enabled_;
    std::optional<ControlBinding<bool>> sourceLock_;
    std::optional<bool> contentEnabled_;
    bool enableBoxShown_ = true;
    bool expanded_ = false;
    std::function<void()> resetAction_;
    ContentBuilder build_;

    QAbstractButton* disclosure_ = nullptr;
    QAbstractButton* reset_ = nullptr;
    QAbstractButton* lock_ = nullptr;
    FilmCheckbox* checkbox_ = nullptr;
    QWidget* content_ = nullptr;
    QGraphicsOpacityEffect* dimming_ = nullptr;
};

} // namespace orvel
