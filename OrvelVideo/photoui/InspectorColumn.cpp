/*
 * Builds the inspector, one collapsible section per tool definition, and keeps its controls in
 * step with the editor model. Controls hold no recipe state: bindings read from the model and
 * write to it, and the model's signals lead to reread(), which goes through every panel. A full
 * refresh also rebuilds the popup lists, while ordinary recipe changes update only values,
 * visibility, enabling and notes. Static rule functions decide from the model alone which
 * parameters are visible, disabled or explained. Each Panel keeps the pointers that the building
 * code fills and the refresh code reads.
 */
#include "OrvelVideo/photoui/InspectorColumn.h"

#include "OrvelCore/crop/DesktopCropMapping.h"
#include "OrvelCore/damage/DamageAssetStore.h"
#include "OrvelCore/support/Uuid.h"
#include "OrvelVideo/editorkit/EditorTheme.h"
#include "OrvelVideo/editorkit/FilmCheckbox.h"
#include "OrvelVideo/editorkit/ParameterRow.h"
#include "OrvelVideo/editorkit/ParameterValueField.h"
#include "OrvelVideo/editorkit/ToolSection.h"
#include "OrvelVideo/photomodel/EditorModel.h"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <set>

namespace orvel {

namespace {

const QString rawUnsupportedHelp =
    QStringLiteral("LibRaw does not support this adjustment for the current file.");

QString text(std::string_view s)
{
    // The length is passed because a string_view need not end in a null character.
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}
std::string utf8(const QString& s)
{
    return s.toStdString();
}

bool startsWith(std::string_view s, std::string_view prefix)
{
    // substr() stops at the end of a shorter string, so "du" simply fails to match "dust".
    return s.substr(0, prefix.size()) == prefix;
}

// The damage family a key belongs to ("dust", "hairs", "scratches"), or empty.
std::string_view damageFamily(std::string_view key)
{
    for (std::string_view family : {"dust", "hairs", "scratches"})
        if (startsWith(key, family))
            return family;
    return {};
}

// True when a profile other than "Custom" is chosen, in which case parameterDisabled() locks the
// tool's sliders. An unset option counts as custom.
bool namedProfileDrives(const EditorModel& model, ToolID tool)
{
    const std::string profile = model.option(tool, "toolProfile");
    return !profile.empty() && profile != "Custom";
}

QLabel* caption(const QString& title, int size = 13)
{
    auto* label = new QLabel(title);
    label->setFont(EditorTheme::font(size));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, EditorTheme::secondary());
    label->setPalette(palette);
    return label;
}

QLabel* note(int size, bool wrapping)
{
    QLabel* label = caption({}, size);
    label->setWordWrap(wrapping);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

// Shows the note with the given text, or hides it for nullopt and leaves the old text in place. An
// empty string still counts as a value and shows the label. A null label is ignored, and nothing
// is set that already holds, which spares the layout.
void setNote(QLabel* label, const std::optional<QString>& value)
{
    if (!label)
        return;
    const bool shown = value.has_value();
    if (shown && label->text() != *value)
        label->setText(*value);
    // isHidden() is the label's own flag, independent of its parents, so this also works while the
    // surrounding section is hidden. The two being equal means that the flag and the wish
    // disagree.
    if (label->isHidden() == shown)
        label->setVisible(shown);
}

QWidget* divider()
{
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 2, 0, 2);
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: rgba(255,255,255,0.12); border: none;"));
    layout->addWidget(line);
    return holder;
}

// Gives null for a tool without a definition, which visibleParameters() turns into an empty list.
const ToolDefinition* definitionOf(ToolID tool)
{
    for (const ToolDefinition& definition : EditorModel::definitions())
        if (definition.id == tool)
            return &definition;
    return nullptr;
}

// The result points into `profiles` and is good only as long as that vector is unchanged. An
// unknown id gives null, and the callers then show no detail text.
const ProfileItem* profileWithID(const std::vector<ProfileItem>& profiles, const std::string& id)
{
    const auto it =
        std::find_if(profiles.begin(), profiles.end(), [&](const ProfileItem& p) { return p.id == id; });
    return it == profiles.end() ? nullptr : &*it;
}

// These choices have no target white to adjust. The answer governs three things together: the
// disabled "targetWhite" row, the note explaining it, and the absence of a detail text.
bool isPlainPrint(const std::string& id)
{
    return id.empty() || id == "linear" || id == "cineon";
}

} // namespace

// One slider row with the parameter key it edits. The opacity effect belongs to the row, which
// took it over in setGraphicsEffect().
struct InspectorColumn::ParameterItem {
    std::string key;
    ParameterRow* row = nullptr;
    QGraphicsOpacityEffect* dimming = nullptr;
};

// What the refresh code needs to reach in one section. Pointers for controls that a tool lacks
// stay null, as do all of them until buildContent() has run, so they are tested before use. The
// widgets belong to their Qt parents, not to this struct.
struct InspectorColumn::Panel {
    ToolID tool;
    const ToolDefinition* definition = nullptr;
    ToolSection* section = nullptr;
    std::vector<ParameterItem> rows;

    // source
    QLabel* decodedNote = nullptr;
    QWidget* profileCaption = nullptr;
    FilmPopup* sourceProfile = nullptr;
    QLabel* colorSpaceNote = nullptr;
    // raw
    QLabel* localToneMapNote = nullptr;
    // film
    FilmPopup* filmType = nullptr;
    // Lists only the profiles of the chosen film type, though its title can name a profile outside
    // that list.
    FilmPopup* filmProfile = nullptr;
    QLabel* filmNote = nullptr;
    // print
    FilmPopup* printProfile = nullptr;
    QLabel* printTargetNote = nullptr;
    QLabel* printNote = nullptr;
    // grain, halation, bloom, damage
    FilmPopup* toolProfile = nullptr;
    // crop
    QPushButton* asShot = nullptr;
    QPushButton* full = nullptr;
    QPushButton* editFrame = nullptr;
    QLineEdit* cropWidth = nullptr;
    QLineEdit* cropHeight = nullptr;
};

