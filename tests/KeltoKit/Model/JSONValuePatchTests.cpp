/*
 * Tests patches between JSON trees: patch() works out what turns one tree into another, and
 * merged() applies such a patch. Both take the same set of keyed names, which decides where arrays
 * are handled item by item. Differences are found first and then applied again, so the two are
 * held to be inverse; a second table feeds hand-written patches to merged() alone. The last test
 * covers turning C++ values into trees and back.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "KeltoKit/Model/JSONValue.hpp"
#include "KeltoKit/Model/ProjectFixtures.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"

namespace kelto {
namespace {

// Arrays under these names are patched as maps from item id to change. The name alone is not
// enough: an object found under one of them is patched as an ordinary object.
const JSONValue::KeyedNames keyed{"slides", "spreads", "creatives", "elements"};

using testing::json;
using testing::text;

TEST(JSONValuePatch, DiffGivesTheSmallestPatchThatApplies) {
    struct Case {
        std::string name;
        std::string old;
        std::string target;
        std::string patch;  // empty: no patch
    };
    // A keyed array is sent item by item only if merging gives back the same order. New items are
    // appended by ascending id, so adding b then c works as a map, while c then b would come back
    // as b, c and needs the whole array. Moves and insertions in front need it too, as do items
    // with a missing or repeated id, which cannot be addressed one by one. Other arrays are
    // replaced whole, and a removed member or item becomes null.
    const std::vector<Case> cases = {
        {"equal, 1.0 against 1", R"({"a": 1.0, "b": [1]})", R"({"b": [1.0], "a": 1})", ""},
        {"changed member", R"({"a": 1, "b": {"c": 1, "d": 2}})",
         R"({"a": 1, "b": {"c": 1, "d": 3}})", R"({"b":{"d":3}})"},
        {"cleared optional", R"({"a": 1, "s": "x"})", R"({"a": 1})", R"({"s":null})"},
        {"string becomes object", R"({"f": "#FFFFFF"})", R"({"f": {"linear": ["#FFFFFF"]}})",
         R"({"f":{"linear":["#FFFFFF"]}})"},
        {"two slides deleted", R"({"slides": [{"id": "a"}, {"id": "b"}, {"id": "c"}]})",
         R"({"slides": [{"id": "b"}]})", R"({"slides":{"a":null,"c":null}})"},
        {"one slide appended", R"({"slides": [{"id": "a"}]})",
         R"({"slides": [{"id": "a"}, {"id": "c", "x": 1}]})",
         R"({"slides":{"c":{"id":"c","x":1}}})"},
        {"two appended in ascending order", R"({"slides": [{"id": "a"}]})",
         R"({"slides": [{"id": "a"}, {"id": "b"}, {"id": "c"}]})",
         R"({"slides":{"b":{"id":"b"},"c":{"id":"c"}}})"},
        {"two appended in descending order", R"({"slides": [{"id": "a"}]})",
         R"({"slides": [{"id": "a"}, {"id": "c"}, {"id": "b"}]})",
         R"({"slides":[{"id":"a"},{"id":"c"},{"id":"b"}]})"},
        {"moved", R"({"slides": [{"id": "a"}, {"id": "b"}]})",
         R"({"slides": [{"id": "b"}, {"id": "a"}]})", R"({"slides":[{"id":"b"},{"id":"a"}]})"},
        {"inserted before", R"({"slides": [{"id": "b"}]})",
         R"({"slides": [{"id": "a"}, {"id": "b"}]})", R"({"slides":[{"id":"a"},{"id":"b"}]})"},
        {"item without id", R"({"slides": [{"id": "a"}, {"x": 1}]})",
         R"({"slides": [{"id": "a", "v": 2}, {"x": 1}]})",
         R"({"slides":[{"id":"a","v":2},{"x":1}]})"},
        {"repeated id", R"({"slides": [{"id": "a"}, {"id": "a"}]})",
         R"({"slides": [{"id": "a", "v": 1}, {"id": "a"}]})",
         R"({"slides":[{"id":"a","v":1},{"id":"a"}]})"},
        {"spread's slide list", R"({"spreads": [{"id": "p", "slides": ["a", "b"]}]})",
         R"({"spreads": [{"id": "p", "slides": ["a", "b", "c"]}]})",
         R"({"spreads":{"p":{"slides":["a","b","c"]}}})"},
        {"first element of a slide", R"({"slides": [{"id": "a"}]})",
         R"({"slides": [{"id": "a", "elements": [{"id": "e", "kind": "text"}]}]})",
         R"({"slides":{"a":{"elements":[{"id":"e","kind":"text"}]}}})"},
        {"element changed",
         R"({"slides": [{"id": "a", "elements": [{"id": "e", "kind": "text", "z": 1}]}]})",
         R"({"slides": [{"id": "a", "elements": [{"id": "e", "kind": "image", "z": 1}]}]})",
         R"({"slides":{"a":{"elements":{"e":{"kind":"image"}}}}})"},
        {"element deleted", R"({"slides": [{"id": "a", "elements": [{"id": "e"}, {"id": "f"}]}]})",
         R"({"slides": [{"id": "a", "elements": [{"id": "f"}]}]})",
         R"({"slides":{"a":{"elements":{"e":null}}}})"},
        {"plain arrays whole", R"({"locales": ["en-US"], "targets": ["a", "b"]})",
         R"({"locales": ["en-US", "de-DE"], "targets": ["a", "b"]})",
         R"({"locales":["en-US","de-DE"]})"},
        {"map of tracks by track", R"({"tracks": {"a": [{"t": 0}], "b": [{"t": 1}]}})",
         R"({"tracks": {"a": [{"t": 0}], "b": [{"t": 2}]}})", R"({"tracks":{"b":[{"t":2}]}})"},
        {"keyed name holding an object", R"({"elements": {"a": "fade", "b": "cut"}})",
         R"({"elements": {"a": "zoom", "b": "cut"}})", R"({"elements":{"a":"zoom"}})"},
        {"keyed name holding a new object", R"({"transition": {"style": "rise"}})",
         R"({"transition": {"style": "rise", "elements": {"a": "fade"}}})",
         R"({"transition":{"elements":{"a":"fade"}}})"},
        {"not objects", R"("x")", "3", "3"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const JSONValue old = json(testCase.old);
        const JSONValue target = json(testCase.target);
        const auto patch = old.patch(target, keyed);
        if (testCase.patch.empty()) {
            // The message after << is evaluated only if the check fails, so an empty patch is not
            // dereferenced here.
            EXPECT_FALSE(patch.has_value()) << text(*patch);
            continue;
        }
        // ASSERT leaves the test before the lines below could read an empty optional; the rows
        // after this one are then not run.
        ASSERT_TRUE(patch.has_value());
        EXPECT_EQ(text(*patch), testCase.patch);
        // A small patch is worth nothing if it loses data, so applying it to the old tree must
        // give the target exactly.
        EXPECT_EQ(text(old.merged(*patch, keyed)), text(target));
    }
}

TEST(JSONValuePatch, ApplyFollowsThePatchFormat) {
    struct Case {
        std::string name;
        std::string target;
        std::string patch;
        std::string result;
    };
    // The member name decides an item's id, so "n" wins over the "other" inside the value. A
    // change that is not an object replaces the item, as 5 does for b, and a repeated id is
    // changed or removed wherever it occurs. An absent keyed member becomes an array when its
    // entries are objects, but stays a map when they are strings such as "fade". An object put
    // where there was none keeps its nulls, unlike in JSON Merge Patch, where they would be
    // dropped.
    const std::vector<Case> cases = {
        {"whole replacement at the top", "[1]", "[2]", "[2]"},
        {"null under an absent member", R"({"a": 1})", R"({"b": null})", R"({"a":1})"},
        {"whole array under a keyed name", R"({"slides": [{"id": "a"}]})",
         R"({"slides": [{"id": "b"}]})", R"({"slides":[{"id":"b"}]})"},
        {"new item takes its id from the member name", R"({"slides": [{"id": "a"}]})",
         R"({"slides": {"n": {"id": "other", "v": 1}}})",
         R"({"slides":[{"id":"a"},{"id":"n","v":1}]})"},
        {"new items in ascending id order", R"({"slides": [{"id": "c"}]})",
         R"({"slides": {"b": {}, "a": {}}})", R"({"slides":[{"id":"c"},{"id":"a"},{"id":"b"}]})"},
        {"null under an unknown id", R"({"slides": [{"id": "a"}]})", R"({"slides": {"x": null}})",
         R"({"slides":[{"id":"a"}]})"},
        {"items patched by id, others in place",
         R"({"slides": [{"id": "a", "v": 1}, 7, {"id": "b"}, {}]})",
         R"({"slides": {"a": {"v": 2}, "b": 5}})", R"({"slides":[{"id":"a","v":2},7,5,{}]})"},
        {"one id twice: both patched", R"({"slides": [{"id": "a", "v": 1}, {"id": "a", "v": 2}]})",
         R"({"slides": {"a": {"v": 3}}})", R"({"slides":[{"id":"a","v":3},{"id":"a","v":3}]})"},
        {"one id twice: both removed", R"({"slides": [{"id": "a"}, {"id": "b"}, {"id": "a"}]})",
         R"({"slides": {"a": null}})", R"({"slides":[{"id":"b"}]})"},
        {"first elements of a slide", R"({"slides": [{"id": "a"}]})",
         R"({"slides": {"a": {"elements": {"e": {"kind": "text"}}}}})",
         R"({"slides":[{"elements":[{"id":"e","kind":"text"}],"id":"a"}]})"},
        {"object added whole keeps its nulls", R"({"x": 1})",
         R"({"x": {"a": null}, "y": {"b": null}})", R"({"x":{"a":null},"y":{"b":null}})"},
        {"keyed name over an object patches the object",
         R"({"elements": {"a": "fade", "b": "cut"}})", R"({"elements": {"a": "zoom", "c": null}})",
         R"({"elements":{"a":"zoom","b":"cut"}})"},
        {"keyed name, absent, given a map of styles", R"({"style": "rise"})",
         R"({"elements": {"a": "fade"}})", R"({"elements":{"a":"fade"},"style":"rise"})"},
        {"keyed name over a string", R"({"elements": "x"})", R"({"elements": {"a": {}}})",
         R"({"elements":{"a":{}}})"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(text(json(testCase.target).merged(json(testCase.patch), keyed)), testCase.result);
    }
}

// A transition's styles per element sit under the keyed name "elements" but
// are a map: a change of one style must keep the others, and styles added
// where there were none must stay a map that decodes.
TEST(JSONValuePatch, TransitionStylesUnderAKeyedNameStayAMap) {
    // The name elements occurs twice here: as an array of items under the creative and as a map of
    // styles under the transition. The patch must treat them differently in one pass.
    const JSONValue base = json(
        R"({"creatives": [{"id": "c", "elements": [{"id": "badge"}],
            "motion": {"transition": {"elements": {"badge": "cut", "device": "zoom"}}}}]})");
    const JSONValue look = json(
        R"({"creatives": [{"id": "c", "elements": [{"id": "badge"}],
            "motion": {"transition": {"elements": {"badge": "fade", "device": "zoom"}}}}]})");
    const auto patch = base.patch(look, keyed);
    ASSERT_TRUE(patch.has_value());
    EXPECT_EQ(text(*patch),
              R"({"creatives":{"c":{"motion":{"transition":{"elements":{"badge":"fade"}}}}}})");
    EXPECT_EQ(text(base.merged(*patch, keyed)), text(look));

    // Neither elements member exists in this tree, so both have to be added, one as a list and one
    // as a map. Comparing the merged text with look shows whether either took the wrong form.
    const JSONValue bare = json(R"({"creatives": [{"id": "c", "motion": {"transition": {}}}]})");
    const auto added = bare.patch(look, keyed);
    ASSERT_TRUE(added.has_value());
    EXPECT_EQ(text(bare.merged(*added, keyed)), text(look));
}

TEST(JSONValuePatch, RecordTreesRejectNumbersJSONCannotCarry) {
    EXPECT_EQ(JSONValue::encoding(std::vector<double>{1, 2.5}), json("[1, 2.5]"));
    try {
        // JSON has no way to write infinity, so encoding must throw instead of producing a tree
        // that cannot be saved.
        JSONValue::encoding(std::vector<double>{1, std::numeric_limits<double>::infinity()});
        // FAIL returns from the test at once, and the catch below does not see it because it
        // handles exceptions of type KeltoError.
        FAIL() << "encoded";
    } catch (const KeltoError& error) {
        EXPECT_EQ(error.kind(), KeltoError::Kind::invalid);
    }
    // A number written with a fraction of zero still decodes as an int.
    EXPECT_EQ(json("[300.0]").decode<std::vector<int>>(), std::vector<int>{300});
}

}  // namespace
}  // namespace kelto
