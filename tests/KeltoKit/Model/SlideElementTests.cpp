/*
 * Checks how one element of a slide is read from JSON, written back and filtered by store target.
 * The round trips compare the decoded element as well as the exact canonical text, because two
 * different elements must not collapse into one. Optional fields carry meaning by being absent, so
 * false and empty lists have to survive. The error cases fix both the wording and the order in
 * which keys are read, since decoding stops at the first bad one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KeltoKit/Coding/CanonicalJSON.hpp"
#include "KeltoKit/Model/SlideElement.hpp"

namespace kelto {
namespace {

// Canonical text has sorted keys and no spaces in this layout, so two elements can be compared by
// their strings. It also describes the element in failure messages.
std::string compact(const SlideElement& element) {
    return encodeCanonicalJSON(element, JSONLayout::compact);
}

TEST(SlideElement, EveryKeySurvivesARoundTrip) {
    // All 29 keys on one element: decoding matches nothing against the kind.
    const std::string full =
        R"({"align":"right","aspect":0.6,"blend":"soft-light","blur":0.1,)"
        R"("color":"#FFFFFF","component":{"type":"stat","value":2},)"
        R"("cornerRadius":0.18,"crop":{"height":0.5,"width":1,"x":0,"y":0.25},)"
        R"("decorative":false,"device":{"screenshot":"captures/{locale}/a.png"},)"
        R"("fill":{"angle":90,"linear":["#000000","#FF0000"]},"id":"hero-number",)"
        R"("image":"assets/logo.svg","kind":"text","mask":"capsule","opacity":3,)"
        R"("path":"M0 0L1 1Z","platforms":["ios","android"],"role":"caption",)"
        R"("shadow":false,"shadowStyle":{"blur":0.05,"color":"#000000","opacity":0.3,)"
        R"("x":0,"y":0.02},"shape":"arrow","stroke":"#112233","strokeWidth":0.06,)"
        R"("style":{"italic":true,"weight":"black"},"symbol":"star.fill",)"
        R"("targets":["ios.iphone-6.9","ios.header"],"text":{"de-DE":"Schön ″ 🎉"},"z":-1.5})";
    // The text is already in canonical form: sorted keys, upper-case colours and no spaces. That
    // is what lets the written result be compared with the input itself.
    const auto element = decodeJSON<SlideElement>(full);
    EXPECT_EQ(element.kind, SlideElement::Kind::text);
    // An opacity of 3 is kept as it is; decoding does not clamp it to 1.
    EXPECT_EQ(element.opacity, 3);
    EXPECT_EQ(element.platforms, (std::vector{Platform::ios, Platform::android}));
    EXPECT_EQ(element.decorative, false);
    EXPECT_EQ(element.blend, BlendMode::softLight);
    EXPECT_EQ(compact(element), full);
    // The layout used when none is named must read back to the same element too, so layout affects
    // the text and not the data.
    EXPECT_EQ(decodeJSON<SlideElement>(encodeCanonicalJSON(element)), element);
}

TEST(SlideElement, AbsentStaysAbsentAndEmptyStaysPresent) {
    struct Case {
        std::string json;
        std::string written;
    };
    // A null value counts as absent, and a key the element does not know, here "size", is dropped.
    // Empty lists and false are written out again. A plain string as text becomes its en-US entry,
    // and a whole number such as 180.0 is written without a fraction.
    const std::vector<Case> cases = {
        {R"({"id": "logo", "kind": "image"})", R"({"id":"logo","kind":"image"})"},
        {R"({"id": "s", "kind": "shape", "fill": null, "stroke": "#000000", "size": 3})",
         R"({"id":"s","kind":"shape","stroke":"#000000"})"},
        {R"({"id": "t", "kind": "text", "platforms": [], "targets": []})",
         R"({"id":"t","kind":"text","platforms":[],"targets":[]})"},
        {R"({"id": "t", "kind": "text", "shadow": false, "decorative": false})",
         R"({"decorative":false,"id":"t","kind":"text","shadow":false})"},
        {R"({"id": "t", "kind": "text", "opacity": 1.5, "z": 180.0, "text": "Hi"})",
         R"({"id":"t","kind":"text","opacity":1.5,"text":{"en-US":"Hi"},"z":180})"},
    };
    for (const Case& testCase : cases) {
        const auto element = decodeJSON<SlideElement>(testCase.json);
        EXPECT_EQ(compact(element), testCase.written) << testCase.json;
        // Reading the written form must give the same element, so the clean-up done by the first
        // pass loses nothing that equality sees.
        EXPECT_EQ(decodeJSON<SlideElement>(testCase.written), element) << testCase.json;
    }

    // Only id and kind are set, so the other fields hold their absent state. It is the yardstick
    // for the comparisons below.
    const SlideElement bare{.id = "t", .kind = SlideElement::Kind::text};
    EXPECT_EQ(decodeJSON<SlideElement>(R"({"id": "t", "kind": "text", "fill": null})"), bare);
    for (const std::string json : {R"({"id": "t", "kind": "text", "shadow": false})",
                                   R"({"id": "t", "kind": "text", "decorative": false})",
                                   R"({"id": "t", "kind": "text", "platforms": []})",
                                   R"({"id": "t", "kind": "text", "text": {}})"}) {
        // Each of these differs from the bare element only by a false or empty value. If such a
        // value were folded into the absent state, the two would compare equal and a setting made
        // on purpose would be lost on saving.
        EXPECT_NE(decodeJSON<SlideElement>(json), bare) << json;
    }
}

TEST(SlideElement, VisibilityNeedsBothFiltersToListTheTarget) {
    struct Case {
        std::optional<std::vector<Platform>> platforms;
        std::optional<std::vector<std::string>> targets;
        std::vector<std::string> shownOn;
    };
    // An absent filter lets through whatever it is asked about, while an empty list lets through
    // nothing. When both are present a target must pass both: with platform ios and targets
    // ios.header and play.phone, play.phone fails on the platform and only ios.header remains.
    const std::vector<Case> cases = {
        {std::nullopt,
         std::nullopt,
         {"ios.iphone-6.9", "ios.iphone-6.5", "ios.iphone-duo", "ios.ipad-13", "play.phone",
          "play.tablet-7", "play.tablet-10", "ios.header"}},
        {std::vector<Platform>{}, std::nullopt, {}},
        {std::nullopt, std::vector<std::string>{}, {}},
        {std::nullopt, std::vector<std::string>{"ios.iphone-6.9"}, {"ios.iphone-6.9"}},
        {std::vector{Platform::android}, std::vector<std::string>{"ios.iphone-6.9"}, {}},
        {std::vector{Platform::android},
         std::nullopt,
         {"play.phone", "play.tablet-7", "play.tablet-10"}},
        {std::vector{Platform::ios},
         std::vector<std::string>{"ios.header", "play.phone"},
         {"ios.header"}},
    };
    // The header target is added by hand at the end. The expected lists are compared in order, so
    // they have to follow the order of this vector, with ios.header last.
    std::vector<StoreTarget> targets = StoreTarget::all();
    targets.push_back(StoreTarget::appStoreHeader());
    for (const Case& testCase : cases) {
        // The kind is arbitrary here; the two filters are the only fields that vary between cases.
        const SlideElement element{.id = "badge",
                                   .kind = SlideElement::Kind::symbol,
                                   .platforms = testCase.platforms,
                                   .targets = testCase.targets};
        std::vector<std::string> shownOn;
        for (const StoreTarget& target : targets) {
            if (element.isShown(target)) {
                shownOn.push_back(target.id);
            }
        }
        EXPECT_EQ(shownOn, testCase.shownOn) << compact(element);
    }
}

TEST(SlideElement, DecodingErrorsNameTheFirstBadKeyInTableOrder) {
    struct Case {
        std::string json;
        std::string summary;
    };
    // The order of reading decides which error is seen: id comes before kind, kind before opacity,
    // and color before opacity. So a text with a bad kind and no id reports the missing id. A
    // missing key is reported at the object that lacks it, and at the top level no place is given.
    // A wrong value is reported at its own path, with list positions in brackets, as in
    // .platforms[1].
    const std::vector<Case> cases = {
        {R"({"id": "a"})", "missing kind"},
        {R"({"kind": "text"})", "missing id"},
        {R"({"kind": "Text", "opacity": "x"})", "missing id"},
        {R"({"id": "a", "kind": "Text"})",
         "Cannot initialize Kind from invalid String value Text (use text, image, device, symbol, "
         "shape or component) at .kind"},
        {R"({"id": "a", "kind": "button", "opacity": "x"})",
         "Cannot initialize Kind from invalid String value button (use text, image, device, "
         "symbol, shape or component) at .kind"},
        {R"({"id": 7, "kind": "text"})", "expected String at .id"},
        {R"({"id": "a", "kind": "text", "role": "title"})",
         "Cannot initialize TextRole from invalid String value title (use eyebrow, headline, "
         "subhead or caption) at .role"},
        {R"({"id": "a", "kind": "text", "align": "justified"})",
         "Cannot initialize TextAlign from invalid String value justified (use left, center or "
         "right) at .align"},
        {R"({"id": "a", "kind": "shape", "shape": "roundedRectangle"})",
         "Cannot initialize ShapeKind from invalid String value roundedRectangle (use rectangle, "
         "rounded-rectangle, capsule, circle, arrow or path) at .shape"},
        {R"({"id": "a", "kind": "image", "mask": "star"})",
         "Cannot initialize ShapeKind from invalid String value star (use rectangle, "
         "rounded-rectangle, capsule, circle, arrow or path) at .mask"},
        {R"({"id": "a", "kind": "image", "blend": "colorDodge"})",
         "Cannot initialize BlendMode from invalid String value colorDodge (use normal, multiply, "
         "screen, overlay, darken, lighten, color-dodge, color-burn, soft-light, hard-light, "
         "difference or exclusion) at .blend"},
        {R"({"id": "a", "kind": "text", "platforms": ["ios", "web"]})",
         "Cannot initialize Platform from invalid String value web (use ios or android) at "
         ".platforms[1]"},
        {R"({"id": "a", "kind": "text", "platforms": {"ios": true}})",
         "expected Array at .platforms"},
        {R"({"id": "a", "kind": "text", "targets": 5})", "expected Array at .targets"},
        {R"({"id": "a", "kind": "text", "opacity": "half"})", "expected Double at .opacity"},
        {R"({"id": "a", "kind": "text", "shadow": 1})", "expected Bool at .shadow"},
        {R"({"id": "a", "kind": "text", "opacity": "x", "color": "#12"})",
         "Invalid color #12. Use #RRGGBB. at .color"},
        {R"({"id": "a", "kind": "shape", "fill": {"linear": ["#000000"]}})",
         "A linear fill needs at least 2 colors. at .fill.linear"},
        {R"({"id": "a", "kind": "component", "component": {"value": 1}})",
         "missing type at .component"},
        {R"({"id": "a", "kind": "device", "device": {"frame": "none"}})",
         "missing screenshot at .device"},
        {R"({"id": "a", "kind": "image", "crop": {"x": 0, "y": 0, "width": 1}})",
         "missing height at .crop"},
        {R"({"id": "a", "kind": "text", "style": {"weight": "thin"}})",
         "Cannot initialize FontWeight from invalid String value thin (use regular, medium, "
         "semibold, bold, heavy or black) at .style.weight"},
    };
    for (const Case& testCase : cases) {
        // The test compares the message, so the exception is caught by hand. ADD_FAILURE notes an
        // unexpected success without ending the test, and the remaining cases still run.
        try {
            decodeJSON<SlideElement>(testCase.json);
            ADD_FAILURE() << testCase.json << " decoded";
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.summary(), testCase.summary) << testCase.json;
        }
    }
}

// The same order appears in the list of choices in the error for an unknown kind, so moving an
// entry changes that message as well.
TEST(SlideElement, KindsAreListedInOrder) {
    const std::vector<std::string> names = {"text",   "image", "device",
                                            "symbol", "shape", "component"};
    // The sizes must agree before the loop starts, or an index could run past the end of the
    // table. ASSERT leaves the test at once, where EXPECT would go on into the loop.
    ASSERT_EQ(EnumNames<SlideElement::Kind>::values.size(), names.size());
    for (std::size_t index = 0; index < names.size(); ++index) {
        EXPECT_EQ(EnumNames<SlideElement::Kind>::values[index].second, names[index]);
    }
}

}  // namespace
}  // namespace kelto