// Creates the sections in the order of the definitions, then the engine label, then the
// connections. The refresh at the end fills the lists and applies the rules before any signal has
// arrived.
InspectorColumn::InspectorColumn(EditorModel& model, ControlBinding<QString> profileCategory, QWidget* parent)
    : QWidget(parent), model_(model), profileCategory_(std::move(profileCategory))
{
    setObjectName(QStringLiteral("inspector"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);

    for (const ToolDefinition& definition : EditorModel::definitions()) {
        const ToolID tool = definition.id;
        auto panel = std::make_unique<Panel>();
        panel->tool = tool;
        panel->definition = &definition;
        // The builder below captures this pointer. It stays valid when the panel moves into
        // panels_, because moving a unique_ptr does not move the object it owns.
        Panel* raw = panel.get();

        ControlBinding<bool> enabled;
        std::optional<ControlBinding<bool>> lock;
        if (tool == ToolID::source) {
            // The source cannot be switched off: its binding always reads true and ignores writes.
            // It gets a lock instead, which the other tools don't have.
            enabled = {[] { return true; }, [](const bool&) {}, true};
            lock = ControlBinding<bool>{[this] { return model_.sourceLocked(); },
                                        [this](const bool& on) { model_.setSourceLocked(on); }, true};
        } else {
            enabled = {[this, tool] { return model_.enabled(tool); },
                       [this, tool](const bool& on) { model_.setEnabled(tool, on); }, true};
        }
        const std::optional<bool> contentEnabled =
            tool == ToolID::crop ? std::optional<bool>(true) : std::nullopt;
        auto* section = new ToolSection(
            text(definition.title), enabled, lock, contentEnabled, true,
            [this, tool] { model_.resetTool(tool); },
            [this, raw](QVBoxLayout& content) { buildContent(*raw, content); }, this);
        section->setObjectName(QStringLiteral("section.") + text(identifier(tool)));
        panel->section = section;
        sections_.push_back(section);
        column->addWidget(section);
        panels_.emplace(tool, std::move(panel));
    }

    engineLabel_ = new QLabel(QStringLiteral("Orvel · Independent image engine"), this);
    engineLabel_->setFont(EditorTheme::font(10));
    engineLabel_->setAlignment(Qt::AlignHCenter);
    engineLabel_->setContentsMargins(0, 14, 0, 14);
    QPalette palette = engineLabel_->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgbF(0.46f, 0.46f, 0.46f)); // white level 46 %, opaque
    engineLabel_->setPalette(palette);
    column->addWidget(engineLabel_);
    // Takes up the spare height so that the sections stay together at the top.
    column->addStretch(1);

    // A slider step changes the recipe only: the lists stay.
    for (auto signal : {&EditorModel::recipeChanged, &EditorModel::rawSupportedParametersChanged,
                        &EditorModel::activeImageIDChanged, &EditorModel::sourceLockedChanged,
                        &EditorModel::isCropEditingChanged, &EditorModel::isOpeningImageChanged})
        connect(&model_, signal, this, [this] { reread(false); });
    // A change of presets can alter the available names, so this one signal rebuilds the lists
    // too.
    connect(&model_, &EditorModel::presetsChanged, this, &InspectorColumn::refresh);
    refresh();
}

// Defined here because destroying the unique_ptr members needs the complete Panel type, which only
// this file has.
InspectorColumn::~InspectorColumn() = default;

ToolSection* InspectorColumn::section(ToolID tool) const
{
    const auto it = panels_.find(tool);
    return it == panels_.end() ? nullptr : it->second->section;
}

// Uses each section's own hidden flag, so the answer is right even before the inspector itself is
// on screen.
std::vector<ToolSection*> InspectorColumn::visibleSections() const
{
    std::vector<ToolSection*> shown;
    for (ToolSection* section : sections_)
        if (!section->isHidden())
            shown.push_back(section);
    return shown;
}

// A row hidden by the current rules is reported as null, just like an unknown key. With a fixed
// crop ratio, for example, "left" gives null although its row exists.
ParameterRow* InspectorColumn::row(ToolID tool, const std::string& key) const
{
    const auto it = panels_.find(tool);
    if (it == panels_.end())
        return nullptr;
    for (const ParameterItem& item : it->second->rows)
        if (item.key == key)
            return item.row->isHidden() ? nullptr : item.row;
    return nullptr;
}

// ---- The rules.

bool InspectorColumn::parameterDisabled(const EditorModel& model, ToolID tool, const std::string& key)
{
    // The rules read only the model, so they can be asked without any widget. Disabled rows stay
    // visible and are dimmed; hiding is decided separately in visibleParameters().
    switch (tool) {
    case ToolID::raw:
        // Support by the decoder comes first and applies to every RAW parameter. Temperature and
        // tint additionally need the "Custom" white balance.
        if (!model.rawSupportedParameters().contains(key))
            return true;
        return (key == "temperature" || key == "tint") &&
               model.option(ToolID::raw, "whiteBalance") != "Custom";
    case ToolID::source:
        // Only these two depend on the defringe checkbox; the other source parameters stay usable.
        return (key == "defringe" || key == "defringeRadius") &&
               !model.flag(ToolID::source, "defringeEnabled");
    case ToolID::film:
        return key == "pushPull" && !model.filmHasExposureSamples();
    case ToolID::print:
        return key == "targetWhite" && isPlainPrint(model.option(ToolID::print, "profileID"));
    case ToolID::colorHead:
        return (key == "shadowsTone" || key == "midtonesTone" || key == "highlightsTone") &&
               !model.flag(ToolID::colorHead, "splitToningEnabled");
    case ToolID::grain:
    case ToolID::halation:
    case ToolID::bloom:
        // A named profile locks every slider of these three tools, and choosing "Custom" frees
        // them.
        return namedProfileDrives(model, tool);
    case ToolID::damage: {
        if (namedProfileDrives(model, tool))
            return true;
        const std::string_view family = damageFamily(key);
        // Without a named profile each family follows its own checkbox: "dustAmount" belongs to
        // "dust" and is disabled while "dustEnabled" is off. Keys outside the families stay
        // enabled.
        return !family.empty() && !model.flag(ToolID::damage, std::string(family) + "Enabled");
    }
    default:
        return false;
    }
}

