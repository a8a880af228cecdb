/*
 * Checks the table of symbol names and the way a named icon is drawn. The agreed table below is
 * the reference: the table file and the names the program serves must both match it, row by row
 * and in order. The drawing tests render a symbol onto a transparent canvas, so that alpha alone
 * marks the ink, and then measure the box of inked pixels or probe a colour. Image rows count down
 * from the top while rects count up from the bottom, and the measuring helper converts between the
 * two.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "KeltoKit/Platform/Drawing/Canvas.hpp"
#include "KeltoKit/Platform/Drawing/Symbols.hpp"

#include "TestSupport/DrawingProbes.hpp"
#include "TestSupport/TestPaths.hpp"

namespace kelto {
namespace {

using testing_support::near;

// The agreed table: every name designs and the editor may use, with the
// bootstrap icon drawn for it, in the table's order.
const std::vector<std::pair<std::string, std::string>> agreedTable = {
    {"star.fill", "star-fill"},
    {"checkmark.circle.fill", "check-circle-fill"},
    {"bell.fill", "bell-fill"},
    {"checkmark.seal.fill", "patch-check-fill"},
    {"heart.fill", "heart-fill"},
    {"bolt.fill", "lightning-fill"},
    {"sparkles", "stars"},
    {"lock.fill", "lock-fill"},
    {"calendar", "calendar3"},
    {"clock.fill", "clock-fill"},
    {"map.fill", "map-fill"},
    {"camera.fill", "camera-fill"},
    {"chart.bar.fill", "bar-chart-fill"},
    {"hand.thumbsup.fill", "hand-thumbs-up-fill"},
    {"trophy.fill", "trophy-fill"},
    {"leaf.fill", "tree-fill"},
    {"flame.fill", "fire"},
    {"wifi.slash", "wifi-off"},
    {"icloud.fill", "cloud-fill"},
    {"hand.tap.fill", "hand-index-thumb-fill"},
    {"arrow.down", "arrow-down"},
    {"iphone", "phone"},
    {"ipad", "tablet"},
    {"rectangle.split.2x1", "layout-split"},
    {"magnifyingglass", "search"},
    {"rectangle.ratio.16.to.9", "aspect-ratio"},
    {"rectangle.topthird.inset.filled", "window"},
    {"globe", "globe"},
    {"rectangle.portrait", "file"},
    {"rectangle.split.3x1", "layout-three-columns"},
    {"rectangle.grid.1x2", "grid-1x2"},
    {"plus", "plus-lg"},
    {"square.and.arrow.up", "box-arrow-up"},
    {"circle", "circle"},
    {"sparkle", "stars"},
    {"pencil", "pencil"},
    {"trash", "trash"},
    {"arrow.up.arrow.down", "arrow-down-up"},
    {"eye", "eye"},
    {"camera", "camera"},
    {"checkmark.seal", "patch-check"},
    {"slider.horizontal.3", "sliders"},
    {"folder", "folder"},
    {"gearshape", "gear"},
    {"circle.lefthalf.filled", "circle-half"},
    {"sun.max", "sun"},
    {"moon", "moon"},
    {"arrow.uturn.backward", "arrow-counterclockwise"},
    {"circle.slash", "slash-circle"},
    {"photo.badge.plus", "image"},
    {"arrow.down.circle.fill", "arrow-down-circle-fill"},
    {"rectangle.portrait.on.rectangle.portrait.angled", "files"},
    {"info.circle.fill", "info-circle-fill"},
    {"exclamationmark.triangle.fill", "exclamation-triangle-fill"},
    {"xmark.octagon.fill", "x-octagon-fill"},
    {"pause.fill", "pause-fill"},
    {"play.fill", "play-fill"},
    {"chevron.left", "chevron-left"},
    {"chevron.right", "chevron-right"},
    {"highlighter", "pen"},
    {"text.alignleft", "text-left"},
    {"text.aligncenter", "text-center"},
    {"text.alignright", "text-right"},
    {"rectangle", "square"},
    {"rectangle.roundedtop", "app"},
    {"capsule", "capsule"},
    {"arrow.up.right", "arrow-up-right"},
    {"scribble.variable", "bezier2"},
    {"align.horizontal.center", "align-center"},
    {"align.vertical.center", "align-middle"},
    {"square.2.layers.3d.bottom.filled", "layer-backward"},
    {"square.2.layers.3d.top.filled", "layer-forward"},
    {"nosign", "slash-circle"},
    {"minus.circle", "dash-circle"},
    {"questionmark", "question-lg"},
    {"photo", "image"},
    {"textformat", "fonts"},
    {"star", "star"},
    {"square.on.circle", "circle-square"},
    {"ellipsis", "three-dots"},
    {"info.circle", "info-circle"},
    {"exclamationmark.triangle", "exclamation-triangle"},
};

// The pixels (column, row from the top) that hold any ink, as a rect in the
// canvas's y-up space; null when nothing was drawn.
Rect inkedPixels(const Image& image) {
    // The bounds start out crossed, the minima past the last pixel and the maxima at -1, so the
    // first inked pixel sets all four and a maxX still at -1 means that none was found.
    int minX = image.width(), maxX = -1, minRow = image.height(), maxRow = -1;
    for (int row = 0; row < image.height(); ++row) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, row).a > 0) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minRow = std::min(minRow, row);
                maxRow = std::max(maxRow, row);
            }
        }
    }
    if (maxX < 0) {
        return Rect::null();
    }
    // The lowest inked row becomes the rect's bottom edge, and the + 1 counts both end pixels. In
    // an image 32 high, ink in rows 4 to 10 gives y = 32 - 1 - 10 = 21 and a height of 7, up to
    // 28.
    return Rect(minX, image.height() - 1 - maxRow, maxX - minX + 1, maxRow - minRow + 1);
}

// Renders one symbol on a canvas of its own. The canvas has to be transparent, since an opaque
// background would count as ink in inkedPixels(). finish() is called on an rvalue, so the canvas
// is given up there and must not be drawn on afterwards.
Image drawn(std::string_view name, int width, int height, const Rect& rect, const Color& colour) {
    Canvas canvas(width, height, CanvasKind::transparent);
    Symbols::draw(canvas, name, rect, colour);
    return std::move(canvas).finish();
}

TEST(Symbols, TheTableFileIsTheAgreedTableAndIsWhatTheProgramServes) {
    std::ifstream file(testing::testSourceFolder() / "../../../resources/symbols/symbols.tsv");
    ASSERT_TRUE(file.is_open());
    std::vector<std::pair<std::string, std::string>> rows;
    for (std::string line; std::getline(file, line);) {
        // The name ends at the first tab and the rest of the line is the icon's file name. A line
        // without a tab, a blank one included, ends the test here, before substr() could use npos
        // as a position.
        const auto tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        rows.emplace_back(line.substr(0, tab), line.substr(tab + 1));
    }
    std::vector<std::pair<std::string, std::string>> expected;
    std::vector<std::string_view> names;
    // Bound by reference on purpose: the views put into names point into the table's own strings,
    // which outlive the test, whereas views into a copy would dangle after each round.
    for (const auto& [name, icon] : agreedTable) {
        expected.emplace_back(name, icon + ".svg");
        names.push_back(name);
    }
    // Comparing whole vectors also catches missing, extra and reordered rows. Names are the key,
    // not icons: nosign and circle.slash both use slash-circle.
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(Symbols::names(), names);
}

TEST(Symbols, EveryNameDrawsInkThatFillsTheRectAlongOneSide) {
    for (const auto& [name, icon] : agreedTable) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(Symbols::exists(name));
        const Image image = drawn(name, 64, 64, Rect(0, 0, 64, 64), {0, 0, 0, 1});
        const Rect ink = inkedPixels(image);
        ASSERT_FALSE(ink.isNull());
        // Fitted uniformly: the ink spans the whole rect in at least one
        // direction and stays inside it in the other.
        EXPECT_GE(std::max(ink.width(), ink.height()), 63);
    }
}

// Lookup is by exact name, without trimming or folding case. "star-fill" and "gear" are icons in
// the table, for star.fill and gearshape, yet they are refused as names. Drawing an unknown name
// must pass quietly, as an exception would fail the test.
TEST(Symbols, UnknownNamesAreNotSymbolsAndDrawNothing) {
    // Native file names and other spellings are not symbol names.
    for (const std::string_view name :
         {"", "Star.fill", "star-fill", "star.fill ", "gear", "xyz"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Symbols::exists(name));
        EXPECT_TRUE(inkedPixels(drawn(name, 32, 32, Rect(0, 0, 32, 32), {0, 0, 0, 1})).isNull());
    }
}

// The symbol itself exists, so an empty canvas can only come from the rect. A side of zero or a
// NaN gives no usable scale, and drawing must then leave the canvas untouched without throwing.
TEST(Symbols, EmptyOrNonFiniteRectsDrawNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Rect& rect : {Rect(4, 4, 0, 20), Rect(4, 4, 20, 0), Rect::null(),
                             Rect(nan, 0, 20, 20), Rect(0, 0, nan, 20)}) {
        EXPECT_TRUE(inkedPixels(drawn("star.fill", 32, 32, rect, {0, 0, 0, 1})).isNull());
    }
}

TEST(Symbols, EveryColourOfTheIconBecomesTheTint) {
    // The heart's middle is solid ink; whatever the SVG says, it shows the
    // tint with the tint's alpha.
    for (const Color& colour : {Color{0.2, 0.6, 0.4, 1}, Color{1, 0.5, 0, 0.5}}) {
        const Image image = drawn("heart.fill", 64, 64, Rect(0, 0, 64, 64), colour);
        const RGBA8 middle = testing_support::probe(image, 32, 32);
        // Pixels hold premultiplied colour, so each channel is multiplied by the tint's alpha
        // before it is scaled to a byte. For the tint {1, 0.5, 0, 0.5} red is 127.5, rounded to
        // 128, green is 63.75, rounded to 64, and alpha is 128.
        const auto channel = [&](double value) {
            return static_cast<std::uint8_t>(std::lround(value * colour.a * 255));
        };
        EXPECT_TRUE(near(middle, {channel(colour.r), channel(colour.g), channel(colour.b),
                                  static_cast<std::uint8_t>(std::lround(colour.a * 255))}));
    }
}

TEST(Symbols, TheInkBoxIsCentredInTheRect) {
    // A wide rect off the canvas's centre: the icon is fitted to its height
    // and centred horizontally; a tall rect fits the width, centred
    // vertically. The icon's own margins do not shift it.
    struct Case {
        std::string_view name;
        Rect rect;
    };
    for (const Case& c :
         {Case{"star.fill", Rect(20, 10, 80, 30)}, Case{"arrow.down", Rect(10, 5, 40, 70)},
          Case{"bell.fill", Rect(30, 20, 20, 40)}}) {
        SCOPED_TRACE(c.name);
        // The canvas is larger than the rects and none of them is centred in it vertically, so a
        // flipped axis shows: the star's centre belongs at y 25 and would land at 90 - 25 = 65.
        const Rect ink = inkedPixels(drawn(c.name, 120, 90, c.rect, {0, 0, 0, 1}));
        ASSERT_FALSE(ink.isNull());
        EXPECT_NEAR(ink.midX(), c.rect.midX(), 1);
        EXPECT_NEAR(ink.midY(), c.rect.midY(), 1);
        // Edge pixels the ink only grazes count as inked: up to one more
        // pixel on each side.
        EXPECT_LE(ink.width(), c.rect.width() + 2);
        EXPECT_LE(ink.height(), c.rect.height() + 2);
        // At least one side must match the rect, to within the two grazed pixels; otherwise a
        // symbol drawn too small but centred would pass.
        EXPECT_TRUE(std::abs(ink.width() - c.rect.width()) <= 2 ||
                    std::abs(ink.height() - c.rect.height()) <= 2);
    }
}

}  // namespace
}  // namespace kelto
