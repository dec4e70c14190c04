#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QDialog;
class QLabel;
class QLineEdit;

class QPushButton;
class QStackedWidget;

namespace orvel {

class VideoEditorToolbar;
class VideoFilesView;
class VideoFilmsWorkspace;
class VideoKeyboardHost;
class VideoModel;

// The three workspace tabs as one rounded strip of buttons; the selected
// one sits on a darker field. Assistive technology reads a list of page
// tabs, the model's tab selected, each pressed to choose it.
class VideoTabStrip : public QWidget {
    Q_OBJECT
public:
    explicit VideoTabStrip(VideoModel& model, QWidget* parent = nullptr);

    // The button of a tab, in strip order.
    QRect tabRect(int index) const;
    QSize sizeHint() const override;
    // Whether the tab at `index` is the model's.
    bool isCurrent(int index) const;
    // What a click on the tab at `index` does: makes it the model's tab.
    void choose(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    VideoModel& model_;
};

// The main window's content: the header with the tabs (and, in Films, the
// clip's name and the editor actions), the selected tab below it, the alert
// that shows the model's error and the sheet that names a new look. It shows
// the model's state and writes what the user does back into the model; it
// keeps no state of its own.
class VideoView : public QWidget {
    Q_OBJECT
public:
    explicit VideoView(VideoModel& model, QWidget* parent = nullptr);
    ~VideoView() override;

    // The tabs in strip order; also the values of the model's tab.
    static const QStringList& tabs();

    // Whether a look may be saved under `name`: anything but white space.
    static bool lookNameSavable(const QString& name);

    VideoModel& model() const { return model_; }
    VideoTabStrip* tabStrip() const { return tabStrip_; }
    QWidget* header() const { return header_; }
    QLabel* clipTitle() const { return clipTitle_; }
    VideoEditorToolbar* toolbar() const { return toolbar_; }
    VideoFilesView* filesView() const { return files_; }
    VideoFilmsWorkspace* films() const { return films_; }
    // The window's keyboard shortcuts.
    VideoKeyboardHost* keyboardHost() const { return keyboard_; }
    QWidget* exportPlace() const { return export_; }
    QWidget* currentContent() const;
    // The alert while it is shown, else null.
    QMessageBox* alert() const { return alert_; }
    // The save-look sheet (made once, shown while the model asks for it).
    QDialog* saveLookSheet() const { return sheet_; }
    QLineEdit* lookNameField() const { return lookName_; }
    QPushButton* saveButton() const { return save_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refreshTab();
    void refreshError();
    void refreshSheet();
    void refreshLookName();
    void alertClosed(QMessageBox* box);

    VideoModel& model_;
    QWidget* header_;
    VideoTabStrip* tabStrip_;
    QLabel* clipTitle_;
    VideoEditorToolbar* toolbar_;
    QStackedWidget* content_;
    VideoFilesView* files_;
    VideoFilmsWorkspace* films_;
    VideoKeyboardHost* keyboard_;
    QWidget* export_;
    QPointer<QMessageBox> alert_;
    QDialog* sheet_;
    QLineEdit* lookName_;
    QPushButton* save_;
};

} // namespace orvel
