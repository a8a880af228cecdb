/*
 * These tests check how an open model takes in a project file that was written from outside. A
 * test builds the new content from the file on disk, puts it in place with a report to the model,
 * and looks at the shown project, the base under it, the undo steps, the toast and the save state.
 * Where the user has edits of their own, it then moves the clock on and reads the file back to see
 * what was merged. Looks add a second layer: the shown project is then the base with a patch, and
 * undo has to restore both.
 */
#include <gtest/gtest.h>

#include <functional>

#include "KeltoApp/DocumentSupport/ProjectModelProbe.hpp"
#include "LiveFixture.hpp"

namespace kelto::testing {
namespace {

using app::Field;

// Moving the clock by exactly this much after an edit makes its save due.
constexpr double reloadSaveDelay = 0.18;

class ProjectModelReload : public LiveFixture {
protected:
    using LiveFixture::LiveFixture;

    // The file's project changed as another program would change it.
    Project changedFile(const std::function<void(Project&)>& change) const {
        // The start is the file on disk, not the model's project, so an edit not yet saved is
        // missing here and the model has two different sides to merge.
        Project project = package.read();
        change(project);
        return project;
    }
};

TEST_F(ProjectModelReload, TheModelsOwnBytesChangeNothing) {
    typeHeadline("intro", "Mine");
    // One second is well past the save delay, so the report below brings back bytes the model has
    // just written itself.
    runtime.advance(1);
    observer.clear();
    watchers.deliverRelative({"project.json"});
    EXPECT_TRUE(observer.fields.empty());
    EXPECT_EQ(undo.undoCount(), 1U);
    EXPECT_EQ(model->toast(), std::nullopt);
}

TEST_F(ProjectModelReload, TakesInTheAgentsChangeAsOneStepWithAMarkAndAToast) {
    model->setFollowAgent(false);
    struct Case {
        std::string name;
        std::optional<double> eventAge;  // of the newest ended call, if any
        std::string toast;
    };
    // The age decides the toast: a call that ended 3.9 seconds ago still lends its summary, while
    // one of 4.5 seconds is too old and the toast names the changed slide instead.
    const std::vector<Case> cases = {
        {"no call", std::nullopt, "Claude edited notes"},
        {"fresh", 3.9, "Summary of fresh"},
        {"old", 4.5, "Claude edited notes"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        LiveFixture::SetUp();  // a model of its own
        model->setFollowAgent(false);
        if (testCase.eventAge) {
            agentLogged({event(testCase.name, Phase::finished, *testCase.eventAge)});
        }
        const Project before = model->project();
        const Project file = changedFile([&](Project& p) { p.slides[1].headline = testCase.name; });
        agentWrote(file);
        // No edit was pending and no look is shown, so the shown project, the base and the last
        // synced state all become the file's project.
        EXPECT_TRUE(model->project() == file);
        EXPECT_TRUE(model->baseProject() == file);
        EXPECT_TRUE(model->synced() == file);
        EXPECT_EQ(model->lastWritten(), package.bytes());
        EXPECT_EQ(undo.undoLabel(), "Claude's Edit");
        EXPECT_EQ(toastText(), testCase.toast);
        EXPECT_TRUE(model->agentTouched().contains("notes"));
        EXPECT_FALSE(model->hasPendingSave());

        // The mark on the changed slide is gone after 2.2 seconds, while the undo step remains.
        runtime.advance(2.2);
        EXPECT_TRUE(model->agentTouched().empty());
        ASSERT_TRUE(undo.undo());
        EXPECT_TRUE(model->project() == before);
        undo.redo();
        runtime.advance(5);
    }
}

TEST_F(ProjectModelReload, APendingEditIsMergedAndSavedUnlessTheFileHoldsItAlready) {
    typeHeadline("intro", "Mine");
    // No time has passed since the typing, so the report arrives while the edit still waits for
    // its save.
    agentWrote(changedFile([](Project& p) { p.slides[1].headline = "Agent's"; }));
    EXPECT_EQ(shownHeadline("intro"), "Mine");
    EXPECT_EQ(shownHeadline("notes"), "Agent's");
    EXPECT_TRUE(model->hasPendingSave());
    runtime.advance(1);
    EXPECT_EQ(headline(package.read(), "intro"), "Mine");
    EXPECT_EQ(headline(package.read(), "notes"), "Agent's");

    typeHeadline("share", "Both");
    // Both sides now hold the same headline. The merge leaves nothing the file lacks, so the
    // waiting save is dropped.
    agentWrote(changedFile([](Project& p) { p.slides[2].headline = "Both"; }));
    EXPECT_FALSE(model->hasPendingSave());
    EXPECT_FALSE(model->isDirty());
    const std::string agentsBytes = package.bytes();
    runtime.advance(1);
    // Comparing bytes rather than projects also rules out a rewrite of the same content.
    EXPECT_EQ(package.bytes(), agentsBytes);
}

TEST_F(ProjectModelReload, TheSameProjectFormattedOtherwiseIsNoChange) {
    observer.clear();
    package.writeBytes(package.bytes() + "\n\n");
    watchers.deliverRelative({"project.json"});
    // The new bytes are remembered although the project is equal, and nothing else shows: no step,
    // mark, toast or project notice.
    EXPECT_EQ(model->lastWritten(), package.bytes());
    EXPECT_EQ(undo.undoCount(), 0U);
    EXPECT_TRUE(model->agentTouched().empty());
    EXPECT_EQ(model->toast(), std::nullopt);
    EXPECT_EQ(observer.count(Field::project), 0U);
}

TEST_F(ProjectModelReload, AFileThatDoesNotDecodeIsToldAndALaterOneTakenIn) {
    package.writeBytes("{ half a project");
    watchers.deliverRelative({"project.json"});
    EXPECT_TRUE(toastText().starts_with("project.json changed but couldn't be read: "));
    EXPECT_TRUE(model->toast()->fromAgent);
    EXPECT_EQ(shownHeadline("intro"), "The intro");

    // The edit waits: the unreadable file is never written over.
    typeHeadline("intro", "Mine");
    runtime.advance(1);
    EXPECT_EQ(package.bytes(), "{ half a project");

    // The repaired file has the old intro. Only the model changed that headline since the last
    // common state, so "Mine" wins there, and the file's notes are taken in.
    Project repaired = FixturePackage::sampleProject();
    repaired.slides[1].headline = "Repaired";
    agentWrote(repaired);
    EXPECT_EQ(shownHeadline("intro"), "Mine");
    EXPECT_EQ(shownHeadline("notes"), "Repaired");
    runtime.advance(1);
    EXPECT_EQ(headline(package.read(), "intro"), "Mine");
    EXPECT_FALSE(model->isDirty());
}

// A text editor's undo, or a checkout, puts back the very bytes the model
// last wrote: they look like the model's own write, yet the model holds more.
TEST_F(ProjectModelReload, ABrokenFilePutBackByteForByteGetsTheEditsMadeMeanwhile) {
    struct Case {
        std::string name;
        bool undoTheEdit;
    };
    // Both cases run on one model, so the second starts from what the first left on disk; the
    // intact bytes and the old headline are read anew each time.
    for (const Case& testCase : {Case{"an edit undone", true}, Case{"an edit kept", false}}) {
        SCOPED_TRACE(testCase.name);
        const std::string intact = package.bytes();
        const std::string before = headline(package.read(), "intro");
        package.writeBytes("{ half a project");
        watchers.deliverRelative({"project.json"});
        typeHeadline("intro", "Typed while broken");
        // The save comes due here and can't write over the broken file, which leaves the edit
        // unsaved.
        runtime.advance(1);
        if (testCase.undoTheEdit) {
            ASSERT_TRUE(undo.undo());
            runtime.advance(1);
        }
        ASSERT_EQ(package.bytes(), "{ half a project");
        // Even with the edit undone the model counts as dirty, because the file on disk is not the
        // project it holds.
        ASSERT_TRUE(model->isDirty());
        ASSERT_TRUE(model->hasUnsavedEdits());

        package.writeBytes(intact);
        watchers.deliverRelative({"project.json"});
        runtime.advance(1);
        EXPECT_FALSE(model->isDirty());
        EXPECT_FALSE(model->hasUnsavedEdits());
        EXPECT_FALSE(model->hasPendingSave());
        if (testCase.undoTheEdit) {
            // After the undo there is nothing left to write and the bytes stay as they were put
            // back. A kept edit is written without any further typing.
            EXPECT_EQ(package.bytes(), intact);
        } else {
            EXPECT_EQ(headline(package.read(), "intro"), "Typed while broken");
            EXPECT_EQ(model->lastWritten(), package.bytes());
        }
        EXPECT_EQ(shownHeadline("intro"), testCase.undoTheEdit ? before : "Typed while broken");
    }
}

TEST_F(ProjectModelReload, AReportDuringASaveWaitsForItsOutcome) {
    runtime.holdJobs(true);
    typeHeadline("intro", "Mine");
    runtime.advance(reloadSaveDelay);
    // The save is due but its job is held, which leaves a gap for the agent's write.
    ASSERT_EQ(runtime.heldJobs(), 1U);
    // The agent writes before the save takes the lock; its report comes
    // while the save is on its way.
    agentWrote(changedFile([](Project& p) { p.slides[1].headline = "Agent's"; }));
    // The agent's change is on disk, yet the model shows the old notes until the save has ended.
    EXPECT_EQ(shownHeadline("notes"), "The notes");

    runtime.holdJobs(false);
    runtime.runHeldJobs();
    runtime.settle();
    EXPECT_EQ(shownHeadline("intro"), "Mine");
    EXPECT_EQ(shownHeadline("notes"), "Agent's");
    EXPECT_EQ(headline(package.read(), "intro"), "Mine");
    EXPECT_EQ(model->lastWritten(), package.bytes());
    // The edit, and the agent's change the save merged; the report of the
    // file the save wrote is the model's own.
    EXPECT_EQ(undo.undoCount(), 2U);
    EXPECT_FALSE(model->isDirty());
}

// Three slides; the look "bold" gives the notes another headline.
Project projectWithLook() {
    Project base = FixturePackage::sampleProject();
    Project bold = base;
    bold.slides[1].headline = "Bold notes";
    // The patch is the difference between the copy and the base, here one headline. It is taken
    // before the base gets its variants, so the look doesn't contain itself.
    base.variants = {Variant{.id = "bold", .patch = bold.patch(base)}};
    return base;
}

class ProjectModelLookReload : public ProjectModelReload {
protected:
    ProjectModelLookReload() : ProjectModelReload(projectWithLook()) {}
};

TEST_F(ProjectModelLookReload, UndoingTheAgentsDeletionOfTheShownLookShowsItAgain) {
    model->setFollowAgent(false);
    app::ProjectModelProbe::showLook(*model, "bold");
    // This copy still has the look in its variants, and the undo below must bring back exactly
    // that.
    const Project oldBase = model->baseProject();
    ASSERT_EQ(shownHeadline("notes"), "Bold notes");

    // The file holds the base design, so the agent's version has "The notes" as its headline, not
    // the look's.
    const Project agents = changedFile([](Project& p) {
        p.variants.clear();
        p.slides[0].headline = "Agent's intro";
    });
    agentWrote(agents);
    // The shown look no longer exists, so the model falls back to showing the base.
    EXPECT_EQ(model->variantID(), std::nullopt);
    EXPECT_TRUE(model->project() == agents);
    EXPECT_EQ(undo.undoLabel(), "Claude's Edit");

    ASSERT_TRUE(undo.undo());
    // The step remembers which look was shown besides the project; the shown headline is the
    // look's again while the base keeps its own.
    EXPECT_EQ(model->variantID(), "bold");
    EXPECT_EQ(shownHeadline("notes"), "Bold notes");
    EXPECT_TRUE(model->baseProject() == oldBase);
    runtime.advance(1);
    // The base as it was, with the look back; not the look's design as base.
    const Project saved = package.read();
    EXPECT_TRUE(saved.variant("bold").has_value());
    EXPECT_EQ(headline(saved, "notes"), "The notes");
    EXPECT_EQ(headline(saved.resolved("bold"), "notes"), "Bold notes");

    // Redo takes the look away again, and the save that follows carries this to the file.
    ASSERT_TRUE(undo.redo());
    EXPECT_EQ(model->variantID(), std::nullopt);
    EXPECT_TRUE(model->project() == agents);
    runtime.advance(1);
    EXPECT_FALSE(package.read().variant("bold").has_value());
    EXPECT_EQ(headline(package.read(), "intro"), "Agent's intro");
}

TEST_F(ProjectModelReload, TheStepIsNamedAfterTheAgentWhenItIsUndone) {
    model->setFollowAgent(false);
    // No call has been logged yet, so the step starts out under the name "Claude".
    agentWrote(changedFile([](Project& p) { p.slides[1].headline = "Agent's"; }));
    ActivityEvent renamed = event("call", Phase::finished);
    renamed.agent = "Codex";
    agentLogged({renamed});
    // A later log entry leaves the existing label alone; the new agent's name is used only when
    // undoing makes the redo step.
    EXPECT_EQ(undo.undoLabel(), "Claude's Edit");
    undo.undo();
    EXPECT_EQ(undo.redoLabel(), "Codex's Edit");
}

}  // namespace
}  // namespace kelto::testing
