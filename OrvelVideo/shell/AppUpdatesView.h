#pragma once

#include <QWidget>

class QCheckBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace orvel {

class AppUpdates;

// The updates tab of the settings window: the automatic-checks switch, the
// status line, "Check Updates" and "Download Latest .deb", and a summary of
// the newest known release. Shows only what the checker publishes.
class AppUpdatesView : public QWidget {
    Q_OBJECT
public:
    explicit AppUpdatesView(AppUpdates& updates, QWidget* parent = nullptr);

    // Widgets for tests and accessibility.
    QCheckBox* automaticChecks() const { return automatic_; }
    QLabel* lastCheck() const { return lastCheck_; }
    QLabel* status() const { return status_; }
    QPushButton* checkButton() const { return check_; }
    QPushButton* downloadButton() const { return download_; }
    QProgressBar* spinner() const { return spinner_; }
    QLabel* errorText() const { return error_; }
    QLabel* saveErrorText() const { return saveError_; }
    QGroupBox* releaseSection() const { return release_; }
    QLabel* releaseVersion() const { return version_; }
    QLabel* releaseDate() const { return released_; }
    QLabel* releaseChecked() const { return checked_; }
    // The release notes shown, in order.
    QStringList notes() const;

private:
    void update();

    AppUpdates& updates_;
    QFormLayout* checksForm_;
    QFormLayout* releaseForm_;
    QCheckBox* automatic_;
    QWidget* lastCheckRow_;
    QLabel* lastCheck_;
    QLabel* status_;
    QPushButton* check_;
    QPushButton* download_;
    QProgressBar* spinner_;
    QLabel* error_;
    QLabel* saveError_;
    QGroupBox* release_;
    QLabel* version_;
    QLabel* released_;
    QWidget* checkedRow_;
    QLabel* checked_;
    QVBoxLayout* notesLayout_;
    QList<QLabel*> noteLabels_;
};

} // namespace orvel
