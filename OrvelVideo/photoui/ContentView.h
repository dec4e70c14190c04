#pragma once

#include "OrvelVideo/photoui/PhotoWindowPages.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class QAbstractButton;
class QAction;
class QDialog;
class QLabel;
class QMenu;
class QMessageBox;
class QPushButton;
class QScrollArea;
class QShortcut;
class QStackedWidget;
class QToolButton;

namespace orvel {

class EditorIconButton;
class EditorModel;
class ElidedLabel;
class FilmBrowser;
class FilmStripView;
class InspectorColumn;
class PhotoCanvas;
class PhotoRatingCommandHost;
class PhotoRatingStars;
class PresetSavePanel;
class RGBHistogram;

// The photo workspace's window content: the top bar with the Files, Films
// and Snapshots tabs, the column switches and the editor's toolbar; under
// it the library (Files) or the editor layout: the film browser, the canvas
// with the histogram and film strip row and the status bar, and the
// adjustments column. It also holds the rating keys, the error alert and the
// preset and export sheets. Every control acts through the model and every
// widget is built once and refreshed from the model's signals.
class ContentView : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumWidth = 1080;
    static constexpr int minimumHeight = 700;
    static constexpr int bottomRowHeight = 140;
    static constexpr int histogramWidth = 240;
    static constexpr int inspectorWidth = 280;

    // `makePages` makes the Files page and the export sheet over the model.
    ContentView(EditorModel& model, const MakePhotoWindowPages& makePages, QWidget* parent = nullptr);
    ~ContentView() override;

    EditorModel& model() const { return model_; }

    // The top bar.
    QAbstractButton* tabButton(const QString& name) const;
    EditorIconButton* showLeftButton() const { return showLeft_; }
    EditorIconButton* showRightButton() const { return showRight_; }
    QWidget* editorActions() const { return actions_; }
    QWidget* columnDivider() const { return columnDivider_; }
    EditorIconButton* cropButton() const { return crop_; }
    EditorIconButton* compareButton() const { return compare_; }
    EditorIconButton* zoomButton() const { return zoom_; }
    EditorIconButton* histogramButton() const { return histogramToggle_; }
    EditorIconButton* undoButton() const { return undo_; }
    EditorIconButton* redoButton() const { return redo_; }
    QToolButton* editsMenuButton() const { return editsButton_; }
    QToolButton* exportMenuButton() const { return exportButton_; }
    QToolButton* workspaceMenuButton() const { return workspaceButton_; }
    QMenu* editsMenu() const { return editsMenu_; }
    QMenu* exportMenu() const { return exportMenu_; }
    QMenu* workspaceMenu() const { return workspaceMenu_; }

    // The content.
    QStackedWidget* content() const { return content_; }
    QWidget* libraryView() const { return pages_.files.widget; }
    QWidget* editorLayout() const { return editor_; }
    FilmBrowser* filmBrowser() const { return filmBrowser_; }
    PhotoCanvas* canvas() const { return canvas_; }
    QWidget* bottomRow() const { return bottomRow_; }
    QWidget* histogramPanel() const { return histogramPanel_; }
    RGBHistogram* histogram() const { return histogram_; }
    QAbstractButton* hideHistogramButton() const { return hideHistogram_; }
    FilmStripView* filmStrip() const { return filmStrip_; }
    QWidget* statusBar() const { return statusBar_; }
    ElidedLabel* imageNameLabel() const { return imageName_; }
    ElidedLabel* imageInfoLabel() const { return imageInfo_; }
    ElidedLabel* statusLabel() const { return status_; }
    PhotoRatingStars* ratingStars() const { return stars_; }
    QScrollArea* inspectorColumn() const { return inspector_; }
    InspectorColumn* inspector() const { return inspectorColumn_; }
    PhotoRatingCommandHost& ratingHost() const { return *ratingHost_; }
    QMessageBox* alert() const;
    PresetSavePanel* savePanel() const;
    QDialog* exportPanel() const;
    const std::vector<QShortcut*>& shortcuts() const { return shortcuts_; }

