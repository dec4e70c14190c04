/*
 * Counts the open slider drags of a host and tells it of each begin and end. A Gesture reaches its
 * host through a shared cell that the host's destructor sets to null, so a gesture that outlives
 * the host reports nothing.
 */
#include "OrvelVideo/editorkit/ParameterEditGestureHost.h"

#include <QWidget>

namespace orvel {

ParameterEditGestureHost::ParameterEditGestureHost()
    : self_(std::make_shared<ParameterEditGestureHost*>(this))
{
}

ParameterEditGestureHost::~ParameterEditGestureHost()
{
    *self_ = nullptr;
}

ParameterEditGestureHost* ParameterEditGestureHost::find(const QWidget* widget)
{
    for (QWidget* parent = widget ? widget->parentWidget() : nullptr; parent;
         parent = parent->parentWidget()) {
        if (auto* host = dynamic_cast<ParameterEditGestureHost*>(parent))
            return host;
    }
    return nullptr;
}

ParameterEditGestureHost::Gesture::Gesture(ParameterEditGestureHost& host) : host_(host.self_)
{
    // The count changes before the call, so openParameterEdits() already includes this drag inside
    // parameterEditing().
    ++host.open_;
    host.parameterEditing(true);
}

void ParameterEditGestureHost::Gesture::end()
{
    // Taken first: the host's answer may end the drag again.
    const auto cell = std::move(host_);
    if (!cell || !*cell)
        return;
    ParameterEditGestureHost* host = *cell;
    --host->open_;
    host->parameterEditing(false);
}

} // namespace orvel
