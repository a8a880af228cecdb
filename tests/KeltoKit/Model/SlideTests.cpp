/*
 * Checks how a whole slide is read from JSON and written back, how it looks up placements, and
 * which error it reports first. Two helpers pass on a flag that says whether a headline is
 * required, since a creative may go without one. Written text is compared exactly and then decoded
 * again, so dropping a default must not change the slide. Unlike a single element, a slide leaves
 * out its empty lists and maps.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "KeltoKit/Coding/CanonicalJSON.hpp"
#include "KeltoKit/Model/Slide.hpp"

#include "TestSupport/FillShapes.hpp"

namespace kelto {
namespace {

using testing::fillShapes;

// Calls the slide's own encoder, because the flag has to reach it. With the default of true, an
// empty headline is still written.
std::string compact(const Slide& slide, bool headlineRequired = true) {
    return canonicalJSON(JSONCoding<Slide>::encode(slide, headlineRequired), JSONLayout::compact);
}

// The counterpart for reading: the text is parsed into a tree first, and the decoder then walks
// the tree with the flag.
Slide decodeSlide(const std::string& json, bool headlineRequired = true) {
    const nlohmann::json tree = parseJSON(json);
    return JSONCoding<Slide>::decode(Decoder(tree), headlineRequired);
}

TEST(Slide, MinimalSlideTakesItsDefaultsAndWritesThreeKeys) {
    // An absent archetype reads as hero and is written out explicitly, while inverted is left out
    // when false. That gives the three keys: archetype, headline and id.
    const Slide slide = decodeJSON<Slide>(R"({"id": "a", "headline": "Hi"})");
    EXPECT_EQ(slide, (Slide{.id = "a", .headline = "Hi"}));
    EXPECT_EQ(slide.archetype, Archetype::hero);
    EXPECT_FALSE(slide.inverted);
    EXPECT_EQ(compact(slide), R"({"archetype":"hero","headline":{"en-US":"Hi"},"id":"a"})");

    // A slide always writes its headline, even an empty one.
    EXPECT_EQ(compact(Slide{.id = "a"}), R"({"archetype":"hero","headline":{},"id":"a"})");
}

TEST(Slide, HeadlineIsOptionalOnlyForACreative) {
    EXPECT_THROW(decodeJSON<Slide>(R"({"id": "a"})"), DecodingError);
    const Slide creativeSlide = decodeSlide(R"({"id": "a"})", false);
    // With the flag off, a missing headline leaves the slide with its default empty one, and
    // writing then drops the key again. A headline that has words is written in both modes.
    EXPECT_EQ(creativeSlide, Slide{.id = "a"});
    EXPECT_EQ(compact(creativeSlide, false), R"({"archetype":"hero","id":"a"})");
    EXPECT_EQ(compact(Slide{.id = "a", .headline = "Go"}, false),
              R"({"archetype":"hero","headline":{"en-US":"Go"},"id":"a"})");
    // A null headline is treated like a missing one here, not as a value of the wrong type.
    EXPECT_EQ(decodeSlide(R"({"id": "a", "headline": null})", false), Slide{.id = "a"});
}

TEST(Slide, WritesListsMapsAndFlagsOnlyWhenTheySaySomething) {
    struct Case {
        std::string json;
        std::string written;
    };
    // The part the simple cases share. Keys are sorted, so archetype stands before it and inverted
    // after it.
    const std::string base = R"("headline":{},"id":"a")";
    // False, null and empty collections vanish on writing, as does the unknown key "notes". A map
    // with an entry is kept even if the entry itself is empty, as in textStyles with an empty
    // eyebrow. Colours come out in upper case, and a plain string becomes the en-US text.
    const std::vector<Case> cases = {
        {R"({"id": "a", "headline": {}, "inverted": false})",
         R"({"archetype":"hero",)" + base + "}"},
        {R"({"id": "a", "headline": {}, "inverted": null, "archetype": null})",
         R"({"archetype":"hero",)" + base + "}"},
        {R"({"id": "a", "headline": {}, "inverted": true})",
         R"({"archetype":"hero",)" + base + R"(,"inverted":true})"},
        {R"({"id": "a", "headline": {}, "overrides": {}, "elements": [], "textColors": {},
             "textStyles": {}, "accent": null, "notes": "x"})",
         R"({"archetype":"hero",)" + base + "}"},
        {R"({"id": "a", "headline": {}, "archetype": "device-top"})",
         R"({"archetype":"device-top",)" + base + "}"},
        {R"({"id": "a", "headline": {}, "eyebrow": "NEW", "subhead": {"de": "Ä"},
             "textColors": {"headline": "#ff0000"}, "textStyles": {"eyebrow": {}},
             "emphasisStyle": "marker", "accent": "#00FF0080", "background": "#000000",
             "device": {"screenshot": "a.png"},
             "overrides": {"play.phone": {"headlineScale": 0.9}},
             "elements": [{"id": "e", "kind": "shape"}]})",
         R"({"accent":"#00FF0080","archetype":"hero","background":"#000000",)"
         R"("device":{"screenshot":"a.png"},"elements":[{"id":"e","kind":"shape"}],)"
         R"("emphasisStyle":"marker","eyebrow":{"en-US":"NEW"},"headline":{},"id":"a",)"
         R"("overrides":{"play.phone":{"headlineScale":0.9}},"subhead":{"de":"Ä"},)"
         R"("textColors":{"headline":"#FF0000"},"textStyles":{"eyebrow":{}}})"},
    };
    for (const Case& testCase : cases) {
        const Slide slide = decodeJSON<Slide>(testCase.json);
        EXPECT_EQ(compact(slide), testCase.written) << testCase.json;
        // Decoding the shorter text must give an equal slide, which shows that each dropped key
        // stood for its default.
        EXPECT_EQ(decodeJSON<Slide>(testCase.written), slide) << testCase.json;
    }
    // The round trip alone would not notice a name tied to the wrong archetype, so the value
    // itself is checked once.
    EXPECT_EQ(
        decodeJSON<Slide>(R"({"id": "a", "headline": {}, "archetype": "device-top"})").archetype,
        Archetype::deviceTop);
}

TEST(Slide, RunTimeTextSizeCapsTakePartInEqualityButNeverInJSON) {
    Slide capped{.id = "a", .headline = "Hi"};
    // Slides that differ only in these caps are unequal yet write the same JSON. Equal text
    // therefore does not prove equal slides.
    capped.textSizeCaps = {{"headline", 120}};
    EXPECT_NE(capped, (Slide{.id = "a", .headline = "Hi"}));
    EXPECT_EQ(compact(capped), R"({"archetype":"hero","headline":{"en-US":"Hi"},"id":"a"})");
    // The key is ignored on reading too, so a file cannot set the caps.
    EXPECT_TRUE(
        decodeJSON<Slide>(R"({"id": "a", "headline": "Hi", "textSizeCaps": {"headline": 120}})")
            .textSizeCaps.empty());
}

TEST(Slide, PlacementIsTheTargetsOwnAndEffectivePlacementMayBorrow) {
    const Placement badge{.x = 0.5, .y = 0.2, .width = 0.3};
    Slide slide{.id = "a"};
    // The placement is stored in the overrides of one target, under the element's id. A plain
    // lookup needs both to match: another target or another element finds nothing.
    setPlacement(slide.overrides, badge, "badge", "ios.iphone-6.9");
    EXPECT_EQ(slide.placement("badge", "ios.iphone-6.9"), badge);
    EXPECT_EQ(slide.placement("badge", "play.phone"), std::nullopt);
    EXPECT_EQ(slide.placement("logo", "ios.iphone-6.9"), std::nullopt);
    // The Play phone has no placement of its own and borrows the one made for ios.iphone-6.9; the
    // true marks it as borrowed. The iPad does not borrow it and gets nothing.
    EXPECT_EQ(slide.effectivePlacement("badge", StoreTarget::playPhone()),
              (EffectivePlacement{badge, true}));
    EXPECT_EQ(slide.effectivePlacement("badge", StoreTarget::ipad13()), std::nullopt);
}

TEST(Slide, DecodingErrorsNameTheFirstBadKeyInFieldOrder) {
    struct Case {
        std::string json;
        std::string summary;
    };
    // Keys are read in a fixed order: id, archetype, headline, then background before accent. So a
    // slide with a bad accent and a bad background reports the background. Map keys go into the
    // path as they are, so the dot in play.phone looks like a further level. A bad colour in a
    // background ends with the list of fill forms, while one in textColors ends with the plain
    // colour hint.
    const std::vector<Case> cases = {
        {R"({"headline": "Hi"})", "missing id"},
        {R"({"id": "a"})", "missing headline"},
        {R"({"headline": 5})", "missing id"},
        {R"({"id": "a", "headline": 5, "archetype": "deviceTop"})",
         "Cannot initialize Archetype from invalid String value deviceTop (use hero, device-top or "
         "text-only) at .archetype"},
        {R"({"id": "a", "headline": {"en-US": 5}})", "expected String at .headline.en-US"},
        {R"({"id": "a", "headline": "Hi", "background": "red"})",
         "Invalid color red. " + fillShapes + " at .background"},
        {R"({"id": "a", "headline": "Hi", "accent": "#12", "background": "red"})",
         "Invalid color red. " + fillShapes + " at .background"},
        {R"({"id": "a", "headline": "Hi", "inverted": "yes"})", "expected Bool at .inverted"},
        {R"({"id": "a", "headline": "Hi", "device": {"screenshot": "a.png", "crop": {}}})",
         "missing x at .device.crop"},
        {R"({"id": "a", "headline": "Hi", "elements": [{"id": "e", "kind": "text"}, {"id": "f"}]})",
         "missing kind at .elements[1]"},
        {R"({"id": "a", "headline": "Hi", "overrides": {"play.phone": {"placements": {"e": {}}}}})",
         "missing x at .overrides.play.phone.placements.e"},
        {R"({"id": "a", "headline": "Hi", "textColors": {"headline": "blue"}})",
         "Invalid color blue. Use #RRGGBB. at .textColors.headline"},
        {R"({"id": "a", "headline": "Hi", "emphasisStyle": "underline"})",
         "Cannot initialize EmphasisStyle from invalid String value underline (use color, "
         "highlight, marker or sticker) at .emphasisStyle"},
        {R"({"id": "a", "headline": "Hi", "textStyles": {"eyebrow": []}})",
         "expected Object at .textStyles.eyebrow"},
    };
    for (const Case& testCase : cases) {
        // Catching by hand makes the message available for the comparison, and a case that decodes
        // by mistake is recorded without stopping the others.
        try {
            decodeJSON<Slide>(testCase.json);
            ADD_FAILURE() << testCase.json << " decoded";
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.summary(), testCase.summary) << testCase.json;
        }
    }
}

}  // namespace
}  // namespace kelto
