/*
 * Checks how a zoom setting becomes a scale: what is stored for a requested scale, what is shown,
 * which stops a zoom step reaches and when zooming applies at all. Each mode has its own setting,
 * either fit or a fixed scale, and its own measured fit, which can lower the bottom bound and adds
 * a stop. The table tests set up each case through arrange and then read the result from the
 * model.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ModelFixture.hpp"

namespace kelto::testing {
namespace {

using app::Field;
using Mode = app::ProjectModel::Mode;
using Zoom = app::ProjectModel::Zoom;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// Labels a failing case. A fit that was never measured prints as none, which keeps it apart from a
// measured 0.
std::string describe(Mode mode, std::optional<double> fit, const std::string& what) {
    return std::string(app::ProjectModel::rawValue(mode)) + " at fit " +
           (fit ? std::to_string(*fit) : "none") + ": " + what;
}

class ZoomTest : public ModelFixture {
protected:
    // The mode shown, its measured fit (none: never measured) and its setting.
    // Each on a fresh model, since a measured fit cannot be taken back.
    void arrange(Mode mode, std::optional<double> fit, std::optional<Zoom> zoom) {
        // A fit or zoom left empty is not set at all, so the model keeps the state it opened with.
        openModel();
        model->setMode(mode);
        if (fit) {
            model->setZoomFit(mode, *fit);
        }
        if (zoom) {
            model->setZoom(mode, *zoom);
        }
    }
};

// The upper bound is 4.0 for a slide and 3.0 for the other two modes. The lower one is 0.5, or the
// fit where that is smaller: a request of 0.1 rises to 0.42 with a fit of 0.42, but to 0.5 with a
// fit of 0.8. A result close to the fit is stored as fit: 0.423 is 0.003 away from 0.42 and snaps,
// 0.426 is 0.006 away and stays.
TEST_F(ZoomTest, SetZoomHoldsTheScaleToTheBoundsAndSnapsToTheFit) {
    struct Case {
        Mode mode;
        std::optional<double> fit;
        double requested;
        Zoom stored;
    };
    const std::vector<Case> cases = {
        {Mode::slide, std::nullopt, 10, Zoom::scale(4.0)},
        {Mode::overview, std::nullopt, 10, Zoom::scale(3.0)},
        {Mode::looks, std::nullopt, 10, Zoom::scale(3.0)},
        {Mode::slide, 0.42, 0.1, Zoom::fit()},  // raised to the fit itself
        {Mode::slide, 0.8, 0.1, Zoom::scale(0.5)},
        {Mode::slide, 0.42, 0.423, Zoom::fit()},
        {Mode::slide, 0.42, 0.426, Zoom::scale(0.426)},
        {Mode::slide, std::nullopt, 1.004, Zoom::fit()},  // an unmeasured fit is 1.0
        // A fit that is no scale counts as not measured.
        {Mode::slide, 0, 1.0, Zoom::fit()},
        {Mode::slide, -2, 0.2, Zoom::scale(0.5)},
        {Mode::slide, nan, 1.0, Zoom::fit()},
        {Mode::overview, infinity, 2.0, Zoom::scale(2.0)},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(describe(testCase.mode, testCase.fit, std::to_string(testCase.requested)));
        arrange(testCase.mode, testCase.fit, std::nullopt);
        model->setZoom(testCase.requested);
        EXPECT_EQ(model->zooms().at(testCase.mode), testCase.stored);
        // A fit of nan or infinity must not leak into the shown scale either.
        EXPECT_TRUE(std::isfinite(model->zoomScale()));
    }
}

// Announcements follow calls and not changes: setting 2.0 twice and then fitting makes three.
TEST_F(ZoomTest, EverySetZoomIsAnnouncedAndAScaleThatIsNoNumberIsIgnored) {
    model->setZoom(2.0);
    model->setZoom(2.0);
    model->zoomToFit();
    EXPECT_EQ(observer.count(Field::zooms), 3U);
    model->setZoom(nan);
    // An infinite request is dropped, not held to the lower bound. Had it been stored, the
    // overview would have an entry in the map below.
    model->setZoom(-infinity, Mode::overview);
    EXPECT_EQ(observer.count(Field::zooms), 3U);
    EXPECT_EQ(model->zooms(), (std::map<Mode, Zoom>{{Mode::slide, Zoom::fit()}}));
}

// A fixed scale of 0.1 shows as 0.5 with a fit of 0.8, but as 0.3 with a fit of 0.3, because the
// lower bound follows a smaller fit down. A fit of 0 or nan counts as 1.0.
TEST_F(ZoomTest, TheShownScaleFollowsTheSetting) {
    struct Case {
        Mode mode;
        std::optional<double> fit;
        std::optional<Zoom> zoom;
        double shown;
    };
    const std::vector<Case> cases = {
        {Mode::slide, std::nullopt, std::nullopt, 1.0},
        {Mode::slide, 0.42, Zoom::fit(), 0.42},
        {Mode::slide, 5.0, Zoom::fit(), 4.0},  // a fit above the bound
        {Mode::overview, 5.0, Zoom::fit(), 3.0},
        {Mode::slide, 0.8, Zoom::scale(0.1), 0.5},
        {Mode::slide, 0.3, Zoom::scale(0.1), 0.3},
        {Mode::looks, std::nullopt, Zoom::scale(9), 3.0},
        {Mode::slide, 0, Zoom::fit(), 1.0},
        {Mode::slide, nan, Zoom::fit(), 1.0},
        {Mode::slide, nan, Zoom::scale(0.2), 0.5},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(describe(testCase.mode, testCase.fit, std::to_string(testCase.shown)));
        arrange(testCase.mode, testCase.fit, testCase.zoom);
        EXPECT_DOUBLE_EQ(model->zoomScale(), testCase.shown);
    }
    // The scroll view's own measure goes through the same rules.
    model->setZoom(Mode::slide, Zoom::fit());
    // The measure passed in replaces the stored one for this call: the last case left nan as the
    // model's fit, and 0.7 still comes through.
    EXPECT_DOUBLE_EQ(model->zoomScale(Mode::slide, 0.7), 0.7);
    EXPECT_DOUBLE_EQ(model->zoomScale(Mode::slide, nan), 1.0);
}

// A stop must lie more than one percent away from the shown scale. Going down from 1.005 skips
// 1.0, which is only half a percent off, and lands on 0.75. A fit within the bounds is a stop of
// its own, so 0.5 steps down to 0.42. With no stop left the answer is empty.
TEST_F(ZoomTest, StopsLieWithinTheBoundsBeyondOnePercent) {
    struct Case {
        std::optional<double> fit;
        Zoom zoom;
        // Positive steps in; zero is treated like a negative value and steps out.
        int direction;
        std::optional<double> stop;
    };
    const std::vector<Case> cases = {
        {0.42, Zoom::scale(1.0), 1, 1.25},
        {0.42, Zoom::scale(1.0), -1, 0.75},
        {0.42, Zoom::scale(0.5), -1, 0.42},
        {0.42, Zoom::fit(), -1, std::nullopt},
        {0.42, Zoom::scale(4.0), 1, std::nullopt},
        {std::nullopt, Zoom::scale(1.005), 1, 1.25},
        {std::nullopt, Zoom::scale(1.005), 0, 0.75},
        {5.0, Zoom::scale(3.0), 1, 4.0},  // a fit above the bound is no stop
        {5.0, Zoom::fit(), 1, std::nullopt},
        {nan, Zoom::scale(1.0), 1, 1.25},
        {0, Zoom::scale(0.5), -1, std::nullopt},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(describe(Mode::slide, testCase.fit, std::to_string(testCase.direction)));
        arrange(Mode::slide, testCase.fit, testCase.zoom);
        EXPECT_EQ(model->zoomStop(testCase.direction), testCase.stop);
    }
}

// A fit of 1.6 does not lower the bottom bound, so the walk starts at 0.5 although 0.1 was set.
// The fit takes its place between 1.5 and 2.0, and the loop ends once nothing lies above 4.0.
TEST_F(ZoomTest, ZoomingInFromTheLowerBoundWalksEveryStop) {
    arrange(Mode::slide, 1.6, Zoom::scale(0.1));
    std::vector<double> walked = {model->zoomScale()};
    while (const std::optional<double> stop = model->zoomStop(1)) {
        model->setZoom(*stop);
        walked.push_back(model->zoomScale());
    }
    EXPECT_EQ(walked, (std::vector<double>{0.5, 0.67, 0.75, 1.0, 1.25, 1.5, 1.6, 2.0, 3.0, 4.0}));
    // This is the measured fit itself, so it replaces the fixed 4.0 by the fit setting.
    model->setZoom(1.6);
    EXPECT_EQ(model->zooms().at(Mode::slide), Zoom::fit());
}

// What counts as something to show depends on the mode: a selection for the slide, slides in the
// project for the overview and variants for the looks.
TEST_F(ZoomTest, ZoomAppliesWhenTheModeHasSomethingToShow) {
    EXPECT_TRUE(model->canZoom());
    model->setSelection(std::nullopt);
    EXPECT_FALSE(model->canZoom());

    model->setMode(Mode::overview);
    EXPECT_TRUE(model->canZoom());
    model->setProject(Project{.locales = {"en-US"}});
    EXPECT_FALSE(model->canZoom());

    // The project without slides is still in place and has no variants either; one variant on the
    // sample project is enough to allow zooming.
    model->setMode(Mode::looks);
    EXPECT_FALSE(model->canZoom());
    Project withLook = FixturePackage::sampleProject();
    withLook.variants = {Variant{.id = "bold", .patch = JSONValue(JSONValue::Object{})}};
    model->setProject(withLook);
    EXPECT_TRUE(model->canZoom());
}

}  // namespace
}  // namespace kelto::testing
