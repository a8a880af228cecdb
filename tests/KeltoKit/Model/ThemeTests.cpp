/*
 * Checks the theme's JSON form against one fixed text, the compact encoding of Theme::kelto().
 * Tests start from that text, change a member of the parsed tree and decode the result; what comes
 * out is either written back and compared with the input or, for a refusal, compared as an error
 * summary. Optional members may be absent, required ones may not, and unknown ones disappear on
 * writing.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

#include "KeltoKit/Coding/CanonicalJSON.hpp"
#include "KeltoKit/Model/Theme.hpp"

#include "TestSupport/FillShapes.hpp"

namespace kelto {
namespace {

using testing::fillShapes;

// Keys are sorted and no optional member appears, because the default theme sets none; the text
// has to match the encoder's compact output byte for byte.
const std::string keltoJSON =
    R"({"accent":"#C8216A","background":"#EEF0F3","foreground":"#14171D","headlineWeight":"heavy",)"
    R"("invertedBackground":"#14171D","invertedForeground":"#EEF0F3","muted":"#4A515E"})";

// The default theme with one member replaced, added or (for null) removed.
nlohmann::json keltoWith(const std::string& key, const nlohmann::json& value) {
    // Parsed anew on each call, so one case's change cannot reach the next.
    nlohmann::json tree = nlohmann::json::parse(keltoJSON);
    // Null stands for removal, so a member holding JSON null cannot be made this way; erasing a
    // key that is absent does nothing.
    if (value.is_null()) {
        tree.erase(key);
    } else {
        tree[key] = value;
    }
    return tree;
}

Theme decode(const nlohmann::json& tree) {
    return Decoder(tree).decode<Theme>();
}

// Gives "decoded" when no DecodingError comes, which matches no expected summary and so fails the
// comparison.
std::string decodingFailure(const nlohmann::json& tree) {
    try {
        decode(tree);
    } catch (const DecodingError& error) {
        return error.summary();
    }
    return "decoded";
}

TEST(Theme, KeltoWritesItsFixedBytesAndReadsBackEqual) {
    const Theme kelto = Theme::kelto();
    EXPECT_EQ(encodeCanonicalJSON(kelto, JSONLayout::compact), keltoJSON);
    EXPECT_EQ(decodeJSON<Theme>(keltoJSON), kelto);
    EXPECT_EQ(kelto.fontFamily, std::nullopt);
    EXPECT_EQ(kelto.emphasisStyle, std::nullopt);
    EXPECT_EQ(kelto.textStyles, std::nullopt);
    // These colours are plain RGBColor values, and the six-digit form in the text leaves their
    // alpha at 1.
    for (const RGBColor& color :
         {kelto.foreground, kelto.invertedForeground, kelto.accent, kelto.muted}) {
        EXPECT_EQ(color.a, 1);
    }
    // Each use is a copy: changing one leaves the shared default alone.
    Theme changed = Theme::kelto();
    changed.accent = RGBColor{0, 0, 0, 1};
    EXPECT_EQ(Theme::kelto(), kelto);
}

TEST(Theme, OptionalMembersAreKeptAndUnknownOnesDropped) {
    struct Case {
        std::string key;
        nlohmann::json value;
        bool kept;
    };
    // nlohmann::json turns a braced list of pairs that start with a string into an object and
    // other lists into arrays, so the background here is an object whose linear holds an array of
    // two colours.
    const std::vector<Case> cases = {
        {"fontFamily", "Anton", true},
        {"emphasisStyle", "sticker", true},
        {"headlineWeight", "black", true},
        {"background", {{"linear", {"#FFD9C2", "#F2A07B"}}, {"angle", 170}}, true},
        {"textStyles", nlohmann::json::object(), true},
        // Keys the layout never reads are kept all the same.
        {"textStyles",
         {{"title", {{"scale", 2}}}, {"headline", {{"mark", nlohmann::json::object()}}}},
         true},
        {"schemaVersion", 3, false},
    };
    const nlohmann::json kelto = parseJSON(keltoJSON);
    for (const Case& testCase : cases) {
        const nlohmann::json input = keltoWith(testCase.key, testCase.value);
        // Both sides are compared as parsed trees, so key order and layout do not matter. A
        // dropped key must leave exactly the default theme.
        const nlohmann::json written = parseJSON(encodeCanonicalJSON(decode(input)));
        EXPECT_EQ(written, testCase.kept ? input : kelto) << testCase.key;
    }
    // An empty textStyles object decodes to an empty map, which is not the same as the absent
    // member's nullopt.
    EXPECT_EQ(decode(keltoWith("textStyles", nlohmann::json::object())).textStyles,
              (std::map<std::string, TextStyle>{}));
    EXPECT_EQ(decode(keltoWith("fontFamily", nullptr)), Theme::kelto());
}

TEST(Theme, ReportsTheFirstBadMemberWithItsPath) {
    struct Case {
        std::string key;
        nlohmann::json value;
        std::string summary;
    };
    // A null value removes the member through keltoWith, which gives the "missing" summaries. A
    // background allows several shapes and lists them in its error, but a colour inside its linear
    // list must be #RRGGBB and is reported with its index, as in .background.linear[0].
    const std::vector<Case> cases = {
        {"background", "red", "Invalid color red. " + fillShapes + " at .background"},
        {"background", "#fff", "Invalid color #fff. " + fillShapes + " at .background"},
        {"background", 5, fillShapes + " at .background"},
        {"background", nlohmann::json::object(), "missing linear at .background"},
        {"background",
         {{"linear", {"#FFD9C2"}}},
         "A linear fill needs at least 2 colors. at .background.linear"},
        {"background",
         {{"radial", {"#000000", "#FFFFFF"}}, {"center", {0.5}}},
         "center is [x, y]. at .background.center"},
        {"background",
         {{"linear", {"#FFF", "#000000"}}},
         "Invalid color #FFF. Use #RRGGBB. at .background.linear[0]"},
        {"accent", " #12", "Invalid color  #12. Use #RRGGBB. at .accent"},
        {"accent", 12, "expected String at .accent"},
        {"headlineWeight", "Heavy",
         "Cannot initialize FontWeight from invalid String value Heavy (use regular, medium, "
         "semibold, bold, heavy or black) at .headlineWeight"},
        {"headlineWeight", "thin",
         "Cannot initialize FontWeight from invalid String value thin (use regular, medium, "
         "semibold, bold, heavy or black) at .headlineWeight"},
        {"emphasisStyle", "underline",
         "Cannot initialize EmphasisStyle from invalid String value underline (use color, "
         "highlight, marker or sticker) at .emphasisStyle"},
        {"textStyles",
         {{"headline", {{"weight", "thin"}}}},
         "Cannot initialize FontWeight from invalid String value thin (use regular, medium, "
         "semibold, bold, heavy or black) at "
         ".textStyles.headline.weight"},
        {"textStyles", {{"headline", 1}}, "expected Object at .textStyles.headline"},
        {"textStyles", nlohmann::json::array(), "expected Object at .textStyles"},
        {"headlineWeight", nullptr, "missing headlineWeight"},
        {"muted", nullptr, "missing muted"},
        {"invertedBackground", nullptr, "missing invertedBackground"},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(decodingFailure(keltoWith(testCase.key, testCase.value)), testCase.summary)
            << testCase.key;
    }

    // Set directly, because keltoWith would remove the key: a required member that is null has
    // another message than one that is absent.
    nlohmann::json nullWeight = parseJSON(keltoJSON);
    nullWeight["headlineWeight"] = nullptr;
    EXPECT_EQ(decodingFailure(nullWeight),
              "Expected String value but found null instead. at .headlineWeight");
    EXPECT_EQ(decodingFailure(parseJSON("[]")), "expected Object");

    // Declaration order decides: background is read before accent, although
    // "accent" sorts first.
    nlohmann::json twoFaults = keltoWith("accent", "red");
    twoFaults["background"] = "blue";
    EXPECT_EQ(decodingFailure(twoFaults), "Invalid color blue. " + fillShapes + " at .background");
}

}  // namespace
}  // namespace kelto
