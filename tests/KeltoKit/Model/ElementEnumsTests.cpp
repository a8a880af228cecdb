/*
 * Checks that the enums of the element model match their JSON names in both directions and reject
 * near misses. The name tables in EnumNames drive the round trips, and their order and length are
 * fixed separately, since the error messages list the accepted names in that order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KeltoKit/Coding/CanonicalJSON.hpp"
#include "KeltoKit/Model/ElementEnums.hpp"

namespace kelto {
namespace {

// Gives the error's summary, or "decoded" when nothing was thrown, so a value wrongly accepted
// shows up as a plain text mismatch in the caller.
template <typename E>
std::string enumDecodingFailure(const std::string& json) {
    try {
        decodeJSON<E>(json);
    } catch (const DecodingError& error) {
        return error.summary();
    }
    return "decoded";
}

// Walks the name table itself, so a case added there is covered without a change here. Adding the
// quotes by hand works as long as a name has no character that JSON escapes.
template <typename E>
void expectEveryNameRoundTrips() {
    for (const auto& [value, name] : EnumNames<E>::values) {
        const std::string json = "\"" + std::string(name) + "\"";
        EXPECT_EQ(decodeJSON<E>(json), value) << name;
        EXPECT_EQ(encodeCanonicalJSON(value, JSONLayout::compact), json);
    }
}

TEST(ElementEnums, EveryCaseReadsAndWritesItsOwnName) {
    expectEveryNameRoundTrips<TextRole>();
    expectEveryNameRoundTrips<TextAlign>();
    expectEveryNameRoundTrips<ShapeKind>();
    expectEveryNameRoundTrips<BlendMode>();
    // The loops take their expected names from the table, so a wrong spelling there would pass
    // them; these two names are written out independently.
    EXPECT_EQ(enumValue<ShapeKind>("rounded-rectangle"), ShapeKind::roundedRectangle);
    EXPECT_EQ(enumName(BlendMode::softLight), "soft-light");
}

TEST(ElementEnums, CasesAreListedInOrder) {
    const auto& blendModes = EnumNames<BlendMode>::values;
    // ASSERT ends the test on a wrong size, before front() and back() could be called on an empty
    // table.
    ASSERT_EQ(blendModes.size(), 12u);
    EXPECT_EQ(blendModes.front().second, "normal");
    EXPECT_EQ(blendModes.back().second, "exclusion");
    // A name's position must equal the enum's numeric value: normal is 0 and exclusion is 11.
    for (std::size_t index = 0; index < blendModes.size(); ++index) {
        EXPECT_EQ(static_cast<std::size_t>(blendModes[index].first), index);
    }
    const auto& shapes = EnumNames<ShapeKind>::values;
    ASSERT_EQ(shapes.size(), 6u);
    EXPECT_EQ(shapes.front().second, "rectangle");
    EXPECT_EQ(shapes.back().second, "path");
    EXPECT_EQ(EnumNames<TextRole>::values.size(), 4u);
    EXPECT_EQ(EnumNames<TextAlign>::values.size(), 3u);
}

// Names are neither trimmed nor folded in case. An empty string leaves two spaces in the message,
// and a number fails earlier, as a wrong type.
TEST(ElementEnums, NamesMatchExactly) {
    EXPECT_EQ(
        enumDecodingFailure<TextAlign>(R"("Center")"),
        "Cannot initialize TextAlign from invalid String value Center (use left, center or right)");
    EXPECT_EQ(enumDecodingFailure<TextAlign>(R"("")"),
              "Cannot initialize TextAlign from invalid String value  (use left, center or right)");
    EXPECT_EQ(enumDecodingFailure<TextAlign>(R"("justified")"),
              "Cannot initialize TextAlign from invalid String value justified (use left, center "
              "or right)");
    EXPECT_EQ(enumDecodingFailure<TextAlign>("1"), "expected String");
    EXPECT_EQ(enumDecodingFailure<TextRole>(R"(" headline")"),
              "Cannot initialize TextRole from invalid String value  headline (use eyebrow, "
              "headline, subhead or caption)");
    for (const char* name : {"roundedRectangle", "rounded_rectangle", "RoundedRectangle"}) {
        EXPECT_EQ(enumValue<ShapeKind>(name), std::nullopt) << name;
    }
    for (const char* name :
         {"colorDodge", "colordodge", "color_dodge", "softLight", "hardlight", "Color-Burn"}) {
        EXPECT_EQ(enumValue<BlendMode>(name), std::nullopt) << name;
    }
    EXPECT_EQ(enumDecodingFailure<BlendMode>(R"("colorDodge")"),
              "Cannot initialize BlendMode from invalid String value colorDodge (use normal, "
              "multiply, screen, overlay, darken, lighten, color-dodge, color-burn, soft-light, "
              "hard-light, difference or exclusion)");
}

}  // namespace
}  // namespace kelto
