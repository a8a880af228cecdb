/*
 * Checks an undo sink that keeps registered steps on a Qt undo stack, reached through stack().
 * Document supplies edits whose handlers register their own reversal as they run, so undoing one
 * leaves behind the handler that redoes it. The tests drive undo and redo on the stack itself and
 * judge the outcome by the document's value and by the stack's count and texts. Each test declares
 * its sink before the document or actions that refer to it, so the sink is destroyed after them.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QSignalSpy>
#include <memory>
#include <string>
#include <vector>

#include "KeltoApp/Support/QtPrinters.hpp"
#include "KeltoApp/UIKit/UndoStackSink.hpp"

namespace kelto::app {
namespace {

// A value edited the way the document model edits: each change registers a
// step that sets the old value back, under the change's label.
class Document {
public:
    explicit Document(UndoSink& sink) : sink_(sink) {}

    void set(int value, const std::string& label) {
        const int old = value_;
        value_ = value;
        ++changes_;
        // `old` and `label` are copied because the handler runs long after this call. Going from 0
        // to 1 registers set(0); running that registers set(1), which is the redo. The captured
        // `this` means the document must still exist whenever a step runs.
        sink_.registerStep(label, [this, old, label] { set(old, label); });
    }

    int value() const { return value_; }
    int changes() const { return changes_; }

private:
    UndoSink& sink_;
    int value_ = 0;
    // Counts runs of set(), those made by undo and redo included, so a handler that ran
    // unexpectedly shows up.
    int changes_ = 0;
};

TEST(UndoStackSink, PushesAStepWithoutRedoingIt) {
    UndoStackSink sink;
    Document document(sink);
    document.set(1, "Edit Headline");
    EXPECT_EQ(document.changes(), 1);  // the push's redo was skipped
    EXPECT_EQ(sink.stack().count(), 1);
    EXPECT_EQ(sink.stack().undoText(), "Edit Headline");
}

TEST(UndoStackSink, UndoAndRedoSwapTheHandlers) {
    UndoStackSink sink;
    Document document(sink);
    document.set(1, "Edit Headline");
    document.set(2, "Edit Subhead");

    // Runs set(1), which registers set(2) as this step's redo.
    sink.stack().undo();
    EXPECT_EQ(document.value(), 1);
    sink.stack().undo();
    EXPECT_EQ(document.value(), 0);
    EXPECT_FALSE(sink.stack().canUndo());
    sink.stack().redo();
    EXPECT_EQ(document.value(), 1);
    sink.stack().redo();
    EXPECT_EQ(document.value(), 2);
    sink.stack().undo();
    EXPECT_EQ(document.value(), 1);
    EXPECT_EQ(sink.stack().count(), 2);  // undo and redo pushed nothing
    EXPECT_EQ(sink.stack().redoText(), "Edit Subhead");
}

TEST(UndoStackSink, TellsWhichDirectionRuns) {
    UndoStackSink sink;
    std::vector<std::string> seen;
    const auto record = [&] {
        seen.push_back(sink.isUndoing() ? "undoing" : sink.isRedoing() ? "redoing" : "idle");
    };
    // Undo runs the outer handler, which leaves plain `record` as the redo; "idle" comes from the
    // direct call below.
    sink.registerStep("Step", [&] {
        record();
        sink.registerStep("Step", record);
    });
    record();
    sink.stack().undo();
    sink.stack().redo();
    EXPECT_EQ(seen, (std::vector<std::string>{"idle", "undoing", "redoing"}));
    EXPECT_FALSE(sink.isUndoing());
    EXPECT_FALSE(sink.isRedoing());
}

TEST(UndoStackSink, TheMenuFollowsTheLabelSetAtEachRegistration) {
    UndoStackSink sink;
    // Without a parent the action belongs to the caller, hence the unique_ptr.
    std::unique_ptr<QAction> undo(sink.stack().createUndoAction(nullptr));
    std::unique_ptr<QAction> redo(sink.stack().createRedoAction(nullptr));
    // An agent's step, whose name is only known when it is undone.
    std::string agent = "Claude";
    // A lambda cannot name itself, so it is passed in as `self`. `agent` is captured by reference,
    // and the label is therefore built afresh at each registration.
    const auto agentStep = [&](auto& self) -> void {
        sink.registerStep(agent + "'s Edit", [&] { self(self); });
    };
    agentStep(agentStep);
    EXPECT_EQ(undo->text(), "Undo Claude's Edit");

    agent = "Codex";
    sink.stack().undo();
    EXPECT_EQ(redo->text(), "Redo Codex's Edit");

    // The last registration was the redo handler made during the undo, so the new name lands on
    // the redo text.
    sink.setActionName("Codex's Changes");
    EXPECT_EQ(redo->text(), "Redo Codex's Changes");
}

TEST(UndoStackSink, RenamesTheStepRegisteredLast) {
    UndoStackSink sink;
    Document document(sink);
    document.set(1, "Edit");
    std::unique_ptr<QAction> undo(sink.stack().createUndoAction(nullptr));
    sink.setActionName("Move Slide");
    EXPECT_EQ(sink.stack().undoText(), "Move Slide");
    EXPECT_EQ(undo->text(), "Undo Move Slide");
}

TEST(UndoStackSink, ANewEditDropsWhatCouldBeRedone) {
    UndoStackSink sink;
    Document document(sink);
    document.set(1, "One");
    sink.stack().undo();
    // The undo brought the value back to 0, so this step's reversal is set(0), not set(1).
    document.set(5, "Five");
    EXPECT_FALSE(sink.stack().canRedo());
    sink.stack().undo();
    EXPECT_EQ(document.value(), 0);
}

TEST(UndoStackSink, DropsTheNewestStepsWithoutRunningThem) {
    UndoStackSink sink;
    Document document(sink);
    document.set(1, "One");
    document.set(2, "Two");
    document.set(3, "Three");
    std::unique_ptr<QAction> undo(sink.stack().createUndoAction(nullptr));

    // Only three steps exist; asking for four is refused and drops none.
    EXPECT_FALSE(sink.dropNewest(4));
    ASSERT_TRUE(sink.dropNewest(2));
    EXPECT_EQ(document.value(), 3);
    EXPECT_EQ(document.changes(), 3);
    EXPECT_EQ(sink.stack().count(), 1);
    EXPECT_FALSE(sink.stack().canRedo());
    EXPECT_EQ(undo->text(), "Undo One");
    // The remaining step restores 0, so the value jumps from 3 straight to 0.
    sink.stack().undo();
    EXPECT_EQ(document.value(), 0);

    // Not while a step runs.
    sink.registerStep("Drop", [&] { EXPECT_FALSE(sink.dropNewest(1)); });
    sink.stack().undo();
    EXPECT_TRUE(sink.stack().canRedo());
}

TEST(UndoStackSink, RemovingAllDuringAnUndoWaitsForTheUndoToReturn) {
    UndoStackSink sink;
    Document document(sink);
    document.set(1, "One");
    sink.registerStep("Forget", [&] { sink.removeAll(); });
    sink.stack().undo();
    EXPECT_EQ(document.value(), 1);
    sink.stack().undo();  // nothing runs while the clear is pending
    EXPECT_EQ(document.value(), 1);
    // The postponed clear is carried out by the event loop, so the count reaches 0 only after
    // events are processed.
    QCoreApplication::processEvents();
    EXPECT_EQ(sink.stack().count(), 0);

    sink.removeAll();  // outside a step: at once
    EXPECT_EQ(sink.stack().count(), 0);
}

}  // namespace
}  // namespace kelto::app
