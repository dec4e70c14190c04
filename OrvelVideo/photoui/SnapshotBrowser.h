#pragma once

#include <QWidget>

#include <map>
#include <string>

class QAbstractButton;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace orvel {

class EditorModel;

// The left column on the "Snapshots" tab: a header with the add button,
// then either the invitation to keep a version or the photograph's
// snapshots, each a picture that restores it, its name and a delete button.
class SnapshotBrowser : public QWidget {
    Q_OBJECT
public:
    static constexpr int placeholderHeight = 110;

    explicit SnapshotBrowser(EditorModel& model, QWidget* parent = nullptr);

    QAbstractButton* addButton() const { return add_; }
    QPushButton* emptyAddButton() const { return emptyAdd_; }
    bool showsEmptyState() const;
    // The row of a snapshot, or null.
    QWidget* row(const std::string& id) const;
    QAbstractButton* restoreButton(const std::string& id) const;
    QAbstractButton* deleteButton(const std::string& id) const;

    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    EditorModel& model_;
    QAbstractButton* add_;
    QPushButton* emptyAdd_;
    QStackedWidget* stack_;
    QWidget* empty_;
    QScrollArea* scroll_;
    QVBoxLayout* rows_;
    std::map<std::string, QWidget*> rowByID_;
};

} // namespace orvel