QString InspectorColumn::parameterHelp(const EditorModel& model, ToolID tool, const std::string& key)
{
    // An empty result is not an error: refreshPanel() then uses the row's label as its tooltip.
    if (tool == ToolID::grain && key == "resolution")
        return QStringLiteral(
            "Retained fine detail: higher values preserve more detail; lower values soften the image.");
    if (tool == ToolID::raw) {
        // The reason for being unavailable takes precedence over the explanation of "shadowBias"
        // below.
        if (!model.rawSupportedParameters().contains(key))
            return rawUnsupportedHelp;
        if (key == "shadowBias")
            return QStringLiteral(
                "Subtracts from RAW shadows. Positive values darken them; the effect depends on the camera "
                "decoder.");
    }
    return {};
}

// Only the crop tool hides parameters; the other tools show every parameter in their definition.
std::vector<std::string> InspectorColumn::visibleParameters(const EditorModel& model, ToolID tool)
{
    std::vector<std::string> keys;
    const ToolDefinition* definition = definitionOf(tool);
    if (!definition)
        return keys;
    const std::string ratio = model.option(ToolID::crop, "ratio");
    const bool freeCrop = ratio == "Freeform" || ratio == "Custom";
    for (const ParameterSpec& spec : definition->parameters) {
        if (tool == ToolID::crop) {
            // Width and height are edited in the pixel fields of cropControls() and never appear
            // as slider rows.
            if (spec.id == "width" || spec.id == "height")
                continue;
            // The position sliders are offered only for the ratios "Freeform" and "Custom". Their
            // rows are always built, so changing the ratio merely shows or hides them.
            if ((spec.id == "left" || spec.id == "top") && !freeCrop)
                continue;
        }
        keys.push_back(spec.id);
    }
    return keys;
}

// ---- The lists.

QList<FilmPopupOption> InspectorColumn::plainOptions(const std::vector<std::string>& titles)
{
    // The title serves as both the stored value and the visible text, so rewording one of these
    // strings also changes what is written to the recipe.
    QList<FilmPopupOption> options;
    for (const std::string& title : titles)
        options.push_back({text(title), text(title)});
    return options;
}

QList<FilmPopupOption> InspectorColumn::filmTypeOptions(const EditorModel& model)
{
    // The set removes duplicates and sorts by byte value. "All Films" is put in front separately
    // and skipped in the loop, so a profile category of that name does not appear twice.
    std::set<std::string> categories;
    for (const ProfileItem& profile : model.profiles())
        categories.insert(profile.category);
    std::vector<std::string> titles{"All Films"};
    for (const std::string& category : categories)
        if (category != "All Films")
            titles.push_back(category);
    return plainOptions(titles);
}

QList<FilmPopupOption> InspectorColumn::filmProfileOptions(const EditorModel& model, const QString& category)
{
    QList<FilmPopupOption> options;
    // "All Films" switches the filter off; any other category must match exactly. An unknown
    // category gives an empty list.
    const bool all = category == QStringLiteral("All Films");
    for (const ProfileItem& profile : model.profiles())
        if (all || text(profile.category) == category)
            options.push_back({text(profile.id), text(profile.name)});
    return options;
}

QList<FilmPopupOption> InspectorColumn::printProfileOptions(const EditorModel& model)
{
    QList<FilmPopupOption> options;
    for (const ProfileItem& profile : model.printProfiles())
        options.push_back({text(profile.id), text(profile.name)});
    return options;
}

QList<FilmPopupOption> InspectorColumn::toolProfileOptions(const EditorModel& model, ToolID tool)
{
    std::vector<std::string> names{"Custom"};
    // The cast is needed because toolPresets() is called here through a const reference. "Custom"
    // already leads the list, so a preset with that name is left out.
    for (const std::string& name : const_cast<EditorModel&>(model).toolPresets().names(tool))
        if (name != "Custom")
            names.push_back(name);
    return plainOptions(names);
}

QList<FilmPopupOption> InspectorColumn::gateTypeOptions()
{
    QList<FilmPopupOption> options;
    // The family's id is stored and its title shown, so the two may differ.
    for (const auto& family : DamageAssetStore::gateFamilies())
        options.push_back({text(family.id), text(family.title)});
    return options;
}

QList<FilmPopupOption> InspectorColumn::gateShapeOptions()
{
    // The first string of each pair goes into the recipe and the second is shown. "Off" is
    // therefore stored as "empty" here, but as "OFF" in perforationOptions().
    return {{QStringLiteral("neat_normal"), QStringLiteral("Neat Normal")},
            {QStringLiteral("neat_sharp"), QStringLiteral("Neat Sharp")},
            {QStringLiteral("neat_rounded"), QStringLiteral("Neat Rounded")},
            {QStringLiteral("empty"), QStringLiteral("Off")}};
}

QList<FilmPopupOption> InspectorColumn::perforationOptions()
{
    return {{QStringLiteral("Negative"), QStringLiteral("Negative")},
            {QStringLiteral("Positive"), QStringLiteral("Positive")},
            {QStringLiteral("OFF"), QStringLiteral("Off")}};
}

// ---- Building.

FilmPopup* InspectorColumn::optionPopup(ToolID tool, const std::string& key, QList<FilmPopupOption> options,
                                        const QString& label, const QString& help)
{
    // The tool and key are captured by value, since the popup outlives this call. The read side
    // asks the model each time and keeps no copy.
    ControlBinding<QString> binding{[this, tool, key] { return text(model_.option(tool, key)); },
                                    [this, tool, key](const QString& value) {
                                        model_.setOption(tool, key, utf8(value));
                                        // A refused choice shows the model's value again.
                                        refresh();
                                    },
                                    true};
    auto* popup = new FilmPopup(binding, std::move(options), std::nullopt, false, label);
    popup->setFixedHeight(26);
    popup->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (!help.isEmpty())
        popup->setToolTip(help);
    return popup;
}

