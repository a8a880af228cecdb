#include "KeltoApp/UIKit/UndoStackSink.hpp"

#include <QUndoCommand>
#include <memory>

namespace kelto::app {

class UndoStackSink::Step final : public QUndoCommand {
public:
    Step(UndoStackSink& sink, const std::string& label, Handler undo)
        : sink_(sink), undo_(std::move(undo)) {
        setText(QString::fromStdString(label));
    }

    ~Step() override {
        if (sink_.lastRegistered_ == this) {
            sink_.lastRegistered_ = nullptr;
        }
    }

    void undo() override { sink_.run(*this, Phase::undoing, undo_); }

    void redo() override {
        if (!pushed_) {
            pushed_ = true;
            return;
        }
        sink_.run(*this, Phase::redoing, redo_);
    }

    void setUndo(Handler handler) { undo_ = std::move(handler); }
    void setRedo(Handler handler) { redo_ = std::move(handler); }

private:
    UndoStackSink& sink_;
    Handler undo_;
    Handler redo_;
    bool pushed_ = false;
};

UndoStackSink::UndoStackSink() = default;

UndoStackSink::~UndoStackSink() {
    // The commands call back into this sink; they go before it does.
    stack_.clear();
}

void UndoStackSink::run(Step& step, Phase phase, const Handler& handler) {
    if (!handler || clearPending_) {
        return;
    }
    // A copy: a registration during the call may replace the handler.
    const Handler call = handler;
    const Phase outer = phase_;
    Step* const outerStep = running_;
    phase_ = phase;
    running_ = &step;
    struct Restore {
        UndoStackSink& sink;
        Phase phase;
        Step* step;
        ~Restore() {
            sink.phase_ = phase;
            sink.running_ = step;
        }
    } restore{*this, outer, outerStep};
    call();
}

void UndoStackSink::rename(Step& step, const std::string& label) {
    step.setText(QString::fromStdString(label));
    // QUndoStack announces its texts only when its index moves; the Undo and
    // Redo actions must also follow a step renamed in place.
    emit stack_.undoTextChanged(stack_.undoText());
    emit stack_.redoTextChanged(stack_.redoText());
}

void UndoStackSink::registerStep(std::string label, Handler handler) {
    switch (phase_) {
        case Phase::undoing:
            running_->setRedo(std::move(handler));
            break;
        case Phase::redoing:
            running_->setUndo(std::move(handler));
            break;
        case Phase::idle: {
            auto step = std::make_unique<Step>(*this, label, std::move(handler));
            lastRegistered_ = step.get();
            // QUndoStack owns what it is pushed.
            stack_.push(step.release());
            return;
        }
    }
    lastRegistered_ = running_;
    rename(*running_, label);
}

void UndoStackSink::setActionName(std::string label) {
    if (lastRegistered_ != nullptr) {
        rename(*lastRegistered_, label);
    }
}

bool UndoStackSink::replaceStep(std::size_t depth, std::string label, Handler handler) {
    if (phase_ != Phase::idle || clearPending_ ||
        depth >= static_cast<std::size_t>(stack_.index())) {
        return false;
    }
    // Every command of the stack is a step this sink pushed, and none is
    // const but through the stack's accessor.
    auto& step = const_cast<Step&>(
        static_cast<const Step&>(*stack_.command(stack_.index() - 1 - static_cast<int>(depth))));
    step.setUndo(std::move(handler));
    rename(step, label);
    return true;
}

bool UndoStackSink::dropNewest(std::size_t count) {
    if (phase_ != Phase::idle || clearPending_ ||
        count > static_cast<std::size_t>(stack_.index())) {
        return false;
    }
    for (std::size_t dropped = 0; dropped < count; ++dropped) {
        // QUndoStack deletes an obsolete command as it undoes it, without
        // calling its undo.
        auto& step =
            const_cast<Step&>(static_cast<const Step&>(*stack_.command(stack_.index() - 1)));
        step.setObsolete(true);
        stack_.undo();
    }
    return true;
}

void UndoStackSink::removeAll() {
    if (running_ == nullptr) {
        stack_.clear();
        return;
    }
    // The stack is inside a command's undo or redo and still uses it when
    // that returns: clear once it has, and run no step in between.
    clearPending_ = true;
    QMetaObject::invokeMethod(
        &stack_,
        [this] {
            clearPending_ = false;
            stack_.clear();
        },
        Qt::QueuedConnection);
}

}  // namespace kelto::app
