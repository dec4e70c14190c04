#pragma once

#include "OrvelVideo/editorkit/ControlBinding.h"
#include "OrvelVideo/videoui/InspectorChoices.h"

#ifndef Q_MOC_RUN
#include "OrvelCore/recipe/ToolID.h"
#endif

#include <QWidget>

namespace orvel {

class InspectorBindings;
class NativeProfileStore;

// The settings of one tool that are not numbers, at the top of its panel:
// the film and print profile, film type, processing and colour mode pickers
// and the switches (mask mode, the analogue range limiter, split toning,
// colour only, the damage layers). A tool without such settings has none.
class VideoToolChoices : public QWidget, public BoundControl {
    Q_OBJECT
public:
    VideoToolChoices(InspectorBindings& bindings, ToolID tool, QWidget* parent = nullptr);

    void refresh() override;

    // Whether the tool has any of these settings.
    static bool hasChoices(ToolID tool);

    // The entries of the profile pickers: the fixed ones, then the catalogue's.
    static QList<ChoiceEntry> filmProfileEntries(const NativeProfileStore& profiles);
    static QList<ChoiceEntry> printProfileEntries(const NativeProfileStore& profiles);

    // The picker or switch titled `title`, or null.
    ChoiceComboBox* picker(const QString& title) const;
    SwitchCheckBox* toggle(const QString& title) const;

private:
    void addPicker(const QString& title, const std::string& key, const QList<ChoiceEntry>& entries);
    void addSwitch(const QString& title, const std::string& key);

    InspectorBindings& bindings_;
    ToolID tool_;
};

} // namespace orvel
