/*
 * Exercises the tool that renders a creative to a PNG under the package's renders folder and
 * answers with a preview image and a JSON report. Small builders make a still or a looping
 * creative and wrap it in a project. Most tests open a PackageBench on such a project, call the
 * shared tool value and check the reply, the written file or the refusal. Refusal tests also check
 * that nothing was written. The last tests need no package: they call the tool's static helpers or
 * read its schema and activity text.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "KeltoKit/Platform/Codecs/Images.hpp"

#include "KeltoMCP/Tools/RenderCreativeTool.hpp"
#include "KeltoMCP/Tools/ToolFixtures.hpp"

namespace kelto {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::ElementsAre;
using testing::PackageBench;
using testing::projectWith;
using testing::slideWith;
using testing::textOf;
using SceneSpan = mcp::RenderCreativeTool::SceneSpan;

// One constant tool value serves all the tests, so what differs between them comes from the
// package and the arguments.
const mcp::KeltoTool renderCreative = mcp::renderCreativeTool();

// The id names both the creative and its slide, so a creative built under another id gets a
// matching slide id too.
Creative still(std::string id = "header", std::string canvas = "ios.header") {
    return Creative{.canvas = std::move(canvas), .slide = slideWith(std::move(id), "Small steps")};
}

// A short loop of two scenes: the first names what it shows, the second
// swaps the headline and names no screens.
Creative moving(std::string id = "header") {
    // The rest is the still's, so differences between the two in a report come from the motion
    // alone.
    Creative creative = still(std::move(id));
    // The names are out of alphabetical order here, so a report that sorted them would differ from
    // one that keeps them as written.
    MotionScene first{.duration = 2, .show = std::vector<std::string>{"subhead", "headline"}};
    // Show is left unset while screens is set but empty. The report has to tell these two states
    // apart.
    MotionScene second{
        .duration = 1.5,
        .texts = std::map<std::string, LocalizedText>{{"subhead", LocalizedText("B")},
                                                      {"headline", LocalizedText("A")}},
        .screens = std::map<std::string, ScreenshotRef>{}};
    // The loop lasts 2 + 1.5 = 3.5 s. The poster at 1.25 s is neither the start nor a scene
    // boundary, so a render that falls back to it can be told from one at 0 s.
    creative.motion = Motion{.poster = 1.25, .scenes = std::vector<MotionScene>{first, second}};
    return creative;
}

// The variant's patch is an empty object, so choosing "bold" changes the output's name without
// altering any content.
Project projectOf(std::vector<Creative> creatives) {
    Project project = projectWith({slideWith("intro")});
    project.creatives = std::move(creatives);
    project.variants = {Variant{.id = "bold", .patch = decodeJSON<JSONValue>("{}")}};
    return project;
}

// A successful reply holds the preview first and the report text second. The size check does not
// stop the test, but at(1) throws if the report is absent, which also fails it.
json reportOf(const std::vector<mcp::ContentItem>& items) {
    EXPECT_EQ(items.size(), 2u);
    return json::parse(textOf(items.at(1)));
}

using testing::longerSide;

// The JSON library keeps object keys sorted by default, so expected lists must be alphabetical.
// Comparing the whole list also catches a key that should not be there.
std::vector<std::string> keysOf(const json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) {
        keys.push_back(key);
    }
    return keys;
}

// A frame count of 1e9 is refused for a filmstrip of a moving creative, yet passes here because a
// still reads none of the three arguments.
TEST(RenderCreative, AStillIsRenderedFullSizeAndIgnoresTheMotionArguments) {
    const PackageBench package(projectOf({still()}));
    const auto items =
        package.call(renderCreative,
                     {{"creative", "header"}, {"time", 2.5}, {"filmstrip", true}, {"frames", 1e9}});
    const json report = reportOf(items);
    const fs::path file = package.root() / "renders" / "header__ios.header__en-US.png";
    // The motion keys, such as fps, poster and scenes, must be absent for a still.
    EXPECT_THAT(keysOf(report), ElementsAre("canvas", "file", "issues", "size"));
    EXPECT_EQ(report["file"], file.string());
    EXPECT_EQ(report["canvas"], "ios.header");
    EXPECT_EQ(report["size"], "3840\u00D71646");
    // The optional size equals a plain Size only when it holds one, so a file that can't be read
    // fails here as well.
    EXPECT_EQ(Images::pixelSize(file), (Size{3840, 1646}));
    // The file keeps its 3840 px width while the returned preview is scaled down to the default
    // longest side of 1600.
    EXPECT_EQ(longerSide(testing::previewSize(items[0])), 1600);
}

TEST(RenderCreative, GuidesAreDrawnUnlessTheArgumentIsTheBooleanFalse) {
    const PackageBench package(projectOf({still()}));
    // Null stands for leaving the argument out, so the first call tests the default and no null
    // reaches the tool.
    const auto preview = [&](const json& guides) {
        json arguments = {{"creative", "header"}, {"preview_size", 400}};
        if (!guides.is_null()) {
            arguments["guides"] = guides;
        }
        return testing::previewBytes(package.call(renderCreative, arguments).at(0));
    };
    const std::string guided = preview(nullptr);
    EXPECT_EQ(package
                  .failure(renderCreative,
                           {{"creative", "header"}, {"preview_size", 400}, {"guides", "no"}})
                  .message,
              "render_creative: guides is invalid: the text no, not a boolean (true or false).");
    // Equality of the encoded bytes relies on two renders of the same input giving identical
    // output.
    EXPECT_EQ(preview(true), guided);
    EXPECT_NE(preview(false), guided);
}

// Times wrap around the 3.5 s loop before they name the file: 5 - 3.5 gives 1.50, and -5 + 7 gives
// 2.00. The name carries hundredths, so 3.499 would round to 3.50, the loop's length, and becomes
// 00.00 instead. A null or missing time falls back to the poster, 1.25.
TEST(RenderCreative, AMomentIsNamedByItsTimeAndReportsTheLoop) {
    const PackageBench package(projectOf({moving()}));
    const struct {
        json arguments;
        std::string file;
    } cases[] = {
        {{{"time", 2.5}}, "header__ios.header__en-US__02.50s.png"},
        {{{"time", 2}}, "header__ios.header__en-US__02.00s.png"},
        // The moment drawn in the 3.5 s loop names the file.
        {{{"time", 5}}, "header__ios.header__en-US__01.50s.png"},
        {{{"time", 1e300}}, "header__ios.header__en-US__01.00s.png"},
        // A time before the start counts back from the loop's end.
        {{{"time", -5}}, "header__ios.header__en-US__02.00s.png"},
        {{{"time", -0.5}}, "header__ios.header__en-US__03.00s.png"},
        // A moment that rounds to the loop's end shows its start.
        {{{"time", 3.499}}, "header__ios.header__en-US__00.00s.png"},
        {{{"time", -0.001}}, "header__ios.header__en-US__00.00s.png"},
        {{{"time", -3.5}}, "header__ios.header__en-US__00.00s.png"},
        {{{"time", nullptr}}, "header__ios.header__en-US__01.25s.png"},
        {json::object(), "header__ios.header__en-US__01.25s.png"},
        {{{"variant", "bold"}, {"filmstrip", false}, {"frames", 1e9}},
         "bold__header__ios.header__en-US__01.25s.png"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.file);
        json arguments = test.arguments;
        arguments["creative"] = "header";
        const json report = reportOf(package.call(renderCreative, arguments));
        EXPECT_EQ(report["file"], (package.root() / "renders" / test.file).string());
        EXPECT_TRUE(fs::exists(package.root() / "renders" / test.file));
    }

    // The protocol's parser refuses numbers past a double, but a caller in
    // the process could hand over an infinity, which names no moment.
    EXPECT_EQ(package
                  .failure(renderCreative, {{"creative", "header"},
                                            {"time", std::numeric_limits<double>::infinity()}})
                  .message,
              "render_creative: time is invalid: a finite number of seconds is needed.");

    // Without a time or filmstrip the poster moment is rendered, but the report still describes
    // the whole loop.
    const json report = reportOf(package.call(renderCreative, {{"creative", "header"}}));
    EXPECT_THAT(keysOf(report), ElementsAre("canvas", "file", "fps", "frames", "issues", "poster",
                                            "scenes", "seconds", "size"));
    EXPECT_EQ(report["seconds"], 3.5);
    EXPECT_EQ(report["fps"], 30);
    // 3.5 s at 30 frames a second make 105 frames.
    EXPECT_EQ(report["frames"], 105);
    EXPECT_EQ(report["poster"], 1.25);
    // "show" as written, the maps' keys sorted, an absent map without its
    // key and an empty one as [].
    EXPECT_EQ(report["scenes"], json::parse(R"([
        {"from": 0, "to": 2, "show": ["subhead", "headline"]},
        {"from": 2, "to": 3.5, "texts": ["headline", "subhead"], "screens": []}
    ])"));
}

// Text is refused even when it spells a number, as "2.5" does: the argument's JSON type decides,
// with no conversion.
TEST(RenderCreative, ATimeThatIsNoNumberOfSecondsIsRefusedBeforeAnythingIsWritten) {
    const PackageBench package(projectOf({moving()}));
    const std::string invalid = "render_creative: time is invalid: ";
    const std::string notFinite = invalid + "a finite number of seconds is needed.";
    const std::vector<std::pair<json, std::string>> cases = {
        {json("abc"), invalid + "the text abc, not a number."},
        {json("2.5"), invalid + "the text 2.5, not a number."},
        {json(true), invalid + "true, not a number."},
        {json::array({2.5}), invalid + "a list, not a number."},
        {json(std::numeric_limits<double>::quiet_NaN()), notFinite},
        {json(-std::numeric_limits<double>::infinity()), notFinite},
    };
    for (const auto& [time, message] : cases) {
        // The library dumps NaN and infinity as null, so a failure in either of the last two cases
        // is traced as "null".
        SCOPED_TRACE(time.dump());
        const testing::ToolFailure refused =
            package.failure(renderCreative, {{"creative", "header"}, {"time", time}});
        EXPECT_EQ(refused.kind, KeltoError::Kind::invalid);
        EXPECT_EQ(refused.message, message);
    }
    // The existence check has to come first, because is_empty throws on a missing folder.
    EXPECT_FALSE(fs::exists(package.root() / "renders") &&
                 !fs::is_empty(package.root() / "renders"));
}

TEST(RenderCreative, AFilmstripTakesAtMost64FramesAndAPreviewOfAtLeast2000) {
    const PackageBench package(projectOf({moving()}));
    const fs::path strip = package.root() / "renders" / "header__ios.header__en-US__filmstrip.png";

    // 65 is the smallest count over the limit.
    const testing::ToolFailure tooMany = package.failure(
        renderCreative, {{"creative", "header"}, {"filmstrip", true}, {"frames", 65}});
    EXPECT_EQ(tooMany.kind, KeltoError::Kind::invalid);
    EXPECT_EQ(tooMany.message, "render_creative: frames is invalid: at most 64.");
    // Parsed from text, these become floating-point numbers. The last is 2 to the power 64, one
    // more than an unsigned 64-bit integer holds, so the limit has to be tested before any
    // conversion to an integer. They must give the same message as 65.
    for (const char* frames : {"1e9", "1e19", "18446744073709551616"}) {
        SCOPED_TRACE(frames);
        EXPECT_EQ(package
                      .failure(renderCreative, {{"creative", "header"},
                                                {"filmstrip", true},
                                                {"frames", json::parse(frames)}})
                      .message,
                  tooMany.message);
    }
    EXPECT_TRUE(fs::is_empty(package.root() / "renders"));

    // The requested 1200 is raised to the filmstrip's minimum of 2000, which still fits within the
    // 2400 px strip.
    const auto one = package.call(
        renderCreative,
        {{"creative", "header"}, {"filmstrip", true}, {"frames", 1}, {"preview_size", 1200}});
    EXPECT_EQ(reportOf(one)["file"], strip.string());
    const std::optional<Size> oneFrame = Images::pixelSize(strip);
    // This has to stop the test, since the next line dereferences the optional.
    ASSERT_TRUE(oneFrame);
    EXPECT_EQ(oneFrame->width, 2400);
    EXPECT_EQ(longerSide(testing::previewSize(one[0])), 2000);

    // A negative count gives a strip the size of a one-frame strip. The file name carries no frame
    // count, so this call writes to the same path, and the earlier size had to be read before it.
    const auto none = package.call(
        renderCreative,
        {{"creative", "header"}, {"filmstrip", true}, {"frames", -3}, {"preview_size", 3000}});
    EXPECT_EQ(Images::pixelSize(strip), oneFrame);
    EXPECT_EQ(longerSide(testing::previewSize(none[0])), 2400);  // up to 3000: the strip's width
}

// A filmstrip reports each frame as it is drawn, named by its moment; a
// single moment is one quick render and reports nothing.
TEST(RenderCreative, AFilmstripReportsEveryFrame) {
    const PackageBench package(projectOf({moving()}));
    testing::ProgressLog strip;
    package.call(renderCreative, {{"creative", "header"}, {"filmstrip", true}, {"frames", 4}},
                 strip);
    const std::string name = "header \u00B7 ios.header \u00B7 en-US \u00B7 ";
    // Four frames split the 3.5 s loop into steps of 0.875 s, starting at 0 and leaving out the
    // end, which would repeat the start. Both 0.875 and 2.625 are exact ties at two decimals and
    // go to the even digit, giving 0.88 and 2.62.
    EXPECT_EQ(strip.reports(), (std::vector<testing::ProgressReport>{
                                   {1, 4.0, name + "0.00 s"},
                                   {2, 4.0, name + "0.88 s"},
                                   {3, 4.0, name + "1.75 s"},
                                   {4, 4.0, name + "2.62 s"},
                               }));

    testing::ProgressLog moment;
    package.call(renderCreative, {{"creative", "header"}, {"time", 1}}, moment);
    EXPECT_TRUE(moment.reports().empty());
}

TEST(RenderCreative, RefusesWhatItCannotFindOrNameBeforeWritingAnything) {
    const PackageBench empty(projectOf({}));
    EXPECT_EQ(empty.failure(renderCreative, {{"creative", "x"}}).message,
              "No creative x. Creatives: none: add one with creative_upsert.");
    // A missing argument is reported as such even in a project without creatives, where a lookup
    // would give the message above.
    EXPECT_EQ(empty.failure(renderCreative, json::object()).message,
              "render_creative: creative is required.");

    // The creative on an unknown canvas still appears in the list of known ids, which follows the
    // project's order. It is refused only when it is the one asked for.
    const PackageBench package(
        projectOf({still(), still("search", "ios.search-results"), still("odd", "ios.nope")}));
    const struct {
        json arguments;
        KeltoError::Kind kind;
        std::string message;
    } cases[] = {
        {{{"creative", "x"}},
         KeltoError::Kind::notFound,
         "No creative x. Creatives: header, search, odd."},
        {{{"creative", "odd"}},
         KeltoError::Kind::invalid,
         "Creative odd is on canvas ios.nope, which Kelto doesn't know. Known: ios.header, "
         "ios.search-results, ios.universal."},
        {{{"creative", "header"}, {"locale", "a/b"}},
         KeltoError::Kind::invalid,
         "Locale \"a/b\" can't be used in a file name: use letters, digits, - and _ (no /, no "
         "leading dot)."},
        {{{"creative", "header"}, {"variant", "nope"}},
         KeltoError::Kind::notFound,
         "No variant nope. Variants: bold."},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.arguments.dump());
        const testing::ToolFailure failure = package.failure(renderCreative, test.arguments);
        EXPECT_EQ(failure.kind, test.kind);
        EXPECT_EQ(failure.message, test.message);
    }
    EXPECT_TRUE(fs::is_empty(package.root() / "renders"));
}

// The renders folder is made to lead to a directory outside the package. The refusal alone would
// not prove the rule, so that directory is checked too.
TEST(RenderCreative, WritesNothingThroughALinkOutOfThePackage) {
    const PackageBench package(projectOf({still()}));
    const fs::path elsewhere = testing::linkRendersOutside(package);
    const testing::ToolFailure failure = package.failure(renderCreative, {{"creative", "header"}});
    EXPECT_EQ(failure.kind, KeltoError::Kind::invalid);
    EXPECT_THAT(failure.message, ::testing::HasSubstr(" leads outside "));
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

// The creative under test is placed first, and the id resolves to it: were a later still chosen,
// the moving case would count 2 instead of 1.
TEST(RenderCreative, OnlyTheMotionPathDropsRepeatedIssues) {
    // Three creatives under one id: the linter reports the shared id twice,
    // in the same words.
    const auto repeats = [](const Creative& first) {
        const PackageBench package(projectOf({first, still(), still()}));
        const std::vector<Issue> issues = decodeJSON<std::vector<Issue>>(reportOf(package.call(
            renderCreative, {{"creative", "header"}, {"preview_size", 64}}))["issues"]
                                                                             .dump());
        return std::ranges::count(testing::issueCodes(issues), "creative.duplicate-id");
    };
    EXPECT_EQ(repeats(still()), 2);
    EXPECT_EQ(repeats(moving()), 1);
}

// The second issue is dropped although its severity, message, canvas and locale differ from the
// first. The third stays although it shares code and message with that dropped issue, and the last
// stays because its code is new.
TEST(RenderCreativeTool, ARepeatHasTheCodeAndTheElementOrTheMessageOfAnEarlierIssue) {
    using Severity = Issue::Severity;
    const std::vector<Issue> issues = {
        {Severity::warning, "a", "one", "s", std::nullopt, std::nullopt, "title"},
        {Severity::error, "a", "two", "t", "ios.header", "de-DE", "title"},  // same code, element
        {Severity::warning, "a", "two"},
        {Severity::info, "a", "two"},  // same code, message
        {Severity::warning, "b", "one", "s", std::nullopt, std::nullopt, "title"},
    };
    EXPECT_EQ(mcp::RenderCreativeTool::withoutRepeats(issues),
              (std::vector<Issue>{issues[0], issues[2], issues[4]}));
}

TEST(RenderCreativeTool, ScenesFollowOneAnotherFromZero) {
    Motion motion;
    EXPECT_TRUE(mcp::RenderCreativeTool::sceneSpans(motion).empty());
    // Each span starts where the one before ended, and a negative duration is neither clamped nor
    // skipped: 1.5 - 1 = 0.5 ends the second span before its start, and the third runs from 0.5 to
    // 4.5.
    motion.scenes = std::vector<MotionScene>{{.duration = 1.5}, {.duration = -1}, {.duration = 4}};
    const std::vector<SceneSpan> spans = mcp::RenderCreativeTool::sceneSpans(motion);
    EXPECT_EQ(spans,
              (std::vector<SceneSpan>{
                  {.from = 0, .to = 1.5}, {.from = 1.5, .to = 0.5}, {.from = 0.5, .to = 4.5}}));
}

TEST(RenderCreative, ItsPreviewDefaultsTo1600) {
    EXPECT_EQ(renderCreative.inputSchema["properties"]["preview_size"],
              (json{{"type", "integer"},
                    {"description", "Longest side of the returned preview in px. Default 1600."}}));
    // Two plain strings in braces make a JSON array here; the library builds an object only when
    // each element is a pair led by a string.
    EXPECT_EQ(renderCreative.inputSchema["required"], (json{"project", "creative"}));
}

// The activity's slide field carries the creative's id. An id that is not text, such as 3, gives
// the general wording with no slide, and the target is not used in its place.
TEST(RenderCreative, SaysWhichCreativeItLooksAt) {
    EXPECT_EQ(
        renderCreative.activity({.values = {{"creative", "header"}, {"locale", "de-DE"}}}),
        (mcp::ToolActivity{.summary = "Looked at header", .slide = "header", .locale = "de-DE"}));
    EXPECT_EQ(renderCreative.activity({.values = {{"creative", 3}, {"target", "ios.header"}}}),
              (mcp::ToolActivity{.summary = "Looked at store art"}));
}

}  // namespace
}  // namespace kelto
