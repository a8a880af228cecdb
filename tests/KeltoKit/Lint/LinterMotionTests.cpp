#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KeltoKit/Lint/Linter.hpp"

#include "LintFixtures.hpp"

namespace kelto {
namespace {

using kelto::testing::codes;
using kelto::testing::messages;
using ::testing::ElementsAre;

// A header creative with a headline and one element, logo, moved by `motion`.
Creative header(const std::string& motion, const std::string& canvas = "ios.header") {
    auto creative = decodeJSON<Creative>(R"({"id": "header", "canvas": ")" + canvas +
                                         R"(", "headline": "Hi", "elements": [{"id": "logo",
        "kind": "image", "image": "assets/logo.png"}]})");
    creative.motion = decodeJSON<Motion>(motion);
    return creative;
}

std::vector<Issue> issuesOf(const Creative& creative) {
    return Linter::motionIssues(*creative.motion, creative);
}

TEST(LinterMotion, EachRuleWithItsMessage) {
    struct Case {
        std::string motion;
        std::vector<std::string> codes;
        std::string message;  // of the first issue, when it matters
    };
    const std::vector<Case> cases = {
        {"{}", {}, ""},
        {R"({"duration": 4.99})",
         {"motion.duration"},
         "The loop runs 5.0 s; App Store Connect takes 5\u201330 s."},
        {R"({"duration": 5})", {}, ""},
        {R"({"duration": 30})", {}, ""},
        {R"({"duration": 30.01})", {"motion.duration"}, ""},
        {R"({"fps": 24})", {"motion.fps"}, "24 fps: App Store Connect takes 30 or 60."},
        {R"({"fps": 60})", {}, ""},
        {R"({"poster": 12})",
         {"motion.poster"},
         "The poster at 12.0 s is outside the 10.0 s loop."},
        {R"({"poster": 10})", {}, ""},
        {R"({"poster": -1})", {"motion.poster"}, ""},
        {R"({"duration": 10, "scenes": [{"duration": 3}, {"duration": 3}]})",
         {"motion.scenes"},
         "The scenes add up to 6.00 s but duration is 10.00 s, so they don't line up with the "
         "loop and it jumps. Leave duration out or match it."},
        {R"({"duration": 6.005, "scenes": [{"duration": 3}, {"duration": 3}]})", {}, ""},
        {R"({"scenes": [{"duration": 3}, {"duration": 3}]})", {}, ""},
        {R"({"scenes": [{"duration": 2.5}, {"duration": 4}]})",
         {"motion.short"},
         "Scene 1 is on screen at rest for 1.4 s: too quick to read. Give it at least 2.6 s."},
        {R"({"scenes": [{"duration": 3}, {"duration": 3}], "transition": {"duration": 0.3}})",
         {"motion.fast"},
         "Transitions of 0.30 s read as cuts. Apple asks for calm motion without quick cuts; "
         "0.8\u20131.2 s reads well."},
        {R"({"scenes": [{"duration": 6}], "transition": {"duration": 0.3}})", {}, ""},
        // A negative hand-over counts as none, and so shortens no scene.
        {R"({"scenes": [{"duration": 1.6}, {"duration": 3.4}], "transition": {"duration": -1}})",
         {"motion.fast"},
         "Transitions of 0.00 s read as cuts. Apple asks for calm motion without quick cuts; "
         "0.8\u20131.2 s reads well."},
        {R"({"duration": 6, "scenes": [{"duration": 6}, {"duration": 0}]})",
         {"motion.scene"},
         "Scene 2 has no duration."},
        {R"({"duration": 6, "scenes": []})", {"motion.scenes"}, ""},
        {R"({"tracks": {"logo": [{"t": 0}, {"t": 10.0000005}]}})", {}, ""},
        {R"({"tracks": {"logo": [{"t": 10.01}]}})",
         {"motion.keyframe"},
         "logo has a keyframe at 10.01 s, outside the 10.0 s loop."},
        {R"({"tracks": {"logo": [{"t": -0.5}]}})", {"motion.keyframe"}, ""},
        {R"({"tracks": {"logo": [{"t": 0, "opacity": 1}, {"t": 10, "opacity": 0.5}]}})",
         {"motion.seam"},
         "logo's opacity is 1 at the start and 0.5 at the end, so the loop jumps. Add a keyframe "
         "at 10.0 s with the starting value."},
        // Values past the end of the loop do not count: the track holds its
        // last value in the loop's range.
        {R"({"tracks": {"logo": [{"t": 0, "scale": 1}, {"t": 5, "scale": 1.2, "x": 0.5},
            {"t": 10, "scale": 1}]}})",
         {},
         ""},
        {R"({"tracks": {"logo": [{"t": 10, "x": 0.2}, {"t": 0, "x": 1000}]}})",
         {"motion.seam"},
         "logo's x is 1e+03 at the start and 0.2 at the end, so the loop jumps. Add a keyframe "
         "at 10.0 s with the starting value."},
        {R"({"waves": {"logo": [{"property": "y", "amplitude": 0.1, "cycles": 0},
            {"property": "x", "amplitude": 0.1, "cycles": -1}]}})",
         {"motion.wave"},
         "logo has a wave with fewer than 1 cycle: waves loop in whole cycles."},
        {R"({"waves": {"logo": [{"property": "y", "amplitude": 0.1},
            {"property": "x", "amplitude": 0.1, "cycles": 1}]}})",
         {},
         ""},
    };
    for (const Case& test : cases) {
        const auto issues = issuesOf(header(test.motion));
        EXPECT_EQ(codes(issues), test.codes) << test.motion;
        if (!test.message.empty() && !issues.empty()) {
            EXPECT_EQ(issues.front().message, test.message) << test.motion;
        }
        for (const Issue& issue : issues) {
            EXPECT_EQ(issue, Issue(issue.severity, issue.code, issue.message, "header"))
                << "only the slide is set: " << test.motion;
        }
    }
}

