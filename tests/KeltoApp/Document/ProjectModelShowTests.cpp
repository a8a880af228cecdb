/*
 * Checks how the model takes in a project that was changed elsewhere. A test copies the shown
 * project, edits the copy and hands it to show(), which compares it with the present one and
 * updates undo, touched marks, toast, selection and locale. Time is driven by runtime.advance(),
 * so marks and toasts expire without real waiting. Several tests turn following off first, because
 * following the agent moves the selection and takes the place of the toast.
 */
#include <gtest/gtest.h>

#include <functional>

#include "ModelFixture.hpp"

namespace kelto::testing {
namespace {

using app::Field;
using app::ProjectModel;

class ProjectModelShow : public ModelFixture {
protected:
    // The shown project changed as another program would change it.
    Project outside(const std::function<void(Project&)>& change) const {
        // Works on a copy, so the model still holds the old project when show() receives the new
        // one and can find the difference.
        Project project = model->project();
        change(project);
        return project;
    }
    // Drops the times and keeps the ids in the order the model's collection yields them, which the
    // expected lists must match.
    std::vector<std::string> touched() const {
        std::vector<std::string> ids;
        for (const auto& [id, time] : model->agentTouched()) {
            ids.push_back(id);
        }
        return ids;
    }
    // An absent toast reads as an empty string, so a missing toast fails a text comparison instead
    // of dereferencing an empty optional.
    std::string toastText() const { return model->toast() ? model->toast()->text : ""; }
};

TEST_F(ProjectModelShow, AnOutsideChangeIsOneStepNamedAfterTheAgentWithMarksAndAToast) {
    model->setFollowAgent(false);
    const Project before = model->project();
    model->show(outside([](Project& p) { p.slides[1].headline = "Agent's"; }));
    EXPECT_EQ(shownHeadline("notes"), "Agent's");
    // The outside version becomes the base as well, so the model sees nothing of its own left to
    // save.
    EXPECT_TRUE(model->baseProject() == model->project());
    EXPECT_EQ(model->agentRevision(), 1);
    EXPECT_EQ(undo.undoLabel(), "Claude's Edit");
    EXPECT_EQ(touched(), std::vector<std::string>{"notes"});
    EXPECT_EQ(toastText(), "Claude edited notes");
    EXPECT_TRUE(model->toast()->fromAgent);
    EXPECT_FALSE(model->hasPendingSave());

    runtime.advance(2.2);
    EXPECT_TRUE(model->agentTouched().empty());
    undo.undo();
    EXPECT_TRUE(model->project() == before);
    EXPECT_EQ(undo.redoLabel(), "Claude's Edit");
}

// Slides count as touched when their look may have changed, even if their own data is the same: a
// theme colour marks all three, and a new spread marks its two members. A deleted slide can't be
// marked, so the toast falls back to the general wording.
TEST_F(ProjectModelShow, ReportsTheSlidesAChangeTouched) {
    model->setFollowAgent(false);
    struct Case {
        std::string name;
        std::function<void(Project&)> change;
        std::vector<std::string> touched;
        std::string toast;
    };
    const std::vector<Case> cases = {
        {"the theme",
         [](Project& p) { p.theme.accent = *RGBColor::fromHex("#FF0000"); },
         {"intro", "notes", "share"},
         "Claude edited 3 slides"},
        {"a new spread of unchanged slides",
         [](Project& p) {
             p.spreads = {Spread{.id = "pair", .slides = {"notes", "share"}}};
         },
         {"notes", "share"},
         "Claude edited 2 slides"},
        {"only a creative",
         [](Project& p) { p.creatives = {Creative{.canvas = "ios.header", .slide = {.id = "c"}}}; },
         {},
         "Claude updated the project"},
        {"a deleted slide",
         [](Project& p) { p.slides.erase(p.slides.begin()); },
         {},
         "Claude updated the project"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        runtime.advance(5);  // the marks of the case before are gone
        // The model isn't restarted between cases, so each change is applied on top of the ones
        // before it.
        model->show(outside(testCase.change));
        EXPECT_EQ(touched(), testCase.touched);
        EXPECT_EQ(toastText(), testCase.toast);
    }
}

// Starting in the overview with another slide selected shows that both the mode and the selection
// change. The toast is left out because the move itself shows the edit.
TEST_F(ProjectModelShow, FollowingTheAgentMovesToTheOneChangedSlideWithoutAToast) {
    model->setMode(ProjectModel::Mode::overview);
    model->show(outside([](Project& p) { p.slides[2].headline = "Agent's"; }));
    EXPECT_EQ(model->selection(), "share");
    EXPECT_EQ(model->mode(), ProjectModel::Mode::slide);
    EXPECT_EQ(model->toast(), std::nullopt);
}

// Three choices become invalid at once. The selected intro is gone, so the first remaining slide,
// notes, takes over; de-DE is no longer listed, so fr-FR does; and an empty target list falls back
// to the iPhone. With no slides and locales left, the selection is empty and the locale is en-US.
TEST_F(ProjectModelShow, RepairsTheSelectionTargetAndLocale) {
    model->setFollowAgent(false);
    model->setLocale("de-DE");
    model->show(outside([](Project& p) {
        p.slides.erase(p.slides.begin());
        p.locales = {"fr-FR"};
        p.targets.clear();
    }));
    EXPECT_EQ(model->selection(), "notes");
    EXPECT_EQ(model->locale(), "fr-FR");
    EXPECT_EQ(model->targetID(), "ios.iphone-6.9");

    model->show(outside([](Project& p) {
        p.slides.clear();
        p.locales.clear();
    }));
    EXPECT_EQ(model->selection(), std::nullopt);
    EXPECT_EQ(model->locale(), "en-US");
}

TEST_F(ProjectModelShow, AnEqualProjectTakesNoStep) {
    // Forgets notifications from the fixture's setup, so the counts below belong to this one call.
    observer.clear();
    model->show(model->project());
    EXPECT_EQ(undo.undoCount(), 0U);
    EXPECT_EQ(model->toast(), std::nullopt);
    EXPECT_EQ(observer.count(Field::project), 0U);
    // The looks revision is still announced for an equal project, though the project itself isn't.
    EXPECT_EQ(observer.count(Field::looksRevision), 1U);
}

// The second toast appears at 1 s. It is still there at 3 s, when the first one's timer would have
// fired, and gone at 3.8 s. A leftover timer from the first must therefore not clear the second.
TEST_F(ProjectModelShow, ANewerToastReplacesTheOlderAndKeepsItsFullTime) {
    model->showToast("First", false);
    runtime.advance(1);
    model->showToast("Second", true);
    EXPECT_EQ(toastText(), "Second");
    runtime.advance(2.0);  // the first one's time is over
    EXPECT_EQ(toastText(), "Second");
    runtime.advance(0.8);
    EXPECT_EQ(model->toast(), std::nullopt);
}

}  // namespace
}  // namespace kelto::testing
