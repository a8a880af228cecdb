#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace kelto::app {

// Where the document model registers its undo steps: one per window. The model
// speaks in the terms of a classic undo manager, in which a step registered
// while another is being undone becomes that step's redo, so that one handler
// serves both directions.
class UndoSink {
public:
    using Handler = std::function<void()>;

    virtual ~UndoSink() = default;

    // Registers the handler that takes back what was just done. Registered
    // during an undo it becomes the redo of the step being undone; registered
    // during a redo, that step's undo again.
    virtual void registerStep(std::string label, Handler handler) = 0;

    // Renames the step registered last ("Undo <label>" in the menu).
    virtual void setActionName(std::string label) = 0;

    // Gives the undo step `depth` places below the newest (0: the newest) a
    // new label and handler, to put a change beneath steps already taken.
    // False, changing nothing, while a step runs or when the history holds
    // fewer undo steps.
    virtual bool replaceStep(std::size_t depth, std::string label, Handler handler) = 0;

    // Takes the newest `count` undo steps out of the history without running
    // them: steps that a change put beneath them left with nothing to take
    // back. False, changing nothing, while a step runs or when the history
    // holds fewer undo steps.
    virtual bool dropNewest(std::size_t count) = 0;

    // Forgets every step, as after a change that the steps cannot undo.
    virtual void removeAll() = 0;

    virtual bool isUndoing() const = 0;
    virtual bool isRedoing() const = 0;
};

}  // namespace kelto::app