TEST(LinterMotion, SeveritiesAndCheckOrder) {
    const auto issues = issuesOf(header(
        R"({"duration": 40, "fps": 24, "poster": 50, "scenes": [{"duration": 0}, {"duration": 1}],
            "transition": {"duration": 0.1}, "tracks": {"logo": [{"t": 45, "y": 1}, {"t": 0, "y": 0}]},
            "waves": {"logo": [{"property": "y", "amplitude": 1, "cycles": 0}]}})",
        "ios.universal"));
    EXPECT_THAT(codes(issues),
                ElementsAre("motion.canvas", "motion.duration", "motion.fps", "motion.poster",
                            "motion.scenes", "motion.fast", "motion.scene", "motion.short",
                            "motion.keyframe", "motion.seam", "motion.wave"));
    using enum Issue::Severity;
    std::vector<Issue::Severity> severities;
    for (const Issue& issue : issues) {
        severities.push_back(issue.severity);
    }
    EXPECT_THAT(severities, ElementsAre(error, error, error, warning, warning, info, error, warning,
                                        warning, warning, error));
    EXPECT_EQ(issues.front().message,
              "Universal creative art is a still: App Store Connect takes video for the header "
              "(ios.header) and search results (ios.search-results) only.");
}

TEST(LinterMotion, UnknownCanvasesRaiseNothingHere) {
    EXPECT_TRUE(issuesOf(header("{}", "ios.banner")).empty());
    EXPECT_TRUE(issuesOf(header("{}", "ios.search-results")).empty());
}

TEST(LinterMotion, NamedIDsMustBeTheCreativesParts) {
    // Text-only with a device, an empty headline, an eyebrow and two elements.
    auto creative = decodeJSON<Creative>(R"({"id": "header", "canvas": "ios.header",
        "archetype": "text-only", "device": {"screenshot": "a.png"}, "eyebrow": "New",
        "elements": [{"id": "star", "kind": "symbol", "symbol": "star"},
                     {"id": "badge", "kind": "text", "text": "Hi"}]})");
    creative.motion = decodeJSON<Motion>(R"({
        "tracks": {"camera": [{"t": 0}], "logo": [{"t": 0}], "headline": [{"t": 0}],
                   "device": [{"t": 0}], "star": [{"t": 0}], "eyebrow": [{"t": 0}]}})");
    EXPECT_THAT(messages(issuesOf(creative)),
                ElementsAre("Motion names device, which isn't an element of header. Ids: badge, "
                            "eyebrow, star.",
                            "Motion names headline, which isn't an element of header. Ids: badge, "
                            "eyebrow, star.",
                            "Motion names logo, which isn't an element of header. Ids: badge, "
                            "eyebrow, star."));

    // Names in scenes and transitions count as well; the known parts do not.
    creative.slide.archetype = Archetype::hero;
    creative.slide.headline = LocalizedText("Hi");
    creative.slide.subhead = LocalizedText("Sub");
    creative.motion = decodeJSON<Motion>(R"({"scenes": [{"duration": 5, "show": ["ghost"],
        "texts": {"headline": "A", "subhead": "B"}, "screens": {"device": "b.png"}},
        {"duration": 5}], "transition": {"elements": {"star": "fade", "zoomer": "zoom"}}})");
    EXPECT_THAT(codes(issuesOf(creative)), ElementsAre("motion.unknown-id", "motion.unknown-id"));
    EXPECT_THAT(messages(issuesOf(creative))[1],
                ::testing::StartsWith("Motion names zoomer, which isn't an element of header. "
                                      "Ids: badge, device, eyebrow, headline, star, subhead."));
}

}  // namespace
}  // namespace kelto
