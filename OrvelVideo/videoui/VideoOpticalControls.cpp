/*
 * Lays out the optical tool's controls as three pages under a row of tab buttons. The constructor
 * builds every page at once; switching tabs only changes which page is visible, so hidden controls
 * stay bound and can still be looked up. Two helpers create the sliders and the pickers and
 * register each with the shared bindings, the sliders converting between stored and displayed
 * numbers. A refresh rereads the controls and then shows or hides the anisotropy row according to
 * the chosen blur model.
 */
#include "OrvelVideo/videoui/VideoOpticalControls.h"

#include "OrvelCore/recipe/OpticalDistortion.h"
#include "OrvelVideo/editorkit/EditorTheme.h"
#include "OrvelVideo/editorkit/ParameterRow.h"
#include "OrvelVideo/videoui/InspectorBindings.h"
#include "OrvelVideo/videoui/InspectorChoices.h"
#include "OrvelVideo/videoui/VideoInputPanel.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvel {

namespace {

// The tag identifies the tab in code and the text is what the button shows. They differ where the
// full name is shortened.
struct Tab {
    const char* tag;
    const char* text;
};
// showTab compares against these tags, so a tag changed here must be changed there as well.
constexpr Tab tabList[] = {
    {"Geometry", "Geometry"},
    {"Edge blur", "Edge blur"},
    {"Chromatic aberrations", "Chrom. Aber."},
};

// A page of one tab: its rows, 8 pixels apart.
QWidget* page(QWidget* parent, QVBoxLayout*& column)
{
    // The page's layout is returned through the reference, which lets the constructor reuse one
    // variable for all three pages.
    auto* widget = new QWidget(parent);
    column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    return widget;
}

} // namespace

VideoOpticalControls::VideoOpticalControls(InspectorBindings& bindings, QWidget* parent)
    : QWidget(parent), bindings_(bindings)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    // The tab control: three exclusive segments.
    auto* segments = new QWidget(this);
    segments->setObjectName(QStringLiteral("opticalTabs"));
    segments->setAccessibleName(QStringLiteral("Optical adjustment tabs"));
    auto* row = new QHBoxLayout(segments);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(2);
    const QColor well = EditorTheme::input();
    const QColor raised = EditorTheme::raised();
    const QColor text = EditorTheme::primary();
    // The colours are written into the style sheet as text once, at construction. The placeholders
    // are filled by number, so %3 may appear before %2.
    segments->setStyleSheet(
        QStringLiteral("#opticalTabs { background: %1; border-radius: 6px; }"
                       " QPushButton { background: transparent; color: %3; border: none; border-radius: 5px;"
                       " padding: 3px 4px; }"
                       " QPushButton:checked { background: %2; }")
            .arg(well.name(), raised.name(), text.name()));
    tabs_ = new QButtonGroup(this);
    // Checking one button unchecks the others; setTab relies on this.
    tabs_->setExclusive(true);
    for (const Tab& tab : tabList) {
        auto* button = new QPushButton(QString::fromUtf8(tab.text), segments);
        button->setCheckable(true);
        button->setFont(EditorTheme::font(11));
        // The click handler and the lookups read the tag from this property, so they do not depend
        // on the shortened text.
        button->setProperty("tag", QString::fromUtf8(tab.tag));
        button->setChecked(tab_ == QString::fromUtf8(tab.tag));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        tabs_->addButton(button);
        row->addWidget(button);
    }
    // buttonClicked comes from clicks and not from setChecked, so setTab can check a button
    // without being called again.
    connect(tabs_, &QButtonGroup::buttonClicked, this,
            [this](QAbstractButton* button) { setTab(button->property("tag").toString()); });
    column->addWidget(segments);

    QVBoxLayout* rows = nullptr;
    geometry_ = page(this, rows);
    // The title doubles as the object name that picker() searches for, while the key names the
    // option in the recipe.
    compactPicker(*rows, QStringLiteral("Geometry model"), "geometry", OpticalDistortion::geometryModels);
    opticalParameter(
        *rows, "distortion",
        QStringLiteral("Negative: barrel. Positive: pincushion. Zero leaves geometry unchanged."));
    opticalParameter(
        *rows, "zoom",
        QStringLiteral("Extra magnification in percent. Zero keeps the original scale. Increase to "
                       "crop away empty edges."));
    compactPicker(*rows, QStringLiteral("Optical edge handling"), "edges", OpticalDistortion::edgeModes);
    column->addWidget(geometry_);

    edgeBlur_ = page(this, rows);
    compactPicker(*rows, QStringLiteral("Edge blur model"), "blur", OpticalDistortion::blurModels);
    opticalParameter(*rows, "softness", QStringLiteral("Blur strength. Zero leaves the image sharp."));
    opticalParameter(
        *rows, "clearRadius",
        QStringLiteral("Size of the sharp center. Shapes the blur when Edge softness is above zero."));
    // Kept because refresh shows or hides this row; it is null if the definition lacks the
    // parameter.
    anisotropy_ = opticalParameter(*rows, "anisotropy",
                                   QStringLiteral("Astigmatism: negative stretches radially; positive "
                                                  "tangentially. Requires Edge softness above zero."));
    auto* divider = new QFrame(edgeBlur_);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    QPalette lines = divider->palette();
    // A plain frame draws its line in the WindowText colour, so that is the role to change.
    lines.setColor(QPalette::WindowText, EditorTheme::raised());
    divider->setPalette(lines);
    rows->addWidget(divider);
    // The two rows below sit on this page but, as their help says, set the centre for geometry and
    // chromatic aberrations too.
    rows->addWidget(panelCaption(QStringLiteral("Optical center"), EditorTheme::font(13), edgeBlur_));
    opticalParameter(
        *rows, "centerX",
        QStringLiteral("Shared optical center: horizontal offset for geometry, blur and chromatic "
                       "aberrations. Zero centers it in the cropped frame."));
    opticalParameter(*rows, "centerY",
                     QStringLiteral("Shared optical center: vertical offset for geometry, blur and chromatic "
                                    "aberrations. Zero centers it in the cropped frame."));
    column->addWidget(edgeBlur_);

    chromatic_ = page(this, rows);
    compactPicker(*rows, QStringLiteral("Chromatic distribution"), "chromaModel",
                  OpticalDistortion::chromaModels);
    compactPicker(*rows, QStringLiteral("Chromatic color pair"), "colorPair", OpticalDistortion::colorPairs);
    opticalParameter(*rows, "chroma",
                     QStringLiteral("Signed color separation. Zero removes chromatic aberrations."));
    column->addWidget(chromatic_);

    // Until this call none of the pages has been hidden.
    showTab();
    refresh();
}