    // Applies a rating key's value to the open photograph.
    void rate(int rating);
    // Re-reads every enable rule and text from the model (menus also do on
    // opening).
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    // Closing the window stores the open photograph's edits, as leaving for
    // the Files tab does.
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* makeTopBar();
    QWidget* makeEditorLayout();
    QWidget* makeHistogramPanel();
    QWidget* makeStatusBar();
    // The adjustments column's content.
    QWidget* makeInspector();
    void makeShortcuts();
    void refreshTabs();
    void refreshToolbar();
    void refreshEditsMenu();
    void refreshExportMenu();
    void refreshWorkspaceMenu();
    void refreshColumns();
    void refreshCanvas();
    void refreshStatus();
    void showAlert();
    void showSheets();

    // The toolbar's actions, shared by buttons and keys.
    void toggleCrop();
    void toggleCompare();
    void toggleZoom();
    void toggleHistogram();

    // The rules.
    bool editorTab() const;
    bool hasPhotograph() const;
    bool cropEnabled() const;
    bool compareEnabled() const;
    bool exportEnabled() const;

    EditorModel& model_;
    bool appeared_ = false;
    double displayScale_ = 0;

    std::vector<QAbstractButton*> tabs_;
    QWidget* columnDivider_ = nullptr;
    EditorIconButton* showLeft_ = nullptr;
    EditorIconButton* showRight_ = nullptr;
    QWidget* actions_ = nullptr;
    EditorIconButton* crop_ = nullptr;
    EditorIconButton* compare_ = nullptr;
    EditorIconButton* zoom_ = nullptr;
    EditorIconButton* histogramToggle_ = nullptr;
    EditorIconButton* undo_ = nullptr;
    EditorIconButton* redo_ = nullptr;
    QToolButton* editsButton_ = nullptr;
    QMenu* editsMenu_ = nullptr;
    QAction* copyEdits_ = nullptr;
    QAction* pasteEdits_ = nullptr;
    QAction* applyToAll_ = nullptr;
    QAction* clearEdits_ = nullptr;
    QToolButton* exportButton_ = nullptr;
    QMenu* exportMenu_ = nullptr;
    QAction* exportCurrent_ = nullptr;
    QAction* exportSeries_ = nullptr;
    QToolButton* workspaceButton_ = nullptr;
    QMenu* workspaceMenu_ = nullptr;
    QAction* saveSeries_ = nullptr;
    QAction* saveRecipe_ = nullptr;

    QStackedWidget* content_ = nullptr;
    PhotoWindowPages pages_;
    QWidget* editor_ = nullptr;
    FilmBrowser* filmBrowser_ = nullptr;
    PhotoCanvas* canvas_ = nullptr;
    QWidget* bottomRow_ = nullptr;
    QWidget* histogramPanel_ = nullptr;
    RGBHistogram* histogram_ = nullptr;
    QAbstractButton* hideHistogram_ = nullptr;
    FilmStripView* filmStrip_ = nullptr;
    QWidget* statusBar_ = nullptr;
    ElidedLabel* imageName_ = nullptr;
    ElidedLabel* imageInfo_ = nullptr;
    ElidedLabel* status_ = nullptr;
    PhotoRatingStars* stars_ = nullptr;
    QScrollArea* inspector_ = nullptr;
    InspectorColumn* inspectorColumn_ = nullptr;
    // The film type chosen in the inspector's profile picker ("All Films":
    // every type); view state, never stored.
    QString profileCategory_ = QStringLiteral("All Films");
    std::unique_ptr<PhotoRatingCommandHost> ratingHost_;
    QPointer<QMessageBox> alert_;
    QPointer<PresetSavePanel> savePanel_;
    QPointer<QDialog> exportPanel_;
    std::vector<QShortcut*> shortcuts_;
};

} // namespace orvel
