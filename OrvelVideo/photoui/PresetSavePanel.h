#pragma once

#include <QDialog>

#include <functional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace orvel {

// The sheet that names the current settings and saves them as a user
// preset. `save` receives the trimmed name and throws to refuse it; the
// panel then stays open with the message in red. A successful save accepts
// the dialog; "Cancel" and Escape reject it without saving.
class PresetSavePanel : public QDialog {
    Q_OBJECT

public:
    using Save = std::function<void(const std::string& name)>;

    explicit PresetSavePanel(Save save, QWidget* parent = nullptr);

    QLineEdit* nameField() const { return name_; }
    QPushButton* saveButton() const { return saveButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    // The last failure shown, empty before any.
    QString errorText() const;

    // Whether a name may be saved: not blank once trimmed and at most 120
    // characters.
    static bool canSave(const QString& name);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void save();
    void updateEnabled();

    Save saveAction_;
    QLineEdit* name_;
    QLabel* error_;
    QPushButton* saveButton_;
    QPushButton* cancelButton_;
};

} // namespace orvel
