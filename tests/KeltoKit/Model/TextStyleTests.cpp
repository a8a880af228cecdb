/*
 * Pins down how a text style moves between JSON and memory. JSON text is decoded into TextStyle or
 * ShadowStyle and then goes one of three ways: written back and compared byte for byte, compared
 * as a value, or refused with an exact error summary. Being present is kept apart from having a
 * value, so an unset field leaves no key while an empty or false one counts as set. The last test
 * ties the listed names to the enumerators.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KeltoKit/Coding/CanonicalJSON.hpp"
#include "KeltoKit/Model/TextStyle.hpp"

#include "TestSupport/FillShapes.hpp"

namespace kelto {
namespace {

// A decoding error is not caught here, so input that should be readable but is refused ends the
// test with the exception.
template <typename T>
std::string rewritten(const std::string& json) {
    return encodeCanonicalJSON(decodeJSON<T>(json), JSONLayout::compact);
}

// Returns the summary of the DecodingError, or the word "decoded" when nothing was thrown, so that
// wrongly accepted input shows up as a mismatch in the comparison.
std::string styleDecodingFailure(const std::string& json) {
    try {
        decodeJSON<TextStyle>(json);
    } catch (const DecodingError& error) {
        return error.summary();
    }
    return "decoded";
}

TEST(TextStyle, EveryFieldSurvivesAReadAndAWrite) {
    // Keys sorted, as the canonical writer prints them, so the input is also
    // the expected output.
    const std::string style =
        R"({"align":"center","color":"#14171D","effect":{"outline":"#FFFFFF","outlineWidth":0.12,)"
        R"("shadow":"#00000080","shadowX":-0.05,"shadowY":0.1},"emphasisStyle":"sticker",)"
        R"("fill":{"angle":170,"linear":["#FFD9C2","#F2A07B"]},"fontFamily":"Anton",)"
        R"("italic":false,"lineHeight":1.05,"mark":{"color":"#C8216A","height":0.6,)"
        R"("offset":-0.1,"opacity":0.5,"padding":0.2,"paper":"#FFFFFF","radius":0.3,)"
        R"("textColor":"#000000","tilt":-2.5},"scale":1.2,"slant":-8,"tracking":0.02,)"
        R"("uppercase":true,"weight":"semibold"})";
    EXPECT_EQ(rewritten<TextStyle>(style), style);

    const std::string shadow = R"({"blur":0.06,"color":"#102030","opacity":0.28,"x":0,"y":0.025})";
    EXPECT_EQ(rewritten<ShadowStyle>(shadow), shadow);
}

TEST(TextStyle, WritesOnlyWhatIsSetAndKeepsNumbersAsRead) {
    struct Case {
        std::string json;
        std::string written;
    };
    // Null reads as absent, and unknown keys are dropped even inside effect, whose object stays as
    // {}. A scale of 9 or a slant of 400 is kept as read, while a fill's dim of 3 is written as 1.
    const std::vector<Case> cases = {
        {"{}", "{}"},
        {R"({"uppercase": null, "scale": 1.2})", R"({"scale":1.2})"},
        {R"({"fontFamily": "Anton", "foo": 1})", R"({"fontFamily":"Anton"})"},
        {R"({"scale": 9, "tracking": -3, "lineHeight": 0, "slant": 400})",
         R"({"lineHeight":0,"scale":9,"slant":400,"tracking":-3})"},
        {R"({"mark": {}})", R"({"mark":{}})"},
        {R"({"effect": {"bogus": 1}})", R"({"effect":{}})"},
        {R"({"fill": {"image": "logo.png", "dim": 3}})",
         R"({"fill":{"dim":1,"image":"logo.png"}})"},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(rewritten<TextStyle>(testCase.json), testCase.written) << testCase.json;
    }
    EXPECT_EQ(rewritten<ShadowStyle>(R"({"opacity": 2, "blur": -1})"),
              R"({"blur":-1,"opacity":2})");
}

TEST(TextStyle, RefusesWrongTypesAndUnlistedNames) {
    struct Case {
        std::string json;
        std::string summary;
    };
    // The path after "at" names the field down to its nesting, as in .mark.opacity; a fault at the
    // root has none. Names are matched with their case, so "Bold" is refused although "bold" is
    // listed.
    const std::vector<Case> cases = {
        {R"({"weight": "thin"})",
         "Cannot initialize FontWeight from invalid String value thin (use regular, medium, "
         "semibold, bold, heavy or black) at .weight"},
        {R"({"weight": "Bold"})",
         "Cannot initialize FontWeight from invalid String value Bold (use regular, medium, "
         "semibold, bold, heavy or black) at .weight"},
        {R"({"emphasisStyle": "underline"})",
         "Cannot initialize EmphasisStyle from invalid String value underline (use color, "
         "highlight, marker or sticker) at .emphasisStyle"},
        {R"({"align": "justify"})",
         "Cannot initialize TextAlign from invalid String value justify (use left, center or "
         "right) at .align"},
        {R"({"scale": "1.2"})", "expected Double at .scale"},
        {R"({"uppercase": 1})", "expected Bool at .uppercase"},
        {R"({"fontFamily": ["Anton"]})", "expected String at .fontFamily"},
        {R"({"color": "red"})", "Invalid color red. Use #RRGGBB. at .color"},
        {R"({"fill": "red"})", "Invalid color red. " + testing::fillShapes + " at .fill"},
        {R"({"mark": {"opacity": "half"}})", "expected Double at .mark.opacity"},
        {R"({"effect": {"shadow": "#0000"}})",
         "Invalid color #0000. Use #RRGGBB. at .effect.shadow"},
        {R"({"mark": true})", "expected Object at .mark"},
        {"[]", "expected Object"},
        // Declaration order decides, not the order of the keys: weight comes
        // before color in the record although "color" sorts first.
        {R"({"color": "red", "weight": "thin"})",
         "Cannot initialize FontWeight from invalid String value thin (use regular, medium, "
         "semibold, bold, heavy or black) at .weight"},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(styleDecodingFailure(testCase.json), testCase.summary) << testCase.json;
    }
    // The counterpart to the refusals: a listed name in its exact spelling decodes.
    EXPECT_EQ(decodeJSON<TextStyle>(R"({"weight": "bold"})").weight, FontWeight::bold);
}

TEST(TextStyle, EmptinessAndEqualityCountPresence) {
    EXPECT_TRUE(decodeJSON<TextStyle>("{}").isEmpty());
    EXPECT_EQ(decodeJSON<TextStyle>("{}"), TextStyle{});
    // An empty string, an empty object and false are values that were set, so none of them leaves
    // the style empty.
    EXPECT_FALSE(decodeJSON<TextStyle>(R"({"fontFamily": ""})").isEmpty());
    EXPECT_FALSE(decodeJSON<TextStyle>(R"({"mark": {}})").isEmpty());
    EXPECT_FALSE((TextStyle{.effect = TextEffect{}}).isEmpty());
    EXPECT_FALSE((TextStyle{.uppercase = false}).isEmpty());

    EXPECT_NE((TextStyle{.tracking = 0.01}), TextStyle{});
    // Numbers compare exactly, with no tolerance: 0.1 and 0.10000001 are different styles.
    EXPECT_NE((TextStyle{.tracking = 0.1}), (TextStyle{.tracking = 0.10000001}));
    EXPECT_NE((TextStyle{.mark = MarkStyle{.opacity = 1}}), (TextStyle{.mark = MarkStyle{}}));
    // #FF0000 becomes the components 1, 0, 0 with an alpha of 1, and the order of the keys in the
    // JSON has no effect on equality.
    EXPECT_EQ((TextStyle{.scale = 2, .fill = Fill{Fill::Solid{{1, 0, 0, 1}}}}),
              decodeJSON<TextStyle>(R"({"fill": "#FF0000", "scale": 2})"));
}

TEST(TextStyle, WeightsAndEmphasisStylesAreListedInOrder) {
    const std::vector<std::string> weights = {"regular", "medium", "semibold",
                                              "bold",    "heavy",  "black"};
    // Stops here on a different count, since the loop indexes both lists by the same position.
    ASSERT_EQ(EnumNames<FontWeight>::values.size(), weights.size());
    for (std::size_t index = 0; index < weights.size(); ++index) {
        EXPECT_EQ(EnumNames<FontWeight>::values[index].second, weights[index]);
        // The enumerator's number must equal its place in the list, so regular is 0 and black is
        // 5; reordering either one alone fails here.
        EXPECT_EQ(static_cast<std::size_t>(EnumNames<FontWeight>::values[index].first), index);
    }
    const std::vector<std::string> emphasis = {"color", "highlight", "marker", "sticker"};
    ASSERT_EQ(EnumNames<EmphasisStyle>::values.size(), emphasis.size());
    for (std::size_t index = 0; index < emphasis.size(); ++index) {
        EXPECT_EQ(EnumNames<EmphasisStyle>::values[index].second, emphasis[index]);
    }
}

}  // namespace
}  // namespace kelto