// Like optionPopup() in looks, but the caller supplies the whole binding, and no refresh follows a
// write unless that binding does it.
FilmPopup* InspectorColumn::compactPicker(const QString& label, ControlBinding<QString> selection,
                                          const std::vector<std::string>& options)
{
    auto* popup = new FilmPopup(std::move(selection), plainOptions(options), std::nullopt, false, label);
    popup->setFixedHeight(26);
    popup->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return popup;
}

QWidget* InspectorColumn::flagRow(const QString& title, ToolID tool, const std::string& key,
                                  const QString& help)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addStretch(1);
    layout->addWidget(caption(title));
    ControlBinding<bool> binding{[this, tool, key] { return model_.flag(tool, key); },
                                 [this, tool, key](const bool& on) { model_.setFlag(tool, key, on); }, true};
    // The accessible name starts with the tool's identifier, so checkboxes with equal titles in
    // different sections can be told apart.
    auto* box = new FilmCheckbox(binding, text(identifier(tool)) + QLatin1Char(' ') + title);
    layout->addWidget(box);
    if (!help.isEmpty())
        row->setToolTip(help);
    return row;
}

// Writes a new random UUID into the tool's "seed" option. Nothing else is changed, so the sliders
// and the chosen profile stay as they are.
QPushButton* InspectorColumn::reseedButton(const QString& title, const QString& help, ToolID tool)
{
    auto* button = new QPushButton(title);
    button->setFont(EditorTheme::font(11));
    button->setToolTip(help);
    button->setAccessibleName(title);
    connect(button, &QPushButton::clicked, this,
            [this, tool] { model_.setOption(tool, "seed", Uuid::random().text()); });
    return button;
}

// Fills one section from top to bottom: the tool's own controls, the shared profile popup, grain
// or mask extras, the sliders, and a closing checkbox for some tools. The order of the calls is
// the order on screen.
void InspectorColumn::buildContent(Panel& panel, QVBoxLayout& column)
{
    const ToolID tool = panel.tool;
    switch (tool) {
    case ToolID::source:
        column.addWidget(sourceControls(panel));
        break;
    case ToolID::crop:
        column.addWidget(cropControls(panel));
        break;
    case ToolID::raw:
        addRawControls(panel, column);
        break;
    case ToolID::damage:
        column.addWidget(reseedButton(QStringLiteral("New Pattern"),
                                      QStringLiteral("Generate another deterministic damage pattern"), tool),
                         0, Qt::AlignLeft);
        break;
    case ToolID::overscan:
        column.addWidget(overscanControls(panel));
        break;
    case ToolID::film:
        column.addWidget(profileControls(panel));
        break;
    case ToolID::expand:
        addExpandControls(column);
        break;
    case ToolID::print:
        column.addWidget(printProfileControls(panel));
        break;
    case ToolID::colorHead:
        column.addWidget(
            flagRow(QStringLiteral("Gang"), tool, "gang",
                    QStringLiteral("Link Yellow–Blue, Magenta–Green, and Cyan–Red adjustments")));
        break;
    default:
        break;
    }
    // These are the tools whose sliders a named profile can lock, so the popup stands above the
    // rows it governs.
    if (tool == ToolID::grain || tool == ToolID::halation || tool == ToolID::bloom || tool == ToolID::damage)
        column.addWidget(toolProfileControl(panel, tool));
    if (tool == ToolID::grain)
        addGrainControls(column);
    if (tool == ToolID::halation || tool == ToolID::bloom)
        column.addWidget(maskModeRow(panel, tool));

    addParameterRows(panel, column);

    if (tool == ToolID::source)
        column.addWidget(flagRow(QStringLiteral("Defringe Enabled"), tool, "defringeEnabled"));
    else if (tool == ToolID::print)
        column.addWidget(flagRow(QStringLiteral("Analogue Range Limiter"), tool, "analogueLimiter"));
    else if (tool == ToolID::colorHead)
        column.addWidget(flagRow(QStringLiteral("Color Only"), tool, "colorOnly"));
}

// Adds a slider for each parameter in the definition's order and records it in panel.rows. Rows
// that the rules currently hide are built as well, because refreshPanel() only toggles what exists
// and creates nothing.
void InspectorColumn::addParameterRows(Panel& panel, QVBoxLayout& column)
{
    const ToolID tool = panel.tool;
    for (const ParameterSpec& spec : panel.definition->parameters) {
        // The same exclusion as in visibleParameters(): the crop size has its own pixel fields.
        if (tool == ToolID::crop && (spec.id == "width" || spec.id == "height"))
            continue;
        // Each damage family gets a divider and a checkbox just before its amount slider.
        // "hairsAmount" yields the family "hairs", the title "Hairs" and the flag "hairsEnabled".
        // The grouping therefore depends on the amount coming first among its family's parameters
        // in the definition.
        if (tool == ToolID::damage &&
            (spec.id == "dustAmount" || spec.id == "hairsAmount" || spec.id == "scratchesAmount")) {
            const std::string family(damageFamily(spec.id));
            QString title = text(family);
            title[0] = title[0].toUpper();
            column.addWidget(divider());
            column.addWidget(flagRow(title, tool, family + "Enabled"));
        }
        // The checkbox goes in front of the first tone slider and controls the shadows, midtones
        // and highlights tones, as parameterDisabled() has it.
        if (tool == ToolID::colorHead && spec.id == "shadowsTone") {
            column.addWidget(divider());
            column.addWidget(flagRow(QStringLiteral("Split Toning"), tool, "splitToningEnabled"));
        }
        // A copy for the bindings to capture, so they don't depend on the definition's storage.
        const std::string key = spec.id;
        ControlBinding<double> binding{[this, tool, key] { return model_.value(tool, key); },
                                       [this, tool, key](const double& v) { model_.setValue(tool, key, v); },
                                       true};
        auto* row = new ParameterRow(text(spec.title), binding, spec.range.lowerBound, spec.range.upperBound,
                                     spec.step, parameterHelp(model_, tool, key));
        row->setObjectName(QStringLiteral("row.") + text(key));
        row->setAccessibleName(text(spec.title));
        auto* dimming = new QGraphicsOpacityEffect(row);
        dimming->setOpacity(1);
        // An enabled effect draws the row through an offscreen pixmap even at full opacity, so it
        // stays off until the row has to be dimmed.
        dimming->setEnabled(false);
        row->setGraphicsEffect(dimming);
        column.addWidget(row);
        panel.rows.push_back({key, row, dimming});
    }
}

