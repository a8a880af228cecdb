// The debounced save. The locked part (lock, read, merge, write) runs as one
// background job on values captured here; its outcome comes back to the main
// thread, where the model takes in what was written. One save is in flight at
// a time, and edits made while it runs are never overwritten by its outcome.
#include <utility>

#include "KeltoKit/Platform/KeltoError.hpp"

#include "KeltoApp/Document/LockedSave.hpp"
#include "KeltoApp/Document/ProjectModel.hpp"

namespace kelto::app {

namespace {

// The pause before a save, used both after an edit and for the follow-up save that
// takeInWrittenProject() queues.
constexpr double saveDelay = 0.18;

// Takes its argument by value, so clearing the looks leaves the caller's project whole. Two
// results compare equal when the projects differ in nothing but their looks.
Project withoutLooks(Project project) {
    project.variants.clear();
    return project;
}

}  // namespace

void ProjectModel::scheduleSave() {
    // Counts edits so a finished save can tell whether it is still current: a save started at
    // count 5 that finds 6 on its return knows an edit came in between.
    ++editCount_;
    saveTask_ = runtime_.after(saveDelay, [this] { debouncedSave(); });
}

void ProjectModel::debouncedSave() {
    saveTask_.reset();
    // A save that falls due while another runs is only noted; finishSave() starts it once the
    // running one is done.
    if (saveInFlight_) {
        saveAgain_ = true;
        return;
    }
    startSave();
}

// With a look shown, project_ is folded back into baseProject_ as that look. With none shown, or
// one baseProject_ no longer holds, project_ is saved as it stands. The folding can throw
// KeltoError, which both callers here catch.
Project ProjectModel::baseForSaving() const {
    if (variantID_ && baseProject_.variant(*variantID_)) {
        return baseProject_.savingLook(*variantID_, *project_, textOwnership_);
    }
    return *project_;
}

// Returns null when the look cannot be folded back. The error is then already recorded and shown,
// so a caller only has to stop.
std::shared_ptr<SaveRun> ProjectModel::makeSaveRun() {
    Project toSave;
    try {
        toSave = baseForSaving();
    } catch (const KeltoError& error) {
        lastSaveError_ = error.what();
        lastSaveFailedUnreadable_ = false;
        assign(unsavedEdits_, isDirty(), Field::unsavedEdits);
        showToast("Couldn't save: " + std::string(error.what()), false);
        return nullptr;
    }
    // Taken together with the project being saved: a later edit raises editCount_ past this value
    // and so counts as not part of this run.
    saveStartCount_ = editCount_;
    // True when a look is shown and yet the save changes something outside the looks, which every
    // look shares. Without a look there is nothing to tell the user, whatever changed.
    saveSharedText_ =
        variantID_.has_value() && !(withoutLooks(toSave) == withoutLooks(baseProject_));
    return std::make_shared<SaveRun>(SaveRequest{.store = store_,
                                                 .project = std::move(toSave),
                                                 .synced = synced_,
                                                 .lastWritten = lastWritten_,
                                                 .lockPatience = options_.lockPatience,
                                                 .replaceUnreadable = replaceUnreadable_});
}

void ProjectModel::startSave() {
    std::shared_ptr<SaveRun> run = makeSaveRun();
    if (!run) {
        return;
    }
    // Set before the job is queued, so that flush() can find the run and take it over.
    saveInFlight_ = run;
    // The job and its completion each hold the run, which keeps it alive after saveInFlight_ is
    // reset. The completion may arrive when the model is gone, so alive_ is checked before
    // anything of the model is touched; claim() then keeps it from finishing a run flush() has
    // already taken.
    runtime_.background([run] { run->runOrWait(); },
                        [this, alive = std::weak_ptr<bool>(alive_), run] {
                            const std::shared_ptr<bool> living = alive.lock();
                            if (living && *living && run->claim()) {
                                finishSave(*run);
                            }
                        });
}

void ProjectModel::finishSave(SaveRun& run) {
    // Cleared before anything else, so the reload and the follow-up save below find no save in
    // flight. The caller's pointer keeps the run alive meanwhile.
    saveInFlight_.reset();
    const SaveOutcome& outcome = run.runOrWait();
    switch (outcome.status) {
        case SaveOutcome::Status::failed:
            lastSaveError_ = outcome.error;
            lastSaveFailedUnreadable_ = false;
            assign(unsavedEdits_, isDirty(), Field::unsavedEdits);
            showToast("Couldn't save: " + outcome.error, false);
            break;
        // Handled apart from a plain failure because lastSaveFailedUnreadable_ makes flushAsking()
        // offer "Replace It".
        case SaveOutcome::Status::unreadable:
            lastSaveError_ = outcome.error;
            lastSaveFailedUnreadable_ = true;
            assign(unsavedEdits_, isDirty(), Field::unsavedEdits);
            showToast(
                "Couldn't save: " + outcome.error + " Your edits are kept; nothing was written.",
                false);
            break;
        case SaveOutcome::Status::written:
            lastSaveError_.reset();
            lastSaveFailedUnreadable_ = false;
            // The user's consent to replace the file covers one successful write; a failed try
            // leaves it set for the next.
            replaceUnreadable_ = false;
            // The count from the save's start, not the present one: with a start at 5 and two
            // edits since, 5 is recorded while editCount_ is 7.
            savedThrough_ = saveStartCount_;
            assign(unsavedEdits_, false, Field::unsavedEdits);
            takeInWrittenProject(outcome, run.request().project, saveSharedText_);
            break;
    }
    // Each flag is cleared before its call, so a request raised during the call is kept. The
    // reload comes before the follow-up save, which then captures the project as the reload left
    // it.
    if (std::exchange(reloadAfterSave_, false)) {
        reloadFromDisk();
    }
    if (std::exchange(saveAgain_, false)) {
        startSave();
    }
}

void ProjectModel::takeInWrittenProject(const SaveOutcome& outcome, const Project& saved,
                                        bool sharedTextChanged) {
    // Updated ahead of every return below, since the next save request carries both values.
    lastWritten_ = outcome.bytes;
    synced_ = outcome.written;
    if (sharedTextChanged && !toldSharedText_) {
        toldSharedText_ = true;
        showToast(
            "Text you fixed here changed in every look. To test other words, set the text to "
            "This look.",
            false);
    }
    const std::optional<std::string> conflictToast =
        outcome.theirsWonConflict
            ? std::optional(agentName_ +
                            " changed the same thing; their version is kept. Undo brings yours "
                            "back.")
            : std::nullopt;

    // Three ways out: merge when edits came in meanwhile, adopt quietly when the file holds just
    // what was sent, and show the result when the save brought in other changes.
    if (editCount_ != saveStartCount_) {
        // The user edited while the save ran: those edits stay, and the
        // written version is folded in as if it came from outside.
        Project ours = outcome.written;
        try {
            ours = baseForSaving();
        } catch (const KeltoError&) {
            // The look cannot be folded back: the written project is shown,
            // and the step taking it in brings the edits back.
        }
        // A three-way merge with the project sent to the save as common ground. If that had
        // headline A, the user has since typed B and the written version gained a slide, the
        // result has both B and the new slide.
        const Project merged = Project::merge(saved, ours, outcome.written);
        if (!(merged == ours)) {
            show(merged, conflictToast);
        }
        // The newer edits still need writing. Nothing is queued if a save is already pending or
        // finishSave() is about to start one.
        if (!saveTask_ && !saveAgain_) {
            saveTask_ = runtime_.after(saveDelay, [this] { debouncedSave(); });
        }
        return;
    }
    if (outcome.written == saved) {
        setBaseProject(outcome.written);
        if (variantID_) {
            const std::optional<Variant> look = outcome.written.variant(*variantID_);
            // The written patch becomes the new starting point, with no claims left over from
            // before the save. A look missing from the written project counts as an empty patch.
            setTextOwnership(TextOwnership{
                .patch = look ? look->patch : JSONValue(JSONValue::Object{}), .claims = {}});
        } else {
            assignProject(outcome.written);
        }
        return;
    }
    show(outcome.written, conflictToast);
}

// Saves on the calling thread and returns whether everything is written. It first settles a
// running save, then writes what is still unsaved.
bool ProjectModel::flush() {
    saveTask_.reset();
    saveAgain_ = false;
    // Once claimed here, the run's own completion does nothing when it arrives. runOrWait() has
    // the outcome ready before finishSave() reads it.
    if (std::shared_ptr<SaveRun> run = saveInFlight_; run && run->claim()) {
        run->runOrWait();
        finishSave(*run);
        // Finishing may have queued another save for newer edits; the block below writes those now
        // instead.
        saveTask_.reset();
        saveAgain_ = false;
    }
    if (isDirty()) {
        if (std::shared_ptr<SaveRun> run = makeSaveRun()) {
            // This run never enters saveInFlight_ and has no background job, so it is carried out
            // right here.
            run->claim();
            run->runOrWait();
            finishSave(*run);
            saveTask_.reset();
        }
    }
    return !isDirty();
}

// Returns true when closing may go on, either saved or given up by choice, and false only on
// Cancel. "Try Again" matches no branch and simply goes round to flush() again.
bool ProjectModel::flushAsking(Closing reason) {
    while (!flush()) {
        std::vector<std::string> buttons = {"Try Again"};
        if (lastSaveFailedUnreadable_) {
            buttons.emplace_back("Replace It");
        }
        const std::string withoutSaving =
            reason == Closing::quit ? "Quit Without Saving" : "Close Without Saving";
        buttons.push_back(withoutSaving);
        buttons.emplace_back("Cancel");
        const std::size_t answer =
            ui_.ask(Question{.title = "Couldn't save " + store_.root().filename().string(),
                             .informativeText = lastSaveError_.value_or(""),
                             .buttons = buttons});
        // An answer outside the list counts as Cancel, so an unexpected reply never drops edits:
        // with three buttons, answer 3 cancels.
        const std::string chosen = answer < buttons.size() ? buttons[answer] : "Cancel";
        if (chosen == "Replace It") {
            // The next makeSaveRun() passes this on, when the loop calls flush() again.
            replaceUnreadable_ = true;
        } else if (chosen == withoutSaving) {
            return true;
        } else if (chosen == "Cancel") {
            return false;
        }
    }
    return true;
}

// Watching goes on while the user decides: a close they cancel leaves the
// window open and following the agent.
bool ProjectModel::close() {
    if (!flushAsking(Closing::window)) {
        return false;
    }
    stopWatching();
    return true;
}

}  // namespace kelto::app
