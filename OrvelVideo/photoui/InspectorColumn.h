#pragma once

#include "OrvelCore/recipe/ToolID.h"
#include "OrvelVideo/editorkit/ControlBinding.h"
#include "OrvelVideo/editorkit/FilmPopup.h"

#include <QWidget>

#include <map>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace orvel {

class EditorModel;
class ParameterRow;
class ToolSection;

// The photo window's right-hand column: one collapsible panel per tool in the
// definitions' order ("Raw Settings" only for RAW files), each with the tool's
// own controls above its slider rows, and the engine label below them. The
// widgets are built once; every recipe change refreshes their values, options
// and enable states without rebuilding them, so a slider being dragged and a
// field being typed in keep their state. Every control writes through the
// editor model's setters, so each change is undoable and re-renders.
class InspectorColumn : public QWidget {
    Q_OBJECT
public:
    // `profileCategory` is the window's film type filter ("All Films" for
    // none); it is view state and never reaches the recipe.
    InspectorColumn(EditorModel& model, ControlBinding<QString> profileCategory, QWidget* parent = nullptr);
    ~InspectorColumn() override;

    // Whether the row `key` of `tool` is locked: its setting cannot apply to
    // the current recipe or photograph.
    static bool parameterDisabled(const EditorModel& model, ToolID tool, const std::string& key);
    // The help of a parameter row; empty for most.
    static QString parameterHelp(const EditorModel& model, ToolID tool, const std::string& key);
    // The keys of `tool` that get a slider row under the current recipe.
    static std::vector<std::string> visibleParameters(const EditorModel& model, ToolID tool);

    // The pop-up lists.
    static QList<FilmPopupOption> plainOptions(const std::vector<std::string>& titles);
    static QList<FilmPopupOption> filmTypeOptions(const EditorModel& model);
    static QList<FilmPopupOption> filmProfileOptions(const EditorModel& model, const QString& category);
    static QList<FilmPopupOption> printProfileOptions(const EditorModel& model);
    static QList<FilmPopupOption> toolProfileOptions(const EditorModel& model, ToolID tool);
    static QList<FilmPopupOption> gateTypeOptions();
    static QList<FilmPopupOption> gateShapeOptions();
    static QList<FilmPopupOption> perforationOptions();

    static constexpr double disabledRowOpacity = 0.4;

    // Reads the model again: the RAW panel's visibility, every control's value,
    // options and enable state, the notes and the crop rows.
    void refresh();

    // The panels in order, the hidden RAW panel included.
    const std::vector<ToolSection*>& sections() const { return sections_; }
    ToolSection* section(ToolID tool) const;
    // The panels a user sees, in order.
    std::vector<ToolSection*> visibleSections() const;
    // The slider row of a parameter, or null while it has none (its panel
    // not built yet, or a crop row filtered out).
    ParameterRow* row(ToolID tool, const std::string& key) const;
    QLabel* engineLabel() const { return engineLabel_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Panel;
    struct ParameterItem;

    void buildContent(Panel& panel, QVBoxLayout& column);
    void addParameterRows(Panel& panel, QVBoxLayout& column);
    // `lists`: the pop-ups' option lists too, which follow the film list and
    // the film type filter but no recipe change.
    void reread(bool lists);
    void refreshPanel(Panel& panel, bool lists);
    void refreshCrop(Panel& panel);

    // Builders of the tools' own groups.
    QWidget* sourceControls(Panel& panel);
    QWidget* profileControls(Panel& panel);
    QWidget* printProfileControls(Panel& panel);
    QWidget* toolProfileControl(Panel& panel, ToolID tool);
    QWidget* overscanControls(Panel& panel);
    QWidget* cropControls(Panel& panel);
    void addRawControls(Panel& panel, QVBoxLayout& column);
    void addGrainControls(QVBoxLayout& column);
    void addExpandControls(QVBoxLayout& column);
    QWidget* maskModeRow(const Panel& panel, ToolID tool);
    QPushButton* reseedButton(const QString& title, const QString& help, ToolID tool);
    QPushButton* cropSourceButton(Panel& panel, const QString& mode);
    QLineEdit* cropSizeField(Panel& panel, bool width);

    // A full-width pop-up bound to an option of `tool`.
    FilmPopup* optionPopup(ToolID tool, const std::string& key, QList<FilmPopupOption> options,
                           const QString& label, const QString& help = {});
    // A pop-up of plain strings, ids and titles alike.
    FilmPopup* compactPicker(const QString& label, ControlBinding<QString> selection,
                             const std::vector<std::string>& options);
    // A labelled check box at the panel's right edge bound to a flag.
    QWidget* flagRow(const QString& title, ToolID tool, const std::string& key, const QString& help = {});

    EditorModel& model_;
    ControlBinding<QString> profileCategory_;
    std::vector<ToolSection*> sections_;
    std::map<ToolID, std::unique_ptr<Panel>> panels_;
    QLabel* engineLabel_ = nullptr;
    bool refreshing_ = false;
};

} // namespace orvel
