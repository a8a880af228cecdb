/*
 * Checks the tool that renders one slide to a file, the tool that draws the whole set for review,
 * and the functions that pick a target and size a preview. The tool tests shape a Project, write
 * it out through PackageBench, call a tool and read the answer by position: for a slide, the
 * preview and then JSON naming the file; for an overview, sheets and stories with the issues last.
 * A package holds the Project as it was when the bench was built, so changes to it come first.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Platform/Drawing/Canvas.hpp"

#include "KeltoMCP/Tools/RenderTools.hpp"
#include "KeltoMCP/Tools/ToolFixtures.hpp"
#include "TestSupport/ImageComparison.hpp"

namespace kelto {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::PackageBench;
using testing::projectWith;
using testing::slideWith;
using testing::textOf;

const mcp::KeltoTool renderSlide = mcp::renderSlideTool();
const mcp::KeltoTool renderOverview = mcp::renderOverviewTool();

// The tail of the refusal for an unknown target, compared word for word, so the ids and their
// order have to match what the tool lists. The canvas ios.header is deliberately not among them.
const std::string knownTargets =
    "Known: ios.iphone-6.9, ios.iphone-6.5, ios.iphone-duo, ios.ipad-13, play.phone, "
    "play.tablet-7, play.tablet-10.";

Image blank(int width, int height) {
    return std::move(Images::opaqueContext(width, height)).finish();
}

using testing::longerSide;

// With the default patch the look changes nothing. Without a name the overview puts its id in both
// places of the label, as in "calm · calm".
Variant look(std::string id, std::optional<std::string> name = std::nullopt,
             const std::string& patch = "{}") {
    return Variant{
        .id = std::move(id), .name = std::move(name), .patch = decodeJSON<JSONValue>(patch)};
}

TEST(ResolveTarget, TheArgumentThenTheFirstTargetThenTheLargestIPhone) {
    Project project = projectWith({});
    project.targets = {};
    EXPECT_EQ(mcp::resolveTarget(std::nullopt, project).id, "ios.iphone-6.9");
    // The largest iPhone is listed too, but second, so getting play.phone shows that position
    // decides. The iPad asked for below isn't in the list: an argument needn't be one of the
    // project's targets.
    project.targets = {"play.phone", "ios.iphone-6.9"};
    EXPECT_EQ(mcp::resolveTarget(std::nullopt, project).id, "play.phone");
    EXPECT_EQ(mcp::resolveTarget("ios.ipad-13", project).id, "ios.ipad-13");
}

TEST(ResolveTarget, ACanvasOrUnknownIdListsOnlyScreenshotTargets) {
    Project project = projectWith({});
    // The bad id is an argument in the first two rows and the project's own first target in the
    // third, where no argument is sent. The expected message takes its id from whichever was in
    // use.
    for (const auto& [id, targets] :
         std::vector<std::pair<std::optional<std::string>, std::vector<std::string>>>{
             {"ios.header", {}}, {"nope", {}}, {std::nullopt, {"ios.header"}}}) {
        project.targets = targets;
        try {
            mcp::resolveTarget(id, project);
            ADD_FAILURE() << "resolved";
        } catch (const KeltoError& error) {
            EXPECT_EQ(error.kind(), KeltoError::Kind::invalid);
            EXPECT_EQ(std::string(error.what()),
                      "Unknown target " + (id ? *id : targets.front()) + ". " + knownTargets);
        }
    }
}

// The limit applies to the longer side and the other follows in proportion: 300 by 200 at 150
// gives 150 by 100. Limits of zero or less count as one, and the shorter side, then 200/300 of a
// pixel, is held at one too. The low 32 bits of 1 << 40 are zero, so narrowing it to a 32-bit
// integer would yield a single pixel instead of the full size.
TEST(PreviewItem, ScalesDownNeverUpAndKeepsAtLeastOnePixel) {
    const Image image = blank(300, 200);
    const struct {
        std::int64_t limit;
        Size size;
    } cases[] = {
        {150, {150, 100}}, {300, {300, 200}}, {5000, {300, 200}},
        {0, {1, 1}},       {-7, {1, 1}},      {std::int64_t{1} << 40, {300, 200}},
    };
    for (const auto& [limit, size] : cases) {
        SCOPED_TRACE(limit);
        const mcp::ContentItem item = mcp::previewItem(image, limit);
        EXPECT_EQ(testing::previewSize(item), size);
        EXPECT_TRUE(testing::previewBytes(item).starts_with("\xFF\xD8"));
    }
}

// The file name joins look, slide, target and locale with double underscores and leaves the look
// out when no variant is asked for. Empty lists fall back to ios.iphone-6.9 and en-US, and an
// argument wins over the project, as fr-FR does over de-DE.
TEST(RenderSlide, NamesTheFileByLookSlideTargetAndLocale) {
    struct Case {
        std::vector<std::string> targets;
        std::vector<std::string> locales;
        json arguments;
        std::string file;
        double preview;
    };
    // The fraction in 640.9 is cut off, not rounded. The last row sends no preview_size and so
    // shows the default of 1200, below the render's longer side of 1920.
    const std::vector<Case> cases = {
        {{}, {}, {{"preview_size", 640.9}}, "intro__ios.iphone-6.9__en-US.png", 640},
        // Past the 64-bit range is as large as it gets: the render itself.
        {{"play.phone"}, {"de-DE"}, {{"preview_size", 1e30}}, "intro__play.phone__de-DE.png", 1920},
        {{"play.phone"},
         {"de-DE"},
         {{"variant", "bold"}, {"locale", "fr-FR"}, {"target", "play.phone"}},
         "bold__intro__play.phone__fr-FR.png",
         1200},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.file);
        Project project = projectWith({slideWith("intro")});
        project.targets = test.targets;
        project.locales = test.locales;
        project.variants = {look("bold")};
        const PackageBench package(project);
        json arguments = test.arguments;
        arguments["slide"] = "intro";
        const std::vector<mcp::ContentItem> items = package.call(renderSlide, arguments);
        ASSERT_EQ(items.size(), 2u);
        EXPECT_EQ(longerSide(testing::previewSize(items[0])), test.preview);
        const json out = json::parse(textOf(items[1]));
        const fs::path file = package.root() / "renders" / test.file;
        EXPECT_EQ(out["file"], file.string());
        EXPECT_TRUE(out.contains("report"));
        EXPECT_TRUE(Images::pixelSize(file).has_value());
    }
}

TEST(RenderSlide, APreviewAsLargeAsTheRenderIsTheRenderItself) {
    Project project = projectWith({slideWith("intro")});
    project.targets = {"play.phone"};
    const PackageBench package(project);
    const auto items = package.call(renderSlide, {{"slide", "intro"}, {"preview_size", 100000}});
    const fs::path file = json::parse(textOf(items[1]))["file"].get<std::string>();
    EXPECT_EQ(testing::previewSize(items[0]), Images::pixelSize(file));
}

// A small preview shows what the render shows at that size: a shrink past
// 16× averaged, not sampled into speckle.
TEST(RenderSlide, ASmallPreviewIsTheRenderAveragedDown) {
    const PackageBench package(projectWith(
        {slideWith("intro", "Plan your week in one calm place, with every task in view")}));
    for (const int longer : {64, 100, 300}) {
        SCOPED_TRACE(longer);
        const auto items =
            package.call(renderSlide, {{"slide", "intro"}, {"preview_size", longer}});
        const fs::path file = json::parse(textOf(items[1]))["file"].get<std::string>();
        const testing::TemporaryFolder folder;
        AtomicFile::write(folder.path() / "preview.jpg", testing::previewBytes(items[0]));
        const Image preview = Images::load(folder.path() / "preview.jpg");
        // The reference is shrunk to the preview's own width and height, because comparing pixel
        // by pixel needs two images of equal size.
        const Image averaged =
            testing_support::areaAveraged(Images::load(file), preview.width(), preview.height());
        // The ratio is in decibels, and higher means closer. The preview is a JPEG, whose loss
        // rules out exact equality, so a threshold stands in for it.
        EXPECT_GE(testing_support::psnr(preview, averaged), 35);
    }
}

// A preview_size past the 64-bit range is its nearest end: the render
// itself above, one pixel below, as the preview rule takes any number.
TEST(RenderSlide, APreviewSizePastTheRangeIsItsNearestEnd) {
    Project project = projectWith({slideWith("intro")});
    project.targets = {"play.phone"};
    const PackageBench package(project);
    // The limits are JSON text so that they pass through the parser. 18446744073709551616 is 2^64,
    // one more than an unsigned 64-bit integer holds, so it is parsed as a floating-point number,
    // as 1e19 is. Casting such a value straight to a signed 64-bit integer is undefined in C++; it
    // has to be brought into range first.
    const struct {
        const char* limit;
        Size size;
    } cases[] = {
        {"1e19", {1080, 1920}},
        {"18446744073709551616", {1080, 1920}},
        {"-1e19", {1, 1}},
    };
    for (const auto& [limit, size] : cases) {
        SCOPED_TRACE(limit);
        const auto items =
            package.call(renderSlide, {{"slide", "intro"}, {"preview_size", json::parse(limit)}});
        EXPECT_EQ(testing::previewSize(items.at(0)), size);
    }
}

TEST(RenderSlide, RefusesWhatItCannotRenderOrName) {
    Project project = projectWith({});
    project.creatives = {Creative{.canvas = "ios.header", .slide = slideWith("header")}};
    // Built before the slides are set, so this package has the creative but no slides, while the
    // next has both. Together they show the not-found message with an empty and a filled list.
    const PackageBench empty(project);
    project.slides = {slideWith("intro")};
    const PackageBench one(project);
    const struct {
        const PackageBench& package;
        json arguments;
        KeltoError::Kind kind;
        std::string message;
    } cases[] = {
        {empty, {{"slide", "x"}}, KeltoError::Kind::notFound, "No slide x. Slides: ."},
        {one, {{"slide", "x"}}, KeltoError::Kind::notFound, "No slide x. Slides: intro."},
        {one,
         {{"slide", "header"}},
         KeltoError::Kind::invalid,
         "header is a creative: render it with render_creative."},
        {one,
         {{"slide", "intro"}, {"target", "ios.header"}},
         KeltoError::Kind::invalid,
         "Unknown target ios.header. " + knownTargets},
        {one,
         {{"slide", "intro"}, {"locale", "a/b"}},
         KeltoError::Kind::invalid,
         "Locale \"a/b\" can't be used in a file name: use letters, digits, - and _ (no /, no "
         "leading dot)."},
        {one, {{"slide", ""}}, KeltoError::Kind::invalid, "render_slide: slide is required."},
        {one,
         {{"slide", "intro"}, {"variant", "nope"}},
         KeltoError::Kind::notFound,
         "No variant nope. Variants: none."},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.arguments.dump());
        const testing::ToolFailure failure = test.package.failure(renderSlide, test.arguments);
        EXPECT_EQ(failure.message, test.message);
        EXPECT_EQ(failure.kind, test.kind);
    }
    // One check after the loop covers all the refusals made on this package. The folder must exist
    // although nothing was rendered, since is_empty throws for a missing path.
    EXPECT_TRUE(fs::is_empty(one.root() / "renders"));
}

TEST(RenderSlide, WritesNothingThroughALinkOutOfThePackage) {
    const PackageBench package(projectWith({slideWith("intro")}));
    // The link has to be in place before the call. The error alone isn't enough: a tool that wrote
    // first and complained afterwards would leave a file in this folder and fail the last check.
    const fs::path elsewhere = testing::linkRendersOutside(package);
    const testing::ToolFailure failure = package.failure(renderSlide, {{"slide", "intro"}});
    EXPECT_EQ(failure.kind, KeltoError::Kind::invalid);
    EXPECT_THAT(failure.message, HasSubstr(" leads outside "));
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

// The activity is worked out from the argument values alone, without a package. A value of the
// wrong type is passed over, not refused: the number 3 leaves slide unset and the summary says "a
// slide".
TEST(RenderSlide, ActivityNamesTheSlideTargetAndLocale) {
    EXPECT_EQ(
        renderSlide.activity({.values = {{"slide", "intro"}, {"locale", "de-DE"}}}),
        (mcp::ToolActivity{.summary = "Looked at intro", .slide = "intro", .locale = "de-DE"}));
    EXPECT_EQ(renderSlide.activity({.values = {{"slide", 3}, {"target", "play.phone"}}}),
              (mcp::ToolActivity{.summary = "Looked at a slide", .target = "play.phone"}));
}

// Two small slides on the Play phone, so that sheets stay cheap.
Project overviewProject(std::vector<Variant> looks) {
    Project project = projectWith({slideWith("intro", "Plan your week"), slideWith("today")});
    project.targets = {"play.phone"};
    project.variants = std::move(looks);
    return project;
}

TEST(RenderOverview, OneLookGivesTheSheetTheStoryAndAPlainIssueList) {
    // In a project with no looks besides the base, asking for all of them gives the same three
    // items as asking for nothing: no label in front, and a bare array of issues.
    for (const json& arguments : {json{{"all_variants", true}}, json::object()}) {
        SCOPED_TRACE(arguments.dump());
        const PackageBench package(overviewProject({}));
        const std::vector<mcp::ContentItem> items = package.call(renderOverview, arguments);
        ASSERT_EQ(items.size(), 3u);
        EXPECT_LE(longerSide(testing::previewSize(items[0])), 2000);
        EXPECT_THAT(textOf(items[1]), ::testing::StartsWith("Story (en-US):\n1. "));
        EXPECT_TRUE(json::parse(textOf(items[2])).is_array());
        EXPECT_TRUE(fs::is_empty(package.root() / "renders"));
    }
}

TEST(RenderOverview, AllLooksLabelEachSheetAndListOnlyNewIssues) {
    // The look's headline is too long for the slide's words: its issues
    // differ from the base's, the base's shared ones are left out.
    const PackageBench package(
        overviewProject({look("bold", "Bold", R"({"theme":{"accent":"#FFD23F"}})"), look("calm")}));
    // With all_variants the variant argument has no effect, so the unknown "nope" isn't refused.
    // The locale a/b passes too and appears in the story's heading, though render_slide rejects it
    // for its file name.
    const std::vector<mcp::ContentItem> items = package.call(
        renderOverview, {{"all_variants", true}, {"variant", "nope"}, {"locale", "a/b"}});
    // Each of the three looks brings a label, a sheet and a story, filling items 0 to 8 with
    // labels at 0, 3 and 6. A sentence at 9 and the JSON at 10 make eleven.
    ASSERT_EQ(items.size(), 11u);
    EXPECT_EQ(textOf(items[0]), "Base \u00B7 base");
    EXPECT_LE(longerSide(testing::previewSize(items[1])), 1400);
    EXPECT_THAT(textOf(items[2]), ::testing::StartsWith("Base \u00B7 Story (a/b):\n"));
    EXPECT_EQ(textOf(items[3]), "Bold \u00B7 bold");
    EXPECT_EQ(textOf(items[6]), "calm \u00B7 calm");
    EXPECT_EQ(textOf(items[9]),
              "Issues per look. A look lists only the issues the base doesn't also have.");
    const json entries = json::parse(textOf(items[10]));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0]["look"], "base");
    EXPECT_EQ(entries[1]["look"], "bold");
    // Both looks draw the base's slides unchanged in what they report.
    EXPECT_EQ(entries[1]["issues"], json::array());
    EXPECT_EQ(entries[2]["issues"], json::array());
}

// A board a step and its slides a share of it, each named with the board's
// target and locale; the last report is the whole.
TEST(RenderOverview, ReportsEverySlideOfEveryBoard) {
    const PackageBench package(overviewProject({look("bold")}));
    for (const bool allLooks : {false, true}) {
        SCOPED_TRACE(allLooks);
        testing::ProgressLog progress;
        package.call(renderOverview, {{"all_variants", allLooks}, {"target", "play.phone"}},
                     progress);
        const std::vector<testing::ProgressReport> reports = progress.reports();
        const double boards = allLooks ? 2 : 1;
        ASSERT_EQ(reports.size(), allLooks ? 4u : 2u);
        std::vector<std::string> slides;
        for (std::size_t index = 0; index < reports.size(); ++index) {
            // Two slides share a board, so each adds a half: one look reports 0.5 and 1 of 1, two
            // looks 0.5, 1, 1.5 and 2 of 2. Halves are exact in binary, so plain equality holds.
            EXPECT_EQ(reports[index].done, static_cast<double>(index + 1) / 2);
            EXPECT_EQ(reports[index].total, boards);
            slides.push_back(reports[index].message);
        }
        // Sorting keeps the check free of the order in which the slides report; the first and last
        // entries then show that both were named.
        std::ranges::sort(slides);
        EXPECT_EQ(slides.front(), "intro \u00B7 play.phone \u00B7 en-US");
        EXPECT_EQ(slides.back(), "today \u00B7 play.phone \u00B7 en-US");
    }
}

TEST(RenderOverview, WordsAloneDropCaptureIssuesAndKeepTheOutline) {
    Project project = overviewProject({});
    // A device whose capture is missing reports it; without devices it can't.
    project.slides[0].device = decodeJSON<DeviceSlot>(R"({"screenshot":"captures/missing.png"})");
    const PackageBench package(project);
    const auto codesOf = [](const std::vector<mcp::ContentItem>& items) {
        return testing::issueCodes(decodeJSON<std::vector<Issue>>(textOf(items.back())));
    };
    // The full run is the control: unless it reports the missing capture, the absence of that
    // issue from the words-only run would prove nothing.
    const auto full = package.call(renderOverview, json::object());
    const auto words = package.call(renderOverview, {{"words_only", true}});
    EXPECT_THAT(codesOf(full), ::testing::Contains(::testing::StartsWith("capture.")));
    EXPECT_THAT(codesOf(words),
                ::testing::Not(::testing::Contains(::testing::StartsWith("capture."))));
    EXPECT_EQ(textOf(full[1]), textOf(words[1]));
}

TEST(RenderOverview, ASpreadsFindingsAreListedOnceInTheirOrder) {
    Project project = overviewProject({});
    project.slides.push_back(slideWith("later"));
    for (Slide& slide : project.slides) {
        slide.device = decodeJSON<DeviceSlot>(R"({"screenshot":"captures/missing.png"})");
    }
    project.spreads = {Spread{.id = "board", .slides = {"intro", "today"}}};
    const PackageBench package(project);
    const std::vector<Issue> issues =
        decodeJSON<std::vector<Issue>>(textOf(package.call(renderOverview, json::object()).back()));

    std::vector<std::string> slides;
    // Each issue is counted against the whole list, so an exact repeat fails even when the two
    // aren't neighbours. A capture issue without a slide would add an empty string and break the
    // comparison after the loop.
    for (const Issue& issue : issues) {
        EXPECT_EQ(std::ranges::count(issues, issue), 1) << issue.description();
        if (issue.code.starts_with("capture.")) {
            slides.push_back(issue.slide.value_or(""));
        }
    }
    EXPECT_THAT(slides, ElementsAre("intro", "today", "later"));
}

TEST(RenderOverview, ActivityTellsComparingFromReadingFromReviewing) {
    // When both flags are true, all_variants takes precedence over words_only. In the second row
    // it is the string "true", not a boolean, so it doesn't count and words_only decides.
    const struct {
        json values;
        std::string summary;
    } cases[] = {
        {{{"all_variants", true}, {"words_only", true}}, "Compared the looks"},
        {{{"all_variants", "true"}, {"words_only", true}}, "Read the headlines alone"},
        {{{"target", "play.phone"}}, "Reviewed the whole set"},
    };
    for (const auto& test : cases) {
        const mcp::ToolActivity activity =
            renderOverview.activity({.values = test.values.get<json::object_t>()});
        EXPECT_EQ(activity.summary, test.summary);
        EXPECT_EQ(activity.slide, std::nullopt);
    }
}

}  // namespace
}  // namespace kelto
