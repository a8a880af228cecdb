/*
 * Exercises the tools that save, delete and reorder the slides of a stored project. A test writes
 * a package, calls a tool, and checks the answer's text, the project read back from disk, or both.
 * Spreads, which name slides that belong side by side, are followed through these changes, since
 * each tool treats them differently. PackageBench calls leave out the project argument, while
 * ToolBench calls pass the path themselves, which lets a test name a missing package.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "KeltoKit/Lint/Linter.hpp"

#include "KeltoMCP/Tools/SlideTools.hpp"
#include "KeltoMCP/Tools/ToolFixtures.hpp"
#include "KeltoMCP/Tools/ToolTexts.hpp"

namespace kelto {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::HasSubstr;
using testing::issueCodes;
using testing::issuesOf;
using testing::loaded;
using testing::projectWith;
using testing::slideWith;
using testing::stamp;
using testing::textOf;
using testing::ToolBench;

const mcp::KeltoTool slideUpsert = mcp::slideUpsertTool();
const mcp::KeltoTool slideDelete = mcp::slideDeleteTool();
const mcp::KeltoTool reorder = mcp::slidesReorderTool();

Spread spreadOf(std::vector<std::string> slides) {
    return Spread{.id = "wide", .slides = std::move(slides)};
}

// A package of the slides a, b and c.
testing::PackageBench threeSlides(std::vector<Spread> spreads = {}) {
    Project project = projectWith({slideWith("a"), slideWith("b"), slideWith("c")});
    project.spreads = std::move(spreads);
    return testing::PackageBench(project);
}

std::vector<std::string> order(const Project& project) {
    return mcp::ToolTexts::ids(project.slides);
}

// Encodes what slideWith builds, so a stored slide can be compared with slideWith directly. The
// default headline has to equal the one slideWith uses on its own: otherwise sending "b" again
// would be a real change, and the test that expects no write would fail.
json slideJSON(const std::string& id, const std::string& headline = "Hello") {
    return encodeJSON(slideWith(id, headline));
}

// The index is cut to a whole number and then held within the list: 1.9 becomes 1, -5 and -1e19
// become the front, 99 and 1e300 the end. A null in the table means the argument is left out,
// which appends a new slide. Each row needs its own package, because d must not be there yet.
TEST(SlideUpsert, ANewSlideIsAppendedOrPutAtItsIndex) {
    struct Case {
        json index;  // null: not sent
        std::vector<std::string> order;
    };
    const std::vector<Case> cases = {
        {nullptr, {"a", "b", "c", "d"}},
        {0, {"d", "a", "b", "c"}},
        {99, {"a", "b", "c", "d"}},
        {-5, {"d", "a", "b", "c"}},
        {1.9, {"a", "d", "b", "c"}},
        {1e300, {"a", "b", "c", "d"}},
        {json::parse("-1e19"), {"d", "a", "b", "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index.dump());
        const testing::PackageBench package = threeSlides();
        json arguments = {{"slide", slideJSON("d")}};
        if (!c.index.is_null()) {
            arguments["index"] = c.index;
        }
        const auto items = package.call(slideUpsert, arguments);
        EXPECT_EQ(order(package.project()), c.order);
        EXPECT_EQ(textOf(items.at(0)), "Saved d. Order: " + mcp::ToolTexts::listed(c.order));
    }
}

TEST(SlideUpsert, AReplacementKeepsItsPlaceUnlessMoved) {
    const testing::PackageBench package = threeSlides();
    package.call(slideUpsert, {{"slide", slideJSON("b", "New")}});
    EXPECT_EQ(order(package.project()), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(package.project().slides[1], slideWith("b", "New"));

    package.call(slideUpsert, {{"slide", slideJSON("b", "Newer")}, {"index", 0}});
    EXPECT_EQ(order(package.project()), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(package.project().slides[0], slideWith("b", "Newer"));

    // Past the 64-bit range is past the end.
    for (const char* index : {"1e19", "18446744073709551616"}) {
        // Moving a to the front first restores the order a, b, c, whatever the previous round
        // left. The second call then has to carry it over the whole list to the end, giving b, c,
        // a.
        SCOPED_TRACE(index);
        package.call(slideUpsert, {{"slide", slideJSON("a")}, {"index", 0}});
        package.call(slideUpsert, {{"slide", slideJSON("a")}, {"index", json::parse(index)}});
        EXPECT_EQ(order(package.project()), (std::vector<std::string>{"b", "c", "a"}));
    }
}

TEST(SlideUpsert, TheSameSlideAgainWritesNothingAndAnswersAlike) {
    const testing::PackageBench package = threeSlides();
    // The stamp is taken before the call and compared after it, so it shows whether the file was
    // touched, which reading back an equal project could not.
    const testing::FileStamp before = stamp(package.root() / "project.json");
    const auto items = package.call(slideUpsert, {{"slide", slideJSON("b")}});
    EXPECT_EQ(textOf(items.at(0)), "Saved b. Order: a, b, c");
    EXPECT_EQ(stamp(package.root() / "project.json"), before);
}

// An unknown field doesn't fail the call. The slide is saved without it, the answer's text adds a
// count of ignored fields, and the schema issue leads the list ahead of what linting finds, tagged
// with the slide's id.
TEST(SlideUpsert, AFieldItDoesNotKnowIsDroppedAndReportedFirst) {
    const testing::PackageBench package = threeSlides();
    json slide = slideJSON("d");
    slide["textAlign"] = "left";
    const auto items = package.call(slideUpsert, {{"slide", slide}});

    EXPECT_EQ(textOf(items.at(0)),
              "Saved d. Order: a, b, c, d 1 field was ignored (schema.unknown): fix it first.");
    const std::vector<Issue> issues = issuesOf(items);
    ASSERT_FALSE(issues.empty());
    EXPECT_EQ(issues[0].code, "schema.unknown");
    EXPECT_EQ(issues[0].slide, "d");
    EXPECT_EQ(package.project().slides.back(), slideWith("d"));
}

TEST(SlideUpsert, IssuesOfOtherSlidesAreLeftOut) {
    ToolBench bench;
    Project project = projectWith({slideWith("a"), slideWith("b")});
    project.locales = {"en-US", "de-DE"};
    project.targets = {"ios.iphone-6.9", "xx.unknown"};
    const fs::path root = bench.makePackage(project);

    Slide translated = slideWith("c");
    translated.headline = LocalizedText({{"en-US", "Hello"}, {"de-DE", "Hallo"}});
    const std::vector<Issue> issues = issuesOf(
        bench.call(slideUpsert, {{"project", root.string()}, {"slide", encodeJSON(translated)}}));
    EXPECT_THAT(issueCodes(issues), ::testing::Contains("target.unknown"));
    for (const Issue& issue : issues) {
        EXPECT_TRUE(!issue.slide || *issue.slide == "c") << issue.description();
    }
    // The others are there to leave out: a and b lack German.
    EXPECT_THAT(issueCodes(Linter::lint(loaded(root))), ::testing::Contains("text.missing-locale"));
}

// The index counts places after the slide has been taken out: a, c with b put at 2 gives a, c, b.
// The spread is stored as it was, now at odds with the slides, and the linter reports that instead
// of the tool repairing it.
TEST(SlideUpsert, MovingASlideOutOfASpreadLeavesTheSpread) {
    const testing::PackageBench package = threeSlides({spreadOf({"a", "b", "c"})});
    package.call(slideUpsert, {{"slide", slideJSON("b")}, {"index", 2}});
    const Project stored = package.project();
    EXPECT_EQ(order(stored), (std::vector<std::string>{"a", "c", "b"}));
    EXPECT_EQ(stored.spreads, std::vector<Spread>{spreadOf({"a", "b", "c"})});
    EXPECT_THAT(issueCodes(Linter::lint(stored)), ::testing::Contains("spread.order"));
}

TEST(SlideUpsert, TheSlideIsCheckedBeforeThePackageIsRead) {
    ToolBench bench;
    // No package exists at this path, so reading it first would produce a "No project at" error.
    // Getting the slide's own message in each row proves the order of the checks.
    const std::string missing = (bench.working() / "Missing.kelto").string();
    struct Case {
        std::optional<json> slide;  // absent: not sent
        std::string message;
    };
    json unsafe = slideJSON("a/b");
    json archetype = slideJSON("a");
    archetype["archetype"] = 3;
    const std::vector<Case> cases = {
        {std::nullopt, "slide_upsert: slide is required."},
        {json(nullptr), "slide_upsert: slide is required."},
        {unsafe, "Slide id \"a/b\""},
        {archetype, "slide_upsert: slide is invalid: "},
        {json{{"id", "x"}}, "slide_upsert: slide is invalid: missing headline"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        json arguments = {{"project", missing}};
        // Tests whether the optional holds a value, so the JSON null in the second row is really
        // sent, and is answered like a missing argument.
        if (c.slide) {
            arguments["slide"] = *c.slide;
        }
        const testing::ToolFailure failure = bench.failure(slideUpsert, arguments);
        EXPECT_EQ(failure.kind, KeltoError::Kind::invalid);
        EXPECT_THAT(failure.message, ::testing::StartsWith(c.message));
    }
    EXPECT_THAT(bench.failure(slideUpsert, {{"project", missing}, {"slide", archetype}}).message,
                HasSubstr("archetype"));
}

// Deleting a leaves the spread with b alone, so it is removed and counted in the text. Deleting b
// from a, b, c makes a and c neighbours, so the spread shrinks and stays. Deleting c, which isn't
// in the spread, leaves it unchanged.
TEST(SlideDelete, RemovesTheSlideAndTheSpreadsLeftApart) {
    struct Case {
        std::string id;
        std::vector<std::string> spread;
        std::string text;
        std::vector<Spread> after;
    };
    const std::vector<Case> cases = {
        {"a",
         {"a", "b"},
         "Deleted a. Order: b, c. 1 spread(s) no longer had adjacent slides and were removed.",
         {}},
        {"b", {"a", "b", "c"}, "Deleted b. Order: a, c", {spreadOf({"a", "c"})}},
        {"c", {"a", "b"}, "Deleted c. Order: a, b", {spreadOf({"a", "b"})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const testing::PackageBench package = threeSlides({spreadOf(c.spread)});
        EXPECT_EQ(textOf(package.call(slideDelete, {{"id", c.id}}).at(0)), c.text);
        EXPECT_EQ(package.project().spreads, c.after);
    }
}

TEST(SlideDelete, AnUnknownIdIsNotFoundAndWritesNothing) {
    const testing::PackageBench package = threeSlides();
    const testing::FileStamp before = stamp(package.root() / "project.json");
    const testing::ToolFailure failure = package.failure(slideDelete, {{"id", "x"}});
    EXPECT_EQ(failure.kind, KeltoError::Kind::notFound);
    EXPECT_EQ(failure.message, "No slide x.");
    EXPECT_EQ(stamp(package.root() / "project.json"), before);
    EXPECT_EQ(package.failure(slideDelete, json::object()).message,
              "slide_delete: id is required.");
}

// Ids can repeat in a stored project. Deletion goes by id, not by position, so both slides called
// a disappear in one call although their headlines differ.
TEST(SlideDelete, EverySlideWithTheIdGoes) {
    ToolBench bench;
    const fs::path root =
        bench.makePackage(projectWith({slideWith("a"), slideWith("b"), slideWith("a", "Again")}));
    EXPECT_EQ(textOf(bench.call(slideDelete, {{"project", root.string()}, {"id", "a"}}).at(0)),
              "Deleted a. Order: b");
}

TEST(SlidesReorder, TheIdsMustListEverySlideOnce) {
    const testing::PackageBench package = threeSlides();
    const testing::FileStamp before = stamp(package.root() / "project.json");
    const std::string everySlide = "ids must list every slide exactly once: a, b, c.";
    // The second row has the right length but repeats b and lacks c, so counting alone would not
    // catch it. The null row sends no ids, which is refused here because there are slides to list.
    // Positions in the message start at zero: the 7 is the third item and is reported as ids[2].
    const std::vector<std::pair<json, std::string>> cases = {
        {json{"a", "b"}, everySlide},
        {json{"a", "b", "b"}, everySlide},
        {json{"a", "b", "c", "c"}, everySlide},
        {json{"a", "b", "x"}, everySlide},
        {json(nullptr), everySlide},
        // Not a list of ids at all, or one with an item that is no id: it is
        // refused as such, never read as fewer ids.
        {json("a, b, c"), "slides_reorder: ids is invalid: a list of strings is needed."},
        {json{"b", "a", 7, "c"},
         "slides_reorder: ids is invalid: ids[2] is the number 7, not a string."},
    };
    for (const auto& [ids, message] : cases) {
        SCOPED_TRACE(ids.dump());
        json arguments = json::object();
        if (!ids.is_null()) {
            arguments["ids"] = ids;
        }
        const testing::ToolFailure failure = package.failure(reorder, arguments);
        EXPECT_EQ(failure.kind, KeltoError::Kind::invalid);
        EXPECT_EQ(failure.message, message);
    }
    EXPECT_EQ(stamp(package.root() / "project.json"), before);
}

// The second call builds on the result of the first. In b, a, c the pair is still adjacent, so the
// spread is kept and its own list turned round to b, a. In b, c, a the slide c stands between
// them, and the spread is dropped.
TEST(SlidesReorder, SetsTheOrderAndRemovesTheSpreadsItSplits) {
    const testing::PackageBench package = threeSlides({spreadOf({"a", "b"})});
    EXPECT_EQ(textOf(package.call(reorder, {{"ids", {"b", "a", "c"}}}).at(0)), "Order: b, a, c");
    EXPECT_EQ(package.project().spreads, std::vector<Spread>{spreadOf({"b", "a"})})
        << "a spread follows its slides' order";

    EXPECT_EQ(textOf(package.call(reorder, {{"ids", {"b", "c", "a"}}}).at(0)),
              "Order: b, c, a. 1 spread(s) were split apart by the new order and removed.");
    EXPECT_EQ(order(package.project()), (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_TRUE(package.project().spreads.empty());
}

// Leaving ids out counts as an empty list, and with no slides that list is complete, so the call
// succeeds.
TEST(SlidesReorder, AProjectWithoutSlidesTakesNoIds) {
    ToolBench bench;
    const fs::path root = bench.makePackage(projectWith({}));
    EXPECT_EQ(textOf(bench.call(reorder, {{"project", root.string()}}).at(0)), "Order: ");
}

TEST(SlidesReorder, SlidesThatShareAnIdAreAllKept) {
    ToolBench bench;
    const Slide first = slideWith("a", "First");
    const Slide second = slideWith("a", "Second");
    const Slide other = slideWith("b");
    const fs::path root = bench.makePackage(projectWith({first, second, other}));
    struct Case {
        json ids;
        std::vector<Slide> slides;
        std::string text;
    };
    // Equal ids are handed out in stored order: for b, a, a the first a takes "First" and the
    // second takes "Second". No slide is lost, whichever ids are repeated.
    const std::vector<Case> cases = {
        {{"b", "a", "a"}, {other, first, second}, "Order: b, a, a"},
        // The same sets and lengths, though b is listed twice: the slide no
        // listed id took keeps its place at the end.
        {{"a", "b", "b"}, {first, other, second}, "Order: a, b, a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ids.dump());
        // Puts the original order back, since the package is shared by the rows and the previous
        // one has rearranged it.
        FileProjectStore(root).save(projectWith({first, second, other}));
        const auto items = bench.call(reorder, {{"project", root.string()}, {"ids", c.ids}});
        EXPECT_EQ(textOf(items.at(0)), c.text);
        EXPECT_EQ(loaded(root).slides, c.slides);
        EXPECT_THAT(issueCodes(Linter::lint(loaded(root))),
                    ::testing::Contains("slide.duplicate-id"));
    }
}

// What a caller sends comes back in an error short and unable to act on a
// terminal or to reorder the words around it, whichever way it arrives: as
// an id, as a colour or as a key.
TEST(SlideTools, AnErrorRepeatsHostileInputShortAndInert) {
    const struct {
        const char* why;
        std::string sent;
        std::string shown;
        std::string shownAfterSlash;  // "/" and `sent`, as a path
    } cases[] = {
        {"a 70 kB colour", "#" + std::string(70000, 'F'), "#" + std::string(255, 'F') + "\u2026",
         "/#" + std::string(254, 'F') + "\u2026"},
        {"a 1 MB id", std::string(1 << 20, 'x'), std::string(256, 'x') + "\u2026",
         "/" + std::string(255, 'x') + "\u2026"},
        {"a right-to-left override", "evil\u202Egnp.exe", "evil\\u{202E}gnp.exe",
         "/evil\\u{202E}gnp.exe"},
        {"a line feed", "two\nlines", "two\\u{A}lines", "/two\\u{A}lines"},
        {"an escape sequence", "\x1B[2J\x1B[31mred", "\\u{1B}[2J\\u{1B}[31mred",
         "/\\u{1B}[2J\\u{1B}[31mred"},
    };
    const testing::PackageBench package = threeSlides();
    for (const auto& test : cases) {
        SCOPED_TRACE(test.why);
        EXPECT_EQ(package.failure(slideDelete, {{"id", test.sent}}).message,
                  "No slide " + test.shown + ".");

        EXPECT_EQ(package.bench()
                      .failure(slideDelete, {{"project", "/" + test.sent}, {"id", "a"}})
                      .message,
                  "No project at " + test.shownAfterSlash + ". Create one with project_create.");

        json colour = slideJSON("d");
        colour["accent"] = test.sent;
        EXPECT_EQ(package.failure(slideUpsert, {{"slide", colour}}).message,
                  "slide_upsert: slide is invalid: Invalid color " + test.shown +
                      ". Use #RRGGBB. at .accent");

        // Here the hostile text is the key and the value is the invalid colour, G not being a
        // hexadecimal digit. The key is therefore repeated through the path that the error gives
        // to the faulty field.
        json key = slideJSON("d");
        key["textColors"] = {{test.sent, "#GGGGGG"}};
        EXPECT_EQ(package.failure(slideUpsert, {{"slide", key}}).message,
                  "slide_upsert: slide is invalid: Invalid color #GGGGGG. Use #RRGGBB. at "
                  ".textColors." +
                      test.shown);
    }
    // Every call in the loop was refused, so the slides must be as they started, with no d added.
    EXPECT_EQ(order(package.project()), (std::vector<std::string>{"a", "b", "c"}));
}

}  // namespace
}  // namespace kelto
