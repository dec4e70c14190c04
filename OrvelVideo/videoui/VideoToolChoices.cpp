/*
 * Builds the pickers and switches for one tool and ties each to a setting. The constructor chooses
 * the controls by tool and adds them through addPicker or addSwitch, which hand InspectorBindings
 * a function that binds the control to the tool and a key. Titles double as object names, so
 * picker and toggle can find a control without stored pointers.
 */
#include "OrvelVideo/videoui/VideoToolChoices.h"

#include "OrvelCore/tables/BuiltinLooks.h"
#include "OrvelCore/tables/NativeProfileStore.h"
#include "OrvelVideo/editorkit/EditorTheme.h"
#include "OrvelVideo/videomodel/VideoModel.h"
#include "OrvelVideo/videoui/InspectorBindings.h"

#include <QVBoxLayout>

namespace orvel {

namespace {

// The shown title and the id get the same word, so rewording one for display would change the id
// as well.
QList<ChoiceEntry> sameTexts(std::initializer_list<const char*> words)
{
    QList<ChoiceEntry> entries;
    for (const char* word : words)
        entries.push_back({QString::fromUtf8(word), QString::fromUtf8(word)});
    return entries;
}

} // namespace

VideoToolChoices::VideoToolChoices(InspectorBindings& bindings, ToolID tool, QWidget* parent)
    : QWidget(parent), bindings_(bindings), tool_(tool)
{
    setFont(EditorTheme::font(12));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // The profile lists are read from the store once, here; nothing in this class fills them again
    // later.
    const NativeProfileStore& profiles = bindings_.model().profiles();
    switch (tool) {
    case ToolID::film:
        addPicker(QStringLiteral("Profile"), "profileID", filmProfileEntries(profiles));
        break;
    case ToolID::grain:
        addPicker(QStringLiteral("Film Type"), "filmType", sameTexts({"Negative", "Positive"}));
        addPicker(QStringLiteral("Processing Mode"), "mode", sameTexts({"Analogue", "Noise"}));
        break;
    case ToolID::halation:
    case ToolID::bloom:
        addSwitch(QStringLiteral("Mask Mode"), "maskMode");
        break;
    case ToolID::print:
        // The film picker uses the same key; tool_ goes to the binding with it and tells the two
        // apart.
        addPicker(QStringLiteral("Print profile"), "profileID", printProfileEntries(profiles));
        addSwitch(QStringLiteral("Analogue Range Limiter"), "analogueLimiter");
        break;
    case ToolID::colorHead:
        addSwitch(QStringLiteral("Split Toning"), "splitToningEnabled");
        addSwitch(QStringLiteral("Color Only"), "colorOnly");
        break;
    case ToolID::expand:
        addPicker(QStringLiteral("Color Mode"), "colorMode", sameTexts({"Normal", "Luma"}));
        break;
    case ToolID::damage:
        for (const std::string key : {"dustEnabled", "hairsEnabled", "scratchesEnabled"}) {
            // The title is the key without its last seven letters, its first letter then raised:
            // "dustEnabled" gives "Dust". A key added to this list must end in "Enabled" and have
            // text before it, since title[0] needs a character.
            QString title = QString::fromStdString(key.substr(0, key.size() - std::string("Enabled").size()));
            title[0] = title[0].toUpper();
            addSwitch(title, key);
        }
        break;
    default:
        break;
    }
}

// Must name the same tools as the constructor's switch; one added only there would be reported as
// having no settings.
bool VideoToolChoices::hasChoices(ToolID tool)
{
    switch (tool) {
    case ToolID::film:
    case ToolID::grain:
    case ToolID::halation:
    case ToolID::bloom:
    case ToolID::print:
    case ToolID::colorHead:
    case ToolID::expand:
    case ToolID::damage:
        return true;
    default:
        return false;
    }
}

QList<ChoiceEntry> VideoToolChoices::filmProfileEntries(const NativeProfileStore& profiles)
{
    // "original" is placed first by hand and skipped among the built-in looks below, or it would
    // be listed twice. The store's films come between the two.
    QList<ChoiceEntry> entries{{QStringLiteral("Rec.709 · No Film"), QStringLiteral("original")}};
    for (const NativeProfileEntry& entry : profiles.filmEntries())
        entries.push_back({QString::fromStdString(entry.title), QString::fromStdString(entry.id)});
    for (const BuiltinLook& look : BuiltinLooks::all())
        if (look.id != "original")
            entries.push_back({QString::fromStdString(look.name), QString::fromStdString(look.id)});
    return entries;
}

QList<ChoiceEntry> VideoToolChoices::printProfileEntries(const NativeProfileStore& profiles)
{
    QList<ChoiceEntry> entries{
        {QStringLiteral("Kodak Endura Glossy Paper"), QStringLiteral("kodak:endura-glossy:paper")},
        {QStringLiteral("Linear"), QStringLiteral("linear")},
        {QStringLiteral("Cineon Film Log"), QStringLiteral("cineon")},
    };
    for (const NativeProfileEntry& entry : profiles.printEntries())
        entries.push_back({QString::fromStdString(entry.title), QString::fromStdString(entry.id)});
    return entries;
}

void VideoToolChoices::addPicker(const QString& title, const std::string& key,
                                 const QList<ChoiceEntry>& entries)
{
    auto* picker = new ChoiceComboBox(title, entries, {}, this);
    // picker searches by this name, so two pickers of one tool must not share a title.
    picker->setObjectName(title);
    // The layout is the constructor's column, so the order of the calls there is the order from
    // top to bottom.
    layout()->addWidget(picker);
    // The picker starts with an empty binding and gets its real one from this function. The key is
    // captured by value, because the caller's string does not outlive the constructor.
    bindings_.track(picker, [this, picker, key] { picker->setBinding(bindings_.option(tool_, key)); });
}

void VideoToolChoices::addSwitch(const QString& title, const std::string& key)
{
    auto* box = new SwitchCheckBox(title, {}, this);
    // toggle searches by type as well as name, so a switch could share a title with a picker, but
    // not with another switch.
    box->setObjectName(title);
    layout()->addWidget(box);
    bindings_.track(box, [this, box, key] { box->setBinding(bindings_.flag(tool_, key)); });
}

ChoiceComboBox* VideoToolChoices::picker(const QString& title) const
{
    // The search stops at direct children, so widgets inside the controls cannot match.
    return findChild<ChoiceComboBox*>(title, Qt::FindDirectChildrenOnly);
}

SwitchCheckBox* VideoToolChoices::toggle(const QString& title) const
{
    return findChild<SwitchCheckBox*>(title, Qt::FindDirectChildrenOnly);
}

void VideoToolChoices::refresh()
{
    refreshBoundControls(this);
}

} // namespace orvel