// Builds the controls for both kinds of source. refreshPanel() then shows either the decoded note,
// for RAW files, or the caption and profile popup, for the others.
QWidget* InspectorColumn::sourceControls(Panel& panel)
{
    auto* group = new QWidget;
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(7);
    panel.decodedNote = note(11, false);
    panel.decodedNote->setText(QStringLiteral("LibRaw decoded RGB"));
    layout->addWidget(panel.decodedNote);
    panel.profileCaption = caption(QStringLiteral("Color Profile"));
    layout->addWidget(panel.profileCaption);
    panel.sourceProfile = optionPopup(
        ToolID::source, "inputProfile", plainOptions(model_.sourceProfileNames()),
        QStringLiteral("Source Color Profile"),
        QStringLiteral("Interpret the source RGB values using the embedded or selected input color profile"));
    layout->addWidget(panel.sourceProfile);
    // The text comes from the model on each refresh, and the label is hidden while the model has
    // no colour space name.
    panel.colorSpaceNote = note(10, true);
    layout->addWidget(panel.colorSpaceNote);
    return group;
}

void InspectorColumn::addRawControls(Panel& panel, QVBoxLayout& column)
{
    column.addWidget(caption(QStringLiteral("Raw Processor")));
    // The one processor there is: shown, never chosen.
    ControlBinding<QString> only = ControlBinding<QString>::holding(QStringLiteral("LibRaw"));
    // Has to be set before the binding is handed to the picker, which takes it by value.
    only.enabled = false;
    FilmPopup* processor = compactPicker(QStringLiteral("RAW Processor"), only, {"LibRaw"});
    processor->setToolTip(QStringLiteral("LibRaw is the available processor."));
    processor->setObjectName(QStringLiteral("rawProcessor"));
    column.addWidget(processor);
    column.addWidget(caption(QStringLiteral("White Balance")));
    // "As Shot" is stored as "Camera". Choosing "Custom" is what makes the temperature and tint
    // sliders usable.
    column.addWidget(optionPopup(ToolID::raw, "whiteBalance",
                                 {{QStringLiteral("Camera"), QStringLiteral("As Shot")},
                                  {QStringLiteral("Custom"), QStringLiteral("Custom")}},
                                 QStringLiteral("RAW White Balance")));
    panel.localToneMapNote = note(11, true);
    // The text never changes; refreshPanel() shows the note only when "localToneMap" is missing
    // from the supported parameters.
    panel.localToneMapNote->setText(QStringLiteral("Local Tone Map is unavailable for this RAW file."));
    column.addWidget(panel.localToneMapNote);
}

QWidget* InspectorColumn::profileControls(Panel& panel)
{
    auto* group = new QWidget;
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(7);
    layout->addWidget(caption(QStringLiteral("Film Type")));
    // The film type is kept in the binding given to the constructor, not in the recipe. Writing it
    // narrows the profile list below and leaves the chosen profile untouched; the full refresh is
    // needed because no recipe change would rebuild that list.
    ControlBinding<QString> category{[this] { return profileCategory_.value(); },
                                     [this](const QString& value) {
                                         profileCategory_.write(value);
                                         refresh();
                                     },
                                     true};
    panel.filmType =
        new FilmPopup(category, filmTypeOptions(model_), std::nullopt, false, QStringLiteral("Film Type"));
    panel.filmType->setFixedHeight(26);
    layout->addWidget(panel.filmType);
    QLabel* profileCaption = caption(QStringLiteral("Profile"));
    profileCaption->setContentsMargins(0, 3, 0, 0);
    layout->addWidget(profileCaption);
    // Starts without options; refreshPanel() fills it for the current film type when the lists are
    // rebuilt.
    panel.filmProfile = optionPopup(ToolID::film, "profileID", {}, QStringLiteral("Choose Film Profile"));
    layout->addWidget(panel.filmProfile);
    panel.filmNote = note(10, true);
    layout->addWidget(panel.filmNote);
    return group;
}

QWidget* InspectorColumn::printProfileControls(Panel& panel)
{
    auto* group = new QWidget;
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(7);
    layout->addWidget(caption(QStringLiteral("Profile")));
    panel.printProfile =
        optionPopup(ToolID::print, "profileID", printProfileOptions(model_), QStringLiteral("Print Profile"));
    layout->addWidget(panel.printProfile);
    panel.printTargetNote = note(10, false);
    // Shown only for the plain print choices, where the "targetWhite" slider is disabled, to say
    // why.
    panel.printTargetNote->setText(QStringLiteral("Target White is available for print film profiles."));
    layout->addWidget(panel.printTargetNote);
    panel.printNote = note(10, true);
    layout->addWidget(panel.printNote);
    return group;
}

QWidget* InspectorColumn::toolProfileControl(Panel& panel, ToolID tool)
{
    // Kept in the panel so that refreshPanel() can reload the names when the presets change.
    panel.toolProfile =
        optionPopup(tool, "toolProfile", toolProfileOptions(model_, tool),
                    text(identifier(tool)) + QStringLiteral(" profile"),
                    QStringLiteral("Choose a native tool profile, or Custom to adjust individual controls"));
    return panel.toolProfile;
}

