/*
 * Builds the column of correction panels once and afterwards only rebinds, refreshes, shows, hides
 * or enables them. The constructor adds the input panel and then walks the tool table, giving each
 * section callbacks for its reset and its content. The content rows register with one shared
 * bindings object, through which they reach the model. From then on the model's signals drive
 * everything: a new active clip rebinds and rereads, a changed roll rereads, and changed panel
 * settings alter visibility. The list of panels, kept in display order, serves both the updates
 * and the lookups by id.
 */
#include "OrvelVideo/videoui/VideoInspector.h"

#include "OrvelCore/recipe/ToolDefinitions.h"
#include "OrvelVideo/editorkit/EditorTheme.h"
#include "OrvelVideo/editorkit/ParameterRow.h"
#include "OrvelVideo/editorkit/ToolSection.h"
#include "OrvelVideo/videomodel/VideoModel.h"
#include "OrvelVideo/videoui/InspectorBindings.h"
#include "OrvelVideo/videoui/VideoInputPanel.h"
#include "OrvelVideo/videoui/VideoOpticalControls.h"
#include "OrvelVideo/videoui/VideoToolChoices.h"

#include <QScrollBar>
#include <QVBoxLayout>

namespace orvel {

namespace {

// Shares one id space with the tool identifiers. No tool may use the same text, since panel()
// returns the first match and this panel comes first.
const QString inputID = QStringLiteral("input");

QString panelID(ToolID tool)
{
    const std::string_view name = identifier(tool);
    return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

} // namespace

// The bindings are created ahead of the body because the input panel and the sections' callbacks
// use them.
VideoInspector::VideoInspector(VideoModel& model, QWidget* parent)
    : QScrollArea(parent), model_(model), bindings_(std::make_unique<InspectorBindings>(model))
{
    setObjectName(QStringLiteral("VideoInspector"));
    setFrameShape(QFrame::NoFrame);
    // The column follows the width of the viewport, which matters because there is no horizontal
    // bar to reach anything wider.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);

    column_ = new QWidget;
    column_->setObjectName(QStringLiteral("inspectorColumn"));
    column_->setAutoFillBackground(false);
    auto* stack = new QVBoxLayout(column_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(7);

    auto* input = new VideoInputPanel(*bindings_, column_);
    input->setObjectName(inputID);
    stack->addWidget(input);
    panels_.push_back({inputID, input});

    // The table's order becomes the display order. RAW is skipped here, and section() answers null
    // for it to match.
    for (const ToolDefinition& definition : ToolDefinitions::all()) {
        const ToolID tool = definition.id;
        if (tool == ToolID::raw)
            continue;
        const std::optional<bool> contentEnabled =
            tool == ToolID::optical ? std::optional<bool>(true) : std::nullopt;
        auto* section = new ToolSection(
            QString::fromStdString(definition.title), {}, std::nullopt, contentEnabled, false,
            [this, tool] { model_.reset(tool); },
            [this, tool](QVBoxLayout& column) { buildToolContent(tool, column); }, column_);
        section->setObjectName(panelID(tool));
        // The tool is captured by value, so the callback does not depend on the loop's reference.
        bindings_->track(section,
                         [this, section, tool] { section->setEnabledBinding(bindings_->enabled(tool)); });
        // Opened once bound, so that the rows read the clip's values.
        if (startsExpanded(tool))
            section->setExpanded(true);
        stack->addWidget(section);
        panels_.push_back({panelID(tool), section});
    }
    // Takes up spare height, so that a few closed panels stay together at the top instead of
    // spreading out.
    stack->addStretch(1);
    // The scroll area takes ownership of the column here, and with it of the panels, which are its
    // children.
    setWidget(column_);

    connect(&model_, &VideoModelInterface::activeClipChanged, this, &VideoInspector::activeClipChanged);
    // The clip's bindings are kept and merely read again; only activeClipChanged calls rebind
    // first.
    connect(&model_, &VideoModelInterface::rollChanged, this, [this] {
        updateEnabled();
        refresh();
    });
    connect(&model_, &VideoModelInterface::hiddenCorrectionPanelsChanged, this,
            &VideoInspector::updateVisibility);
    // The signals report changes only, so the starting state has to be set by hand.
    updateVisibility();
    updateEnabled();
}

// Defined here because the header only declares InspectorBindings, and the unique_ptr needs the
// complete type to delete it.
VideoInspector::~VideoInspector() = default;

// A tool not listed, including one added later, starts closed. The input panel is not covered, as
// it opens itself.
bool VideoInspector::startsExpanded(ToolID tool)
{
    switch (tool) {
    case ToolID::film:
    case ToolID::compression:
    case ToolID::grain:
    case ToolID::halation:
    case ToolID::bloom:
        return true;
    default:
        return false;
    }
}

// The optical tool has a widget of its own and returns early. The others get their choices, if
// they have some, above one row per numeric parameter.
void VideoInspector::buildToolContent(ToolID tool, QVBoxLayout& column)
{
    QWidget* holder = column.parentWidget();
    if (tool == ToolID::optical) {
        column.addWidget(new VideoOpticalControls(*bindings_, holder));
        return;
    }
    if (VideoToolChoices::hasChoices(tool))
        column.addWidget(new VideoToolChoices(*bindings_, tool, holder));
    const ToolDefinition* definition = ToolDefinitions::find(tool);
    // A tool without a definition keeps the choices added above and gets no rows.
    if (!definition)
        return;
    for (const ParameterSpec& parameter : definition->parameters) {
        // The video workspace has no defringing.
        if (tool == ToolID::source && (parameter.id == "defringe" || parameter.id == "defringeRadius"))
            continue;
        auto* row = new ParameterRow(QString::fromStdString(parameter.title), {}, parameter.range.lowerBound,
                                     parameter.range.upperBound, parameter.step, {}, holder);
        // Named by the parameter's id, not by its visible title.
        row->setObjectName(QString::fromStdString(parameter.id));
        column.addWidget(row);
        // The key is copied into the callback, which runs again after this function has returned.
        bindings_->track(
            row, [this, row, tool, key = parameter.id] { row->setBinding(bindings_->value(tool, key)); });
    }
}

// rebind must precede refresh, or the controls would read through the bindings of the previous
// clip.
void VideoInspector::activeClipChanged()
{
    bindings_->rebind();
    updateEnabled();
    refresh();
}

void VideoInspector::refresh()
{
    // Panels are stored as plain widgets, so the cast finds those that can refresh and passes over
    // others.
    for (const Panel& panel : panels_)
        if (auto* control = dynamic_cast<BoundControl*>(panel.widget))
            control->refresh();
}

void VideoInspector::updateVisibility()
{
    for (const Panel& panel : panels_) {
        const bool shown = model_.correctionPanelVisible(panel.id);
        // Acts only when the state differs. isHidden() holds the panel's own setting, whereas
        // isVisible() is false for every panel until the window is on screen, as during the
        // constructor.
        if (panel.widget->isHidden() == shown)
            panel.widget->setVisible(shown);
    }
}

void VideoInspector::updateEnabled()
{
    // Set on the column and not on the scroll area, which leaves the scroll bar out of it.
    setOwnEnabled(column_, model_.activeClip() != nullptr);
}

// Ids are compared exactly, and the first match in display order wins.
QWidget* VideoInspector::panel(const QString& id) const
{
    for (const Panel& panel : panels_)
        if (panel.id == id)
            return panel.widget;
    return nullptr;
}

// An unknown id gives null, which the cast passes on as null.
ToolSection* VideoInspector::section(ToolID tool) const
{
    return tool == ToolID::raw ? nullptr : qobject_cast<ToolSection*>(panel(panelID(tool)));
}

VideoInputPanel* VideoInspector::inputPanel() const
{
    return qobject_cast<VideoInputPanel*>(panel(inputID));
}

QStringList VideoInspector::panelIDs() const
{
    QStringList ids;
    for (const Panel& panel : panels_)
        ids.push_back(panel.id);
    return ids;
}

// Reads each panel's own setting, so the answer is the same while the inspector itself is off
// screen.
QStringList VideoInspector::shownPanelIDs() const
{
    QStringList ids;
    for (const Panel& panel : panels_)
        if (!panel.widget->isHidden())
            ids.push_back(panel.id);
    return ids;
}

} // namespace orvel
