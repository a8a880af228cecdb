/*
 * Two stacks of labelled handlers, newest at the back, stand in for an application's undo menu.
 * undo() and redo() run the newest handler with a flag raised, and that flag decides which stack
 * its registrations reach. Replacing or dropping steps is refused while a handler runs.
 */
#include "KeltoApp/DocumentSupport/FakeUndoSink.hpp"

#include <utility>

namespace kelto::testing {

void FakeUndoSink::registerStep(std::string label, Handler handler) {
    std::vector<Step>& target = undoing_ ? redos_ : undos_;
    if (!undoing_ && !redoing_) {
        redos_.clear();
    }
    target.push_back(Step{std::move(label), std::move(handler)});
    lastRegistered_ = &target;
}

void FakeUndoSink::setActionName(std::string label) {
    if (lastRegistered_ != nullptr && !lastRegistered_->empty()) {
        lastRegistered_->back().label = std::move(label);
    }
}

bool FakeUndoSink::replaceStep(std::size_t depth, std::string label, Handler handler) {
    if (undoing_ || redoing_ || depth >= undos_.size()) {
        return false;
    }
    // Depth counts from the newest step: with three steps, depth 0 is index 2 and depth 2 is index
    // 0. The check above keeps the subtraction from wrapping.
    undos_[undos_.size() - 1 - depth] = Step{std::move(label), std::move(handler)};
    return true;
}

bool FakeUndoSink::dropNewest(std::size_t count) {
    if (undoing_ || redoing_ || count > undos_.size()) {
        return false;
    }
    undos_.resize(undos_.size() - count);
    return true;
}

void FakeUndoSink::removeAll() {
    undos_.clear();
    redos_.clear();
    lastRegistered_ = nullptr;
}

bool FakeUndoSink::run(std::vector<Step>& from, bool& flag) {
    if (from.empty()) {
        return false;
    }
    // The step leaves the stack before it runs, so a handler that calls removeAll() does not
    // destroy itself.
    Step step = std::move(from.back());
    from.pop_back();
    flag = true;
    step.handler();
    flag = false;
    return true;
}

bool FakeUndoSink::undo() {
    return run(undos_, undoing_);
}

bool FakeUndoSink::redo() {
    return run(redos_, redoing_);
}

std::optional<std::string> FakeUndoSink::undoLabel() const {
    return undos_.empty() ? std::nullopt : std::optional(undos_.back().label);
}

std::optional<std::string> FakeUndoSink::redoLabel() const {
    return redos_.empty() ? std::nullopt : std::optional(redos_.back().label);
}

}  // namespace kelto::testing
