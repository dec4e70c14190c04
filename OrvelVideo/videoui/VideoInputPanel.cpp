/*
 * Fills the input section with its controls and ties them to the clip's input settings through the
 * shared bindings. The constructor hands the base class two callbacks, one for reset and one that
 * builds the content, and then opens the section itself. Building makes the two pickers and one
 * row per entry of the adjustments table, each with a tracked callback that supplies its binding.
 * A refresh lets the base class act first and then uses the stored profile to decide which
 * controls are shown or enabled.
 */
#include "OrvelVideo/videoui/VideoInputPanel.h"

#include "OrvelVideo/editorkit/EditorTheme.h"
#include "OrvelVideo/editorkit/ParameterRow.h"
#include "OrvelVideo/videomodel/VideoModel.h"
#include "OrvelVideo/videoui/InspectorBindings.h"
#include "OrvelVideo/videoui/InspectorChoices.h"

#include <QLabel>
#include <QVBoxLayout>

namespace orvel {

namespace {

// The length goes along because a string_view need not end in a zero byte.
QString text(std::string_view label)
{
    return QString::fromUtf8(label.data(), qsizetype(label.size()));
}

// One slider row. The member pointer lets a single loop bind rows to different doubles of the
// settings struct.
struct Adjustment {
    const char* label;
    double VideoInputSettings::*field;
    double minimum, maximum, step;
};

// The order here is the order on screen. A label is also the row's object name, so row("Tint")
// finds the row running from -100 to 100 in steps of 1, and a changed label changes what row()
// answers to.
constexpr Adjustment adjustments[] = {
    {"Input Exposure", &VideoInputSettings::exposure, -6, 6, 0.01},
    {"Temperature", &VideoInputSettings::temperature, -100, 100, 1},
    {"Tint", &VideoInputSettings::tint, -100, 100, 1},
    {"Highlight Roll-off", &VideoInputSettings::rolloff, 0, 1, 0.01},
    {"Input Saturation", &VideoInputSettings::saturation, 0, 2, 0.01},
};

} // namespace

// Only the text colour of the label's own palette is replaced. Without a parent the caller has to
// place or own the label.
QLabel* panelCaption(const QString& caption, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(caption, parent);
    label->setFont(font);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, EditorTheme::secondary());
    label->setPalette(colours);
    return label;
}

// The base is constructed before bindings_ is set, and build uses bindings_, so the content must
// not be built until the base constructor has returned.
VideoInputPanel::VideoInputPanel(InspectorBindings& bindings, QWidget* parent)
    : ToolSection(
          QString::fromUtf8(title), ControlBinding<bool>::holding(true), std::nullopt, true, false,
          [this] { resetAdjustments(); }, [this](QVBoxLayout& column) { build(column); }, parent),
      bindings_(bindings)
{
    setEnableBoxShown(false);
    // Its header sits 12 pixels in from either side, not the tool panels' 8.
    if (auto* header = findChild<QWidget*>(QStringLiteral("header"), Qt::FindDirectChildrenOnly);
        header && header->layout())
        header->layout()->setContentsMargins(12, 0, 12, 0);
    resetButton()->setToolTip(QStringLiteral("Reset input adjustments"));
    resetButton()->setAccessibleName(QStringLiteral("Reset input adjustments"));
    // Opened here, not by the base, so that the rows see this panel whole.
    setExpanded(true);
    // build leaves the conversion picker and the roll-off row in their default state; this brings
    // them in line with the current profile.
    refresh();
}

// Controls are created with empty bindings and get their real ones from the tracked callbacks.
void VideoInputPanel::build(QVBoxLayout& column)
{
    QWidget* holder = column.parentWidget();
    const QFont captionFont = EditorTheme::font(13);
    column.addWidget(panelCaption(QStringLiteral("Camera / Color Space"), captionFont, holder));
    QList<ChoiceEntry> encodings;
    for (VideoInput input : allVideoInputs)
        encodings.push_back({text(label(input)), text(label(input))});
    encoding_ = new ChoiceComboBox(QStringLiteral("Camera / Color Space"), encodings, {}, holder);
    column.addWidget(encoding_);

    conversionCaption_ = panelCaption(QStringLiteral("Conversion LUT"), captionFont, holder);
    column.addWidget(conversionCaption_);
    QList<ChoiceEntry> conversions;
    for (VideoLog2Conversion conversion : allVideoLog2Conversions)
        conversions.push_back({text(label(conversion)), text(label(conversion))});
    conversion_ = new ChoiceComboBox(QStringLiteral("Conversion LUT"), conversions, {}, holder);
    conversion_->setToolTip(
        QStringLiteral("Applied once to Apple Log 2, before film effects. Output: Rec.709 / gamma 2.4."));
    column.addWidget(conversion_);

    // Each callback asks bindings_ for the binding when it runs instead of holding one from build
    // time.
    bindings_.track(encoding_, [this] { encoding_->setBinding(bindings_.inputProfile()); });
    bindings_.track(conversion_, [this] { conversion_->setBinding(bindings_.log2Conversion()); });

    for (const Adjustment& adjustment : adjustments) {
        auto* row = new ParameterRow(QString::fromUtf8(adjustment.label), {}, adjustment.minimum,
                                     adjustment.maximum, adjustment.step, {}, holder);
        row->setObjectName(QString::fromUtf8(adjustment.label));
        column.addWidget(row);
        // The callback outlives the loop, so the row and the member pointer are captured by value.
        bindings_.track(row,
                        [this, row, field = adjustment.field] { row->setBinding(bindings_.input(field)); });
        // Recognised by its field, not its label, so that refresh can still find the row if the
        // wording changes.
        if (adjustment.field == &VideoInputSettings::rolloff)
            rolloff_ = row;
    }
    column.addWidget(panelCaption(QStringLiteral("Output · Rec.709 SDR"),
                                  EditorTheme::systemFont(EditorTheme::TextStyle::caption), holder));
}

// Null before the content exists, and null when no row's object name equals the label exactly.
ParameterRow* VideoInputPanel::row(const QString& label) const
{
    return content() ? content()->findChild<ParameterRow*>(label) : nullptr;
}

void VideoInputPanel::refresh()
{
    ToolSection::refresh();
    // The pointers stay null until build has run. Testing this one stands for the other three,
    // which the same call sets.
    if (!encoding_)
        return;
    const VideoInputSettings& input = bindings_.input();
    const bool log2 = input.profile == VideoInput::appleLog2;
    // Equal values mean the present state is wrong: hidden (true) with Log 2 chosen (true) has to
    // be shown. isHidden() is used because isVisible() is also false whenever a parent is hidden.
    if (conversion_->isHidden() == log2) {
        conversionCaption_->setVisible(log2);
        conversion_->setVisible(log2);
    }
    // Roll-off takes no input while the profile is Rec.709.
    setOwnEnabled(rolloff_, input.profile != VideoInput::rec709);
}

void VideoInputPanel::resetAdjustments()
{
    // One step that keeps the encoding; none when nothing differs.
    bindings_.model().changeInput([](VideoInputSettings& settings) {
        // Read before the next line overwrites it. Every other field of the struct returns to its
        // default, including a field added later.
        const VideoInput profile = settings.profile;
        settings = VideoInputSettings();
        settings.profile = profile;
    });
}

} // namespace orvel
