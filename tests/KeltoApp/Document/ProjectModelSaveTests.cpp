/*
 * These tests follow an edit on its way to the project file. Typing starts a short wait, after
 * which a job takes the package's lock, merges with what is on disk and writes; the outcome then
 * updates the model's base, undo steps, toast and unsaved state. The tests step in along this path
 * with further edits, a missing or unreadable file, a foreign change, a held lock, a held job or a
 * destroyed model. Closing and flushing skip the wait, and ask the user when the write fails.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <thread>

#include "KeltoKit/Coding/CanonicalJSON.hpp"

#include "LockHolder.hpp"
#include "ModelFixture.hpp"

namespace kelto::testing {
namespace {

namespace fs = std::filesystem;

// The wait in seconds from the last edit to its save.
constexpr double debounce = 0.18;

class ProjectModelSave : public ModelFixture {
protected:
    std::string toastText() const { return model->toast() ? model->toast()->text : ""; }
};

TEST_F(ProjectModelSave, ABurstOfEditsIsOneWriteAfterTheLastEdit) {
    const std::string before = package.bytes();
    for (int edit = 0; edit < 10; ++edit) {
        typeHeadline("intro", "Typing " + std::to_string(edit));
        // The gap between edits is shorter than the debounce, so each edit restarts the wait
        // before it runs out.
        runtime.advance(0.05);
    }
    // The loop ends 0.05 seconds after the last edit. Another 0.12 makes 0.17, just short of the
    // 0.18 at which the save starts.
    runtime.advance(debounce - 0.05 - 0.01);
    EXPECT_EQ(package.bytes(), before);
    // Unchanged bytes alone could also mean a failed write; the job count shows that no save was
    // tried.
    EXPECT_EQ(runtime.jobsStarted(), 0U);
    runtime.advance(0.01);
    EXPECT_EQ(runtime.jobsStarted(), 1U);
    EXPECT_EQ(headline(package.read(), "intro"), "Typing 9");
    EXPECT_EQ(model->lastWritten(), package.bytes());
    EXPECT_FALSE(model->isDirty());
    EXPECT_FALSE(model->hasPendingSave());
}

TEST_F(ProjectModelSave, TheOwnWriteIsTakenInWithoutAStepOrToast) {
    typeHeadline("intro", "Mine");
    runtime.advance(1);
    // The one step is the typing itself; the write coming back adds none.
    EXPECT_EQ(undo.undoCount(), 1U);
    EXPECT_EQ(model->toast(), std::nullopt);
    EXPECT_TRUE(model->synced() == model->project());
    EXPECT_TRUE(model->baseProject() == model->project());
}

TEST_F(ProjectModelSave, ADeletedProjectFileIsWrittenAgain) {
    // Only the file goes and its folder stays, so the save can write the project anew.
    fs::remove(package.projectFile());
    typeHeadline("intro", "Back");
    runtime.advance(1);
    EXPECT_EQ(headline(package.read(), "intro"), "Back");
}

TEST_F(ProjectModelSave, ADeletedPackageFolderIsNotMadeAgain) {
    // With the whole folder gone the save fails instead of creating it, and the edit lives on in
    // the model only.
    fs::remove_all(package.root());
    typeHeadline("intro", "Lost");
    runtime.advance(1);
    EXPECT_FALSE(fs::exists(package.root()));
    EXPECT_EQ(toastText(), "Couldn't save: " + package.root().string() + " no longer exists.");
    EXPECT_TRUE(model->isDirty());
    EXPECT_EQ(shownHeadline("intro"), "Lost");
}

TEST_F(ProjectModelSave, AFileThatDoesNotDecodeIsNeverWrittenOver) {
    struct Case {
        std::string name;
        std::string bytes;
    };
    // The second case is well-formed JSON, but its schema 6 is newer than the 5 a save writes, so
    // it is refused just like broken text.
    const std::vector<Case> cases = {
        {"not JSON", "{ this is not json"},
        {"a newer schema", R"({"schemaVersion": 6, "appName": "Future"})"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        package.writeBytes(testCase.bytes);
        typeHeadline("intro", "Kept " + testCase.name);
        runtime.advance(1);
        EXPECT_EQ(package.bytes(), testCase.bytes);
        EXPECT_TRUE(toastText().starts_with("Couldn't save: "));
        EXPECT_TRUE(toastText().ends_with(" Your edits are kept; nothing was written."));
        EXPECT_TRUE(model->isDirty());
        EXPECT_EQ(shownHeadline("intro"), "Kept " + testCase.name);
    }

    // Once the file decodes again, the next save merges with it.
    Project agents = FixturePackage::sampleProject();
    agents.appName = "Renamed";
    package.writeAsAgent(agents);
    typeHeadline("notes", "Also mine");
    runtime.advance(1);
    const Project written = package.read();
    EXPECT_EQ(written.appName, "Renamed");
    // The agent's file has the sample's intro, so the headline kept through the failed saves is
    // the only change there and wins. It is the last case's text, as each case typed over the one
    // before.
    EXPECT_EQ(headline(written, "intro"), "Kept a newer schema");
    EXPECT_EQ(headline(written, "notes"), "Also mine");
    EXPECT_FALSE(model->isDirty());
}

TEST_F(ProjectModelSave, AnOlderSchemaIsWrittenAsTheCurrentOneAndTakenIn) {
    nlohmann::json tree = encodeJSON(FixturePackage::sampleProject());
    tree["schemaVersion"] = 4;
    package.writeBytes(canonicalJSON(tree));
    // The fixture's model was opened before the file was rewritten; only a new one reads the older
    // schema.
    model.reset();
    openModel();
    // Opening leaves the schema as it is in the file; the first save raises it.
    ASSERT_EQ(model->project().schemaVersion, 4);

    typeHeadline("intro", "Upgraded");
    runtime.advance(1);
    EXPECT_EQ(package.read().schemaVersion, 5);
    EXPECT_EQ(model->project().schemaVersion, 5);
    // The raised schema comes back from the save as a difference from the model's project, so it
    // is taken in like a change from outside, with a step of its own.
    EXPECT_EQ(undo.undoLabel(), "Claude's Edit");
}

TEST_F(ProjectModelSave, AnAgentWritingWhileTheSaveWaitsForTheLockIsMerged) {
    // The save waits as long as the agent holds the lock, however late a
    // busy machine lets the agent let go.
    model.reset();
    openModel({.lockPatience = 600});
    typeHeadline("intro", "Ours");
    typeHeadline("notes", "Ours only");
    // The intro is changed by both sides, the notes by the user and the share by the agent, which
    // gives one conflict and two changes that merge freely.
    Project agents = FixturePackage::sampleProject();
    agents.slides[0].headline.values["en-US"] = "Theirs";
    agents.slides[2].headline.values["en-US"] = "Theirs only";
    {
        // The agent holds the lock as the save comes due; the save waits for it.
        LockHolder agent(package, agents);
        // A second thread has to release the lock, because the call that advances the clock runs
        // the save and doesn't return while it waits.
        std::thread releaser([&agent] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            agent.release();
        });
        runtime.advance(debounce);
        // The thread refers to the lock holder, so it must end before the holder goes out of
        // scope.
        releaser.join();
    }
    const Project written = package.read();
    // In a conflict the agent's headline is the one written; the user's is still reachable through
    // undo.
    EXPECT_EQ(headline(written, "intro"), "Theirs");
    EXPECT_EQ(headline(written, "notes"), "Ours only");
    EXPECT_EQ(headline(written, "share"), "Theirs only");
    EXPECT_TRUE(model->project() == written);
    EXPECT_EQ(model->lastWritten(), package.bytes());

    EXPECT_EQ(undo.undoCount(), 3U);  // the user's two edits, then the agent's
    EXPECT_EQ(undo.undoLabel(), "Claude's Edit");
    EXPECT_EQ(toastText(),
              "Claude changed the same thing; their version is kept. Undo brings yours back.");
    EXPECT_TRUE(model->toast()->fromAgent);
    undo.undo();
    // Undoing the merge step brings back the user's whole version, so the agent's headline on the
    // share goes as well.
    EXPECT_EQ(shownHeadline("intro"), "Ours");
    EXPECT_EQ(shownHeadline("share"), "The share");
}

TEST_F(ProjectModelSave, AnAgentsChangeElsewhereIsMergedWithoutTheConflictToast) {
    typeHeadline("intro", "Ours");
    Project agents = FixturePackage::sampleProject();
    agents.slides[2].headline.values["en-US"] = "Theirs";
    package.writeAsAgent(agents);
    // The agent wrote without a report to the model, so the save is what discovers the change and
    // merges it.
    runtime.advance(debounce);
    EXPECT_EQ(headline(package.read(), "intro"), "Ours");
    EXPECT_EQ(headline(package.read(), "share"), "Theirs");
    EXPECT_EQ(undo.undoLabel(), "Claude's Edit");
    // Following the agent, the window moves to the one slide it changed.
    EXPECT_EQ(model->selection(), "share");
    EXPECT_EQ(model->toast(), std::nullopt);
}

TEST_F(ProjectModelSave, ALockHeldPastThePatienceKeepsTheEditsAndClosingAsks) {
    model.reset();
    // A short patience lets the save give up on the lock instead of holding up the test.
    openModel({.lockPatience = 0.2});
    const std::string before = package.bytes();
    LockHolder other(package);
    typeHeadline("intro", "Waiting");
    runtime.advance(1);
    EXPECT_EQ(toastText(), "Couldn't save: Notes.kelto is locked by another program.");
    EXPECT_TRUE(model->isDirty());
    EXPECT_EQ(package.bytes(), before);

    // The answers are used in order: the first try fails and asks, "Try Again" fails and asks once
    // more, and "Cancel" keeps the window open.
    ui.answer("Try Again");
    ui.answer("Cancel");
    EXPECT_FALSE(model->close());
    ASSERT_EQ(ui.questions().size(), 2U);
    EXPECT_EQ(ui.questions()[0].title, "Couldn't save Notes.kelto");
    EXPECT_EQ(ui.questions()[0].informativeText, "Notes.kelto is locked by another program.");
    // There is no "Replace It" here: the file is locked, not unreadable.
    EXPECT_EQ(ui.questions()[0].buttons,
              (std::vector<std::string>{"Try Again", "Close Without Saving", "Cancel"}));
    EXPECT_TRUE(model->isDirty());

    ui.answer("Quit Without Saving");
    // Quitting has its own wording for the button, and true lets the quit go on although nothing
    // was written.
    EXPECT_TRUE(model->flushAsking(app::ProjectModel::Closing::quit));
    EXPECT_EQ(package.bytes(), before);

    other.release();
    // Giving up on the save didn't discard the edit, so with the lock free closing writes it
    // without a fourth question.
    EXPECT_TRUE(model->close());
    EXPECT_EQ(headline(package.read(), "intro"), "Waiting");
    EXPECT_EQ(ui.questions().size(), 3U);
}

// An edit only waiting for its save is not unsaved; one that a save could
// not write is, until a save writes it, and each retry that fails says why.
TEST_F(ProjectModelSave, EditsASaveCouldNotWriteStayUnsavedUntilOneWritesThem) {
    model.reset();
    openModel({.lockPatience = 0.2});
    // Runs one cause of failure through two failed saves and a mended one; the caller passes what
    // removes the cause.
    const auto failTwiceThenMend = [&](const std::string& name, const std::function<void()>& mend) {
        SCOPED_TRACE(name);
        observer.clear();
        typeHeadline("intro", name + " first");
        EXPECT_FALSE(model->hasUnsavedEdits());
        runtime.advance(1);
        EXPECT_TRUE(model->hasUnsavedEdits());
        ASSERT_TRUE(model->toast().has_value());
        const app::ProjectModel::Toast failure = *model->toast();
        EXPECT_TRUE(failure.text.starts_with("Couldn't save: "));
        // The toast runs out after five seconds, but the unsaved state stays until a save
        // succeeds.
        runtime.advance(5);
        EXPECT_EQ(model->toast(), std::nullopt);
        EXPECT_TRUE(model->hasUnsavedEdits());

        typeHeadline("intro", name + " again");
        runtime.advance(1);
        ASSERT_TRUE(model->toast().has_value());
        // The second failure has the same text but a new id, so it is a toast of its own and not
        // the old one still showing.
        EXPECT_NE(model->toast()->id, failure.id);
        EXPECT_EQ(model->toast()->text, failure.text);
        EXPECT_TRUE(model->hasUnsavedEdits());
        // The state changed only at the first failure, so the second adds no notice. The save
        // after mending adds the other one.
        EXPECT_EQ(observer.count(app::Field::unsavedEdits), 1U);

        mend();
        typeHeadline("intro", name + " mended");
        runtime.advance(1);
        EXPECT_EQ(headline(package.read(), "intro"), name + " mended");
        EXPECT_FALSE(model->hasUnsavedEdits());
        EXPECT_EQ(observer.count(app::Field::unsavedEdits), 2U);
    };

    // The optional lets the mending step destroy the holder, and with it the lock, in the middle
    // of the run.
    std::optional<LockHolder> other(std::in_place, package);
    failTwiceThenMend("locked", [&] { other.reset(); });
    // Taken after the first run, these bytes hold its mended save, so putting them back gives the
    // second run a file that decodes.
    const std::string written = package.bytes();
    package.writeBytes("{ broken");
    failTwiceThenMend("broken", [&] { package.writeBytes(written); });
}

TEST_F(ProjectModelSave, ReplacingAnUnreadableFileKeepsItAside) {
    package.writeBytes("garbage");
    typeHeadline("intro", "Replacing");
    ui.answer("Replace It");
    EXPECT_TRUE(model->close());
    // An unreadable file adds "Replace It" to the choices. Taking it writes the model's project
    // and leaves the old bytes in the backup file.
    EXPECT_EQ(
        ui.questions().at(0).buttons,
        (std::vector<std::string>{"Try Again", "Replace It", "Close Without Saving", "Cancel"}));
    EXPECT_EQ(headline(package.read(), "intro"), "Replacing");
    std::ifstream backup(package.root() / "project.json.bak");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(backup), {}), "garbage");
}

TEST_F(ProjectModelSave, ClosingWritesAPendingSaveAtOnceAndNothingOtherwise) {
    const std::string before = package.bytes();
    EXPECT_TRUE(model->close());
    // Without an edit, closing doesn't even start a job.
    EXPECT_EQ(runtime.jobsStarted(), 0U);
    EXPECT_EQ(package.bytes(), before);

    typeHeadline("intro", "Quit quickly");
    // No time has passed since the typing, so the flush itself must write instead of leaving it to
    // the debounce.
    EXPECT_TRUE(model->flushAsking(app::ProjectModel::Closing::quit));
    EXPECT_EQ(headline(package.read(), "intro"), "Quit quickly");
    EXPECT_FALSE(model->hasPendingSave());
    EXPECT_TRUE(ui.questions().empty());
}

TEST_F(ProjectModelSave, AnEditMadeWhileTheSaveRunsSurvivesItsOutcome) {
    runtime.holdJobs(true);
    typeHeadline("intro", "First");
    runtime.advance(debounce);
    ASSERT_EQ(runtime.heldJobs(), 1U);
    EXPECT_TRUE(model->isSaving());
    // The running save already holds the project with "First" only, so this edit has to wait for a
    // save of its own.
    typeHeadline("notes", "Second");

    runtime.runHeldJobs();
    runtime.settle();
    EXPECT_EQ(headline(package.read(), "intro"), "First");
    // The outcome is merged into the shown project rather than put in its place, which would lose
    // "Second".
    EXPECT_EQ(shownHeadline("intro"), "First");
    EXPECT_EQ(shownHeadline("notes"), "Second");
    EXPECT_TRUE(model->isDirty());
    EXPECT_EQ(undo.undoLabel(), "Edit Headline");  // the own write is no agent's step

    runtime.advance(debounce);
    // Jobs are still being held, so the second save has to be let go by hand as well.
    runtime.runHeldJobs();
    runtime.settle();
    EXPECT_EQ(headline(package.read(), "notes"), "Second");
    EXPECT_FALSE(model->isDirty());
    // Two typed edits make two steps; neither of the two writes added one.
    EXPECT_EQ(undo.undoCount(), 2U);
}

TEST_F(ProjectModelSave, AFlushTakesOverASaveStillOnItsWay) {
    runtime.holdJobs(true);
    typeHeadline("intro", "Flushed");
    runtime.advance(debounce);
    ASSERT_TRUE(model->isSaving());
    // The flush writes at once while the job is still held, and doesn't wait for it.
    EXPECT_TRUE(model->flush());
    EXPECT_EQ(headline(package.read(), "intro"), "Flushed");
    // The held job finds the save done, and its end changes nothing.
    runtime.runHeldJobs();
    runtime.settle();
    EXPECT_FALSE(model->isSaving());
    EXPECT_EQ(undo.undoCount(), 1U);
}

TEST_F(ProjectModelSave, AModelDestroyedWithTimersPendingRunsNothingLater) {
    // The edit's save, the toast below and the project shown as an outside change are all left
    // waiting on the clock when the model goes.
    typeHeadline("intro", "Never written");
    model->showToast("Pending", false);
    model->show([&] {
        Project outside = model->project();
        outside.slides[1].headline.values["en-US"] = "Marked";
        return outside;
    }());
    const std::string before = package.bytes();
    model.reset();
    runtime.advance(10);
    EXPECT_EQ(package.bytes(), before);
    EXPECT_EQ(runtime.pendingTimers(), 0U);
}

TEST_F(ProjectModelSave, ASaveEndingAfterItsModelIsGoneChangesNothing) {
    runtime.holdJobs(true);
    typeHeadline("intro", "Orphan");
    runtime.advance(debounce);
    model.reset();
    runtime.runHeldJobs();
    runtime.settle();
    // The job was already started and needs no model to finish, so the edit still reaches the
    // file; only its outcome has nowhere to go.
    EXPECT_EQ(headline(package.read(), "intro"), "Orphan");
}

}  // namespace
}  // namespace kelto::testing
