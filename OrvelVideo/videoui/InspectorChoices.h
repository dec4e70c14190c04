#pragma once

#include "OrvelVideo/editorkit/ControlAccessibility.h"
#include "OrvelVideo/editorkit/ControlBinding.h"

#include <QCheckBox>
#include <QComboBox>
#include <QList>
#include <QString>

namespace orvel {

// One entry of a choice: the text shown and the value stored.
struct ChoiceEntry {
    QString title;
    QString value;
    bool operator==(const ChoiceEntry&) const = default;
};

// A pop-up of choices bound to a stored string: the entry whose value equals
// it is selected, none (index -1) when no entry matches. Only the user's
// choice writes; showing a value never does, so an unknown stored value
// stays as it is. Assistive technology reads it by its label, valued by the
// entry shown.
class ChoiceComboBox : public QComboBox, public BoundControl, public AccessibleValueSource {
    Q_OBJECT
public:
    ChoiceComboBox(const QString& label, QList<ChoiceEntry> entries, ControlBinding<QString> selection,
                   QWidget* parent = nullptr);

    void setBinding(ControlBinding<QString> selection);
    // Rebuilds the menu when the entries differ from the shown ones.
    void setEntries(const QList<ChoiceEntry>& entries);
    const QList<ChoiceEntry>& entries() const { return entries_; }
    void refresh() override;

    QAccessible::Role accessibleRole() const override { return QAccessible::ComboBox; }
    QString accessibleValueText() const override { return currentText(); }
    void addAccessibleState(QAccessible::State& state) const override { state.expandable = true; }
    QStringList accessibleActionNames() const override;
    void doAccessibleAction(const QString& name) override;

private:
    ControlBinding<QString> binding_;
    QList<ChoiceEntry> entries_;
};

// A check box bound to a stored flag; only the user's click writes.
class SwitchCheckBox : public QCheckBox, public BoundControl {
    Q_OBJECT
public:
    SwitchCheckBox(const QString& label, ControlBinding<bool> isOn, QWidget* parent = nullptr);

    void setBinding(ControlBinding<bool> isOn);
    void refresh() override;

private:
    ControlBinding<bool> binding_;
};

} // namespace orvel