void InspectorColumn::addGrainControls(QVBoxLayout& column)
{
    // This "filmType" is an option of the grain tool and has nothing to do with the Film Type
    // popup of the film section, which only filters a list.
    column.addWidget(optionPopup(ToolID::grain, "filmType", plainOptions({"Negative", "Positive"}),
                                 QStringLiteral("Film Type")));
    column.addWidget(
        optionPopup(ToolID::grain, "mode", plainOptions({"Analogue", "Noise"}), QStringLiteral("Mode")));
}

void InspectorColumn::addExpandControls(QVBoxLayout& column)
{
    column.addWidget(caption(QStringLiteral("Color Mode")));
    column.addWidget(optionPopup(ToolID::expand, "colorMode", plainOptions({"Normal", "Luma"}),
                                 QStringLiteral("Expand Color Mode")));
}

// Serves halation and bloom, with the wording taken from the definition: a title of "Bloom" gives
// the tooltip "Display the bloom contribution on black".
QWidget* InspectorColumn::maskModeRow(const Panel& panel, ToolID tool)
{
    const QString title = text(panel.definition->title);
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addStretch(1);
    layout->addSpacing(8);
    layout->addWidget(caption(QStringLiteral("Mask Mode")));
    ControlBinding<bool> binding{[this, tool] { return model_.flag(tool, "maskMode"); },
                                 [this, tool](const bool& on) { model_.setFlag(tool, "maskMode", on); },
                                 true};
    layout->addWidget(new FilmCheckbox(binding, title + QStringLiteral(" Mask Mode")));
    row->setToolTip(QStringLiteral("Display the ") + title.toLower() +
                    QStringLiteral(" contribution on black"));
    return row;
}

// All choices are options of the overscan tool. Three popups come from optionPopup() and refresh
// after a write, while the orientation picker brings a plain binding of its own.
QWidget* InspectorColumn::overscanControls(Panel&)
{
    auto* group = new QWidget;
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    const ToolID tool = ToolID::overscan;
    layout->addWidget(caption(QStringLiteral("Gate Type")));
    layout->addWidget(optionPopup(tool, "gateType", gateTypeOptions(), QStringLiteral("Overscan Gate Type")));
    layout->addWidget(caption(QStringLiteral("Gate Shape")));
    layout->addWidget(
        optionPopup(tool, "gateShape", gateShapeOptions(), QStringLiteral("Overscan Gate Shape")));
    layout->addWidget(caption(QStringLiteral("Perforation Mode")));
    layout->addWidget(optionPopup(tool, "perforationMode", perforationOptions(),
                                  QStringLiteral("Overscan Perforation Mode")));
    layout->addWidget(caption(QStringLiteral("Orientation")));
    ControlBinding<QString> orientation{
        [this, tool] { return text(model_.option(tool, "orientation")); },
        [this, tool](const QString& value) { model_.setOption(tool, "orientation", utf8(value)); }, true};
    layout->addWidget(
        compactPicker(QStringLiteral("Overscan Orientation"), orientation, {"Vertical", "Horizontal"}));
    // Shares the "seed" mechanism with the damage tool, but each tool has a seed of its own.
    layout->addWidget(
        reseedButton(QStringLiteral("New Frame"), QStringLiteral("Choose another local gate frame"), tool), 0,
        Qt::AlignLeft);
    return group;
}

// ---- Crop controls.

QPushButton* InspectorColumn::cropSourceButton(Panel&, const QString& mode)
{
    // The caption doubles as the value: it is passed to setCropSourceFrame() on a click and
    // compared with the model's frame in refreshCrop(). Changing or translating it would break
    // both.
    auto* button = new QPushButton(mode);
    button->setFlat(true);
    button->setFont(EditorTheme::font(11, QFont::Medium));
    button->setFixedHeight(25);
    button->setCursor(Qt::PointingHandCursor);
    const bool asShot = mode == QStringLiteral("As Shot");
    button->setAccessibleName(asShot ? QStringLiteral("Use camera crop as shot")
                                     : QStringLiteral("Use full sensor image"));
    button->setToolTip(asShot ? QStringLiteral("Use the crop recorded by the camera")
                              : QStringLiteral("Use the full available image"));
    connect(button, &QPushButton::clicked, this, [this, mode] { model_.setCropSourceFrame(utf8(mode)); });
    return button;
}

QLineEdit* InspectorColumn::cropSizeField(Panel&, bool width)
{
    auto* field = new QLineEdit;
    field->setPlaceholderText(width ? QStringLiteral("Crop width in pixels")
                                    : QStringLiteral("Crop height in pixels"));
    field->setAccessibleName(width ? QStringLiteral("Crop width in source pixels")
                                   : QStringLiteral("Crop height in source pixels"));
    field->setFont(EditorTheme::font(12));
    field->setObjectName(width ? QStringLiteral("cropWidth") : QStringLiteral("cropHeight"));
    // Sends the field's shortcut events through eventFilter(), which decides who gets undo and
    // redo.
    field->installEventFilter(this);
    // This fires on Return and also when the field loses focus, often without any edit. The model
    // is therefore written only if the number differs from its current one.
    connect(field, &QLineEdit::editingFinished, this, [this, field, width] {
        bool ok = false;
        QLocale locale;
        // Read by the rules of the user's locale, so "6,000" is 6000 in US English. Anything that
        // is not a whole number clears `ok`.
        const qlonglong typed = locale.toLongLong(field->text().trimmed(), &ok);
        // Checked before narrowing to int: 3000000000 fits a qlonglong but not an int and is
        // ignored. Negative numbers within the range are passed on, and the model decides what to
        // keep.
        if (ok && typed >= std::numeric_limits<int>::min() && typed <= std::numeric_limits<int>::max()) {
            const int pixels = int(typed);
            const int current = width ? model_.cropPixelWidth() : model_.cropPixelHeight();
            if (pixels != current) {
                if (width)
                    model_.setCropPixelWidth(pixels);
                else
                    model_.setCropPixelHeight(pixels);
            }
        }
        // Shows the model's value: the one typed as the model kept it, or the
        // earlier one for text that is not a whole number.
        field->setModified(false);
        // The modified flag has to be cleared first: after Return the field still has the focus,
        // and refreshCrop() skips a focused field that is marked as modified.
        refresh();
    });
    return field;
}

