/*
 * Two controls that show a value held elsewhere and read and write it through a ControlBinding. A
 * user's action writes only when the value differs, then refresh() reads the binding again, so the
 * control ends up showing what is stored rather than what was clicked. Replacing the binding or
 * the entries ends in the same refresh().
 */
#include "OrvelVideo/videoui/InspectorChoices.h"

namespace orvel {

ChoiceComboBox::ChoiceComboBox(const QString& label, QList<ChoiceEntry> entries,
                               ControlBinding<QString> selection, QWidget* parent)
    : QComboBox(parent)
{
    installControlAccessibility();
    setAccessibleName(label);
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(8);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // `activated` is the user's choice only; selecting an entry to show the
    // stored value emits the index signals, which write nothing.
    connect(this, &QComboBox::activated, this, [this](int index) {
        // entries_ and the menu rows share their order, so the row index picks the stored value.
        if (index < 0 || index >= entries_.size())
            return;
        const QString chosen = entries_[index].value;
        if (chosen != binding_.value())
            binding_.write(chosen);
        refresh();
    });
    setEntries(entries);
    setBinding(std::move(selection));
}

QStringList ChoiceComboBox::accessibleActionNames() const
{
    return {QAccessibleActionInterface::showMenuAction(), QAccessibleActionInterface::pressAction()};
}

void ChoiceComboBox::doAccessibleAction(const QString&)
{
    showPopup();
}

void ChoiceComboBox::setBinding(ControlBinding<QString> selection)
{
    binding_ = std::move(selection);
    setOwnEnabled(this, binding_.enabled);
    refresh();
}

void ChoiceComboBox::setEntries(const QList<ChoiceEntry>& entries)
{
    if (entries == entries_)
        return;
    entries_ = entries;
    clear();
    // Qt selects row 0 when the first item enters an empty combo box, so the refresh() below must
    // follow to restore the stored selection or -1.
    for (const ChoiceEntry& entry : entries_)
        addItem(entry.title, entry.value);
    refresh();
}

void ChoiceComboBox::refresh()
{
    const QString stored = binding_.value();
    int index = -1;
    // The first match wins: with values a, b, b and b stored, row 1 is shown.
    for (int row = 0; row < entries_.size(); ++row)
        if (entries_[row].value == stored) {
            index = row;
            break;
        }
    if (currentIndex() != index)
        setCurrentIndex(index);
}

SwitchCheckBox::SwitchCheckBox(const QString& label, ControlBinding<bool> isOn, QWidget* parent)
    : QCheckBox(label, parent)
{
    // `clicked` is not emitted by setChecked(), so the refresh() at the end cannot start another
    // write.
    connect(this, &QCheckBox::clicked, this, [this](bool checked) {
        if (checked != binding_.value())
            binding_.write(checked);
        refresh();
    });
    setBinding(std::move(isOn));
}

void SwitchCheckBox::setBinding(ControlBinding<bool> isOn)
{
    binding_ = std::move(isOn);
    setOwnEnabled(this, binding_.enabled);
    refresh();
}

void SwitchCheckBox::refresh()
{
    const bool on = binding_.value();
    if (isChecked() != on)
        setChecked(on);
}

} // namespace orvel
