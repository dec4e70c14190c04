#pragma once

#ifndef Q_MOC_RUN
#include "OrvelCore/recipe/ToolID.h"
#endif

#include <QScrollArea>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QVBoxLayout;

namespace orvel {

class InspectorBindings;
class ToolSection;
class VideoInputPanel;
class VideoModel;

// The right-hand column of the Films tab: the camera input panel and one
// collapsible panel per film tool in the order of the tool table (the RAW
// tool has none), each editing the active clip's correction through the
// model's recorded edits. The panels are made once, keyed by their id
// ("input" or the tool's identifier); the user's panel settings show or hide
// them, and the model's change signals make them read their values again.
// A panel keeps its open or closed state while the inspector lives. Nothing
// takes input while no clip is active.
class VideoInspector : public QScrollArea {
    Q_OBJECT
public:
    explicit VideoInspector(VideoModel& model, QWidget* parent = nullptr);
    ~VideoInspector() override;

    // Every panel's controls read the model again.
    void refresh();

    // The panel of an id, or null for an id without one.
    QWidget* panel(const QString& id) const;
    ToolSection* section(ToolID tool) const;
    VideoInputPanel* inputPanel() const;
    // The ids of every panel and of the panels shown, in display order.
    QStringList panelIDs() const;
    QStringList shownPanelIDs() const;

    // The panels that start open.
    static bool startsExpanded(ToolID tool);

private:
    void activeClipChanged();
    void updateVisibility();
    void updateEnabled();
    void buildToolContent(ToolID tool, QVBoxLayout& column);

    VideoModel& model_;
    std::unique_ptr<InspectorBindings> bindings_;
    QWidget* column_ = nullptr;
    struct Panel {
        QString id;
        QWidget* widget;
    };
    std::vector<Panel> panels_;
};

} // namespace orvel
