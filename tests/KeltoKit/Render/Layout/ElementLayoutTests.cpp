/*
 * Checks the geometry, naming and lookup rules of laid-out elements and of the composed slide that
 * holds them. Everything is filled in by hand, with no layout engine or files, so the expected
 * values follow from the numbers in each test. The uid and lookup tests share one small builder,
 * while the geometry tests set a frame directly.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "KeltoKit/Render/Layout/ComposedSlide.hpp"

namespace kelto {
namespace {

ElementLayout element(std::string id, ElementOwner owner, bool incoming = false) {
    ElementLayout layout;
    layout.id = std::move(id);
    layout.owner = std::move(owner);
    layout.incoming = incoming;
    return layout;
}

TEST(ElementLayoutTest, UIDNamesOwnerElementAndScene) {
    EXPECT_EQ(element("headline", ElementOwner::slide("a")).uid(), "slide:a/headline");
    EXPECT_EQ(element("headline", ElementOwner::slide("a"), true).uid(), "slide:a/headline~next");
    EXPECT_EQ(element("logo", ElementOwner::spread("p")).uid(), "spread:p/logo");
}

TEST(ElementLayoutTest, LayerRectGrowsByBleed) {
    ElementLayout layout;
    // The bleed of 6 is added on every side: the origin moves from 10 to 4 and the width grows
    // from 100 to 112. Without rotation the bounds are exactly this layer rectangle, not the
    // diagonal square.
    layout.frame = {10, 20, 100, 50};
    layout.bleed = 6;
    EXPECT_EQ(layout.layerRect(), Rect(4, 14, 112, 62));
    EXPECT_EQ(layout.rotatedBounds(), Rect(4, 14, 112, 62));
}

// A 30 by 40 frame has a diagonal of 50, giving a 50 by 50 square about the same centre, (15, 20).
// A tight box at 12 degrees would be only about 38 wide, so the bounds are a generous cover.
TEST(ElementLayoutTest, RotatedBoundsIsTheSquareOfTheScaledDiagonal) {
    ElementLayout layout;
    layout.frame = {0, 0, 30, 40};
    layout.rotation = 12;
    Rect bounds = layout.rotatedBounds();
    EXPECT_DOUBLE_EQ(bounds.width(), 50);
    EXPECT_DOUBLE_EQ(bounds.height(), 50);
    EXPECT_DOUBLE_EQ(bounds.midX(), 15);
    EXPECT_DOUBLE_EQ(bounds.midY(), 20);

    // Scaling happens about the centre, so the drawn frame is 60 by 80 from (-15, -20) and its
    // diagonal becomes 100.
    layout.drawScale = 2;
    bounds = layout.rotatedBounds();
    EXPECT_DOUBLE_EQ(bounds.width(), 100);
    EXPECT_DOUBLE_EQ(bounds.midX(), 15);
    EXPECT_EQ(layout.drawnFrame(), Rect(-15, -20, 60, 80));
}

TEST(ElementLayoutTest, KindComesOnlyFromItsExactName) {
    EXPECT_EQ(enumValue<ElementLayout::Kind>("component"), ElementLayout::Kind::component);
    EXPECT_FALSE(enumValue<ElementLayout::Kind>("Text"));
}

TEST(ComposedSlideTest, BoardAndFocus) {
    ComposedSlide slide;
    slide.target = StoreTarget::iphone69();
    slide.slideID = "b";
    slide.slideIDs = {"a", "b", "c"};
    EXPECT_EQ(slide.boardSize(), (Size{3.0 * slide.target.width, double(slide.target.height)}));
    EXPECT_EQ(slide.canvas(), (Size{double(slide.target.width), double(slide.target.height)}));
    EXPECT_EQ(slide.focusIndex(), 1);
    // An id that is not on the board falls back to the first index.
    slide.slideID = "missing";
    EXPECT_EQ(slide.focusIndex(), 0);
}

TEST(ComposedSlideTest, ElementLookupIgnoresSpreadOwners) {
    ComposedSlide slide;
    slide.slideID = "a";
    slide.elements = {element("headline", ElementOwner::spread("p")),
                      element("headline", ElementOwner::slide("b")),
                      element("headline", ElementOwner::slide("a"), true)};
    // With no owner given, the slide's own id is used, so the spread and slide b entries are
    // passed over although they come first. Results are compared by address: the lookup points
    // into the elements vector.
    EXPECT_EQ(slide.element("headline", std::nullopt), &slide.elements[2]);
    EXPECT_EQ(slide.element("headline", std::string("b")), &slide.elements[1]);
    EXPECT_EQ(slide.element("headline", std::string("c")), nullptr);
    // The one-argument form matches the whole uid. Slide a's headline is incoming, so its uid ends
    // in "~next" and the plain form finds nothing.
    EXPECT_EQ(slide.element("spread:p/headline"), &slide.elements[0]);
    EXPECT_EQ(slide.element("slide:a/headline"), nullptr);
}

TEST(ComponentDrawingTest, HeightKeepsTheAspectAndNeverDividesByZero) {
    EXPECT_DOUBLE_EQ((ComponentDrawing{{200, 100}, {}}).height(50), 25);
    // A zero width counts as 1 here: 50 * 100 / 1 = 5000.
    EXPECT_DOUBLE_EQ((ComponentDrawing{{0, 100}, {}}).height(50), 5000);
}

}  // namespace
}  // namespace kelto
