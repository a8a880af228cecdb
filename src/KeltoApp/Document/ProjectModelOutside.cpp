// Taking in a project that another program wrote, and the toasts.
#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <system_error>

#include "KeltoKit/Platform/Files/AtomicFile.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Platform/UUID.hpp"

#include "KeltoApp/Document/HeldFollow.hpp"
#include "KeltoApp/Document/ProjectModel.hpp"

namespace kelto::app {

namespace {

constexpr double toastSeconds = 2.8;
// Marks of the agent's changes last this long; the removal runs a little
// later, so that it finds them stale.
constexpr std::chrono::duration<double> touchedMarkLife(2.0);
constexpr double touchedRemovalDelay = 2.2;
// An agent event this fresh words the toast of the change it made.
constexpr std::chrono::duration<double> freshEvent(4.0);

}  // namespace

// Edits not yet in the file survive a reload: they are merged with the
// file's version, and written by the save that is pending, or by one armed
// here when the save that should have written them failed.
void ProjectModel::reloadFromDisk() {
    if (saveInFlight_) {
        // The save's own write would look like another program's, and the
        // outcome must settle `lastWritten` and `synced` first.
        reloadAfterSave_ = true;
        return;
    }
    std::string bytes;
    try {
        bytes = AtomicFile::read(store_.projectFile());
    } catch (const std::system_error&) {
        return;  // gone or unreadable: the next save writes it again
    } catch (const KeltoError&) {
        return;  // no regular file, or far too large to be a project
    }
    if (lastWritten_ == bytes) {
        // The model's own write, or the bytes it last wrote put back after
        // the file was broken (a text editor's undo, a checkout). Either way
        // the file holds `synced`, which lacks any edit whose save found the
        // file broken: what the model holds decides, not what it wrote.
        if (isDirty() && !saveTask_ && !saveAgain_) {
            bool fileHoldsEdits = false;
            try {
                fileHoldsEdits = baseForSaving() == synced_;
            } catch (const KeltoError&) {
                // The save tells why it cannot write.
            }
            if (fileHoldsEdits) {
                savedThrough_ = editCount_;
                assign(unsavedEdits_, false, Field::unsavedEdits);
            } else {
                scheduleSave();
            }
        }
        return;
    }
    Project file;
    try {
        file = FileProjectStore::decode(bytes);
    } catch (const KeltoError& error) {
        // `lastWritten` stays, so that the same bytes are tried again.
        showToast("project.json changed but couldn't be read: " + std::string(error.what()), true);
        return;
    }
    lastWritten_ = std::move(bytes);
    Project incoming = file;
    if (isDirty()) {
        try {
            incoming = Project::merge(synced_, baseForSaving(), file);
        } catch (const KeltoError&) {
            // The look cannot be folded back: the file is taken as it is, and
            // the undo step of the change brings the edits back.
        }
    }
    synced_ = file;
    if (incoming == file) {
        saveTask_.reset();
        saveAgain_ = false;
        savedThrough_ = editCount_;
        assign(unsavedEdits_, false, Field::unsavedEdits);
    } else if (!saveTask_ && !saveAgain_) {
        scheduleSave();
    }
    show(incoming);
}

void ProjectModel::show(const Project& incoming) {
    show(incoming, std::nullopt);
}

void ProjectModel::show(const Project& incoming, const std::optional<std::string>& toastText) {
    std::optional<ShownLook> hiddenLook;
    if (variantID_) {
        hiddenLook = ShownLook{.variantID = variantID_, .baseProject = baseProject_};
    }
    setBaseProject(incoming);
    const TextOwnership oldOwnership = textOwnership_;
    Project toShow = incoming;
    if (variantID_) {
        std::optional<Project> resolved;
        if (incoming.variant(*variantID_)) {
            try {
                resolved = incoming.resolved(*variantID_);
            } catch (const KeltoError&) {
                // The look no longer applies: the base is shown instead.
            }
        }
        if (resolved) {
            toShow = std::move(*resolved);
            setTextOwnership(
                TextOwnership{.patch = incoming.variant(*variantID_)->patch, .claims = {}});
            hiddenLook.reset();
        } else {
            assign(variantID_, std::optional<std::string>(), Field::variantID);
        }
    }
    if (toShow == *project_) {
        return;
    }

    const std::shared_ptr<const Project> old = project_;
    ++agentRevision_;
    announce(Field::agentRevision);
    assignProject(std::move(toShow));
    lastUndoKey_.reset();
    if (undoSink_ != nullptr) {
        const std::function<std::string()> agentStep = [this] { return agentName_ + "'s Edit"; };
        const bool beneath = !openSteps_.empty() && !userEdits_.empty() && !hiddenLook &&
                             registerBeneathOpenSteps(*old, agentStep);
        if (!beneath) {
            openSteps_.clear();
            undoSink_->registerStep(
                agentStep(), undoHandler(*old, oldOwnership, agentStep, std::move(hiddenLook)));
            undoSink_->setActionName(agentStep());
        }
    }

    const std::vector<std::string> changed = changedSlideIDs(*old, *project_);
    const ActivityTime stamp = runtime_.now();
    if (!changed.empty()) {
        std::map<std::string, ActivityTime> touched = agentTouched_;
        for (const std::string& id : changed) {
            touched[id] = stamp;
        }
        assign(agentTouched_, std::move(touched), Field::agentTouched);
    }

    const Project& shown = *project_;
    repairTargetAndLocale();
    if (followAgent_ && changed.size() == 1) {
        takeFollow(FollowStep{.slide = changed.front()}, false);
    }
    repairSelection();
    if (!selection_ && !shown.slides.empty()) {
        const KeptFollow kept(heldFollow_, heldFollowTask_);
        setSelection(shown.slides.front().id);
    }
    schedulePrewarm();

    const bool selectionChanged =
        selection_ && std::ranges::find(changed, *selection_) != changed.end();
    if (toastText) {
        showToast(*toastText, true);
    } else if (!(followAgent_ && selectionChanged)) {
        if (!feed_.empty() && stamp - feed_.back().time < freshEvent) {
            showToast(feed_.back().summary, true);
        } else {
            showToast(describe(changed), true);
        }
    }
    clearTouchedLater();
}

std::vector<std::string> ProjectModel::changedSlideIDs(const Project& from,
                                                       const Project& to) const {
    std::vector<std::string> result;
    if (!(from.theme == to.theme)) {
        for (const Slide& slide : to.slides) {
            result.push_back(slide.id);
        }
        return result;
    }
    std::set<std::string> ids;
    for (const Slide& slide : to.slides) {
        const std::optional<Slide> before = from.slide(slide.id);
        if (!before || !(*before == slide)) {
            ids.insert(slide.id);
        }
    }
    for (const Spread& spread : to.spreads) {
        const std::optional<Spread> before = from.spread(spread.id);
        if (!before || !(*before == spread)) {
            ids.insert(spread.slides.begin(), spread.slides.end());
        }
    }
    for (const Spread& spread : from.spreads) {
        if (!to.spread(spread.id)) {
            ids.insert(spread.slides.begin(), spread.slides.end());
        }
    }
    for (const Slide& slide : to.slides) {
        if (ids.contains(slide.id)) {
            result.push_back(slide.id);
        }
    }
    return result;
}

std::string ProjectModel::describe(const std::vector<std::string>& ids) const {
    if (ids.empty()) {
        return agentName_ + " updated the project";
    }
    if (ids.size() == 1) {
        return agentName_ + " edited " + ids.front();
    }
    return agentName_ + " edited " + std::to_string(ids.size()) + " slides";
}

void ProjectModel::clearTouchedLater() {
    const ActivityTime now = runtime_.now();
    // Removals well past their time have run: their handles can go.
    while (!touchedTimers_.empty() && touchedTimers_.front().first + touchedMarkLife <= now) {
        touchedTimers_.pop_front();
    }
    const ActivityTime due = now + std::chrono::duration_cast<ActivityTime::duration>(
                                       std::chrono::duration<double>(touchedRemovalDelay));
    touchedTimers_.emplace_back(due, runtime_.after(touchedRemovalDelay, [this] {
        const ActivityTime limit = runtime_.now() - touchedMarkLife;
        std::map<std::string, ActivityTime> kept;
        for (const auto& [id, time] : agentTouched_) {
            if (time > limit) {
                kept.emplace(id, time);
            }
        }
        assign(agentTouched_, std::move(kept), Field::agentTouched);
    }));
}

// Only the newest toast's timer matters: a replaced toast is already gone,
// so its timer is dropped with it.
void ProjectModel::showToast(std::string text, bool fromAgent) {
    const Toast shown{.id = makeUUID(), .text = std::move(text), .fromAgent = fromAgent};
    toast_ = shown;
    announce(Field::toast);
    toastTimer_ = runtime_.after(toastSeconds, [this, shown] {
        if (toast_ == shown) {
            toast_.reset();
            announce(Field::toast);
        }
    });
}

}  // namespace kelto::app
