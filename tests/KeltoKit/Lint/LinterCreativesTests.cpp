/*
 * Checks two passes of the Linter on projects built in memory: creativeIssues, which covers ids,
 * canvases, motion and translations, and appStorePolicyIssues, which looks for wording that App
 * Store art should leave out. Most policy tests are tables that put a headline on a single slide
 * and list the expected messages, each being the text found, in quotes and lower case, followed by
 * a fixed ending. The order of the issues is part of what is compared. Long generated headlines
 * take the searches through runs of thousands of characters.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "KeltoKit/Lint/Linter.hpp"

#include "LintFixtures.hpp"

namespace kelto {
namespace {

using kelto::testing::codes;
using kelto::testing::element;
using kelto::testing::messages;
using kelto::testing::slide;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The id and the texts live in the slide inside the creative, so tests change them through
// `.slide`. The defaults make a creative with a known canvas and a headline.
Creative creative(std::string id, std::string canvas = "ios.header",
                  LocalizedText headline = LocalizedText("Hello")) {
    return Creative{.canvas = std::move(canvas),
                    .slide = slide(std::move(id), std::move(headline))};
}

// These strings are the endings of policy messages. A test puts the text found in front, as in
// "\"$5\" " + price.
const std::string price =
    "is a price. Apple asks store art to leave out prices and discounts, so it's right in every "
    "country and stays true.";
const std::string discount =
    "is a discount. Apple asks store art to leave out prices and discounts, so it's right in "
    "every country and stays true.";
const std::string address = "is a web address. Apple asks store art to leave out URLs.";
const std::string copyright = "is a copyright mark. Apple asks store art to leave out ©.";
const std::string recognition =
    "is an Apple recognition. The App Store shows those itself; Apple asks store art not to "
    "repeat them.";
const std::string platform =
    "names another platform or store. Apple asks App Store art to leave out other platforms.";

TEST(LinterCreatives, CanvasIdsAndTranslations) {
    Project project;
    project.slides = {slide(".hero")};
    // One creative breaks three rules at once: its canvas is unknown, a slide has its id, and the
    // id starts with a dot. That fixes the order in which the rules report.
    project.creatives = {creative(".hero", "ios.banner")};
    const auto issues = Linter::creativeIssues(project);
    EXPECT_THAT(codes(issues), ElementsAre("creative.canvas", "creative.id-taken", "creative.id"));
    EXPECT_THAT(messages(issues),
                ElementsAre("Creative .hero is on canvas ios.banner, which Kelto doesn't know. "
                            "Known: ios.header, ios.search-results, ios.universal.",
                            "Creative .hero has a slide's id. Give it its own, e.g. header or "
                            "search.",
                            "Creative id \".hero\" can't be a file name: use letters, digits, - "
                            "and _ (no /, no leading dot)."));
    for (const Issue& issue : issues) {
        EXPECT_EQ(issue.severity, Issue::Severity::error);
        EXPECT_EQ(issue.slide, ".hero");
    }

    // With the slides gone no id is taken by one, and both canvases are known, so the repeated id
    // is the only problem left. Two creatives sharing it give one issue, not one each.
    project.slides.clear();
    project.creatives = {creative("header"), creative("header", "ios.search-results")};
    EXPECT_EQ(Linter::creativeIssues(project),
              (std::vector{Issue(Issue::Severity::error, "creative.duplicate-id",
                                 "Two creatives share the id header.", "header")}));

    // No headline at all is allowed; a subhead must be in every locale.
    project.locales = {"en-US", "de-DE"};
    // The headline is empty and the eyebrow has both locales, so neither is reported. The subhead
    // has no de-DE text, and the issue names that locale.
    project.creatives = {creative("header", "ios.header", LocalizedText())};
    project.creatives[0].slide.subhead = LocalizedText("Sub");
    project.creatives[0].slide.eyebrow =
        LocalizedText(std::map<std::string, std::string>{{"de-DE", "Neu"}, {"en-US", "New"}});
    EXPECT_EQ(Linter::creativeIssues(project),
              (std::vector{Issue(Issue::Severity::warning, "text.missing-locale",
                                 "Subhead has no de-DE text. Apple asks for every word in store "
                                 "art to be translated.",
                                 "header", std::nullopt, "de-DE")}));

    // The motion's issues come after the ids, before the translations.
    project.creatives[0].motion = Motion{.fps = 24};
    // The subhead still lacks its German text, so both issues appear and their order can be seen.
    EXPECT_THAT(codes(Linter::creativeIssues(project)),
                ElementsAre("motion.fps", "text.missing-locale"));
    EXPECT_THAT(Linter::creativeIssues(Project{}), IsEmpty());
}

TEST(LinterPolicy, EachRuleAndTheTextItFinds) {
    struct Case {
        std::string headline;
        std::vector<std::string> messages;
    };
    // Matching ignores case and reports lower case, so "(C) 2024" comes back as "(c) 2024".
    // Punctuation after a match is left out, and a name must end where the word does, so
    // "androids" is no finding. Findings follow the order of the rules, not of the text: "5 eur"
    // comes before "half price" although it stands later in the headline.
    const std::vector<Case> cases = {
        {"Save 50% off today", {"\"50% off\" " + discount}},
        {"now only $4.99!", {"\"$4.99\" " + price}},
        {"visit example.com.", {"\"example.com\" " + address}},
        {"See https://example.org/a) now", {"\"https://example.org/a\" " + address}},
        {"© 2024 Example", {"\"©\" " + copyright}},
        {"(C) 2024", {"\"(c) 2024\" " + copyright}},
        {"(c)2024", {"\"(c)2024\" " + copyright}},
        {"Editor\u2019s Choice", {"\"editor\u2019s choice\" " + recognition}},
        {"editors choice", {"\"editors choice\" " + recognition}},
        {"Also on Android", {"\"android\" " + platform}},
        {"androids", {}},
        // Per character: the last byte of "ì" is not a member of the bracket.
        {"ì5", {}},
        // Arabic-Indic digits are digits, and "€" is one character.
        {"\u0665\u0660 €", {"\"\u0665\u0660 €\" " + price}},
        {"Now **half price**\nfor 5 EUR", {"\"5 eur\" " + price, "\"half price\" " + discount}},
        {"A plain headline", {}},
    };
    for (const Case& test : cases) {
        Project project;
        project.locales = {"en-US"};
        project.targets = {"ios.iphone-6.9"};
        project.slides = {slide("a", LocalizedText(test.headline))};
        const auto issues = Linter::appStorePolicyIssues(project);
        EXPECT_EQ(messages(issues), test.messages) << test.headline;
        for (const Issue& issue : issues) {
            // The message is copied from the issue itself because the line above has already
            // checked it. What this compares is the rest: severity, code, slide and locale.
            EXPECT_EQ(issue, Issue(Issue::Severity::warning, "appstore.policy", issue.message, "a",
                                   std::nullopt, "en-US"));
        }
    }
}

// The web-address rule is searched in parts (see LinterCreatives.cpp); these
// are the findings of its one pattern, word boundaries and ties included.
TEST(LinterPolicy, WebAddressesAsThePatternFindsThem) {
    // 6,000 characters of "a-" that could each belong to a domain name, so a search that started
    // afresh at every position would cross the same run again and again.
    std::string hyphens;
    for (int index = 0; index < 3000; ++index) {
        hyphens += "a-";
    }
    struct Case {
        std::string headline;
        std::optional<std::string> found;
    };
    // The earliest match wins, so "a.com" beats a later https address. Only one label before the
    // ending belongs to a bare domain: "a.b.com" gives "b.com". In the row that starts with "é"
    // there is no word boundary before the first "a", so the match begins at the hyphen after it,
    // which is why the expected text is "-" followed by the run without its first two characters.
    const std::vector<Case> cases = {
        {"www.example.com/x", "www.example.com/x"},
        {"see www.com", "www.com"},  // the "www" alternative wins the tie
        {"http:// x", std::nullopt},
        {"mail@example.com", "example.com"},
        {"a.b.com", "b.com"},
        {"1-800-flowers.com today", "1-800-flowers.com"},
        {"--ab-cd.io/path x", "ab-cd.io/path"},
        {"ab--.com", "ab--.com"},
        {"example.co.uk", "example.co"},
        {"example.community", std::nullopt},
        {"example.com/path,more", "example.com/path,more"},
        // No boundary before "ve" after "ï", one before the hyphen after "r".
        {"naïve.com", std::nullopt},
        {"über-app.com", "-app.com"},
        {"x_y.com", std::nullopt},
        {"Éxample.com", std::nullopt},
        {"ab.xyz x-y.dev", "x-y.dev"},
        {"ab.xyz https://x.org a.com", "https://x.org"},
        {"a.com https://x.org", "a.com"},
        // Long runs of letters and hyphens that end in no domain.
        {hyphens + "a.xyz " + hyphens + "b example.net.", "example.net"},
        {hyphens + "b www.example.org", "www.example.org"},
        {hyphens + "a.org", hyphens + "a.org"},
        {"é" + hyphens + "a.app", "-" + hyphens.substr(2) + "a.app"},
        {hyphens, std::nullopt},
    };
    for (const Case& test : cases) {
        Project project;
        project.locales = {"en-US"};
        project.targets = {"ios.iphone-6.9"};
        project.slides = {slide("a", LocalizedText(test.headline))};
        // A headline yields one web address at most here, even when it holds two, and nullopt
        // stands for an empty list.
        const std::vector<std::string> expected =
            test.found ? std::vector{"\"" + *test.found + "\" " + address}
                       : std::vector<std::string>{};
        // The generated headlines run to thousands of characters, so a failure prints only the
        // first 40 bytes.
        EXPECT_EQ(messages(Linter::appStorePolicyIssues(project)), expected)
            << test.headline.substr(0, 40);
    }
}

// The price and discount rules try a number only where its run of digits
// begins (see LinterCreatives.cpp); these are the findings of the patterns
// tried from every position.
TEST(LinterPolicy, NumbersAsThePatternsFindThem) {
    // 3,000 digits in one run. Depending on what follows, the whole run must be found or nothing
    // at all, never just its tail.
    const std::string digits(3000, '7');
    struct Case {
        std::string headline;
        std::vector<std::string> messages;
    };
    // A number has at most one decimal part, so in "1.2.3$" the match can't start at the 1 and
    // becomes "2.3$". Letters directly before a number don't prevent a match, as "a1 eur" shows.
    // In the last row the price comes first although the discount stands earlier, because findings
    // follow the rules' order.
    const std::vector<Case> cases = {
        {digits, {}},
        {digits + " %", {}},
        {digits + "usda", {}},
        {digits + " $", {"\"" + digits + " $\" " + price}},
        {"$" + digits, {"\"$" + digits + "\" " + price}},
        {digits + ".5 usd", {"\"" + digits + ".5 usd\" " + price}},
        {digits + "% off", {"\"" + digits + "% off\" " + discount}},
        {"x" + digits + "%off", {"\"" + digits + "%off\" " + discount}},
        {"1.2.3$", {"\"2.3$\" " + price}},
        {"5 5$", {"\"5$\" " + price}},
        {"a1 eur", {"\"1 eur\" " + price}},
        {"€ 12.5.", {"\"€ 12.5\" " + price}},
        // Digits of two scripts are one run.
        {"\u0665\u066012£", {"\"\u0665\u066012£\" " + price}},
        {"12 % off 3$", {"\"3$\" " + price, "\"12 % off\" " + discount}},
    };
    for (const Case& test : cases) {
        Project project;
        project.locales = {"en-US"};
        project.targets = {"ios.iphone-6.9"};
        project.slides = {slide("a", LocalizedText(test.headline))};
        EXPECT_EQ(messages(Linter::appStorePolicyIssues(project)), test.messages)
            << test.headline.substr(0, 40);
    }
}

TEST(LinterPolicy, OneFindingPerBoard) {
    Project project;
    project.locales = {"en-US", "de-DE", "fr-FR"};
    project.targets = {"ios.iphone-6.9"};
    // The same price stands in three translated headlines and, below, in a checklist item. Slide
    // "a" still gets a single issue, under the first locale, while slide "b" gets one of its own
    // for the same text.
    Slide first = slide("a", LocalizedText(std::map<std::string, std::string>{
                                 {"en-US", "Only $5"}, {"de-DE", "Nur $5"}, {"fr-FR", "$5"}}));
    first.elements = {element(R"({"id": "list", "kind": "component",
        "component": {"type": "checklist", "items": ["Fast", "Yours for $5"]}})")};
    project.slides = {first, slide("b", LocalizedText("Just $5"))};
    const auto issues = Linter::appStorePolicyIssues(project);
    EXPECT_EQ(issues, (std::vector{
                          Issue(Issue::Severity::warning, "appstore.policy", "\"$5\" " + price, "a",
                                std::nullopt, "en-US"),
                          Issue(Issue::Severity::warning, "appstore.policy", "\"$5\" " + price, "b",
                                std::nullopt, "en-US"),
                      }));
}

TEST(LinterPolicy, WhichBoardsAndElementsAreRead) {
    Project project;
    project.locales = {"en-US"};
    project.targets = {"play.phone", "play.tablet-7", "ios.header"};
    project.slides = {slide("a", LocalizedText("On Android"))};
    Creative header = creative("header");
    // An element is read if its platforms include ios or if it names none at all. One for android
    // alone and one with an empty list are skipped, though both texts name a rival store. For the
    // badge, title and subtitle are both searched, so it brings two findings.
    header.slide.elements = {
        element(R"({"id": "play", "kind": "text", "text": "Get it on Google Play",
                    "platforms": ["android"]})"),
        element(R"({"id": "none", "kind": "text", "text": "Play Store", "platforms": []})"),
        element(R"({"id": "both", "kind": "text", "text": "www.example.com",
                    "platforms": ["android", "ios"]})"),
        element(R"({"id": "any", "kind": "component", "component": {"type": "badge",
                    "title": "App of the Day", "subtitle": "© 2025"}})"),
    };
    project.creatives = {header};
    // Play targets alone: the slides are not App Store art, the creative is.
    EXPECT_THAT(messages(Linter::appStorePolicyIssues(project)),
                ElementsAre("\"www.example.com\" " + address, "\"app of the day\" " + recognition,
                            "\"©\" " + copyright));

    // With an iPhone target the slides count as App Store art too. The slide's "Android" is now
    // reported, ahead of the creative's findings.
    project.targets.push_back("ios.iphone-6.5");
    EXPECT_EQ(Linter::appStorePolicyIssues(project).front(),
              Issue(Issue::Severity::warning, "appstore.policy", "\"android\" " + platform, "a",
                    std::nullopt, "en-US"));
}

}  // namespace
}  // namespace kelto
