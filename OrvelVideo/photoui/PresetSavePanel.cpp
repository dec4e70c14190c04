/*
 * A dialog that asks for a preset name and hands the trimmed name to the save action it was given.
 * Each edit of the field runs canSave to enable or disable the button, and save() applies the same
 * test again. The dialog is accepted only once the action returns; if it throws a standard
 * exception, the message appears in the panel and the name stays for another try.
 */
#include "OrvelVideo/photoui/PresetSavePanel.h"

#include "OrvelCore/support/Graphemes.h"
#include "OrvelVideo/photomodel/PresetNames.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvel {
namespace {

// The label is made without a parent; adding it to the dialog's layout gives it one, and with it
// an owner.
QLabel* text(const QString& content, int pixelSize, QFont::Weight weight, const QString& colour)
{
    auto* label = new QLabel(content);
    // The sizes are in the desktop's logical pixels, as the rest of the
    // editor's texts.
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    label->setStyleSheet("color: " + colour + ";");
    label->setWordWrap(true);
    return label;
}

// The editor's palette: workspace, primary and secondary greys.
const char* const primaryColour = "rgb(220, 220, 220)";
const char* const secondaryColour = "rgb(181, 181, 181)";

} // namespace

PresetSavePanel::PresetSavePanel(Save save, QWidget* parent) : QDialog(parent), saveAction_(std::move(save))
{
    setWindowTitle("Save Preset");
    // Only the width is fixed, so the height can still grow when an error appears.
    setFixedWidth(420);
    setStyleSheet("QDialog { background: rgb(28, 28, 28); }"
                  "QLineEdit { background: rgb(26, 26, 26); color: rgb(220, 220, 220);"
                  " border: 1px solid rgb(70, 70, 70); border-radius: 5px; padding: 4px 6px; }"
                  "QPushButton { color: rgb(220, 220, 220); background: rgb(55, 55, 55);"
                  " border: 1px solid rgb(70, 70, 70); border-radius: 5px; padding: 4px 12px; }"
                  "QPushButton:default { background: rgb(0, 143, 193); border-color: rgb(0, 143, 193); }"
                  "QPushButton:disabled { color: rgb(110, 110, 110); background: rgb(42, 42, 42);"
                  " border-color: rgb(55, 55, 55); }");

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(17);

    column->addWidget(text("Save Preset", 20, QFont::Medium, primaryColour));
    column->addWidget(text("Keep the current settings for another photograph or a series.", 12, QFont::Normal,
                           secondaryColour));

    name_ = new QLineEdit;
    name_->setPlaceholderText("Preset name");
    name_->setAccessibleName("Preset name");
    column->addWidget(name_);

    column->addWidget(text("Includes all tool settings and any imported film profiles.", 11, QFont::Normal,
                           secondaryColour));

    error_ = text("", 12, QFont::Normal, "rgb(255, 69, 58)");
    error_->setWordWrap(true);
    error_->hide();
    column->addWidget(error_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancelButton_ = new QPushButton("Cancel");
    // Push buttons in a dialog are auto-default, so with the focus on Cancel, Return would
    // otherwise press it instead of the default button.
    cancelButton_->setAutoDefault(false);
    saveButton_ = new QPushButton("Save Preset");
    saveButton_->setDefault(true);
    buttons->addWidget(cancelButton_);
    buttons->addWidget(saveButton_);
    column->addLayout(buttons);

    // Return reaches the default button (and nothing while it is disabled);
    // Escape rejects the dialog, as "Cancel" does.
    connect(saveButton_, &QPushButton::clicked, this, &PresetSavePanel::save);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
    connect(name_, &QLineEdit::textChanged, this, &PresetSavePanel::updateEnabled);
    // Sets the starting state, as no textChanged has arrived yet: the field is empty, so saving
    // begins disabled.
    updateEnabled();
}

bool PresetSavePanel::canSave(const QString& name)
{
    const auto trimmed = presetnames::trimmed(name.toStdString());
    // Length is counted in graphemes after trimming, so a letter followed by a combining accent
    // uses up one place, not two.
    return !trimmed.empty() && graphemeCount(trimmed) <= presetnames::maximumLength;
}

QString PresetSavePanel::errorText() const
{
    // A child counts as invisible while its dialog is off screen, so a non-empty text is enough
    // for the message to be returned.
    return error_->isVisible() || !error_->text().isEmpty() ? error_->text() : QString();
}

void PresetSavePanel::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Done at every show, so typing can start at once.
    name_->setFocus(Qt::OtherFocusReason);
}

void PresetSavePanel::updateEnabled()
{
    saveButton_->setEnabled(canSave(name_->text()));
}

void PresetSavePanel::save()
{
    // Keeps the name rule in force however this slot is reached, not just through the enabled
    // button.
    if (!canSave(name_->text()))
        return;
    try {
        saveAction_(presetnames::trimmed(name_->text().toStdString()));
    } catch (const std::exception& failure) {
        error_->setText(QString::fromStdString(failure.what()));
        error_->show();
        // Makes room for the message just revealed, which wraps at the fixed width and may take
        // several lines.
        adjustSize();
        return;
    }
    accept();
}

} // namespace orvel
