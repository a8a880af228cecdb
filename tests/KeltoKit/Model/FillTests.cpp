/*
 * Covers reading, writing, comparing and using fills: a solid colour, a linear or radial gradient,
 * or an image. JSON goes through decodeJSON, which picks one shape, fills in defaults and clamps
 * numbers, and comes back through the canonical encoder. The later tests build fills directly and
 * check colour interpolation, image paths under a project root and the placing of a picture in a
 * rectangle.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "KeltoKit/Coding/CanonicalJSON.hpp"
#include "KeltoKit/Model/Fill.hpp"

#include "TestSupport/FillShapes.hpp"

namespace kelto {
namespace {

using testing::fillShapes;

// value() throws on a malformed string, so a typo in a test colour stops the test instead of
// giving some other colour.
RGBColor color(const char* hex) {
    return RGBColor::fromHex(hex).value();
}

std::string rewritten(const std::string& json) {
    return encodeCanonicalJSON(decodeJSON<Fill>(json), JSONLayout::compact);
}

std::string fillDecodingFailure(const std::string& json) {
    try {
        decodeJSON<Fill>(json);
    } catch (const DecodingError& error) {
        return error.summary();
    }
    return "decoded";
}

// Gradient defaults are written out (angle 180, centre [0.5,0.5], radius 0.75), while image
// settings at their defaults (cover, dim 0, blur 0) are left out. Numbers out of range are pulled
// in: radius -4 becomes 0.01, dim 1.4 becomes 1, and blur -0.2 becomes 0 and so vanishes from the
// text. A centre outside the unit square, such as [2,-1], is kept.
TEST(Fill, ReadsEveryShapeAndWritesItsCanonicalForm) {
    struct Case {
        std::string json;
        std::string written;
    };
    const std::vector<Case> cases = {
        {R"("#FFE8D6")", R"("#FFE8D6")"},
        {R"(" #ffe8d6")", R"("#FFE8D6")"},
        {R"({"linear": ["#FFD9C2", "#F2A07B"]})",
         R"({"angle":180,"linear":["#FFD9C2","#F2A07B"]})"},
        {R"({"linear": ["#FFD9C2", "#F2A07B", "#00000080"], "angle": 90.5, "extra": true})",
         R"({"angle":90.5,"linear":["#FFD9C2","#F2A07B","#00000080"]})"},
        {R"({"radial": ["#FFE2C7", "#E4560F"]})",
         R"({"center":[0.5,0.5],"radial":["#FFE2C7","#E4560F"],"radius":0.75})"},
        {R"({"radial": ["#FFE2C7", "#E4560F"], "radius": 0, "center": [2, -1]})",
         R"({"center":[2,-1],"radial":["#FFE2C7","#E4560F"],"radius":0.01})"},
        {R"({"radial": ["#FFE2C7", "#E4560F"], "radius": -4, "center": null})",
         R"({"center":[0.5,0.5],"radial":["#FFE2C7","#E4560F"],"radius":0.01})"},
        {R"({"image": "assets/bg.jpg", "dim": 1.4, "blur": -0.2})",
         R"({"dim":1,"image":"assets/bg.jpg"})"},
        {R"({"image": "a.png", "fit": "cover", "dim": 0, "blur": 0.3})",
         R"({"blur":0.3,"image":"a.png"})"},
        {R"({"image": "a.png", "fit": "contain"})", R"({"fit":"contain","image":"a.png"})"},
        // The first matching shape wins: image, then radial, then linear.
        {R"({"image": "a.png", "linear": ["#000000", "#FFFFFF"]})", R"({"image":"a.png"})"},
        {R"({"radial": ["#000000", "#FFFFFF"], "linear": ["#000000", "#FFFFFF"]})",
         R"({"center":[0.5,0.5],"radial":["#000000","#FFFFFF"],"radius":0.75})"},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(rewritten(testCase.json), testCase.written) << testCase.json;
    }
}

// Compares the decoded values themselves, which shows that defaults and limits are applied on
// reading and not merely by the encoder.
TEST(Fill, DecodedValuesCarryDefaultsAndClamps) {
    EXPECT_EQ(decodeJSON<Fill>(R"({"linear": ["#FFD9C2", "#F2A07B"]})"),
              (Fill{Fill::Linear{.colors = {color("#FFD9C2"), color("#F2A07B")}, .angle = 180}}));
    EXPECT_EQ(
        decodeJSON<Fill>(R"({"radial": ["#000000", "#FFFFFF"], "radius": 0.001})"),
        (Fill{Fill::Radial{
            .colors = {color("#000000"), color("#FFFFFF")}, .x = 0.5, .y = 0.5, .radius = 0.01}}));
    EXPECT_EQ(
        decodeJSON<Fill>(R"({"image": "bg.jpg", "dim": 1.4, "blur": -0.2})"),
        (Fill{ImageFill{.path = "bg.jpg", .fit = ImageFill::Fit::cover, .dim = 1, .blur = 0}}));
}

TEST(Fill, ReportsTheFirstProblemWhereItIs) {
    struct Case {
        std::string json;
        std::string summary;
    };
    // An object with none of the three keys ends at the last shape tried, hence "missing linear";
    // a null image counts as absent and ends there too. One bad stop is reported at its own index.
    // Two or more are joined under a count, and the path of the list follows, so such a message
    // ends with a second "at .linear" or "at .radial".
    const std::vector<Case> cases = {
        // A value that is no fill names every shape a fill may have.
        {R"("red")", "Invalid color red. " + fillShapes},
        {R"("#FFF")", "Invalid color #FFF. " + fillShapes},
        {"5", fillShapes},
        {R"(["#000000", "#FFFFFF"])", fillShapes},
        {"{}", "missing linear"},
        {R"({"image": null})", "missing linear"},
        {R"({"linear": ["#FFD9C2"]})", "A linear fill needs at least 2 colors. at .linear"},
        {R"({"linear": []})", "A linear fill needs at least 2 colors. at .linear"},
        {R"({"radial": ["#FFD9C2"]})", "A radial fill needs at least 2 colors. at .radial"},
        {R"({"radial": ["#000000", "#FFFFFF"], "center": [0.5]})", "center is [x, y]. at .center"},
        {R"({"radial": ["#000000", "#FFFFFF"], "center": [0.5, 0.5, 0.5]})",
         "center is [x, y]. at .center"},
        {R"({"radial": ["#000000", "#FFFFFF"], "center": [0.5, "top"]})",
         "expected Double at .center[1]"},
        {R"({"linear": ["#FFF", "#000000"]})", "Invalid color #FFF. Use #RRGGBB. at .linear[0]"},
        // Every stop that is no colour is named at once.
        {R"({"linear": ["#FFF", "#000000", "red"]})",
         "2 stops are no colour: Invalid color #FFF. Use #RRGGBB. at .linear[0]; Invalid color "
         "red. Use #RRGGBB. at .linear[2] at .linear"},
        {R"({"radial": [1, "#000000", "#FFFFFF", "blue"]})",
         "2 stops are no colour: expected String at .radial[0]; Invalid color blue. Use #RRGGBB. "
         "at .radial[3] at .radial"},
        {R"({"linear": "#000000"})", "expected Array at .linear"},
        {R"({"linear": ["#000000", "#FFFFFF"], "angle": "90"})", "expected Double at .angle"},
        {R"({"image": 3})", "expected String at .image"},
        {R"({"image": "a.png", "fit": "fill"})",
         "Cannot initialize Fit from invalid String value fill (use cover or contain) at .fit"},
        {R"({"image": "a.png", "fit": "Contain"})",
         "Cannot initialize Fit from invalid String value Contain (use cover or contain) at .fit"},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(fillDecodingFailure(testCase.json), testCase.summary) << testCase.json;
    }
}

TEST(Fill, EqualityNeedsTheSameCaseAndPayload) {
    const std::vector<RGBColor> stops = {color("#000000"), color("#FFFFFF")};
    // The angle is left out here, so the first comparison also fixes the default of 180 for fills
    // built in code.
    const Fill linear{Fill::Linear{.colors = stops}};
    EXPECT_EQ(linear, (Fill{Fill::Linear{.colors = stops, .angle = 180}}));
    EXPECT_NE(linear, (Fill{Fill::Linear{.colors = stops, .angle = 90}}));
    EXPECT_NE(linear, (Fill{Fill::Radial{.colors = stops}}));
    EXPECT_NE(linear, (Fill{Fill::Linear{.colors = {stops[1], stops[0]}}}));
    EXPECT_NE((Fill{Fill::Solid{stops[0]}}), (Fill{Fill::Solid{stops[1]}}));
    EXPECT_NE((Fill{ImageFill{.path = "a.png"}}),
              (Fill{ImageFill{.path = "a.png", .fit = ImageFill::Fit::contain}}));
}

// Three stops sit at 0, 0.5 and 1. The result has alpha 1 whatever the stops carry, positions
// outside 0..1 take the nearest end, and NaN takes the first stop.
TEST(Fill, InterpolateGivesOpaqueColoursAlongEvenStops) {
    const std::vector<RGBColor> stops = {{1, 0, 0, 0.2}, {0.25, 0.5, 0.75, 0.4}, {0, 0, 1, 0.6}};
    EXPECT_EQ(Fill::interpolate(stops, 0.5), (RGBColor{0.25, 0.5, 0.75, 1}));
    EXPECT_EQ(Fill::interpolate(stops, 0), (RGBColor{1, 0, 0, 1}));
    EXPECT_EQ(Fill::interpolate(stops, 1), (RGBColor{0, 0, 1, 1}));
    EXPECT_EQ(Fill::interpolate(stops, 7), (RGBColor{0, 0, 1, 1}));
    EXPECT_EQ(Fill::interpolate(stops, -1), (RGBColor{1, 0, 0, 1}));
    EXPECT_EQ(Fill::interpolate(stops, std::numeric_limits<double>::quiet_NaN()),
              (RGBColor{1, 0, 0, 1}));
    // A quarter is halfway from the first stop to the second: red (1 + 0.25) / 2 = 0.625, green
    // 0.5 / 2 = 0.25, blue 0.75 / 2 = 0.375.
    const RGBColor quarter = Fill::interpolate(stops, 0.25);
    EXPECT_DOUBLE_EQ(quarter.r, 0.625);
    EXPECT_DOUBLE_EQ(quarter.g, 0.25);
    EXPECT_DOUBLE_EQ(quarter.b, 0.375);
}

// With one stop or none there is no pair to blend and no gap to divide by. One stop gives its own
// colour made opaque, none gives opaque black.
TEST(Fill, InterpolateWithFewerThanTwoStopsStaysInBounds) {
    const std::vector<RGBColor> one = {{0.2, 0.4, 0.6, 0.5}};
    EXPECT_EQ(Fill::interpolate(one, 0.7), (RGBColor{0.2, 0.4, 0.6, 1}));
    EXPECT_EQ(Fill::interpolate({}, 0.7), (RGBColor{0, 0, 0, 1}));
}

// The root is put in front as text, so ".." stays in the path. The dim of 0.5 shows that the other
// image settings are carried along.
TEST(Fill, ResolvedPlacesOnlyRelativeImagePathsUnderTheRoot) {
    const auto imageAt = [](const char* path) { return Fill{ImageFill{.path = path, .dim = 0.5}}; };
    EXPECT_EQ(imageAt("assets/bg.jpg").resolved("/p"), imageAt("/p/assets/bg.jpg"));
    EXPECT_EQ(imageAt("../shared/bg.jpg").resolved("/p"), imageAt("/p/../shared/bg.jpg"));
    EXPECT_EQ(imageAt("/abs/bg.jpg").resolved("/p"), imageAt("/abs/bg.jpg"));
    const Fill solid{Fill::Solid{color("#123456")}};
    EXPECT_EQ(solid.resolved("/p"), solid);
}

// Cover takes the larger of the two scales and contain the smaller, then the picture is centred.
// For 100x50 in 100x100, cover scales by 2 to 200x100 and starts at (100 - 200) / 2 = -50. For
// contain in 300x30 at x 10, the scale is 0.6, giving 60x30 at 10 + (300 - 60) / 2 = 130.
TEST(ImageFill, PlacementCoversOrFitsAndCentres) {
    const ImageFill cover{.path = "a.png"};
    const ImageFill contain{.path = "a.png", .fit = ImageFill::Fit::contain};
    const Size picture{100, 50};
    EXPECT_EQ(cover.placement(picture, Rect(0, 0, 100, 100)), Rect(-50, 0, 200, 100));
    EXPECT_EQ(contain.placement(picture, Rect(0, 0, 100, 100)), Rect(0, 25, 100, 50));
    EXPECT_EQ(contain.placement(picture, Rect(10, 20, 300, 30)), Rect(130, 20, 60, 30));
    EXPECT_EQ(cover.placement(Size{3, 3}, Rect(0, 0, 1, 2)), Rect(-0.5, 0, 2, 2));
}

}  // namespace
}  // namespace kelto
