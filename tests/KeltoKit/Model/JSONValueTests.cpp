/*
 * Decodes short JSON texts into JSONValue trees and Variant records and checks equality, canonical
 * text and the errors thrown on bad input. The round trip compares two decoded trees, so it
 * depends on the equality rules that the first test fixes.
 */
#include "KeltoKit/Model/JSONValue.hpp"

#include <gtest/gtest.h>

#include "KeltoKit/Coding/CanonicalJSON.hpp"
#include "KeltoKit/Model/Variant.hpp"

namespace kelto {
namespace {

JSONValue read(const std::string& json) { return decodeJSON<JSONValue>(json); }

TEST(JSONValue, EqualityFollowsJSONMeaning) {
    struct Case {
        std::string left;
        std::string right;
        bool equal;
    };
    // Numbers compare by value, so 1 equals 1.0 and 0 equals -0.0, but neither true nor the string
    // "1" equals 1. Member order is ignored in objects and counts in arrays, and a member holding
    // null differs from an absent one.
    const std::vector<Case> cases = {
        {"1", "1.0", true},
        {"1", "true", false},
        {"1", "\"1\"", false},
        {"0", "-0.0", true},
        {"{}", "[]", false},
        {"{}", "null", false},
        {R"({"a": 1, "b": 2})", R"({"b": 2, "a": 1})", true},
        {R"({"a": 1})", R"({"a": 1, "b": null})", false},
        {"[1, 2]", "[2, 1]", false},
        {"null", "null", true},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(read(testCase.left) == read(testCase.right), testCase.equal)
            << testCase.left << " vs " << testCase.right;
    }
}

TEST(JSONValue, DeepTreeSurvivesReadingAndWriting) {
    const std::string text =
        R"({"slides": [{"elements": [[1, 2.5, "x"], {"e": []}, {}]}, null, true], "n": -3})";
    const JSONValue value = read(text);
    const std::string written = encodeCanonicalJSON(value);
    EXPECT_EQ(read(written), value);
    EXPECT_NE(written.find("\"e\": []"), std::string::npos);
    EXPECT_NE(written.find("{}"), std::string::npos);
}

TEST(JSONValue, SixHundredLevelsFailCleanly) {
    // The brackets balance, so this is well-formed JSON and depth alone makes it fail.
    const std::string deep = std::string(600, '[') + std::string(600, ']');
    EXPECT_THROW(read(deep), DecodingError);
}

TEST(Variant, NameIsOptionalAndPatchIsRequired) {
    const Variant plain = decodeJSON<Variant>(R"({"id": "bold", "patch": {"x": 1}})");
    EXPECT_EQ(plain.name, std::nullopt);
    EXPECT_EQ(encodeCanonicalJSON(plain), "{\n  \"id\": \"bold\",\n  \"patch\": {\n    \"x\": 1\n  }\n}\n");

    // A null name reads like an absent one, whereas a null patch is a real value: it decodes and
    // is written back as null.
    EXPECT_EQ(decodeJSON<Variant>(R"({"id": "a", "name": null, "patch": []})").name,
              std::nullopt);

    const Variant nullPatch = decodeJSON<Variant>(R"({"id": "a", "name": "A", "patch": null})");
    EXPECT_TRUE(nullPatch.patch.isNull());
    EXPECT_EQ(encodeCanonicalJSON(nullPatch),
              "{\n  \"id\": \"a\",\n  \"name\": \"A\",\n  \"patch\": null\n}\n");

    try {
        decodeJSON<Variant>(R"({"id": "a"})");
        FAIL() << "decoded";
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.summary(), "missing patch");
    }
}

}  // namespace
}  // namespace kelto
