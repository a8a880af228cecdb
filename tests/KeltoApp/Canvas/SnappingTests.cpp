/*
 * Checks the arithmetic behind dragging, scaling, rotating and clicking on the canvas, with plain
 * values and no fixture. Snapping::snap() takes an element, a raw translation in view points and
 * the zoom, and returns the translation to use with the guide lines it caught, in board pixels.
 * The GestureMath functions turn pointer positions into placements, factors, angles and slide
 * indices, and the tables concentrate on their limits, ties and useless input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "KeltoApp/Canvas/GestureMath.hpp"
#include "KeltoApp/Canvas/Snapping.hpp"

namespace kelto::app {
namespace {

// Slides of 1000 × 2000 pixels, side by side.
ComposedSlide snapBoard(std::vector<std::string> slideIDs) {
    // A single slide has its centre lines at x = 500 and y = 1000. With two slides the second
    // starts at x = 1000, which is also the seam.
    ComposedSlide board;
    board.target.width = 1000;
    board.target.height = 2000;
    board.slideIDs = std::move(slideIDs);
    return board;
}

ElementLayout snapElement(const std::string& id, Rect frame, ElementOwner owner = {}) {
    return ElementLayout{.id = id, .owner = owner, .frame = frame};
}

TEST(Snapping, ALineAttractsOnlyWhenNearerThanSixPointsAtEveryZoom) {
    // Centred at x = 300 and far from every vertical line: the slide's
    // centre at x = 500 is the nearest line.
    const ElementLayout moving = snapElement("moving", Rect{250, 575, 100, 50});
    const ComposedSlide board = snapBoard({"a"});
    // The element is 200 board pixels from the line, which is 200 × k points on screen. The reach
    // stays at 6 points, so it is 12 pixels at zoom 0.5 and 2 pixels at zoom 3.
    for (const double k : {0.5, 1.0, 3.0}) {
        SCOPED_TRACE(k);
        // Exactly 6 points short is not near enough: the translation comes back unchanged and no
        // guide is shown.
        const Snapping::Snapped atSix = Snapping::snap(moving, {200 * k - 6, 0}, true, &board, k);
        EXPECT_EQ(atSix.translation, QPointF(200 * k - 6, 0));
        EXPECT_TRUE(atSix.guides.x.empty());

        // At 5.9 points the line catches, and the translation becomes the full distance to it, in
        // points.
        const Snapping::Snapped nearer =
            Snapping::snap(moving, {200 * k - 5.9, 0}, true, &board, k);
        EXPECT_DOUBLE_EQ(nearer.translation.x(), 200 * k);
        EXPECT_EQ(nearer.guides.x, std::vector<double>{500});
        EXPECT_TRUE(nearer.guides.y.empty());
    }
}

TEST(Snapping, CandidatesWinInTheirOrderAndOnlyCentresOfOthersAttract) {
    ComposedSlide spread = snapBoard({"a", "b"});
    // Its centre is at (800, 1450), the only lines it adds.
    spread.elements.push_back(snapElement("other", Rect{700, 1400, 200, 100}));
    struct Case {
        std::string name;
        Rect frame;
        QPointF translation;
        std::vector<double> x;
        std::vector<double> y;
    };
    // The zoom is 1, so points equal pixels here. The wide element, moved by 4, has its centre at
    // 499, its left edge at 74 and its right edge at 924, each 1 pixel from a line (500, 75 and
    // 925). With distances equal, the order of the candidates decides, and 500 is the guide
    // reported.
    const std::vector<Case> cases = {
        // Its margin candidates lie where the centre is: the centre is first.
        {"wide element takes the centre", Rect{70, 575, 850, 50}, {4, 0}, {500}, {}},
        {"the seam between the slides", Rect{950, 575, 100, 50}, {3, 0}, {1000}, {}},
        {"the second slide's left margin", Rect{1075, 575, 100, 50}, {2, 0}, {1075}, {}},
        {"vertical centre", Rect{250, 970, 100, 50}, {0, 3}, {}, {1000}},
        {"top margin", Rect{250, 122, 100, 50}, {0, -1}, {}, {120}},
        {"another element's centre", Rect{750, 1425, 100, 50}, {2, 2}, {800}, {1450}},
        {"another element's edges do not attract", Rect{650, 1375, 100, 50}, {2, 2}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ElementLayout moving = snapElement("moving", c.frame);
        const Snapping::Snapped snapped = Snapping::snap(moving, c.translation, true, &spread, 1);
        EXPECT_EQ(snapped.guides.x, c.x);
        EXPECT_EQ(snapped.guides.y, c.y);
        if (!c.x.empty()) {
            // A guide is where the matching part of the element lands, mostly its centre. At the
            // margin 1075 it is the left edge, so the centre of the 100 pixel wide element is at
            // 1125.
            EXPECT_DOUBLE_EQ(c.frame.midX() + snapped.translation.x(),
                             c.x.front() == 1075 ? 1125 : c.x.front());
        }
    }
}

TEST(Snapping, DisabledOrWithoutALayoutTheTranslationStaysRaw) {
    const ComposedSlide board = snapBoard({"a"});
    // Its centre is already on both centre lines, so a move of (1, 1) is well within reach of
    // them.
    const ElementLayout moving = snapElement("moving", Rect{450, 975, 100, 50});
    const QPointF raw(1, 1);
    EXPECT_EQ(Snapping::snap(moving, raw, false, &board, 1), (Snapping::Snapped{raw, {}}));
    EXPECT_EQ(Snapping::snap(moving, raw, true, nullptr, 1), (Snapping::Snapped{raw, {}}));
    // The same move with snapping on is pulled back to nothing, which proves that the two raw
    // results above come from the switch and the absent layout, not from the distance.
    EXPECT_EQ(Snapping::snap(moving, raw, true, &board, 1).translation, QPointF(0, 0));
}

TEST(GestureMath, MovesRoundPlacementsToFourPlacesAwayFromZero) {
    const Placement start{.x = 0.5, .y = 0.25, .width = 0.4, .height = 0.1, .rotation = 12};
    // Positions are fractions of the target's size, so the move is divided by it: 0.5 + 3 / 1320
    // and 0.25 - 7 / 2868.
    const Placement moved = GestureMath::moved(start, {3, -7}, 1320, 2868);
    EXPECT_DOUBLE_EQ(moved.x, 0.5023);  // 0.502272...
    EXPECT_DOUBLE_EQ(moved.y, 0.2476);  // 0.247559...
    EXPECT_EQ(moved.width, start.width);
    EXPECT_EQ(moved.height, start.height);
    EXPECT_EQ(moved.rotation, start.rotation);
    // 0.00125 is 12.5 ten-thousandths, a tie. It goes to 13 and its negative to -13; rounding ties
    // upward would give -12 for the negative.
    EXPECT_DOUBLE_EQ(GestureMath::placementFraction(0.00125), 0.0013);
    EXPECT_DOUBLE_EQ(GestureMath::placementFraction(-0.00125), -0.0013);
    // Nothing to divide by: the placement stays.
    EXPECT_EQ(GestureMath::moved(start, {3, 3}, 0, 2868), start);
}

TEST(GestureMath, ACornerDragScalesRadiallyWithinItsLimits) {
    const QPointF centre(100, 100);
    struct Case {
        std::string name;
        QPointF start;
        QPointF current;
        std::optional<double> factor;
    };
    // The factor is the pointer's distance from the centre now, divided by that at the press;
    // direction plays no part. A start of 1 point or less gives no factor, since a tiny divisor
    // would make the scale jump. Of the held cases, 400 / 10 would be 40 and 0.5 / 100 would be
    // 0.005.
    const std::vector<Case> cases = {
        {"start within 1 pt of the centre", {100.6, 100.6}, {300, 300}, std::nullopt},
        {"start exactly 1 pt away", {101, 100}, {300, 100}, std::nullopt},
        {"twice the distance, any corner", {90, 90}, {120, 120}, 2},
        {"held at 8", {110, 100}, {500, 100}, 8},
        {"held at 0.1", {200, 100}, {100.5, 100}, 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<double> factor = GestureMath::scaleFactor(centre, c.start, c.current);
        ASSERT_EQ(factor.has_value(), c.factor.has_value());
        if (factor) {
            EXPECT_NEAR(*factor, *c.factor, 1e-12);
        }
    }
    // A change of 0.0015 either way does not count as scaling, one of 0.0025 does.
    EXPECT_FALSE(GestureMath::scalesNoticeably(1.0015));
    EXPECT_FALSE(GestureMath::scalesNoticeably(0.9985));
    EXPECT_TRUE(GestureMath::scalesNoticeably(1.0025));
}

TEST(GestureMath, TheKnobAngleIsClockwiseFromUpWithStepsAndAnUprightSnap) {
    const QPointF centre(200, 200);
    // Places the pointer 100 points from the centre at a clockwise angle from up. View y grows
    // downward, so the cosine is subtracted: 0 gives (200, 100) and 90 gives (300, 200).
    const auto pointerAt = [&](double degrees) {
        const double radians = degrees * std::numbers::pi / 180;
        return QPointF(centre.x() + 100 * std::sin(radians), centre.y() - 100 * std::cos(radians));
    };
    struct Case {
        double pointer;
        bool steps;
        double degrees;
    };
    // With steps, the angle goes to the nearest multiple of 15, and the tie at 7.5 goes away from
    // zero. Without them, 2.9 is drawn to upright, while 3.04 is beyond that pull and is only
    // rounded to a tenth, as is -123.44.
    const std::vector<Case> cases = {
        {7.5, true, 15},      {-7.5, true, -15}, {22, true, 15},
        {2.9, false, 0},      {-2.9, false, 0},  {3.04, false, 3},
        {179.96, false, 180}, {90, false, 90},   {-123.44, false, -123.4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pointer);
        EXPECT_DOUBLE_EQ(GestureMath::rotationAngle(centre, pointerAt(c.pointer), c.steps),
                         c.degrees);
    }
}

TEST(GestureMath, AKnobDragTurnsAsFarAsThePointerTurnsAboutTheCentre) {
    const QPointF centre(200, 200);
    const auto pointerAt = [&](double degrees) {
        const double radians = degrees * std::numbers::pi / 180;
        return QPointF(centre.x() + 100 * std::sin(radians), centre.y() - 100 * std::cos(radians));
    };
    struct Case {
        const char* name;
        // The element's rotation when the drag began.
        double from;
        double start;    // the pointer's bearing at the press
        double pointer;  // and now
        bool steps;
        double degrees;
    };
    // The result is the starting rotation plus the change in bearing, so pressing a knob below the
    // element does not make it jump to 180. 170 + 20 = 190 wraps to -170, 20 + 4 = 24 steps to 30,
    // and 2 - 3 = -1 is close enough to upright to become 0.
    const std::vector<Case> cases = {
        {"from below", 0, 180, 220, false, 40},
        {"past half a turn", 170, 90, 110, false, -170},
        {"in steps", 20, 180, 184, true, 30},
        {"back to upright", 2, -90, -93, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(GestureMath::turnedAngle(centre, pointerAt(c.start), pointerAt(c.pointer),
                                                  c.from, c.steps),
                         c.degrees);
    }
}

TEST(GestureMath, ABackgroundClickNamesTheSlideUnderItAndASeamBelongsRight) {
    // Slides of 1000 pixels at half size: 500 points each.
    struct Case {
        double x;
        int slice;
    };
    // 499.9 is still in the first slide and 500 in the second. Clicks outside the board count for
    // the nearest slide: 1700 / 500 would be index 3, but the last is 2, and -3 gives 0.
    for (const Case& c :
         std::vector<Case>{{0, 0}, {499.9, 0}, {500, 1}, {1000, 2}, {1700, 2}, {-3, 0}}) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(GestureMath::sliceIndex(c.x, 0.5, 1000, 3), c.slice);
    }
    // At scale 0 the slides have no width to divide by, so the first is taken.
    EXPECT_EQ(GestureMath::sliceIndex(700, 0, 1000, 3), 0);
}

TEST(GestureMath, ScriptedDragsEaseInAndOutAndAimWithinTheirSlide) {
    struct Case {
        double p;
        double eased;
    };
    // A cubic in each half: 4 × 0.25³ = 0.0625 on the way in, and 1 - 4 × 0.25³ = 0.9375 at 0.75.
    // Progress beyond 1 stays at 1, so a late tick cannot overshoot the target.
    for (const Case& c :
         std::vector<Case>{{0, 0}, {0.25, 0.0625}, {0.5, 0.5}, {0.75, 0.9375}, {1, 1}, {1.7, 1}}) {
        SCOPED_TRACE(c.p);
        EXPECT_DOUBLE_EQ(GestureMath::easedProgress(c.p), c.eased);
    }

    const std::vector<std::string> ids = {"first", "second"};
    const ElementLayout ofSecond = snapElement("badge", Rect{}, ElementOwner::slide("second"));
    const ElementLayout ofSpread = snapElement("badge", Rect{}, ElementOwner::spread("pair"));
    const ElementLayout elsewhere = snapElement("badge", Rect{}, ElementOwner::slide("gone"));
    // The target is a fraction within one slide, moved right by the slides before it: (1 + 0.5) ×
    // 1000 = 1500. Elements owned by a spread, or by a slide that is not on the board, aim within
    // the first slide.
    EXPECT_EQ(
        GestureMath::demoTarget({0.5, 0.5}, GestureMath::demoSlice(ofSecond, ids), 1000, 2000),
        QPointF(1500, 1000));
    EXPECT_EQ(
        GestureMath::demoTarget({0.5, 0.5}, GestureMath::demoSlice(ofSpread, ids), 1000, 2000),
        QPointF(500, 1000));
    EXPECT_EQ(GestureMath::demoSlice(elsewhere, ids), 0);

    // 0.1 seconds is the shortest drag, and NaN falls back to it as well.
    EXPECT_EQ(GestureMath::demoSeconds(0), 0.1);
    EXPECT_EQ(GestureMath::demoSeconds(std::nan("")), 0.1);
    EXPECT_EQ(GestureMath::demoSeconds(2), 2);
}

}  // namespace
}  // namespace kelto::app
