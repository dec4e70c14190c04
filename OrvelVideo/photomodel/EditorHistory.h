#pragma once

#include "OrvelCore/recipe/EditRecipe.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <vector>

namespace orvel {

// The open photograph's undo and redo steps. Slider changes close together
// join one step; any other change, a stepped-to state and a gesture each
// make one of their own. At most `limit` undo steps are kept, the oldest
// going first.
class EditorHistory {
public:
    using Clock = std::chrono::steady_clock;
    using Steps = std::vector<EditRecipe>;

    EditorHistory(std::size_t limit, Clock::duration window) : limit_(limit), window_(window) {}

    const Steps& undoSteps() const { return undo_; }
    const Steps& redoSteps() const { return redo_; }
    bool canUndo() const { return !undo_.empty(); }
    bool canRedo() const { return !redo_.empty(); }

    // The recipe changed from `before` at `now`: a step unless `coalesced`
    // and within the window of the last one. The redo steps go.
    void recordChange(const EditRecipe& before, bool coalesced, Clock::time_point now);
    // A gesture that started at `before` has ended: a step of its own.
    void recordGesture(EditRecipe before);
    // Forgets the redo steps; false when there were none.
    bool forgetRedo();
    // Moves one step back (undo) or forward (redo) from `current`; none
    // without a step there.
    std::optional<EditRecipe> undo(const EditRecipe& current) { return step(undo_, redo_, current); }
    std::optional<EditRecipe> redo(const EditRecipe& current) { return step(redo_, undo_, current); }
    // The next change is a step of its own.
    void breakJoin() { lastStepTime_.reset(); }
    void replace(Steps undo, Steps redo);
    void clear();

private:
    std::optional<EditRecipe> step(Steps& from, Steps& to, const EditRecipe& current);
    void push(EditRecipe before);

    std::size_t limit_;
    Clock::duration window_;
    Steps undo_;
    Steps redo_;
    // None: the distant past, so the next slider change records a step.
    std::optional<Clock::time_point> lastStepTime_;
};

} // namespace orvel