QWidget* InspectorColumn::cropControls(Panel& panel)
{
    auto* group = new QWidget;
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(7);

    auto* modeRow = new QHBoxLayout;
    modeRow->setSpacing(6);
    auto* sourceSwitch = new QWidget;
    sourceSwitch->setObjectName(QStringLiteral("cropSourceSwitch"));
    sourceSwitch->setAttribute(Qt::WA_StyledBackground);
    // The id selector limits the background to the switch itself; without it the rule would also
    // reach the buttons inside.
    sourceSwitch->setStyleSheet(QStringLiteral("#cropSourceSwitch { background: %1; border-radius: 5px; }")
                                    .arg(EditorTheme::input().name()));
    auto* switchLayout = new QHBoxLayout(sourceSwitch);
    switchLayout->setContentsMargins(0, 0, 0, 0);
    switchLayout->setSpacing(0);
    panel.asShot = cropSourceButton(panel, QStringLiteral("As Shot"));
    panel.full = cropSourceButton(panel, QStringLiteral("Full"));
    switchLayout->addWidget(panel.asShot);
    switchLayout->addWidget(panel.full);
    modeRow->addWidget(sourceSwitch);
    modeRow->addStretch(1);
    panel.editFrame = new QPushButton(QStringLiteral("Edit Frame"));
    panel.editFrame->setFont(EditorTheme::font(11));
    panel.editFrame->setObjectName(QStringLiteral("cropEditFrame"));
    panel.editFrame->setToolTip(QStringLiteral("Drag the frame or its corners in the photograph. Press "
                                               "Return while the crop canvas is focused to finish."));
    // One button both starts and finishes editing. Its caption is not set here but in
    // refreshCrop(), so it also follows when editing ends some other way.
    connect(panel.editFrame, &QPushButton::clicked, this, [this] {
        if (model_.isCropEditing())
            model_.finishCropEditing();
        else
            model_.beginCropEditing();
    });
    modeRow->addWidget(panel.editFrame);
    layout->addLayout(modeRow);

    layout->addWidget(caption(QStringLiteral("Ratio")));
    ControlBinding<QString> ratio{
        [this] { return text(model_.option(ToolID::crop, "ratio")); },
        [this](const QString& value) { model_.setOption(ToolID::crop, "ratio", utf8(value)); }, true};
    FilmPopup* ratioPicker = compactPicker(QStringLiteral("Crop Ratio"), ratio, EditorModel::cropRatios());
    ratioPicker->setObjectName(QStringLiteral("cropRatio"));
    layout->addWidget(ratioPicker);

    auto* sizeRow = new QHBoxLayout;
    sizeRow->setSpacing(7);
    // The width comes first, to the left of the height. Both fields must be stored in the panel,
    // as refreshCrop() tells them apart by pointer.
    for (bool width : {true, false}) {
        auto* sizeColumn = new QVBoxLayout;
        sizeColumn->setSpacing(5);
        sizeColumn->addWidget(
            caption(width ? QStringLiteral("Width, px") : QStringLiteral("Height, px"), 11));
        QLineEdit* field = cropSizeField(panel, width);
        (width ? panel.cropWidth : panel.cropHeight) = field;
        sizeColumn->addWidget(field);
        sizeRow->addLayout(sizeColumn);
    }
    auto* rotate = new QPushButton(QString(QChar(0xe41a))); // rotate_right
    rotate->setObjectName(QStringLiteral("cropRotate"));
    rotate->setFlat(true);
    rotate->setFont(
        EditorTheme::fontOrSystem(QString::fromLatin1(EditorTheme::iconFamily), 17, QFont::Normal));
    rotate->setFixedSize(25, 30);
    rotate->setToolTip(QStringLiteral("Rotate the crop by 90°"));
    rotate->setAccessibleName(QStringLiteral("Rotate crop 90 degrees"));
    connect(rotate, &QPushButton::clicked, this, [this] { model_.rotateCrop90(); });
    auto* rotateColumn = new QVBoxLayout;
    // The top margin moves the button below the line of captions, level with the two fields.
    rotateColumn->setContentsMargins(0, 16, 0, 0);
    rotateColumn->addWidget(rotate);
    sizeRow->addLayout(rotateColumn);
    layout->addLayout(sizeRow);
    return group;
}

bool InspectorColumn::eventFilter(QObject* watched, QEvent* event)
{
    // The crop size fields leave the undo and redo keys to the window, as the
    // value fields do, unless the user has typed in them.
    if (event->type() == QEvent::ShortcutOverride)
        if (auto* field = qobject_cast<QLineEdit*>(watched);
            field && ParameterValueField::leavesUndoToWindow(*field, *static_cast<QKeyEvent*>(event))) {
            // Left to itself the line edit would accept this event and claim the key. Ignoring it
            // and stopping it here lets the key arrive as a shortcut of the window.
            event->ignore();
            return true;
        }
    return QWidget::eventFilter(watched, event);
}

// ---- Refreshing.

void InspectorColumn::refresh()
{
    reread(true);
}

void InspectorColumn::reread(bool lists)
{
    // A control that writes to the model during a refresh can lead back here through a signal or
    // optionPopup(). The nested call is dropped, not queued, and the pass under way carries on.
    if (refreshing_)
        return;
    refreshing_ = true;
    // The RAW section exists for every photograph but is shown only for RAW files. Equal values
    // mean that its hidden flag is the wrong way round.
    if (ToolSection* raw = section(ToolID::raw); raw && raw->isHidden() == model_.isRaw())
        raw->setVisible(model_.isRaw());
    // The order of this loop does not matter for the display, since the layout was fixed in the
    // constructor.
    for (auto& [tool, panel] : panels_) {
        panel->section->refresh();
        refreshPanel(*panel, lists);
    }
    refreshing_ = false;
}

