/*
 * Checks how edits become undo steps, how those steps merge, and what undo and redo do to the
 * project, the selection, motion playback and saving. Edits go through the model, which registers
 * steps with the undo sink; steps with the same key merge while they follow each other closely in
 * virtual time. Project versions handed to show() stand for changes from outside and are ordered
 * around a user edit marked open with setUserEdit. The multi-case tests reuse one model, so each
 * case first empties the history and lets the merge window pass.
 */
#include <gtest/gtest.h>

#include "ModelFixture.hpp"

namespace kelto::testing {
namespace {

using app::Field;

class ProjectModelUndo : public ModelFixture {};

// One typed edit per entry: the key (none: an edit that never merges) and
// the virtual seconds since the previous edit.
struct TimedEdit {
    std::optional<std::string> key;
    double after;
};

TEST_F(ProjectModelUndo, EditsWithOneKeyMergeWhileEachFollowsWithinASecond) {
    struct Case {
        std::string name;
        std::vector<TimedEdit> edits;
        std::size_t steps;
        std::string newestLabel;
    };
    // The limit applies to the gap since the previous edit, not to the whole chain: edits at 0,
    // 0.6, 1.2 and 1.8 s stay one step although they span more than a second. A gap of exactly 1.0
    // s already starts a new step. In A, B, A the last edit cannot reach back over B, so three
    // steps remain. A merged step keeps its first label, hence "Edit 1".
    const std::vector<Case> cases = {
        {"one key at 0, 0.6, 1.2, 1.8 s",
         {{"a", 0}, {"a", 0.6}, {"a", 0.6}, {"a", 0.6}},
         1,
         "Edit 1"},
        {"one key at 0 and 1.0 s", {{"a", 0}, {"a", 1.0}}, 2, "Edit 2"},
        {"A, B, A", {{"a", 0}, {"b", 0.1}, {"a", 0.1}}, 3, "Edit 3"},
        {"A, none, A", {{"a", 0}, {std::nullopt, 0.1}, {"a", 0.1}}, 3, "Edit 3"},
        {"none, none", {{std::nullopt, 0}, {std::nullopt, 0.1}}, 2, "Edit 2"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        undo.removeAll();
        runtime.advance(5);  // past any chain of the previous case
        int counter = 0;
        for (const TimedEdit& edit : testCase.edits) {
            runtime.advance(edit.after);
            // The counter goes into the app name so that each edit really changes the project; an
            // edit without a change would register no step and spoil the count.
            model->edit("Edit " + std::to_string(++counter), edit.key, [&](Project& project) {
                project.appName = testCase.name + std::to_string(counter);
            });
        }
        EXPECT_EQ(undo.undoCount(), testCase.steps);
        EXPECT_EQ(undo.undoLabel(), testCase.newestLabel);
    }
}

TEST_F(ProjectModelUndo, AMergedStepUndoesToBeforeItsFirstEditUnderTheFirstLabel) {
    const Project before = model->project();
    for (int edit = 0; edit < 4; ++edit) {
        // Later edits pass another label, which shows that merging keeps the first one. Each comes
        // 0.6 s after the last, so all four join.
        typeHeadline("intro", "Typing " + std::to_string(edit),
                     edit == 0 ? "Edit Headline" : "Other Label");
        runtime.advance(0.6);
    }
    ASSERT_EQ(undo.undoCount(), 1U);
    EXPECT_EQ(undo.undoLabel(), "Edit Headline");
    undo.undo();
    EXPECT_TRUE(model->project() == before);
}

TEST_F(ProjectModelUndo, ANoOpEditPublishesNothingAndKeepsTheTime) {
    typeHeadline("intro", "New");
    runtime.advance(0.8);
    // Clearing the observer drops the notifications of the first edit, so whatever it holds
    // afterwards comes from the repeated one.
    observer.clear();
    typeHeadline("intro", "New");
    EXPECT_TRUE(observer.fields.empty());
    EXPECT_EQ(undo.undoCount(), 1U);
    // Had the no-op refreshed the time, this edit 0.4 s later would merge.
    runtime.advance(0.4);
    typeHeadline("intro", "Newer");
    EXPECT_EQ(undo.undoCount(), 2U);
}

TEST_F(ProjectModelUndo, AfterAnUndoTheSameKeyStartsANewStep) {
    typeHeadline("intro", "One");
    undo.undo();
    // No time has passed and the key is the same, so only the undo in between ends the chain. If
    // this edit merged into the undone step, the undo below could not return to "The intro".
    typeHeadline("intro", "Two");
    EXPECT_EQ(undo.undoCount(), 1U);
    undo.undo();
    EXPECT_EQ(shownHeadline("intro"), "The intro");
}

// An outside change that comes while the user's edit is still open goes
// beneath the steps that edit registered, however many: Undo takes back the
// user's typing first, step by step and keeping the outside change, then
// the outside change; redo puts them back in turn. Once the edit has closed,
// the outside change is the newest step.
TEST_F(ProjectModelUndo, AnOutsideChangeDuringAnOpenEditGoesBeneathItsSteps) {
    // The headlines of intro (typed in) and share (the agent's), "-" for the
    // headline as the case began.
    using Shown = std::pair<std::string, std::string>;
    struct Case {
        bool openDuringChange;
        std::string typed;
        std::string newestLabel;
        std::vector<Shown> afterEachUndo;
    };
    // With the edit open, the history from oldest to newest is outside change, first typing,
    // second typing. The first undo therefore gives "Open 1" while share keeps "Open", and the
    // third takes share back. With the edit closed, the outside change is on top and goes first,
    // leaving "Closed 1 2" in intro.
    const std::vector<Case> cases = {
        {true, "Open", "Edit Headline", {{"Open 1", "Open"}, {"-", "Open"}, {"-", "-"}}},
        {false, "Closed", "Claude's Edit", {{"Closed 1 2", "-"}, {"Closed 1", "-"}, {"-", "-"}}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.openDuringChange ? "the edit open" : "the edit closed");
        undo.removeAll();
        runtime.advance(5);
        // Each case ends with everything redone, so the second begins with the headlines the first
        // left behind. Comparing with the state at the start keeps "-" meaningful in both.
        const Shown began(shownHeadline("intro"), shownHeadline("share"));
        const auto shown = [&] {
            const Shown now(shownHeadline("intro"), shownHeadline("share"));
            return Shown(now.first == began.first ? "-" : now.first,
                         now.second == began.second ? "-" : now.second);
        };
        model->setUserEdit(app::ProjectModel::UserEdit::formField, true);
        typeHeadline("intro", testCase.typed + " 1");
        runtime.advance(2);  // a pause: the typing goes on as a step of its own
        typeHeadline("intro", testCase.typed + " 1 2");
        // The edit has to close before show() is called, because its state at that moment decides
        // where the outside change goes in the history.
        if (!testCase.openDuringChange) {
            model->setUserEdit(app::ProjectModel::UserEdit::formField, false);
        }
        // The outside version starts from the current project, so it includes the user's typing
        // and differs in share's headline alone.
        Project changed = model->project();
        changed.modifyBoard("share",
                            [&](Slide& slide) { slide.headline.values["en-US"] = testCase.typed; });
        model->show(changed);
        ASSERT_EQ(undo.undoCount(), 3U);
        EXPECT_EQ(undo.undoLabel(), testCase.newestLabel);

        std::vector<Shown> redone;
        for (const Shown& expected : testCase.afterEachUndo) {
            // The state before each undo goes to the front, so the list ends up in redo order. In
            // the open case it becomes "-", "Open 1", "Open 1 2" for intro, each with "Open" in
            // share.
            redone.insert(redone.begin(), shown());
            ASSERT_TRUE(undo.undo());
            EXPECT_EQ(shown(), expected);
        }
        for (const Shown& expected : redone) {
            ASSERT_TRUE(undo.redo());
            EXPECT_EQ(shown(), expected);
        }
        model->setUserEdit(app::ProjectModel::UserEdit::formField, false);
    }
}

// A step of the open edit that only took back words the outside change then
// wrote over has nothing left to take back: it goes, and every undo and
// redo changes what the user sees.
TEST_F(ProjectModelUndo, AStepTheOutsideChangeWroteOverGoes) {
    using Shown = std::pair<std::string, std::string>;
    struct Typed {
        std::string slide;
        std::string words;
        double pause;  // virtual seconds since the previous edit
    };
    struct Case {
        std::string name;
        std::vector<Typed> typed;
        // The headline the outside change rewrites, intro's or share's.
        std::string rewritten;
        std::vector<Shown> afterEachUndo;
    };
    // In the first two cases the outside change replaces the very words that were typed, so one
    // step or two, no typing step survives and a single undo returns to "The intro". In the last
    // two, the typing in the other headline still counts: with intro rewritten, the first undo
    // clears share's typing and keeps "Agent", and the second removes "Agent".
    const std::vector<Case> cases = {
        {"one step of typing, its headline rewritten",
         {{"intro", "The intro m", 0}, {"intro", "The intro mn", 0.3}},
         "intro",
         {{"-", "-"}}},
        {"two steps of typing in one headline, rewritten",
         {{"intro", "The intro m", 0}, {"intro", "The intro mn", 2}},
         "intro",
         {{"-", "-"}}},
        {"typing in two headlines, the first rewritten",
         {{"intro", "The intro m", 0}, {"share", "The share n", 0.3}},
         "intro",
         {{"Agent", "-"}, {"-", "-"}}},
        {"typing in two headlines, the second rewritten",
         {{"intro", "The intro m", 0}, {"share", "The share n", 0.3}},
         "share",
         {{"-", "Agent"}, {"-", "-"}}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        undo.removeAll();
        runtime.advance(5);
        // The previous case leaves its redone words in place, so the headlines are put back to the
        // texts that shown() compares with. The history is emptied again afterwards, or this reset
        // would count as a step.
        model->edit("Reset", std::nullopt, [](Project& project) {
            for (Slide& slide : project.slides) {
                slide.headline.values["en-US"] = "The " + slide.id;
            }
        });
        undo.removeAll();
        const auto shown = [&] {
            const Shown now(shownHeadline("intro"), shownHeadline("share"));
            return Shown(now.first == "The intro" ? "-" : now.first,
                         now.second == "The share" ? "-" : now.second);
        };
        model->setUserEdit(app::ProjectModel::UserEdit::boardText, true);
        for (const Typed& typed : testCase.typed) {
            runtime.advance(typed.pause);
            typeHeadline(typed.slide, typed.words);
        }
        Project changed = model->project();
        changed.modifyBoard(testCase.rewritten,
                            [](Slide& slide) { slide.headline.values["en-US"] = "Agent"; });
        model->show(changed);
        // The number of steps must equal the number of visible changes; a leftover step would make
        // an undo that appears to do nothing.
        EXPECT_EQ(undo.undoCount(), testCase.afterEachUndo.size());

        std::vector<Shown> redone;
        for (const Shown& expected : testCase.afterEachUndo) {
            redone.insert(redone.begin(), shown());
            ASSERT_TRUE(undo.undo());
            EXPECT_EQ(shown(), expected);
        }
        EXPECT_EQ(undo.undoCount(), 0U);
        for (const Shown& expected : redone) {
            ASSERT_TRUE(undo.redo());
            EXPECT_EQ(shown(), expected);
        }
        EXPECT_EQ(undo.redoCount(), 0U);
        model->setUserEdit(app::ProjectModel::UserEdit::boardText, false);
    }
}

TEST_F(ProjectModelUndo, UndoAndRedoRoundTripTheProjectAndOwnership) {
    const Project before = model->project();
    typeHeadline("intro", "After");
    const Project after = model->project();

    ASSERT_TRUE(undo.undo());
    EXPECT_TRUE(model->project() == before);
    EXPECT_EQ(undo.redoLabel(), "Edit Headline");
    ASSERT_TRUE(undo.redo());
    EXPECT_TRUE(model->project() == after);
    EXPECT_EQ(undo.undoLabel(), "Edit Headline");
    ASSERT_TRUE(undo.undo());
    EXPECT_TRUE(model->project() == before);
    // The ownership compared here is the empty default, so a round trip must not leave claims
    // behind.
    EXPECT_TRUE(model->textOwnership() == TextOwnership());
}

TEST_F(ProjectModelUndo, UndoingASlideAwayMovesTheSelection) {
    model->edit("Add Slide", std::nullopt, [](Project& project) {
        project.slides.insert(project.slides.begin(), Slide{.id = "new", .headline = "New"});
        project.creatives = {Creative{.canvas = "ios.header", .slide = Slide{.id = "hero"}}};
    });
    model->setSelection("new");
    // The undo removes the selected slide, so the selection moves to intro, the first slide that
    // remains.
    undo.undo();
    EXPECT_EQ(model->selection(), "intro");

    undo.redo();
    model->setSelection("hero");
    model->edit("Remove Slides", std::nullopt, [](Project& project) { project.slides.clear(); });
    undo.undo();
    EXPECT_EQ(model->selection(), "hero");  // the creative is still there
    undo.redo();
    EXPECT_EQ(model->selection(), "hero");
    model->setSelection("intro");
    // The redo above left the project without slides, and this edit clears the creatives too.
    // After its own redo no board remains, so the selection has to be empty.
    model->edit("Remove All", std::nullopt, [](Project& project) { project.creatives.clear(); });
    undo.undo();
    undo.redo();
    EXPECT_EQ(model->selection(), std::nullopt);
}

TEST_F(ProjectModelUndo, EveryUndoAndRedoSchedulesASave) {
    typeHeadline("intro", "Saved");
    runtime.advance(1);
    ASSERT_EQ(headline(package.read(), "intro"), "Saved");
    undo.undo();
    // Undo and redo use the same delayed save as typing, so each needs its own second before the
    // package is read.
    runtime.advance(1);
    EXPECT_EQ(headline(package.read(), "intro"), "The intro");
    undo.redo();
    runtime.advance(1);
    EXPECT_EQ(headline(package.read(), "intro"), "Saved");
}

TEST_F(ProjectModelUndo, WithoutAnUndoSinkEditsArePublishedAndSaved) {
    // Without a sink the edit must still take effect and be saved; the fixture's undo stack merely
    // stays empty.
    model->setUndoSink(nullptr);
    typeHeadline("intro", "No history");
    EXPECT_EQ(shownHeadline("intro"), "No history");
    runtime.advance(1);
    EXPECT_EQ(headline(package.read(), "intro"), "No history");
    EXPECT_EQ(undo.undoCount(), 0U);
}

class ProjectModelMotion : public ModelFixture {
protected:
    static Project withCreative() {
        Project project = FixturePackage::sampleProject();
        // The creative starts with a default Motion, so resetting it to a still is a real change
        // that can be undone.
        project.creatives = {Creative{.canvas = "ios.header",
                                      .slide = Slide{.id = "hero", .headline = "Hero"},
                                      .motion = Motion{}}};
        return project;
    }
    ProjectModelMotion() : ModelFixture(withCreative()) {}
};

TEST_F(ProjectModelMotion, AnUnknownCreativeChangesNothingButStopsPlayback) {
    model->setSelection("hero");
    model->setPlayingMotion(true);
    model->setMotionTime(2);
    // The id matches no creative, so there is no step, yet playback stops and the motion time is
    // cleared all the same.
    model->updateMotion("nobody", "Make It a Still", std::nullopt,
                        [](std::optional<Motion>& motion) { motion.reset(); });
    EXPECT_EQ(undo.undoCount(), 0U);
    EXPECT_FALSE(model->isPlayingMotion());
    EXPECT_EQ(model->motionTime(), std::nullopt);
}

TEST_F(ProjectModelMotion, MakingAStillStopsPlaybackAndUndoDoesNotRestartIt) {
    model->setSelection("hero");
    model->setPlayingMotion(true);
    model->updateMotion("hero", "Make It a Still", std::nullopt,
                        [](std::optional<Motion>& motion) { motion.reset(); });
    EXPECT_EQ(undo.undoLabel(), "Make It a Still");
    EXPECT_FALSE(model->isPlayingMotion());
    // The undo brings the motion data back, but playback is no part of the project and stays
    // stopped.
    undo.undo();
    EXPECT_TRUE(model->project().creative("hero")->motion.has_value());
    EXPECT_FALSE(model->isPlayingMotion());
}

}  // namespace
}  // namespace kelto::testing
