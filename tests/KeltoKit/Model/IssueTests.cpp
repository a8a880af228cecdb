/*
 * Fixes the two outward forms of an issue, the one-line text and the JSON, along with its equality
 * and the ranking of severities. The text leaves out some fields that JSON and equality take into
 * account, so those fields are tested apart from it.
 */
#include "KeltoKit/Model/Issue.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "KeltoKit/Coding/CanonicalJSON.hpp"

namespace kelto {
namespace {

TEST(Issue, TextFormShowsOnlyPresentContext) {
    struct Case {
        Issue issue;
        std::string text;
    };
    const Issue base{Issue::Severity::warning, "code", "message"};
    // Changes a copy of base and returns it, so a row states just what differs and rows cannot
    // affect one another.
    auto with = [&](auto change) {
        Issue issue = base;
        change(issue);
        return issue;
    };
    const std::vector<Case> cases = {
        {{Issue::Severity::error, "slides.empty", "The project has no slides."},
         "[error] slides.empty: The project has no slides."},
        {with([](Issue& i) {
             i.slide = "intro";
             i.target = "ios.iphone-6.9";
             i.locale = "de-DE";
         }),
         "[warning] code (intro \u00B7 ios.iphone-6.9 \u00B7 de-DE): message"},
        {with([](Issue& i) { i.locale = "de-DE"; }), "[warning] code (de-DE): message"},
        {with([](Issue& i) {
             i.slide = "intro";
             i.locale = "de-DE";
         }),
         "[warning] code (intro \u00B7 de-DE): message"},
        {with([](Issue& i) { i.slide = ""; }), "[warning] code: message"},
        {with([](Issue& i) {
             i.slide = "";
             i.locale = "fr";
         }),
         "[warning] code ( \u00B7 fr): message"},
        {with([](Issue& i) {
             i.element = "badge";
             i.suggestedColor = "#FFFFFF";
         }),
         "[warning] code: message"},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(testCase.issue.description(), testCase.text);
    }
}

TEST(Issue, JSONRoundTripKeepsEveryField) {
    Issue issue{Issue::Severity::info, "text.missing-locale", "Missing."};
    issue.slide = "intro";
    issue.element = "badge-1";
    issue.suggestedColor = "#112233";
    // The default layout sorts keys, indents by two spaces and ends with a newline. The unset
    // target and locale are left out instead of being written as null.
    const std::string text = encodeCanonicalJSON(issue);
    EXPECT_EQ(text,
              "{\n  \"code\": \"text.missing-locale\",\n  \"element\": \"badge-1\",\n"
              "  \"message\": \"Missing.\",\n  \"severity\": \"info\",\n"
              "  \"slide\": \"intro\",\n  \"suggestedColor\": \"#112233\"\n}\n");
    EXPECT_EQ(decodeJSON<Issue>(text), issue);

    const Issue minimal =
        decodeJSON<Issue>(R"({"severity": "error", "code": "c", "message": "m", "x": 1})");
    EXPECT_EQ(minimal, (Issue{Issue::Severity::error, "c", "m"}));
}

TEST(Issue, ReadingRequiresAKnownSeverity) {
    EXPECT_THROW(decodeJSON<Issue>(R"({"severity": "fatal", "code": "c", "message": "m"})"),
                 DecodingError);
    EXPECT_THROW(decodeJSON<Issue>(R"({"code": "c", "message": "m"})"), DecodingError);
}

// These two issues have the same text form, so comparing descriptions would miss the difference.
TEST(Issue, ElementTakesPartInEquality) {
    Issue first{Issue::Severity::error, "c", "m"};
    Issue second = first;
    second.element = "e";
    EXPECT_NE(first, second);
}

// Severities compare by rank, not by name, which would put error first. Sorting relies on this
// order.
TEST(Issue, SeveritiesOrderInfoWarningError) {
    using S = Issue::Severity;
    EXPECT_LT(S::info, S::warning);
    EXPECT_LT(S::warning, S::error);
    EXPECT_GE(S::error, S::error);
    EXPECT_EQ(order(S::error), 2);
    std::vector<S> severities = {S::error, S::info, S::warning, S::info};
    std::sort(severities.begin(), severities.end());
    EXPECT_EQ(severities, (std::vector<S>{S::info, S::info, S::warning, S::error}));
}

}  // namespace
}  // namespace kelto
