#pragma once

#include "OrvelVideo/batchexportui/ExportPanelHost.h"

#include <QDialog>
#include <QPointer>

#include <memory>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QProgressBar;
class QPushButton;
class QSlider;
class QToolButton;
class QVBoxLayout;

namespace orvel {

class ExportJobListModel;

// What one presentation of the sheet edits: a copy of the settings and of
// the destination, and whether "Advanced" is open.
struct ExportPanelState {
    ExportSettings settings;
    std::optional<std::filesystem::path> destination;
    bool advanced = false;
};

// The upper part of the sheet: format, quality or bit depth, destination,
// suffix, metadata and, under "Advanced", colour space, resizing and
// sharpening. Every control writes its field of the state on the user's
// action; showing a value writes nothing. Nothing is validated here: the
// start does.
class ExportSettingsForm : public QWidget {
    Q_OBJECT

public:
    ExportSettingsForm(ExportPanelState& state, QWidget* parent = nullptr);

    // Shows the state as it is now.
    void refresh();

signals:
    void chooseDestinationRequested();
    void edited();

private:
    void write(const std::function<void(ExportSettings&)>& change);

    ExportPanelState& state_;
    QButtonGroup* format_;
    QWidget* qualityRow_;
    QSlider* quality_;
    QLineEdit* qualityField_;
    QWidget* depthRow_;
    QButtonGroup* depth_;
    QLabel* destinationName_;
    QLineEdit* suffix_;
    QCheckBox* metadata_;
    QCheckBox* location_;
    QCheckBox* processing_;
    QToolButton* advanced_;
    QWidget* advancedContent_;
    QComboBox* colorSpace_;
    QCheckBox* resize_;
    QWidget* longEdgeRow_;
    QLineEdit* longEdge_;
    QCheckBox* upscale_;
    QSlider* sharpen_;
    QLabel* sharpenValue_;
};

// The sheet from which photographs are exported: which photographs and
// whose edits, the settings form, the batch's progress and its last result,
// and the buttons that start, stop, hide it and show what was written.
// Window-modal over the photo window, 650 × 780, dark.
class ExportPanel : public QDialog {
    Q_OBJECT

public:
    ExportPanel(ExportPanelHost& host, ExportPanelDesktop desktop = {}, QWidget* parent = nullptr);
    ~ExportPanel() override;

    // Starts a batch with the working copy (nothing without a destination
    // or while one runs); a failure shows in red.
    void start();
    // Shows the folder chooser, unless it is already shown.
    void chooseDestination();

    const ExportPanelState& state() const { return state_; }
    ExportSettingsForm& form() const { return *form_; }

    // The texts the sheet shows, for tests and accessibility.
    static QString countLine(std::size_t inputs, const std::string& description);

protected:
    void reject() override;

private:
    void refresh();
    void closeAfterRunIfDone();

    ExportPanelHost& host_;
    ExportPanelDesktop desktop_;
    ExportPanelState state_;
    std::optional<std::string> error_;
    bool choosing_ = false;

    QLabel* count_;
    QWidget* busy_;
    ExportSettingsForm* form_;
    QWidget* inputs_;
    QVBoxLayout* inputLines_;
    QWidget* jobs_;
    QLabel* jobsTitle_;
    QLabel* summary_;
    QLabel* finished_;
    QProgressBar* progress_;
    QListView* jobList_;
    std::unique_ptr<ExportJobListModel> jobModel_;
    QLabel* error_label_;
    QPushButton* showFolder_;
    QPushButton* showReport_;
    QPushButton* close_;
    QPushButton* cancel_;
    QPushButton* export_;
};

} // namespace orvel
