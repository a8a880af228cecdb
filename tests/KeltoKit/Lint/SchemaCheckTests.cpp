/*
 * Checks the search for keys in project JSON that Kelto doesn't know, which are ignored on loading
 * and may be misspellings. A checker for a project, slide, creative, patch, spread or theme walks
 * a JSON tree and returns findings, each with the path of the object, the key and perhaps a
 * suggestion. The suggestions for misspellings rest on distance and nearest, which are tested by
 * themselves. The remaining tests cover the wording of messages, reading from files, and calls
 * from several threads.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "KeltoKit/Lint/SchemaCheck.hpp"
#include "KeltoKit/Lint/SchemaTables.hpp"

#include "TestSupport/TemporaryFolder.hpp"
#include "TestSupport/TestPaths.hpp"

namespace kelto::SchemaCheck {

// GoogleTest finds this by argument-dependent lookup when a comparison fails. It has to stay
// outside the unnamed namespace below, where that lookup wouldn't see it.
void PrintTo(const Finding& finding, std::ostream* stream) {
    *stream << "{" << finding.path << " | " << finding.key << " | "
            << finding.suggestion.value_or("(none)") << "}";
}

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using Checker = std::function<std::vector<Finding>(const nlohmann::json&)>;

// What x on an element suggests. It is advice on where the position belongs and not a key, so it
// can't come from comparing spellings.
const std::string placementAlias = "a placement in overrides.<target>.placements";
// The suggestion for a background object that has none of the three markers linear, radial and
// image.
const std::string fillHint =
    "a fill: \"#RRGGBB\", {\"linear\": [\u2026]}, {\"radial\": [\u2026]} or {\"image\": \u2026}";

TEST(SchemaCheck, FindingsWithTheirPathsAndSuggestions) {
    struct Case {
        std::string name;
        Checker checker;
        std::string json;
        // The order counts. Keys are visited in ascending byte order, and what lies inside a key
        // is reported in that key's turn: ab, then qq inside device, then zzz. A project's looks
        // differ: the unknown keys of the looks themselves come before those inside their patches.
        std::vector<Finding> findings;
    };
    // The checkers are put into one type so that a row of the table can name the one it needs.
    const Checker asProject = project, asSlide = slide, asCreative = creative, asPatch = patch,
                  asSpread = spread, asTheme = theme;
    // In a path, a list item is named by its id, as in elements["D"], or by its index when it has
    // no id that is a string; the keys of maps and objects are joined by dots. Keys of free maps,
    // such as tracks and overrides, aren't checked, but what they hold is. A value of the wrong
    // type is passed over without a finding. In a fill with both markers linear wins, so radial is
    // the unknown key.
    const std::vector<Case> cases = {
        {"an array at the top", asProject, "[1, {\"bogus\": 1}]", {}},
        {"a string at the top", asSlide, "\"hero\"", {}},
        {"null at the top", asCreative, "null", {}},
        {"a capitalised twin",
         asSlide,
         R"({"id": "a", "headline": "x", "Headline": "y"})",
         {{"", "Headline", "headline"}}},
        {"an alias on a slide",
         asSlide,
         R"({"textAlign": "left"})",
         {{"", "textAlign",
           "align (in a text style: textStyles.<text>.align, or an element's style.align)"}}},
        {"an alias inside a style",
         asSlide,
         R"({"elements": [{"id": "D", "style": {"colour": "#FFFFFF"}}]})",
         {{"elements[\"D\"].style", "colour", "color"}}},
        {"x on an element",
         asSlide,
         R"({"elements": [{"id": "e", "x": 0.1}]})",
         {{"elements[\"e\"]", "x", placementAlias}}},
        {"x where it is a key",
         asCreative,
         R"({"overrides": {"ios.header": {"placements": {"badge": {"x": 0.1, "y": 0.2}}}},
             "elements": [{"id": "e", "crop": {"x": 0}, "shadowStyle": {"x": 1, "y": 1}}],
             "motion": {"tracks": {"logo": [{"t": 0, "x": 0.5}]}}})",
         {}},
        {"two letters, nothing near", asSlide, R"({"qq": 1})", {{"", "qq", std::nullopt}}},
        {"ascending keys, nested findings between",
         asSlide,
         R"({"zzz": 1, "device": {"qq": 1}, "ab": 1})",
         {{"", "ab", std::nullopt}, {"device", "qq", std::nullopt}, {"", "zzz", std::nullopt}}},
        {"nulls in a patch",
         asPatch,
         R"({"slides": {"hero": {"headline": null, "bogus": null}}})",
         {{"slides[\"hero\"]", "bogus", std::nullopt}}},
        {"a patch's keyed object inside a project",
         asProject,
         R"({"slides": {"hero": {"headline": null, "bogus": null}}})",
         {{"slides[\"hero\"]", "bogus", std::nullopt}}},
        {"nulls outside a patch are walked",
         asSlide,
         R"({"device": null, "bogus": null})",
         {{"", "bogus", std::nullopt}}},
        {"an element without an id",
         asSlide,
         R"({"elements": [{"id": "a"}, {"id": 7}, {"kind": "text", "wat": 1}, {"id": "b"}]})",
         {{"elements[2]", "wat", std::nullopt}}},
        {"a colour fill", asSlide, R"({"background": "#FFFFFF"})", {}},
        {"a swapped key in a linear fill",
         asSlide,
         R"({"background": {"linear": ["#000000", "#FFFFFF"], "agnle": 90}})",
         {{"background", "agnle", "angle"}}},
        {"a fill of no kind",
         asSpread,
         R"({"background": {"solid": "#FFFFFF"}})",
         {{"background", "solid", fillHint}}},
        {"an empty fill", asSpread, R"({"background": {}})", {}},
        {"angle in a radial fill",
         asTheme,
         R"({"background": {"radial": [], "angle": 1}})",
         {{"background", "angle", std::nullopt}}},
        {"two markers",
         asTheme,
         R"({"invertedBackground": {"linear": [], "radial": []}})",
         {{"invertedBackground", "radial", std::nullopt}}},
        {"free map keys",
         asCreative,
         R"({"overrides": {"any thing": {}}, "textStyles": {"bogus": {"fontFamily": "Inter"}},
             "motion": {"tracks": {"whatever": [{"t": 0, "q": 1}]}, "waves": {"x": [{}]}}})",
         {{"motion.tracks.whatever[0]", "q", "t"}}},
        {"a scene",
         asCreative,
         R"({"motion": {"scenes": [{}, {}, {"durration": 1}]}})",
         {{"motion.scenes[2]", "durration", "duration"}}},
        {"a placement",
         asSlide,
         R"({"overrides": {"ios.iphone-6.9": {"placements": {"badge": {"fontScal": 1}}}}})",
         {{"overrides.ios.iphone-6.9.placements.badge", "fontScal", "fontScale"}}},
        {"deep in a project",
         asProject,
         R"({"slides": [{"id": "hero", "elements": [{"id": "badge", "style": {"colr": 1}}]}]})",
         {{"slides[\"hero\"].elements[\"badge\"].style", "colr", "color"}}},
        {"the patches of looks",
         asProject,
         R"({"variants": [{"id": "calm", "patch": {"theme": {"acent": "#FFFFFF"}}},
                          {"patch": {"theme": {"acent": "#FFFFFF", "muted": null}}}, 5, {"id": "x"},
                          {"id": "y", "patch": 3, "nam": "Y"}]})",
         {{"variants[4]", "nam", "name"},
          {"variants[\"calm\"].patch.theme", "acent", "accent"},
          {"variants[1].patch.theme", "acent", "accent"}}},
        {"a device look",
         asSlide,
         R"({"device": {"platforms": {"ios": {"frame": "x", "finnish": "y", "crop": {"w": 1}}}}})",
         // "w" is one edit from both "x" and "y": the first in byte order wins.
         {{"device.platforms.ios.crop", "w", "x"}, {"device.platforms.ios", "finnish", "finish"}}},
        {"a mark and an effect",
         asTheme,
         R"({"textStyles": {"headline": {"mark": {"radius": 1, "rotation": 2},
                                         "effect": {"outline": true, "shadowY": 1, "shadowZ": 1}}}})",
         {{"textStyles.headline.effect", "shadowZ", "shadow"},
          {"textStyles.headline.mark", "rotation", std::nullopt}}},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(test.checker(nlohmann::json::parse(test.json)), test.findings) << test.name;
    }
}

TEST(SchemaCheck, Messages) {
    // The parentheses keep the macro from taking the commas inside the braces for its own. With an
    // empty path the message starts with the key itself, without a dot before it.
    EXPECT_EQ((Finding{"", "Headline", "headline"}).message(),
              "Headline isn't a field Kelto knows, so it was ignored. Did you mean headline?");
    EXPECT_EQ((Finding{"elements[\"D\"]", "colour", "color"}).message(),
              "elements[\"D\"].colour isn't a field Kelto knows, so it was ignored. Did you mean "
              "color?");
    EXPECT_EQ((Finding{"", "qq", std::nullopt}).message(),
              "qq isn't a field Kelto knows, so it was ignored.");
    EXPECT_EQ((Finding{"", "qq", std::nullopt}).issue("hero"),
              Issue(Issue::Severity::warning, "schema.unknown",
                    "qq isn't a field Kelto knows, so it was ignored.", "hero"));
    // Without an argument the issue belongs to no slide, as for findings about the project as a
    // whole.
    EXPECT_EQ((Finding{"", "qq", std::nullopt}).issue().slide, std::nullopt);
}

// Keys and ids come from whoever wrote the file, and come back short and
// unable to act on a terminal or to reorder the words around them.
TEST(SchemaCheck, MessagesRepeatSomeoneElsesKeysShortAndInert) {
    // 3 << 20 is 3,145,728 letters. The message keeps the first 256 and an ellipsis, and so large
    // a key gets no suggestion.
    const std::string hugeKey(3 << 20, 'k');
    const std::string ignored = " isn't a field Kelto knows, so it was ignored.";
    struct Case {
        const char* why;
        nlohmann::json slide;
        std::string message;
    };
    // The nested braces build JSON: a list made up of pairs that start with a string becomes an
    // object, and one more pair of braces around it makes an array. So "elements" holds an array
    // with one object, whose id appears in the path.
    const Case cases[] = {
        {"a 3 MB key", {{hugeKey, 1}}, std::string(256, 'k') + "\u2026" + ignored},
        {"an escape sequence", {{"\x1B[2J", 1}}, "\\u{1B}[2J" + ignored},
        {"a right-to-left override in an id",
         {{"elements", {{{"id", "e\u202Ex"}, {"colr", 1}}}}},
         "elements[\"e\\u{202E}x\"].colr" + ignored + " Did you mean color?"},
        {"a line feed in a free key",
         {{"overrides", {{"a\nb", {{"placements", {{"badge", {{"fontScal", 1}}}}}}}}}},
         "overrides.a\\u{A}b.placements.badge.fontScal" + ignored + " Did you mean fontScale?"},
    };
    for (const Case& test : cases) {
        const std::vector<Finding> findings = slide(test.slide);
        // Stops the test unless there is exactly one finding, since the next line reads the first.
        ASSERT_EQ(findings.size(), 1U) << test.why;
        EXPECT_EQ(findings[0].message(), test.message) << test.why;
    }
}

TEST(SchemaCheck, DistanceAndNearest) {
    struct Case {
        std::string first;
        std::string second;
        std::size_t distance;
    };
    // A swap of two neighbours is one edit, so ab and ba are 1 apart. The swapped pair can't be
    // edited again: ca to abc costs 3, though swapping to ac and then putting a b between would be
    // 2.
    const Case cases[] = {
        {"ab", "ba", 1},
        {"color", "colour", 1},
        {"angle", "radial", 5},
        {"ca", "abc", 3},  // no edit inside a swapped pair
        {"", "abc", 3},
        {"abc", "abc", 0},
        {"e\u0301te\u0301", "ete", 2},  // one character each, not two
        {"\U0001F600", "\U0001F601", 1},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(distance(test.first, test.second), test.distance) << test.first;
        // The distance must be the same in both directions.
        EXPECT_EQ(distance(test.second, test.first), test.distance) << test.second;
    }

    // Case is set aside when comparing, so this is an exact match. It is also why "B" below is one
    // edit from "ab" and not two; the answer keeps the candidate's own spelling.
    EXPECT_EQ(nearest("HEADLINE", {"subhead", "headline"}), "headline");
    // Ties go to the candidate first in byte order, whatever the order given.
    EXPECT_EQ(nearest("ab", {"b", "a", "B"}), "B");
    EXPECT_EQ(nearest("ab", {"b", "a"}), "a");
    EXPECT_EQ(nearest("ZZ", {"Zx"}), "Zx");
    // The limit grows with the key: 1 edit up to 4 characters, 2 up to 7, 3 beyond.
    EXPECT_EQ(nearest("abcd", {"abxy"}), std::nullopt);
    // Five characters allow two edits, and de to xy is two. The next key has seven characters and
    // would need three, one too many.
    EXPECT_EQ(nearest("abcde", {"abcxy"}), "abcxy");
    EXPECT_EQ(nearest("abcdefg", {"abcdxyz"}), std::nullopt);
    EXPECT_EQ(nearest("abcdefgh", {"abcdexyz"}), "abcdexyz");
    EXPECT_EQ(nearest("abcdefghijkl", {"abcdefghwxyz"}), std::nullopt);
    // Characters, not bytes: four accented letters allow one edit.
    EXPECT_EQ(nearest("\u00E9\u00E9\u00E9\u00E9", {"\u00E9\u00E9xy"}), std::nullopt);
    // Past 64 bytes a key is no misspelling, however few characters it has.
    std::string accents;
    // Each accent takes 2 bytes, so 28 of them and the 8 letters make exactly 64 bytes. They all
    // join the last e, which leaves eight characters, one of them different. That is one edit,
    // well within the limit, so the byte count alone decides between the next two checks.
    for (int count = 0; count < 28; ++count) {
        accents += "\u0301";
    }
    EXPECT_EQ(nearest("headline" + accents, {"headline"}), "headline");
    EXPECT_EQ(nearest("headline" + accents + "\u0301", {"headline"}), std::nullopt);
    EXPECT_EQ(nearest("key", {}), std::nullopt);
}

TEST(SchemaCheck, ProjectFiles) {
    const kelto::testing::TemporaryFolder folder;
    const auto write = [&](const std::string& name, const std::string& text) {
        // Binary mode writes the bytes as given. The temporary stream is closed at the end of the
        // statement, before the path is returned and the file is read.
        std::ofstream(folder / name, std::ios::binary) << text;
        return folder / name;
    };
    EXPECT_EQ(projectFile(write("project.json", R"({"appName": "A", "apName": "B"})")),
              (std::vector<Finding>{{"", "apName", "appName"}}));
    // From here on nothing can be checked: JSON cut short, bytes that aren't UTF-8, 600 nested
    // arrays, a missing file and a folder. The answer is an empty list in each case, not an
    // exception, so no findings doesn't mean that the file was readable.
    EXPECT_THAT(projectFile(write("broken.json", R"({"apName": )")), IsEmpty());
    EXPECT_THAT(projectFile(write("latin1.json", "{\"ap\xe9Name\": 1}")), IsEmpty());
    EXPECT_THAT(projectFile(write("deep.json", std::string(600, '[') + std::string(600, ']'))),
                IsEmpty());
    EXPECT_THAT(projectFile(folder / "missing.json"), IsEmpty());
    EXPECT_THAT(projectFile(folder.path()), IsEmpty());
}

TEST(SchemaCheck, TheSampleAndManyThreads) {
    const auto file = testing::samplePackage() / "project.json";
    // Stricter than the linter's test of the sample: a single unknown key fails here, though it
    // would be just a warning.
    EXPECT_THAT(projectFile(file), IsEmpty());

    const auto tree = nlohmann::json::parse(R"({"slides": [{"id": "a", "colour": 1}],
        "variants": [{"id": "v", "patch": {"theme": {"fnotFamily": "x"}}}]})");
    const auto expected = project(tree);
    // One finding from the slide and one from the look's patch, so the threads compare both walks
    // and not empty lists.
    ASSERT_EQ(expected.size(), 2U);
    std::vector<std::vector<Finding>> results(8);
    std::vector<std::thread> threads;
    for (auto& result : results) {
        // The tree is shared and read without a lock, and each thread writes to its own element of
        // a vector that no longer grows.
        threads.emplace_back([&] { result = project(tree); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const auto& result : results) {
        EXPECT_EQ(result, expected);
    }
}

}  // namespace
}  // namespace kelto::SchemaCheck
