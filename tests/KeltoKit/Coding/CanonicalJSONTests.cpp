/*
 * Pins the exact text canonicalJSON writes, since equal values have to give equal bytes. Values
 * are given directly or read with parseJSON, written in the indented or compact layout, and
 * compared as whole strings; some are read back as well, to show that the text keeps the value.
 */
#include "KeltoKit/Coding/CanonicalJSON.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "KeltoKit/Platform/KeltoError.hpp"

namespace kelto {
namespace {

TEST(CanonicalJSON, WritesNumbersInTheirShortestExactForm) {
    const std::vector<std::pair<double, std::string>> cases = {
        {1.0, "1"},
        {-0.0, "0"},
        {180.0, "180"},
        {-42.0, "-42"},
        {0.1, "0.1"},
        {0.86, "0.86"},
        {1.0 / 3.0, "0.3333333333333333"},
        {1e21, "1e+21"},
        {9007199254740994.0, "9007199254740994"},  // 2^53 + 2: beyond the exact integers
        {5e-324, "5e-324"},
    };
    for (const auto& [number, text] : cases) {
        EXPECT_EQ(formatJSONNumber(number), text);
        EXPECT_EQ(canonicalJSON(number), text + "\n");
        // Writing drops the sign of zero, yet -0.0 passes here because it compares equal to 0.0.
        EXPECT_EQ(parseJSON(text).get<double>(), number) << text;
    }
}

TEST(CanonicalJSON, SortsKeysAtEveryDepthAndIndentsByTwo) {
    const nlohmann::json tree = parseJSON(
        R"({"zeta": {"b": [1, {"y": null, "x": true}], "a": "A"}, "alpha": [], "mid": {},
            "\u00e9": 1, "Z": 2})");
    // Keys sort by character code, not by alphabet: 'Z' (0x5A) comes before 'a' (0x61), and 'é'
    // (0xE9) follows "zeta". Array elements keep their order, and empty containers stay on one
    // line.
    EXPECT_EQ(canonicalJSON(tree),
              "{\n"
              "  \"Z\": 2,\n"
              "  \"alpha\": [],\n"
              "  \"mid\": {},\n"
              "  \"zeta\": {\n"
              "    \"a\": \"A\",\n"
              "    \"b\": [\n"
              "      1,\n"
              "      {\n"
              "        \"x\": true,\n"
              "        \"y\": null\n"
              "      }\n"
              "    ]\n"
              "  },\n"
              "  \"\u00e9\": 1\n"
              "}\n");
}

TEST(CanonicalJSON, CompactLayoutHasNoWhitespace) {
    const nlohmann::json tree = parseJSON(R"({"b": [1.0, {"d": "x y", "c": []}], "a": {}})");
    // Unlike the indented layout, this one ends without a newline; the space inside "x y" is data
    // and stays.
    EXPECT_EQ(canonicalJSON(tree, JSONLayout::compact), R"({"a":{},"b":[1,{"c":[],"d":"x y"}]})");
}

TEST(CanonicalJSON, EscapesOnlyWhatJSONRequires) {
    const nlohmann::json text = "captures/{locale}/home.png \"q\" \\ \n\t\x01 Gr\u00FC\u00DFe \U0001F600";
    EXPECT_EQ(canonicalJSON(text),
              "\"captures/{locale}/home.png \\\"q\\\" \\\\ \\n\\t\\u0001 Gr\u00FC\u00DFe "
              "\U0001F600\"\n");
}

TEST(CanonicalJSON, SameValueSameBytesAndReadWriteIsIdentity) {
    const std::string first = canonicalJSON(parseJSON(R"({"b": [1.5, 2.0, "x/y"], "a": {"c": -0.0}})"));
    const std::string second = canonicalJSON(parseJSON(R"({"a":{"c":0},"b":[1.5,2,"x/y"]})"));
    EXPECT_EQ(first, second);
    EXPECT_EQ(canonicalJSON(parseJSON(first)), first);
    EXPECT_EQ(first.back(), '\n');
    EXPECT_NE(first[first.size() - 2], '\n');
}

TEST(CanonicalJSON, RefusesWhatJSONCannotCarry) {
    // 0xC3 opens a two-byte UTF-8 sequence, and here the second byte is absent.
    EXPECT_THROW(canonicalJSON(std::string("bad \xC3")), KeltoError);
    EXPECT_THROW(canonicalJSON(nlohmann::json{{std::string("\xFF"), 1}}), KeltoError);
    // Left to itself, nlohmann's dump would write NaN and infinity as null, silently changing the
    // value.
    EXPECT_THROW(canonicalJSON(std::numeric_limits<double>::quiet_NaN()), KeltoError);
    EXPECT_THROW(canonicalJSON(std::numeric_limits<double>::infinity()), KeltoError);
}

}  // namespace
}  // namespace kelto
