#include "OrvelVideo/photomodel/EditorHistory.h"

namespace orvel {

void EditorHistory::push(EditRecipe before)
{
    undo_.push_back(std::move(before));
    if (undo_.size() > limit_)
        undo_.erase(undo_.begin());
}

void EditorHistory::recordChange(const EditRecipe& before, bool coalesced, Clock::time_point now)
{
    if (!coalesced || !lastStepTime_ || now - *lastStepTime_ > window_) {
        push(before);
        lastStepTime_ = now;
    }
    redo_.clear();
}

void EditorHistory::recordGesture(EditRecipe before)
{
    push(std::move(before));
    redo_.clear();
    lastStepTime_.reset();
}

bool EditorHistory::forgetRedo()
{
    if (redo_.empty())
        return false;
    redo_.clear();
    return true;
}

std::optional<EditRecipe> EditorHistory::step(Steps& from, Steps& to, const EditRecipe& current)
{
    if (from.empty())
        return std::nullopt;
    EditRecipe target = std::move(from.back());
    from.pop_back();
    to.push_back(current);
    // The state stepped to is a step of its own: the next slider change must
    // not be joined to one recorded before it.
    lastStepTime_.reset();
    return target;
}

void EditorHistory::replace(Steps undo, Steps redo)
{
    undo_ = std::move(undo);
    redo_ = std::move(redo);
}

void EditorHistory::clear()
{
    undo_.clear();
    redo_.clear();
}

} // namespace orvel