// Adds a slider working in display units to the column. A key the optical definition does not know
// adds nothing and returns null.
ParameterRow* VideoOpticalControls::opticalParameter(QVBoxLayout& column, const std::string& key,
                                                     const QString& help)
{
    const ToolDefinition& definition = OpticalDistortion::definition();
    const ParameterSpec* parameter = definition.parameter(key);
    if (!parameter)
        return nullptr;
    const double low = OpticalDistortion::displayValue(parameter->range.lowerBound, key);
    const double high = OpticalDistortion::displayValue(parameter->range.upperBound, key);
    // Sorted because a conversion may reverse the direction: were the bounds 0 and 1 displayed as
    // 0 and -100, the row would still run from -100 to 0.
    auto* row = new ParameterRow(QString::fromStdString(parameter->title), {}, std::min(low, high),
                                 std::max(low, high), parameter->step, help, column.parentWidget());
    // Named by title, which row() searches for; the help text and the binding do not affect the
    // lookup.
    row->setObjectName(QString::fromStdString(parameter->title));
    column.addWidget(row);
    bindings_.track(row, [this, row, key] {
        ControlBinding<double> stored = bindings_.value(ToolID::optical, key);
        // The stored binding is a local, so its getter and setter are copied into the new one.
        // Reading converts the stored value for display, writing converts it back, and the enabled
        // part passes through unchanged.
        row->setBinding({[get = stored.get, key] { return OpticalDistortion::displayValue(get(), key); },
                         [set = stored.set, key](const double& shown) {
                             set(OpticalDistortion::storedValue(shown, key));
                         },
                         stored.enabled});
    });
    return row;
}

// Each option's text fills both parts of its entry. The span is read only inside the loop, so it
// need not outlive the call.
ChoiceComboBox* VideoOpticalControls::compactPicker(QVBoxLayout& column, const QString& title,
                                                    const std::string& key,
                                                    std::span<const std::string_view> options)
{
    QList<ChoiceEntry> entries;
    for (std::string_view option : options) {
        const QString text = QString::fromUtf8(option.data(), qsizetype(option.size()));
        entries.push_back({text, text});
    }
    auto* picker = new ChoiceComboBox(title, entries, {}, column.parentWidget());
    picker->setObjectName(title);
    picker->setFont(EditorTheme::font(12));
    column.addWidget(picker);
    // The key is captured by value, as the callback can run long after this call.
    bindings_.track(picker,
                    [this, picker, key] { picker->setBinding(bindings_.option(ToolID::optical, key)); });
    return picker;
}

// Serves both clicks and calls from code. After a click the button is already checked and the loop
// changes nothing; after a call from code the loop checks the matching button and the group
// releases the former one.
void VideoOpticalControls::setTab(const QString& tab)
{
    if (tab == tab_)
        return;
    tab_ = tab;
    for (QAbstractButton* button : tabs_->buttons())
        if (button->property("tag").toString() == tab_ && !button->isChecked())
            button->setChecked(true);
    showTab();
}

// Exactly one page ends up visible. Geometry is the fallback for any tag other than the two
// tested.
void VideoOpticalControls::showTab()
{
    const bool edgeBlur = tab_ == QStringLiteral("Edge blur");
    const bool chromatic = tab_ == QStringLiteral("Chromatic aberrations");
    edgeBlur_->setVisible(edgeBlur);
    chromatic_->setVisible(chromatic);
    geometry_->setVisible(!edgeBlur && !chromatic);
}

// Compares the tag and not the visible text; null when no button has it.
QAbstractButton* VideoOpticalControls::tabButton(const QString& tag) const
{
    for (QAbstractButton* button : tabs_->buttons())
        if (button->property("tag").toString() == tag)
            return button;
    return nullptr;
}

// The search goes through all descendants, so rows on hidden pages are found too. An unknown title
// gives null.
ParameterRow* VideoOpticalControls::row(const QString& title) const
{
    return findChild<ParameterRow*>(title);
}

ChoiceComboBox* VideoOpticalControls::picker(const QString& title) const
{
    return findChild<ChoiceComboBox*>(title);
}

void VideoOpticalControls::refresh()
{
    refreshBoundControls(this);
    // Compared as text, so the name must match the recipe's option exactly.
    const QString blur = QString::fromStdString(bindings_.recipe().option(ToolID::optical, "blur"));
    // With "Soft field" chosen and the row showing, false equals false and the row is hidden. On
    // the next refresh true differs from false and nothing is done. isHidden() keeps this right
    // while the page itself is hidden.
    if (anisotropy_ && anisotropy_->isHidden() == (blur != QStringLiteral("Soft field")))
        anisotropy_->setVisible(blur != QStringLiteral("Soft field"));
}

} // namespace orvel
