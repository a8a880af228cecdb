/*
 * Checks the playback bar of a moving slide, first its pure rules for loop length, time text and
 * scene marks, then the bar itself on a fake clock. Play, pause and scrub go through the bar or
 * the model, and the tests read the resulting time from the model. Time moves only when a test
 * advances the runtime, so the expected values are plain sums of the measured seconds, wrapped at
 * the loop's length.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QToolButton>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "KeltoApp/Canvas/MotionBar.hpp"
#include "KeltoApp/Support/EditorGolden.hpp"
#include "KeltoApp/UIKit/DoubleSlider.hpp"
#include "StageFixture.hpp"

namespace kelto::testing {
namespace {

using app::MotionBar;

// The scene list is created even for no durations, so an empty list stays distinct from a motion
// without scenes.
Motion scenesOf(const std::vector<double>& durations) {
    Motion motion;
    motion.scenes.emplace();
    for (const double duration : durations) {
        motion.scenes->push_back(MotionScene{.duration = duration});
    }
    return motion;
}

// Timers that fire later than asked, as a busy main thread makes them: the
// clock must measure, not count steps.
class LateTimers final : public app::Runtime {
public:
    LateTimers(FakeRuntime& runtime, double lateBy) : runtime_(runtime), lateBy_(lateBy) {}
    ActivityTime now() const override { return runtime_.now(); }
    // Only the wait is lengthened. The clock still tells the runtime's true time, so the added
    // delay shows up in what the bar measures between ticks.
    app::PendingCallHandle after(double seconds, Job call) override {
        return runtime_.after(seconds + lateBy_, std::move(call));
    }
    void post(Job call) override { runtime_.post(std::move(call)); }
    void background(Job job, Job done) override {
        runtime_.background(std::move(job), std::move(done));
    }

private:
    FakeRuntime& runtime_;
    double lateBy_;
};

class MotionBarTest : public StageFixture {
protected:
    // Without a clock of its own the bar uses the fixture's runtime. A clock passed in is held by
    // reference and must outlive the bar, so a test declares it first.
    std::unique_ptr<MotionBar> makeBar(const Motion& motion, app::Runtime* clock = nullptr) {
        auto made = std::make_unique<MotionBar>(*bridge, clock ? *clock : runtime);
        made->setMotion(motion);
        made->resize(420, made->height());
        made->show();
        return made;
    }
    // A missing time reads as −1, which no valid playback time equals, so it fails the comparisons
    // instead of passing as the start.
    double time() const { return model->motionTime().value_or(-1); }
    // The runtime's clock counts seconds since 1970 in a double: a
    // difference of it is exact to well under a microsecond.
    static constexpr double clockPrecision = 1e-6;
};

TEST(MotionBarRules, TheLoopNeverHasNoLength) {
    struct Case {
        std::string name;
        Motion motion;
        double loop;
    };
    // Not a number compares false with everything, so it needs its own case beside zero and
    // negative lengths.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Case> cases = {
        {"no duration, no scenes", Motion{}, 10},       {"scenes", scenesOf({2, 3, 4}), 9},
        {"zero", Motion{.duration = 0.0}, 0.1},         {"negative", Motion{.duration = -3.0}, 0.1},
        {"not a number", Motion{.duration = nan}, 0.1},
    };
    for (const Case& c : cases) {
        // Scene lengths add up, 2 + 3 + 4 = 9, and lengths that cannot be looped become a tenth of
        // a second.
        EXPECT_DOUBLE_EQ(MotionBar::loop(c.motion), c.loop) << c.name;
    }
    // The time is padded to four characters, so the label keeps its width between 2.2 and 12.0.
    // The length is rounded to whole seconds, 9.6 to 10.
    EXPECT_EQ(MotionBar::timeText(2.24, 10), " 2.2 / 10 s");
    EXPECT_EQ(MotionBar::timeText(12.0, 9.6), "12.0 / 10 s");
    // A hand-written length of 1e300 s would otherwise print 301 digits.
    EXPECT_EQ(MotionBar::timeText(1e300, 1e300), "1e+300 / 1e+300 s");
}

TEST(MotionBarRules, ScenesGetAMarkAtEveryStart) {
    EXPECT_TRUE(MotionBar::sceneTicks(Motion{}).empty());
    // A single scene has no boundary to mark. With several, each mark is the sum of the lengths
    // before it: 0, 2, then 2 + 3 = 5.
    EXPECT_TRUE(MotionBar::sceneTicks(scenesOf({4})).empty());
    EXPECT_EQ(MotionBar::sceneTicks(scenesOf({2, 3, 4})), (std::vector<double>{0, 2, 5}));
}

TEST_F(MotionBarTest, APlainMotionLoopsOverTenSeconds) {
    auto bar = makeBar(Motion{});
    EXPECT_TRUE(bar->timeLabel().text().endsWith("/ 10 s"));
    EXPECT_DOUBLE_EQ(bar->scrubber().doubleMaximum(), 10);
    // Starting just short of the end makes the step cross it: 9.99 + 0.066 is 10.056, which wraps
    // to 0.056.
    model->setMotionTime(9.99);
    model->setPlayingMotion(true);
    runtime.advance(0.066);
    EXPECT_NEAR(time(), std::fmod(9.99 + 0.066, 10), clockPrecision);
}

TEST_F(MotionBarTest, AZeroLengthWrapsAtATenthOfASecond) {
    auto bar = makeBar(Motion{.duration = 0.0});
    EXPECT_DOUBLE_EQ(bar->scrubber().doubleMaximum(), 0.1);
    model->setPlayingMotion(true);
    runtime.advance(0.33);
    EXPECT_GE(time(), 0);
    EXPECT_LT(time(), 0.1);
    // The elapsed 0.33 is more than three whole loops, so the time left is 0.03. Taking off one
    // loop length once would not be enough.
    EXPECT_NEAR(time(), std::fmod(0.33, 0.1), 1e-6);
}

TEST_F(MotionBarTest, PlaybackStartsAtThePosterAndAddsTheMeasuredTime) {
    LateTimers late(runtime, 0.007);
    auto bar = makeBar(Motion{.duration = 6.0, .poster = 1.5}, &late);
    // Before playback the model has no time at all, and the bar shows the poster's without writing
    // it to the model.
    EXPECT_FALSE(model->motionTime().has_value());
    EXPECT_DOUBLE_EQ(bar->shownTime(), 1.5);
    EXPECT_EQ(bar->timeLabel().text(), " 1.5 / 6 s");
    model->setPlayingMotion(true);
    EXPECT_TRUE(bar->isTicking());
    // Asked for 33 ms, the tick came after 40.
    runtime.advance(0.040);
    EXPECT_NEAR(time(), 1.54, clockPrecision);
}

TEST_F(MotionBarTest, PausingKeepsTheTimeAndScrubbingStopsPlayback) {
    auto bar = makeBar(scenesOf({2, 3, 4}));
    bar->playButton().click();
    EXPECT_TRUE(model->isPlayingMotion());
    EXPECT_EQ(bar->playButton().toolTip(), "Pause");
    runtime.advance(0.33);
    bar->playButton().click();
    EXPECT_FALSE(model->isPlayingMotion());
    EXPECT_FALSE(bar->isTicking());
    const double paused = time();
    EXPECT_NEAR(paused, 0.33, clockPrecision);
    runtime.advance(1);
    // A second passes while paused, and neither the paused time nor the later resumed time may
    // include it. Resuming has to measure from the moment of the second click.
    EXPECT_DOUBLE_EQ(time(), paused);
    bar->playButton().click();
    runtime.advance(0.33);
    EXPECT_NEAR(time(), paused + 0.33, clockPrecision);

    app::DoubleSlider& scrubber = bar->scrubber();
    // The slider works in whole steps, so seconds are converted first, and the result is compared
    // to a thousandth because of that rounding.
    scrubber.setValue(scrubber.stepFor(4.5));
    EXPECT_FALSE(model->isPlayingMotion());
    EXPECT_NEAR(time(), 4.5, 1e-3);
    runtime.advance(1);
    EXPECT_NEAR(time(), 4.5, 1e-3);
    EXPECT_EQ(bar->playButton().toolTip(), "Play the loop");
}

TEST_F(MotionBarTest, MatchesItsGolden) {
    auto bar = makeBar(scenesOf({2, 3, 4}));
    // The time 3.2 falls inside the second scene, which runs from 2 to 5, away from any mark.
    model->setMotionTime(3.2);
    EXPECT_TRUE(matchesEditorGolden(grabbed(*bar), "motion-bar"));
}

}  // namespace
}  // namespace kelto::testing
