/*
 * Follows an agent's calls from the activity log of a package to the pill in the toolbar and the
 * feed it opens. A test writes events to the log, has the fake watcher report the change, and then
 * reads the pill, its feed and the project model. Events written before the window opens count as
 * history, while later ones arrive live. Times come from the fake runtime, so ages are exact. The
 * remaining tests check the helpers for ages, error texts and icons on their own.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QTest>
#include <chrono>
#include <memory>

#include "KeltoKit/Store/ActivityLog.hpp"

#include "AgentEnvironmentFixture.hpp"
#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/DocumentSupport/FakeFileWatchers.hpp"
#include "KeltoApp/DocumentSupport/FakeRuntime.hpp"
#include "KeltoApp/DocumentSupport/FakeUiHooks.hpp"
#include "KeltoApp/DocumentSupport/FixturePackage.hpp"
#include "KeltoApp/Shell/ActivityFeed.hpp"
#include "KeltoApp/Shell/AgentPill.hpp"
#include "KeltoApp/Shell/ConnectAgentPanel.hpp"
#include "KeltoApp/Support/AppearanceScope.hpp"
#include "KeltoApp/UIKit/Anim.hpp"
#include "KeltoApp/UIKit/Brand.hpp"
#include "KeltoApp/UIKit/ModelBridge.hpp"
#include "KeltoApp/UIKit/ViewStyle.hpp"

namespace kelto::app {
namespace {

using Phase = ActivityEvent::Phase;
using Mode = ProjectModel::Mode;

// A window's model on the sample package ("intro", "notes", "share") whose
// activity log the test writes as the agent would, the watcher reporting
// each write, with a pill in the toolbar.
class AgentPillTest : public ::testing::Test {
protected:
    // Animations jump to their end, so a test can read colors and opacity right after an event.
    // The setting outlives the fixture, which is why the destructor turns it off again.
    AgentPillTest() { Anim::setInstant(true); }
    ~AgentPillTest() override {
        // The pill uses the bridge and the bridge uses the model, so they are destroyed in the
        // reverse order of openWindow.
        pill.reset();
        bridge.reset();
        model.reset();
        Anim::setInstant(false);
    }

    // Not part of the constructor, so that a test can first write the history which the model
    // finds on opening.
    void openWindow() {
        model = ProjectModel::open(package.root(), runtime, ui, {.fileWatchers = &watchers});
        bridge = std::make_unique<ModelBridge>(*model);
        pill = std::make_unique<AgentPill>(*bridge, runtime, world.environment());
        pill->show();
    }

    // Events with the same id are phases of one call. The age counts back from the fake clock, so
    // an event made after runtime.advance is later by that much.
    ActivityEvent event(const std::string& id, Phase phase, double secondsAgo = 0,
                        std::optional<std::string> slide = std::nullopt) const {
        return ActivityEvent{.id = id,
                             .time = runtime.now() - std::chrono::duration<double>(secondsAgo),
                             .agent = "Claude",
                             .tool = "slide_upsert",
                             .phase = phase,
                             .summary = "Summary of " + id,
                             .slide = std::move(slide)};
    }
    // Writes to the log without telling the watcher, as is right for events from before the window
    // opened.
    void logged(const ActivityEvent& written) const { ActivityLog(package.root()).append(written); }
    // The write comes first because the report is what tells the model of the change. Reported the
    // other way round, the new event wouldn't be in the log yet.
    void agentLogged(const ActivityEvent& written) const {
        logged(written);
        watchers.deliverRelative({".activity.jsonl"});
    }

    // Toggling opens a closed feed and closes an open one, so this is for a pill without a feed.
    // The reference holds until the feed is closed.
    ActivityFeed& openFeed() {
        pill->toggleFeed();
        // EXPECT and not ASSERT, because ASSERT returns without a value and can't be used in a
        // function that returns one.
        EXPECT_NE(pill->feed(), nullptr);
        return *pill->feed();
    }

    testing::FixturePackage package;
    testing::AgentEnvironmentFixture world;
    testing::FakeRuntime runtime;
    testing::FakeUiHooks ui;
    testing::FakeFileWatchers watchers;
    std::unique_ptr<ProjectModel> model;
    std::unique_ptr<ModelBridge> bridge;
    std::unique_ptr<AgentPill> pill;
};

TEST_F(AgentPillTest, AnEmptyLogAsksToConnectAndTheFeedShowsTheCompactPanel) {
    openWindow();
    EXPECT_EQ(pill->titleLabel().text(), "Connect agent");
    EXPECT_EQ(AgentPill::title(*model), "Connect agent");
    EXPECT_EQ(pill->dot().dotColor(), Brand::rule().resolved(pill->dot().palette()));
    EXPECT_EQ(pill->toolTip(), "Connect Claude Code to Kelto");
    EXPECT_EQ(pill->backgroundOpacity(), 0);
    // The timer for the help runs while the pill is on screen; hiding the pill at the end of this
    // test has to stop it.
    EXPECT_TRUE(pill->helpTimer().isActive());
    EXPECT_EQ(pill->helpTimer().interval(), 5000);

    ActivityFeed& feed = openFeed();
    EXPECT_EQ(feed.size(), QSize(340, 420));
    EXPECT_EQ(feed.agentLabel().text(), "Claude");
    EXPECT_TRUE(feed.followSwitch().isChecked());
    ASSERT_NE(feed.connectPanel(), nullptr);
    EXPECT_TRUE(feed.connectPanel()->isCompact());
    EXPECT_TRUE(feed.showsConnectPanel());
    EXPECT_TRUE(feed.rows().empty());

    pill->toggleFeed();
    // The feed is gone after the second toggle, not merely hidden, so the reference above must not
    // be used from here on.
    EXPECT_EQ(pill->feed(), nullptr);
    pill->hide();
    EXPECT_FALSE(pill->helpTimer().isActive());
}

TEST_F(AgentPillTest, AnOpenedLogNamesTheAgentAndWhenItWasLastActive) {
    // Two phases of one call from before the window opened. The finish 300 seconds ago gives the 5
    // minutes in the tooltip.
    logged(event("old", Phase::started, 305));
    logged(event("old", Phase::finished, 300));
    openWindow();
    EXPECT_EQ(pill->titleLabel().text(), "Claude");
    EXPECT_EQ(pill->toolTip(), "Claude was last active 5 min ago. Click for the activity feed.");
    // Known from history only: not yet seen in this window.
    EXPECT_EQ(pill->dot().dotColor(), Brand::rule().resolved(pill->dot().palette()));

    runtime.advance(3600);
    // No event comes in while the clock moves, so the tooltip has to be renewed by hand. 3600 +
    // 300 seconds is 65 minutes, which is cut to "1 h ago".
    pill->refresh();
    EXPECT_EQ(pill->toolTip(), "Claude was last active 1 h ago. Click for the activity feed.");
}

TEST(RelativeTime, JustNowBelowTenSecondsThenWholeUnits) {
    // A fixed moment, so the cases don't depend on the clock of the machine.
    const ActivityTime now{std::chrono::duration<double>(1'800'000'000.0)};
    struct Case {
        double secondsAgo;
        const char* text;
    };
    // Units are cut, not rounded: 9.99 seconds is still below ten, and 15 days are 2 weeks. A time
    // in the future, here 30 seconds ahead, reads as "just now" and not as a negative age.
    const Case cases[] = {
        {-30, "just now"},         {0, "just now"},           {9, "just now"},
        {9.99, "just now"},        {10, "10 sec ago"},        {59, "59 sec ago"},
        {60, "1 min ago"},         {300, "5 min ago"},        {7200, "2 h ago"},
        {86400, "1 day ago"},      {3 * 86400, "3 days ago"}, {15 * 86400, "2 wk ago"},
        {100 * 86400, "3 mo ago"}, {400 * 86400, "1 yr ago"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(relativeTime(now - std::chrono::duration<double>(c.secondsAgo), now), c.text)
            << c.secondsAgo;
    }
}

TEST_F(AgentPillTest, AStartedCallTintsThePillAndEndsAmongThePastRows) {
    openWindow();
    ActivityFeed& feed = openFeed();
    agentLogged(event("call", Phase::started, 0, "notes"));
    EXPECT_TRUE(pill->isWorking());
    EXPECT_DOUBLE_EQ(pill->backgroundOpacity(), 0.12);
    EXPECT_TRUE(pill->dot().isPulsing());
    EXPECT_EQ(pill->dot().dotColor(), Brand::magenta().resolved(pill->dot().palette()));
    EXPECT_EQ(pill->toolTip(), "Claude: Summary of call. Click for the activity feed.");
    EXPECT_FALSE(feed.showsConnectPanel());
    ASSERT_EQ(feed.rows().size(), 1u);
    EXPECT_TRUE(feed.rows()[0]->isRunning());
    EXPECT_EQ(feed.rows()[0]->iconColor(), Brand::magenta().resolved(feed.rows()[0]->palette()));
    // A running call has no time label yet. It gets one when it ends.
    EXPECT_EQ(feed.rows()[0]->timeLabel(), nullptr);
    EXPECT_EQ(feed.rows()[0]->summaryLabel().font().weight(), QFont::DemiBold);

    runtime.advance(2);
    // The finish carries the id of the start, so it turns the running row into a past one and the
    // count stays at 1.
    agentLogged(event("call", Phase::finished));
    EXPECT_FALSE(pill->isWorking());
    EXPECT_EQ(pill->backgroundOpacity(), 0);
    EXPECT_FALSE(pill->dot().isPulsing());
    // The agent has now been active in this window, so the dot counts it as seen, which history
    // alone doesn't bring about.
    EXPECT_TRUE(pill->dot().isSeen());
    EXPECT_EQ(pill->toolTip(), "Claude was last active just now. Click for the activity feed.");
    ASSERT_EQ(feed.rows().size(), 1u);
    EXPECT_FALSE(feed.rows()[0]->isRunning());
    ASSERT_NE(feed.rows()[0]->timeLabel(), nullptr);
    EXPECT_FALSE(feed.rows()[0]->timeLabel()->text().isEmpty());
    const testing::AppearanceScope light(AppearanceSetting::light);
    // Palette changes reach the widgets as posted events, so these are delivered before the colors
    // are read.
    QCoreApplication::sendPostedEvents();
    const QPalette& timeColors = feed.rows()[0]->timeLabel()->palette();
    EXPECT_GE(rgbColor(timeColors.color(QPalette::WindowText))
                  .contrast(rgbColor(timeColors.color(QPalette::Window))),
              4.5);
}

TEST_F(AgentPillTest, OfTwoCallsTheLaterIsNamedAndListedFirst) {
    openWindow();
    ActivityFeed& feed = openFeed();
    // The first call started 5 seconds ago and the second 1 second ago. Both are still running, so
    // the pill has to choose, and it names the later one.
    agentLogged(event("first", Phase::started, 5));
    agentLogged(event("second", Phase::started, 1));
    EXPECT_EQ(pill->toolTip(), "Claude: Summary of second. Click for the activity feed.");
    ASSERT_EQ(feed.rows().size(), 2u);
    EXPECT_EQ(feed.rows()[0]->event().id, "second");
    EXPECT_EQ(feed.rows()[1]->event().id, "first");
}

TEST_F(AgentPillTest, AFailedCallShowsARedIconAndItsErrorCutToThreeLines) {
    openWindow();
    ActivityFeed& feed = openFeed();
    ActivityEvent failed = event("broken", Phase::failed);
    failed.error = "Short reason.";
    ActivityEvent wordy = event("wordy", Phase::failed);
    // 40 letters, a space and 80 times five characters make 441, far more than three lines of the
    // feed can hold.
    wordy.error = std::string(40, 'x') + " " + QString("word ").repeated(80).toStdString();
    agentLogged(failed);
    agentLogged(wordy);
    ASSERT_EQ(feed.rows().size(), 2u);
    // Later entries stand first, so "broken", which was logged before "wordy", is the second row.
    // Both carry the same time, as the fake clock hasn't moved.
    const FeedRow& last = *feed.rows()[1];
    EXPECT_EQ(last.iconColor(), ViewStyle::failureRed());
    ASSERT_NE(last.errorLabel(), nullptr);
    EXPECT_EQ(last.errorLabel()->text(), "Short reason.");
    EXPECT_EQ(last.errorLabel()->palette().color(QPalette::WindowText), ViewStyle::failureRed());
    const FeedRow& cut = *feed.rows()[0];
    ASSERT_NE(cut.errorLabel(), nullptr);
    // 0x2026 is the ellipsis character that marks a cut text.
    EXPECT_TRUE(cut.errorLabel()->text().endsWith(QChar(0x2026)));
    EXPECT_LT(cut.errorLabel()->text().size(), static_cast<qsizetype>(wordy.error->size()));
}

TEST(FeedRowText, CutToLinesKeepsShortTextsAndCutsLongOnesAtTheirLastLine) {
    QFont font;
    font.setPixelSize(11);
    const QFontMetrics metrics(font);
    EXPECT_EQ(FeedRow::cutToLines("Short.", font, 200, 3), "Short.");
    const QString longText = QString("word ").repeated(100);
    const QString cut = FeedRow::cutToLines(longText, font, 200, 3);
    EXPECT_TRUE(cut.endsWith(QChar(0x2026)));
    // The height of 10000 leaves room for any number of lines, so the bounds show how many the cut
    // text really needs at a width of 200. The extra 1 allows for rounding in the font metrics.
    const QRect bounds = metrics.boundingRect(QRect(0, 0, 200, 10000), Qt::TextWordWrap, cut);
    EXPECT_LE(bounds.height(), 3 * metrics.lineSpacing() + 1);
}

TEST_F(AgentPillTest, APastRowSelectsItsSlideInSlideModeAndARunningRowDoesNothing) {
    openWindow();
    ActivityFeed& feed = openFeed();
    agentLogged(event("done", Phase::finished, 0, "share"));
    agentLogged(event("gone", Phase::finished, 0, "deleted"));
    // Following is switched off before the running call arrives, since otherwise the model would
    // go to "notes" by itself. Selection and mode are then set to values that a working click
    // would visibly change.
    model->setFollowAgent(false);
    agentLogged(event("busy", Phase::started, 0, "notes"));
    model->setSelection("intro");
    model->setMode(Mode::overview);
    ASSERT_EQ(feed.rows().size(), 3u);

    // The rows stand as busy, gone, done, the latest first, so the clicks go from the two that
    // must do nothing to the one that selects.
    QTest::mouseClick(feed.rows()[0], Qt::LeftButton);  // in flight
    EXPECT_EQ(model->selection(), "intro");
    QTest::mouseClick(feed.rows()[1], Qt::LeftButton);  // its slide is gone
    EXPECT_EQ(model->selection(), "intro");
    EXPECT_EQ(model->mode(), Mode::overview);
    QTest::mouseClick(feed.rows()[2], Qt::LeftButton);
    EXPECT_EQ(model->selection(), "share");
    // The click came from the overview, so the row has to switch the mode as well, or its slide
    // would be selected without being opened.
    EXPECT_EQ(model->mode(), Mode::slide);
    EXPECT_EQ(pill->feed(), &feed);  // it stays open
}

TEST(FeedRowIcon, EachToolHasItsSymbolAndAnyOtherACircle) {
    EXPECT_EQ(FeedRow::icon("render_overview"), "rectangle.split.3x1");
    EXPECT_EQ(FeedRow::icon("slide_upsert"), "pencil");
    EXPECT_EQ(FeedRow::icon("project_create"), "slider.horizontal.3");
    // A tool without a symbol of its own gets the circle even when its name resembles that of a
    // known one, and so does an empty name.
    EXPECT_EQ(FeedRow::icon("variant_upsert"), "circle");
    EXPECT_EQ(FeedRow::icon(""), "circle");
}

TEST_F(AgentPillTest, FollowOffStopsFollowingButNotTheFeed) {
    openWindow();
    agentLogged(event("earlier", Phase::finished));
    ActivityFeed& feed = openFeed();
    // The switch writes to the model, and at the end of the test a change in the model has to move
    // the switch, so the two stay in step both ways.
    feed.followSwitch().click();
    EXPECT_FALSE(model->followAgent());
    model->setSelection("intro");
    agentLogged(event("next", Phase::started, 0, "share"));
    // The call works on "share", which the model would select if it were following. The feed and
    // the pill take in the event all the same.
    EXPECT_EQ(model->selection(), "intro");
    EXPECT_EQ(feed.rows().size(), 2u);
    EXPECT_TRUE(pill->isWorking());

    model->setFollowAgent(true);
    EXPECT_TRUE(feed.followSwitch().isChecked());
}

}  // namespace
}  // namespace kelto::app
