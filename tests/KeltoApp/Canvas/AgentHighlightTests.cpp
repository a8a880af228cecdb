/*
 * Checks how an agent's activity shows on a slide, from the derived state to the animated view.
 * The tests put calls and touched marks into the model through ProjectModelProbe, then read what
 * AgentHighlight::of makes of them for the hero slide. The pulse is checked apart from the model,
 * as a plain function of seconds. The last test keeps one view alive while a call starts and ends,
 * and compares the runtime's timers before and after, so a pulse that keeps running shows up.
 */
#include <gtest/gtest.h>

#include <QWidget>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "KeltoApp/Canvas/AgentHighlight.hpp"
#include "KeltoApp/DocumentSupport/ProjectModelProbe.hpp"
#include "StageFixture.hpp"

namespace kelto::testing {
namespace {

using app::AgentHighlight;
using app::ProjectModelProbe;

class AgentHighlightTest : public StageFixture {
protected:
    // The id is the same for each event made here, which lets a test end the call by "call-1"
    // without keeping the event. With no slide given, the call is running but belongs to no slide.
    ActivityEvent call(std::optional<std::string> slide, std::string summary = "") {
        return ActivityEvent{.id = "call-1",
                             .time = runtime.now(),
                             .agent = "Claude",
                             .tool = "slide_update",
                             .summary = std::move(summary),
                             .slide = std::move(slide)};
    }
};

TEST_F(AgentHighlightTest, WorkingUpdatedOrHiddenByTheCallAndTheMarks) {
    struct Case {
        std::string name;
        // The outer optional says whether a call starts, the inner one which slide it names. So
        // the third row, an empty std::optional<std::string>, starts a call without a slide, while
        // std::nullopt starts none.
        std::optional<std::optional<std::string>> callSlide;  // none: no call
        std::string summary;
        bool touched;
        bool working;
        bool visible;
        std::string badge;
    };
    const std::string hero = EditorDesign::hero;
    const std::vector<Case> cases = {
        {"no activity", std::nullopt, "", false, false, false, "Updated"},
        {"call on another slide", std::optional<std::string>("text-only"), "Edits", false, false,
         false, "Updated"},
        {"call naming no slide", std::optional<std::string>(), "Edits", false, false, false,
         "Updated"},
        {"call on this slide", hero, "Rewrites the headline", false, true, true,
         "Rewrites the headline"},
        {"call without a summary", hero, "", false, true, true, "Working"},
        {"touched, no call", std::nullopt, "", true, false, true, "Updated"},
        {"touched and working", hero, "Rewrites the headline", true, true, true,
         "Rewrites the headline"},
    };
    for (const Case& test : cases) {
        // The rows share one model, so the call and the mark of the row before go first. Otherwise
        // "touched, no call" would still find the hero call of the row above it and read as
        // working.
        ProjectModelProbe::endCall(*model, "call-1");
        ProjectModelProbe::markTouched(*model, hero,
                                       test.touched ? std::optional(runtime.now()) : std::nullopt);
        if (test.callSlide) {
            ProjectModelProbe::startCall(*model, call(*test.callSlide, test.summary));
        }
        const AgentHighlight state = AgentHighlight::of(*model, hero);
        EXPECT_EQ(state.working, test.working) << test.name;
        EXPECT_EQ(state.visible(), test.visible) << test.name;
        EXPECT_EQ(state.badgeText, test.badge) << test.name;
        EXPECT_EQ(state.name, model->agentName()) << test.name;
        EXPECT_DOUBLE_EQ(state.badgeScale(), test.visible ? 1.0 : 0.9) << test.name;
    }
}

TEST(AgentHighlightPulse, RunsBetweenHalfAndFullOpacityEvery1Point4Seconds) {
    // One pulse goes from 0.45 up to 1 at 0.7 seconds and back to 0.45 at 1.4. A quarter of the
    // way, at 0.35, it is halfway up: (0.45 + 1) / 2 = 0.725.
    EXPECT_DOUBLE_EQ(AgentHighlight::pulse(0), 0.45);
    EXPECT_DOUBLE_EQ(AgentHighlight::pulse(0.7), 1.0);
    EXPECT_NEAR(AgentHighlight::pulse(1.4), 0.45, 1e-12);
    EXPECT_NEAR(AgentHighlight::pulse(0.35), 0.725, 1e-12);
    const ActivityTime reference{std::chrono::duration<double>(978307200.0 + 12.5)};
    EXPECT_DOUBLE_EQ(AgentHighlight::secondsSinceReference(reference), 12.5);
}

TEST_F(AgentHighlightTest, ThePulseRunsOnlyWhileTheAgentWorksHere) {
    app::AgentHighlightView view(*bridge, runtime);
    view.resize(300, 600);
    view.setSlide(EditorDesign::hero, 12);
    EXPECT_FALSE(view.isPulsing());
    EXPECT_EQ(view.fade(), 0);
    EXPECT_TRUE(view.testAttribute(Qt::WA_TransparentForMouseEvents));
    // Counted while the view is idle. The same number must be left after the call ends, or the
    // pulse has kept a timer.
    const std::size_t timers = runtime.pendingTimers();

    ProjectModelProbe::startCall(*model, call(EditorDesign::hero, "Edits"));
    EXPECT_TRUE(view.isPulsing());
    EXPECT_EQ(view.fade(), 1);
    runtime.advance(0.5);
    EXPECT_TRUE(view.isPulsing());

    ProjectModelProbe::endCall(*model, "call-1");
    EXPECT_FALSE(view.isPulsing());
    EXPECT_EQ(runtime.pendingTimers(), timers);
    EXPECT_EQ(view.fade(), 0);
}

}  // namespace
}  // namespace kelto::testing