// Applies the rules to the rows, then updates the tool's own controls. With `lists` false the
// popup options are left alone, which keeps a slider drag from rebuilding every list at each step.
void InspectorColumn::refreshPanel(Panel& panel, bool lists)
{
    const ToolID tool = panel.tool;
    const std::vector<std::string> shown = visibleParameters(model_, tool);
    for (ParameterItem& item : panel.rows) {
        const bool visible = std::find(shown.begin(), shown.end(), item.key) != shown.end();
        // Compares the row's own flag and touches it only when it is wrong, so an unchanged row
        // causes no new layout.
        if (item.row->isHidden() == visible)
            item.row->setVisible(visible);
        const bool disabled = parameterDisabled(model_, tool, item.key);
        setOwnEnabled(item.row, !disabled);
        item.dimming->setOpacity(disabled ? disabledRowOpacity : 1.0);
        // The effect runs only for disabled rows; the others are painted directly.
        item.dimming->setEnabled(disabled);
        const QString help = parameterHelp(model_, tool, item.key);
        const QString tip = help.isEmpty() ? item.row->label() : help;
        // Read again on each pass because the help for a RAW parameter changes with what the
        // current file supports.
        if (item.row->toolTip() != tip)
            item.row->setToolTip(tip);
    }

    switch (tool) {
    case ToolID::source:
        // sourceControls() creates these widgets together, so testing one pointer covers them all.
        if (panel.sourceProfile) {
            const bool raw = model_.isRaw();
            panel.decodedNote->setVisible(raw);
            panel.profileCaption->setVisible(!raw);
            panel.sourceProfile->setVisible(!raw);
            const std::string space = model_.sourceColorSpaceName();
            setNote(panel.colorSpaceNote, space.empty() ? std::nullopt : std::optional<QString>(text(space)));
        }
        break;
    case ToolID::raw:
        if (panel.localToneMapNote)
            panel.localToneMapNote->setVisible(!model_.rawSupportedParameters().contains("localToneMap"));
        break;
    case ToolID::film:
        if (panel.filmProfile) {
            if (lists) {
                // The types are reloaded before the profiles, which are then filtered by the
                // category the binding holds now.
                panel.filmType->setOptions(filmTypeOptions(model_));
                panel.filmType->refresh();
                panel.filmProfile->setOptions(filmProfileOptions(model_, profileCategory_.value()));
            }
            // Looked up among all profiles, not just those of the chosen film type. A selected
            // profile that the filter leaves out still gives the popup its title and the note its
            // text; an unknown id clears both.
            const ProfileItem* current =
                profileWithID(model_.profiles(), model_.option(ToolID::film, "profileID"));
            panel.filmProfile->setTitleOverride(current ? std::optional<QString>(text(current->name))
                                                        : std::nullopt);
            panel.filmProfile->refresh();
            setNote(panel.filmNote, current ? std::optional<QString>(text(current->detail)) : std::nullopt);
        }
        break;
    case ToolID::print:
        if (panel.printProfile) {
            if (lists) {
                panel.printProfile->setOptions(printProfileOptions(model_));
                panel.printProfile->refresh();
            }
            const std::string id = model_.option(ToolID::print, "profileID");
            panel.printTargetNote->setVisible(isPlainPrint(id));
            // A plain print is not looked up at all, so its detail note is hidden.
            const ProfileItem* current =
                isPlainPrint(id) ? nullptr : profileWithID(model_.printProfiles(), id);
            setNote(panel.printNote, current ? std::optional<QString>(text(current->detail)) : std::nullopt);
        }
        break;
    case ToolID::crop:
        refreshCrop(panel);
        break;
    default:
        break;
    }
    // Covers grain, halation, bloom and damage in one place, as the pointer is null for the other
    // tools.
    if (panel.toolProfile && lists) {
        panel.toolProfile->setOptions(toolProfileOptions(model_, tool));
        panel.toolProfile->refresh();
    }
}

void InspectorColumn::refreshCrop(Panel& panel)
{
    // Nothing to do until cropControls() has run; it sets all the crop pointers together.
    if (!panel.asShot)
        return;
    const QString frame = text(model_.cropSourceFrame());
    const QColor selectedFill = QColor::fromRgb(78, 78, 78);
    for (QPushButton* button : {panel.asShot, panel.full}) {
        // Matches the caption against the model's frame name, so neither button is highlighted if
        // the model reports something else.
        const bool selected = button->text() == frame;
        const QString style =
            QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 4px; "
                           "padding: 0 7px; }")
                .arg(selected ? QStringLiteral("white") : EditorTheme::secondary().name(),
                     selected ? selectedFill.name() : QStringLiteral("transparent"));
        // Setting a style sheet makes Qt restyle the widget even if the text is the same, so it is
        // compared first.
        if (button->styleSheet() != style)
            button->setStyleSheet(style);
        // The highlight is only a colour; this tells screen readers which button is selected.
        button->setAccessibleDescription(selected ? QStringLiteral("Selected") : QString());
        button->setProperty("selected", selected);
    }
    panel.editFrame->setText(model_.isCropEditing() ? QStringLiteral("Done") : QStringLiteral("Edit Frame"));
    QLocale locale;
    // Writes 6000 without a separator, so the text has the same form in every locale that uses
    // these digits.
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    for (QLineEdit* field : {panel.cropWidth, panel.cropHeight}) {
        // A field being typed in keeps its text until it is committed.
        if (field->hasFocus() && field->isModified())
            continue;
        const QString value =
            locale.toString(field == panel.cropWidth ? model_.cropPixelWidth() : model_.cropPixelHeight());
        // Unchanged text is not set again, as setText() would move the cursor and drop the field's
        // undo history.
        if (field->text() != value) {
            // Keeps this update from looking like a change to anything connected to the field.
            const QSignalBlocker blocker(field);
            field->setText(value);
        }
    }
}

} // namespace orvel
