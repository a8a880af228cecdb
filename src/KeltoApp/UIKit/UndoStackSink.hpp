#pragma once

#include <QUndoStack>

#include "KeltoApp/Document/UndoSink.hpp"

namespace kelto::app {

// The document model's undo steps on a QUndoStack, one per window; the Edit
// menu's Undo and Redo come from `stack().createUndoAction` and
// `createRedoAction` and read "Undo <label>".
//
// The model speaks in the terms of a classic undo manager, where one handler
// is both directions: a step registered while a step is being undone becomes
// that step's redo, one registered while it is redone its undo again. Each
// registration outside undo and redo pushes a new command, whose first redo
// (QUndoStack::push runs it at once) is skipped: the model has already made
// the change. The command's text is set at every registration, so a step can
// be renamed at undo time. Commands never merge; the model coalesces itself.
class UndoStackSink final : public UndoSink {
public:
    UndoStackSink();
    ~UndoStackSink() override;
    UndoStackSink(const UndoStackSink&) = delete;
    UndoStackSink& operator=(const UndoStackSink&) = delete;

    QUndoStack& stack() { return stack_; }

    void registerStep(std::string label, Handler handler) override;
    void setActionName(std::string label) override;
    bool replaceStep(std::size_t depth, std::string label, Handler handler) override;
    bool dropNewest(std::size_t count) override;
    void removeAll() override;
    bool isUndoing() const override { return phase_ == Phase::undoing; }
    bool isRedoing() const override { return phase_ == Phase::redoing; }

private:
    class Step;
    enum class Phase { idle, undoing, redoing };

    // Runs one direction of a step, with the phase that routes registrations.
    void run(Step& step, Phase phase, const Handler& handler);
    void rename(Step& step, const std::string& label);

    QUndoStack stack_;
    Phase phase_ = Phase::idle;
    Step* running_ = nullptr;         // the step whose undo or redo runs now
    Step* lastRegistered_ = nullptr;  // forgotten when the stack deletes it
    bool clearPending_ = false;
};

}  // namespace kelto::app
