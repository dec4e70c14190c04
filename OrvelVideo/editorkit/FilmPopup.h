#pragma once

#include "OrvelVideo/editorkit/ControlAccessibility.h"
#include "OrvelVideo/editorkit/ControlBinding.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

class QAction;
class QMenu;

namespace orvel {

struct FilmPopupOption {
    QString id;    // written to the selection
    QString title; // shown
    bool operator==(const FilmPopupOption&) const = default;
};

// The editor's pop-up menu: a rounded well showing the selected option's
// title (or an override, or the raw selection when no option matches) and a
// small chevron; a click opens a menu of the options with the selected one
// checked, and choosing one writes its id. Disabled while there are no
// options. The menu is rebuilt only when the options change.
class FilmPopup : public QWidget, public BoundControl, public AccessibleValueSource {
    Q_OBJECT
public:
    explicit FilmPopup(QWidget* parent = nullptr);
    FilmPopup(ControlBinding<QString> selection, QList<FilmPopupOption> options,
              std::optional<QString> titleOverride, bool compact, const QString& label,
              QWidget* parent = nullptr);

    void setBinding(ControlBinding<QString> selection);
    void setOptions(const QList<FilmPopupOption>& options);
    void setTitleOverride(const std::optional<QString>& title);
    void setCompact(bool compact);
    void setLabel(const QString& label);
    void refresh() override;

    const QList<FilmPopupOption>& options() const { return options_; }
    QString displayTitle() const { return displayTitle_; }
    bool compact() const { return compact_; }
    QMenu* menu() const { return menu_; }
    // The menu entry of the selected option, or null.
    QAction* selectedAction() const;
    // Opens the menu under the well, as a click does.
    void showMenu();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {40, 26}; }

    QAccessible::Role accessibleRole() const override { return QAccessible::ComboBox; }
    QString accessibleValueText() const override;
    QString accessibleAction() const override { return QAccessibleActionInterface::showMenuAction(); }
    void accessibleTrigger() override { showMenu(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void chosen(QAction* action);
    void applyEnabled();
    QFont titleFont() const;

    ControlBinding<QString> binding_;
    QList<FilmPopupOption> options_;
    std::optional<QString> titleOverride_;
    bool compact_ = false;
    QString selection_;
    QString displayTitle_;
    QMenu* menu_ = nullptr;
    bool menuOpen_ = false;
};

} // namespace orvel
