// Edits and undo: the edit commit, the coalescing of quick successive edits
// into one step, and the handler that serves both undo and redo.
#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "KeltoApp/Document/ProjectModel.hpp"

namespace kelto::app {

namespace {

// Edits with one key closer together than this make one undo step; every
// merged edit restarts the window, so a continuous gesture stays one step.
constexpr std::chrono::duration<double> coalescingWindow(1.0);

}  // namespace

std::optional<std::string> ProjectModel::boardKey(const std::string& boardID,
                                                  const std::optional<std::string>& key) {
    return key ? std::optional(boardID + "." + *key) : std::nullopt;
}

void ProjectModel::commitEdit(Project changed, const std::string& label,
                              const std::optional<std::string>& key) {
    if (changed == *project_) {
        return;
    }
    std::shared_ptr<const Project> old = project_;
    assignProject(std::move(changed));
    registerUndo(*old, label, key);
    scheduleSave();
    schedulePrewarm();
}

void ProjectModel::registerUndo(Project snapshot, const std::string& label,
                                const std::optional<std::string>& key) {
    const ActivityTime now = runtime_.now();
    if (key && lastUndoKey_ == key && now - lastUndoTime_ < coalescingWindow) {
        lastUndoTime_ = now;
        return;
    }
    lastUndoKey_ = key;
    lastUndoTime_ = now;
    if (undoSink_ == nullptr) {
        return;
    }
    if (userEdits_.empty()) {
        openSteps_.clear();
    } else {
        openSteps_.push_back(
            OpenStep{.snapshot = snapshot, .ownership = textOwnership_, .label = label});
    }
    undoSink_->registerStep(
        label, undoHandler(std::move(snapshot), textOwnership_, [label] { return label; }));
    undoSink_->setActionName(label);
}

// The label is asked for when the step runs: an agent's step is named after
// the agent as it is called then.
UndoSink::Handler ProjectModel::undoHandler(Project snapshot, TextOwnership ownership,
                                            std::function<std::string()> label,
                                            std::optional<ShownLook> look) {
    return [this, alive = std::weak_ptr<bool>(alive_), snapshot = std::move(snapshot),
            ownership = std::move(ownership), label = std::move(label), look = std::move(look)] {
        if (const std::shared_ptr<bool> living = alive.lock(); living && *living) {
            restore(snapshot, ownership, label(), look);
        }
    };
}

// A step with a look puts the shown look and its base back too: an agent's
// change that hid the look, undone, shows the look again over its old base
// instead of saving the look's design as the base.
void ProjectModel::restore(const Project& snapshot, const TextOwnership& ownership,
                           const std::string& label, const std::optional<ShownLook>& look) {
    const Project current = *project_;
    const TextOwnership currentOwnership = textOwnership_;
    std::optional<ShownLook> currentLook;
    if (look) {
        currentLook = ShownLook{.variantID = variantID_, .baseProject = baseProject_};
        assign(variantID_, look->variantID, Field::variantID);
        setBaseProject(look->baseProject);
    }
    assignProject(snapshot);
    setTextOwnership(ownership);
    lastUndoKey_.reset();
    openSteps_.clear();
    if (undoSink_ != nullptr) {
        // Registered while undoing, this becomes the redo; while redoing, the
        // undo again.
        undoSink_->registerStep(
            label, undoHandler(
                       current, currentOwnership, [label] { return label; }, currentLook));
        undoSink_->setActionName(label);
    }
    repairSelection();
    tellUnseenRestore(current, label);
    scheduleSave();
    schedulePrewarm();
}

// The window stays where the user is: an undo that changed only boards it
// does not show says so, rather than changing nothing the user can see.
void ProjectModel::tellUnseenRestore(const Project& before, const std::string& label) {
    std::vector<std::string> boards = changedSlideIDs(before, *project_);
    for (const Creative& creative : project_->creatives) {
        const std::optional<Creative> old = before.creative(creative.id());
        if (!old || !(*old == creative)) {
            boards.push_back(creative.id());
        }
    }
    if (boards.empty() || (selection_ && std::ranges::find(boards, *selection_) != boards.end())) {
        return;
    }
    const bool redoing = undoSink_ != nullptr && undoSink_->isRedoing();
    showToast(std::string(redoing ? "Redid " : "Undid ") + label + " on " +
                  (boards.size() == 1 ? boards.front() : std::to_string(boards.size()) + " slides"),
              false);
}

// Each step of the open edit takes back the same edit as before, now from
// the project with the outside change in; the oldest of them becomes the
// outside change's own step, which takes the project back to before both.
// A step left taking back only what the outside change wrote over would
// change nothing the user sees: it goes.
bool ProjectModel::registerBeneathOpenSteps(const Project& old,
                                            const std::function<std::string()>& label) {
    const std::size_t count = openSteps_.size();
    std::vector<OpenStep> rebased;
    rebased.reserve(count);
    for (const OpenStep& step : openSteps_) {
        rebased.push_back(OpenStep{.snapshot = Project::merge(old, step.snapshot, *project_),
                                   .ownership = step.ownership,
                                   .label = step.label});
    }
    // Newest first, each against what the steps above it leave.
    std::vector<OpenStep> kept;
    const Project* above = project_.get();
    const TextOwnership* aboveOwnership = &textOwnership_;
    for (auto step = rebased.rbegin(); step != rebased.rend(); ++step) {
        if (!(step->snapshot == *above && step->ownership == *aboveOwnership)) {
            above = &step->snapshot;
            aboveOwnership = &step->ownership;
            kept.insert(kept.begin(), *step);
        }
    }
    // The outside change's step and the kept ones, in the places of the open
    // steps and one more when none went.
    const std::size_t places = std::min(count, kept.size() + 1);
    if (places < count && !undoSink_->dropNewest(count - places)) {
        return false;
    }
    const OpenStep& oldest = openSteps_.front();
    if (!undoSink_->replaceStep(places - 1, label(),
                                undoHandler(oldest.snapshot, oldest.ownership, label))) {
        return false;
    }
    for (std::size_t index = 0; index + 1 < places; ++index) {
        const OpenStep& step = kept[index];
        undoSink_->replaceStep(
            places - 2 - index, step.label,
            undoHandler(step.snapshot, step.ownership, [label = step.label] { return label; }));
    }
    if (kept.size() == count) {
        const OpenStep& newest = kept.back();
        undoSink_->registerStep(newest.label,
                                undoHandler(newest.snapshot, newest.ownership,
                                            [label = newest.label] { return label; }));
        undoSink_->setActionName(newest.label);
    }
    openSteps_ = std::move(kept);
    return true;
}

void ProjectModel::updateMotion(const std::string& creativeID, const std::string& label,
                                const std::optional<std::string>& key,
                                const std::function<void(std::optional<Motion>&)>& change) {
    const std::optional<std::string> motionKey =
        key ? std::optional(creativeID + ".motion." + *key) : std::nullopt;
    Project changed = *project_;
    for (Creative& creative : changed.creatives) {
        if (creative.id() == creativeID) {
            change(creative.motion);
            break;
        }
    }
    commitEdit(std::move(changed), label, motionKey);
    const std::optional<Creative> creative = project_->creative(creativeID);
    if (!creative || !creative->motion) {
        setPlayingMotion(false);
        setMotionTime(std::nullopt);
    }
}

}  // namespace kelto::app
