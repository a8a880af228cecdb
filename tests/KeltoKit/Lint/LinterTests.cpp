/*
 * Checks the findings a project gets from the linter: their severity, code, wording, subject
 * (slide, target or locale) and order. The tests build small projects in memory, break one rule or
 * a few, run Linter::lint and compare the result with hand-written issues. Where a whole list is
 * compared, a surplus finding fails the test as surely as a missing one, so the projects are set
 * up to keep unrelated rules quiet. Later tests load the sample package from disk, lint one
 * project from several threads, and hand image files to Linter::verifyAsset.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <exception>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "KeltoKit/Coding/CanonicalJSON.hpp"
#include "KeltoKit/Lint/Linter.hpp"
#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Store/FileProjectStore.hpp"

#include "LintFixtures.hpp"
#include "TestSupport/TemporaryFolder.hpp"
#include "TestSupport/TestPaths.hpp"

namespace kelto {
namespace {

using kelto::testing::codes;
using kelto::testing::element;
using kelto::testing::messages;
using kelto::testing::slide;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using enum Issue::Severity;

// The tail of the messages about unknown targets, in the order the linter lists them. It leaves
// out ios.header, which a creative can use as its canvas but a project can't list as a target. The
// full stop is added where the messages are put together.
const std::string knownTargets =
    "ios.iphone-6.9, ios.iphone-6.5, ios.iphone-duo, ios.ipad-13, play.phone, play.tablet-7, "
    "play.tablet-10";

// The issues whose code is `code`.
std::vector<Issue> only(const std::vector<Issue>& issues, const std::string& code) {
    std::vector<Issue> found;
    // copy_if keeps the order of the input, so comparing the result with a list still checks the
    // order of findings that share a code.
    std::copy_if(issues.begin(), issues.end(), std::back_inserter(found),
                 [&](const Issue& issue) { return issue.code == code; });
    return found;
}

// Slides come out in the order of the ids, and repeated ids are kept, which the duplicate tests
// depend on. Targets, locales, spreads and looks stay at the project's defaults, so a test sets
// just the parts its rule reads. The ids are taken by value so that they can be moved into the
// slides.
Project withSlides(std::vector<std::string> ids) {
    Project project;
    for (std::string& id : ids) {
        project.slides.push_back(slide(std::move(id)));
    }
    return project;
}

// The patch is JSON text, decoded here, and the default "{}" changes nothing. A look without a
// name is called by its id in findings, as "last" is in the store test below.
Variant look(std::string id, std::optional<std::string> name = std::nullopt,
             std::string patch = "{}") {
    return Variant{
        .id = std::move(id), .name = std::move(name), .patch = decodeJSON<JSONValue>(patch)};
}

TEST(Linter, ABareProjectHasNoSlidesAndNothingElse) {
    // The whole list is compared, so this also shows that missing targets, locales and looks bring
    // no findings of their own.
    EXPECT_EQ(Linter::lint(Project{}),
              (std::vector{Issue(error, "slides.empty", "The project has no slides.")}));
}

TEST(Linter, TargetsOfTheProjectAndOfElements) {
    Project project = withSlides({"a"});
    // ios.header is the one wrong entry of the three: the project may not list it, though the
    // element below may be limited to it.
    project.targets = {"ios.header", "ios.iphone-6.9", "ios.iphone-duo"};
    // Of the note's four targets just ios.nope is wrong. play.phone passes although the project
    // doesn't go there, since the rule asks whether a target exists and not whether it is used.
    // The repeated ios.nope is repeated in the message too. An empty list, as on "fine", is no
    // finding.
    project.slides[0].elements = {
        element(R"({"id": "note", "kind": "text", "text": "x",
                    "targets": ["ios.header", "ios.nope", "play.phone", "ios.nope"]})"),
        element(R"({"id": "fine", "kind": "text", "text": "x", "targets": []})"),
    };
    Spread lonely{.id = "s"};
    lonely.elements = {element(R"({"id": "tag", "kind": "text", "text": "x", "targets": ["x"]})")};
    project.spreads = {lonely};
    const auto issues = Linter::lint(project);
    // Picking out one code keeps other findings away from the comparison, such as the spread.size
    // error that a spread without slides also gets.
    EXPECT_EQ(only(issues, "target.unknown"),
              (std::vector{Issue(error, "target.unknown",
                                 "Unknown target ios.header. Known: " + knownTargets + ".")}));
    EXPECT_EQ(
        only(issues, "element.targets"),
        (std::vector{
            Issue(warning, "element.targets",
                  "note is limited to targets that don't exist: ios.nope, ios.nope. Known: " +
                      knownTargets + ".",
                  "a"),
            // A spread without slides owns its elements under its own id.
            Issue(warning, "element.targets",
                  "tag is limited to targets that don't exist: x. Known: " + knownTargets + ".",
                  "s"),
        }));
}

TEST(Linter, LooksApplyAndFitOneStoreTest) {
    Project project = withSlides({"a"});
    // Five looks are two over the limit of 3, and the message names the ones past the third: "Late
    // one" by its name and "last" by its id, having no name.
    project.variants = {look("warm", "Warm"), look("cool"), look("bold", "Bold"),
                        look("late", "Late one"), look("last")};
    EXPECT_EQ(only(Linter::lint(project), "variant.store-limit"),
              (std::vector{Issue(info, "variant.store-limit",
                                 "App Store and Google Play test at most 3 looks against the "
                                 "original at once. Late one, last won't fit in the same test; "
                                 "delete a look or run a second test.")}));
    // Three looks are exactly the limit, so nothing is left to report.
    project.variants.resize(3);
    EXPECT_THAT(Linter::lint(project), IsEmpty());

    // A repeated id, and an id that can't name the export folder, are still applied.
    const auto failureOf = [&](const Variant& variant) {
        // Applies the look here and takes the exception's own words, so the expected
        // variant.invalid issues follow applying's wording instead of repeating it. An empty
        // string means that nothing was thrown.
        try {
            (void)project.applying(variant);
        } catch (const std::exception& error) {
            return std::string(error.what());
        }
        return std::string();
    };
    // A number can't stand where the slides belong, so applying this patch throws. The copy below
    // has the same patch under an id that also fails the file-name rule.
    const Variant broken = look("warm", std::nullopt, R"({"slides": 5})");
    Variant climbing = broken;
    climbing.id = "..";
    // If the patch applied after all, the expected messages below would be empty and the
    // comparison would no longer be about a failed look. The test stops here in that case.
    ASSERT_FALSE(failureOf(broken).empty());
    // Three looks stay within the store limit, so no variant.store-limit joins the list. Findings
    // come look by look, the id first and then the patch: warm passes, the second look is a
    // duplicate and invalid, and the third has a bad id and is invalid.
    project.variants = {look("warm"), broken, climbing};
    EXPECT_EQ(Linter::lint(project),
              (std::vector{
                  Issue(error, "variant.duplicate-id", "Two variants share the id warm."),
                  Issue(error, "variant.invalid", failureOf(broken)),
                  Issue(error, "variant.id",
                        "Variant id \"..\" can't be a file name: use letters, digits, - and _ "
                        "(no /, no leading dot)."),
                  Issue(error, "variant.invalid", failureOf(climbing)),
              }));
}

TEST(Linter, IdsThatMustNameFiles) {
    // Three slides named a give two duplicate findings, one for the second and one for the third;
    // the first is not reported.
    Project project = withSlides({"a", "a", "a", "x/y"});
    // The spread fails twice, by its id and by its order. The third a does stand right before x/y,
    // yet spread.order is still reported, so a repeated id doesn't help a spread to count as
    // neighbours.
    project.spreads = {Spread{.id = ".s", .slides = {"a", "x/y"}}};
    project.locales = {"en-US", "en\nUS"};
    // The headline has an entry for both locales, the broken one included, and the loop below
    // gives it to the other slides. Otherwise text.missing-locale findings would join the list of
    // codes compared below.
    project.slides[3].headline =
        LocalizedText(std::map<std::string, std::string>{{"en-US", "Hi"}, {"en\nUS", "Hi"}});
    for (int index = 0; index < 3; ++index) {
        project.slides[index].headline = project.slides[3].headline;
    }
    const auto issues = Linter::lint(project);
    EXPECT_THAT(codes(issues), ElementsAre("slide.duplicate-id", "slide.duplicate-id", "slide.id",
                                           "spread.id", "locale.invalid", "spread.order"));
    EXPECT_EQ(issues[1], Issue(error, "slide.duplicate-id", "Two slides share the id a.", "a"));
    EXPECT_EQ(issues[2], Issue(error, "slide.id",
                               "Slide id \"x/y\" can't be a file name: use letters, digits, - and "
                               "_ (no /, no leading dot).",
                               "x/y"));
    EXPECT_EQ(issues[3], Issue(error, "spread.id",
                               "Spread id \".s\" can't be a file name: use letters, digits, - and "
                               "_ (no /, no leading dot)."));
    EXPECT_EQ(issues[4], Issue(error, "locale.invalid",
                               "Locale \"en\\u{A}US\" can't be a folder name. Use store codes like "
                               "en-US or de-DE.",
                               std::nullopt, std::nullopt, "en\nUS"));
}

// A look's locales name its captures and export folders as the base's do:
// each one that cannot is an error naming the look, or export --all-variants
// fails later naming neither. One the base holds is named once, as the
// base's.
TEST(Linter, ALooksLocalesMustNameFolders) {
    Project project = withSlides({"a"});
    // x/y is a fault of the base itself. It is there to show that a look repeating it adds no
    // second finding.
    project.locales = {"en-US", "x/y"};
    const std::string advice =
        ", which can't be a folder name. Use store codes like en-US or de-DE.";
    struct Row {
        std::string patch;
        std::vector<Issue> issues;
    };
    // The patch of a look beside the issues it adds to the base's one. In the first row en-US is
    // fine and the climbing path is not; in the second two of three locales fail and get an issue
    // apiece. The third row repeats the base's x/y and the fourth sets no locales, so neither adds
    // anything.
    const std::vector<Row> rows = {
        {R"({"locales": ["en-US", "../../../mat"]})",
         {Issue(error, "locale.invalid", "Variant v1 sets the locale \"../../../mat\"" + advice,
                std::nullopt, std::nullopt, "../../../mat")}},
        {R"({"locales": ["a\tb", ".hidden", "de-DE"]})",
         {Issue(error, "locale.invalid", "Variant v1 sets the locale \"a\\u{9}b\"" + advice,
                std::nullopt, std::nullopt, "a\tb"),
          Issue(error, "locale.invalid", "Variant v1 sets the locale \".hidden\"" + advice,
                std::nullopt, std::nullopt, ".hidden")}},
        {R"({"locales": ["x/y", "de-DE"]})", {}},
        {R"({"theme": {"accent": "#FFD23F"}})", {}},
    };
    // The base's own finding, expected in each row whatever the look does.
    const Issue base(error, "locale.invalid",
                     "Locale \"x/y\" can't be a folder name. Use store codes like en-US or de-DE.",
                     std::nullopt, std::nullopt, "x/y");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.patch);
        // Replaces the look of the row before, so the looks don't pile up and a row's findings
        // come from its own patch.
        project.variants = {look("v1", std::nullopt, row.patch)};
        std::vector<Issue> expected = {base};
        expected.insert(expected.end(), row.issues.begin(), row.issues.end());
        // The order between the base's finding and the look's is left open, but the number isn't:
        // a locale reported twice would fail.
        EXPECT_THAT(only(Linter::lint(project), "locale.invalid"),
                    ::testing::UnorderedElementsAreArray(expected));
    }
}

// A printed finding or its JSON: one short line that cannot act on a
// terminal, reorder the words around it or pass for two findings.
void expectShortAndInert(const std::string& shown, const std::string& what) {
    EXPECT_LT(shown.size(), 2000u) << what;
    // The loop takes characters, not strings, so the NUL is really searched for; as a C string it
    // would end the text at once.
    for (const char control : {'\x1B', '\0', '\r', '\n', '\a'}) {
        // The JSON form ends with its one line break.
        if (control != '\n' || shown.front() != '{') {
            // An opening brace is how the JSON form is told from a printed line, so the caller
            // must pass text that isn't empty. Just the line feed is excused there; the other
            // control characters must be missing from the JSON as well.
            EXPECT_EQ(shown.find(control), std::string::npos)
                << what << ": character " << static_cast<int>(control);
        }
    }
    // A right-to-left override, a left-to-right isolate and a right-to-left mark: invisible
    // characters that change the order in which a terminal shows the text around them.
    for (const char* bidi : {"\u202E", "\u2066", "\u200F"}) {
        EXPECT_EQ(shown.find(bidi), std::string::npos) << what;
    }
}

// A project's ids come back in findings short and inert: shown whole they
// could clear a terminal, reorder the words around them or fill a screen.
TEST(Linter, FindingsRepeatHostileIdsShortAndInert) {
    // Far over what a finding will repeat. It is shown as its first 256 characters and an
    // ellipsis, so the message stays below the limits checked here.
    const std::string huge(100000, 'x');
    struct Case {
        const char* what;
        std::string id;
        std::string shown;
    };
    const Case cases[] = {
        {"an escape", "a\x1B[2Jb", "a\\u{1B}[2Jb"},
        {"a right-to-left override", "a\u202Eb", "a\\u{202E}b"},
        {"a NUL", std::string("a\0b", 3), "a\\u{0}b"},
        {"a carriage return", "a\rb", "a\\u{D}b"},
        {"a bell", "a\ab", "a\\u{7}b"},
        {"100 KB", huge, std::string(256, 'x') + "\u2026"},
    };
    for (const Case& test : cases) {
        // One id serves two slides, a spread and two looks, so several rules have to quote it in
        // one run. The slide "gone" doesn't exist, which makes the linter name the spread in
        // spread.missing.
        Project project = withSlides({test.id, test.id});
        project.spreads = {Spread{.id = test.id, .slides = {test.id, "gone"}}};
        project.variants = {Variant{.id = test.id}, Variant{.id = test.id}};
        for (const Issue& issue : Linter::lint(project)) {
            // Just the codes whose sentence quotes the id are held to contain its shown form;
            // other findings may not mention it at all.
            if (issue.code == "slide.id" || issue.code == "slide.duplicate-id" ||
                issue.code == "spread.missing" || issue.code == "variant.id" ||
                issue.code == "variant.duplicate-id") {
                EXPECT_THAT(issue.message, ::testing::HasSubstr(test.shown))
                    << test.what << ": " << issue.code;
                // The limit is in bytes. 256 letters, the three bytes of the ellipsis and the
                // sentence around them stay well under 1000, while an id repeated whole would be a
                // hundred times over.
                EXPECT_LT(issue.message.size(), 1000u) << test.what << ": " << issue.code;
                EXPECT_EQ(issue.message.find('\x1B'), std::string::npos) << test.what;
                EXPECT_EQ(issue.message.find('\0'), std::string::npos) << test.what;
                EXPECT_EQ(issue.message.find("\u202E"), std::string::npos) << test.what;
            }
        }
        const auto issues = Linter::lint(project);
        // The loop above would pass without a single matching issue, so this makes sure that the
        // findings it is meant for do occur.
        EXPECT_THAT(codes(issues), ::testing::IsSupersetOf({"slide.duplicate-id", "spread.missing",
                                                            "variant.duplicate-id"}))
            << test.what;
        // What `kelto lint` prints and MCP `lint` answers, subject included.
        for (const Issue& issue : issues) {
            expectShortAndInert(issue.description(), test.what + std::string(": ") + issue.code);
            expectShortAndInert(encodeCanonicalJSON(issue),
                                test.what + std::string(" as JSON: ") + issue.code);
            // The issue's slide field holds the raw id, so it is compared with the raw id. The
            // printed description puts that subject in parentheses, and there it must be in its
            // shown form like the message.
            if (issue.slide == test.id) {
                EXPECT_THAT(issue.description(), ::testing::HasSubstr("(" + test.shown))
                    << test.what;
            }
        }
    }
}

// A locale comes back in the findings about it as inert as an id: the
// file-name rule, which its bidirectional controls fail, and the missing
// text name it in their sentences, and so does a store's rule.
TEST(Linter, FindingsRepeatHostileLocalesInert) {
    Project project = withSlides({"a", "b"});
    // Two invisible controls before ja and one after it, the same three that expectShortAndInert
    // looks for.
    const std::string reordering = "\u202E\u2066ja\u200F";
    project.locales = {"en-US", reordering};
    project.targets = {"ios.iphone-6.9", "play.phone"};
    // English text alone, on both slides and on the creative, so the second locale has no headline
    // and text.missing-locale has to name it.
    const LocalizedText english(std::map<std::string, std::string>{{"en-US", "Plan"}});
    for (Slide& each : project.slides) {
        each.headline = english;
    }
    project.creatives = {Creative{.canvas = "ios.header", .slide = slide("header", english)}};
    // The message, the printed description and the JSON are checked apart, since the last two also
    // carry the locale as the issue's subject.
    const auto issues = Linter::lint(project);
    EXPECT_THAT(codes(issues), ::testing::IsSupersetOf({"locale.invalid", "text.missing-locale"}));
    for (const Issue& issue : issues) {
        expectShortAndInert(issue.message, issue.code);
        expectShortAndInert(issue.description(), issue.code);
        expectShortAndInert(encodeCanonicalJSON(issue), issue.code);
    }
    // Called directly, because lint leaves a locale that fails the file-name rule out of the store
    // check, as .x in the next test shows. Its sentence about the store would not be reached
    // through a project.
    EXPECT_EQ(Linter::unlistedLocale(Platform::ios, reordering).message.find("\u202E"),
              std::string::npos);
}

// A store that has no language for a locale refuses its upload; the other
// store's spelling of a language it has is no finding, since the export
// writes the store's own code.
TEST(Linter, LocalesEachStoreHasNoLanguageFor) {
    Project project = withSlides({"a", "b"});
    // The stores differ over these. The App Store lacks af and es-US, Google Play lacks or-IN, and
    // neither has xx-YY. iw-IL, ja and zh-Hans pass for both, even where a store spells them
    // otherwise. .x can't name a folder and gets no store finding on top of that.
    project.locales = {"en-US", "ja", "iw-IL", "zh-Hans", "af", "es-US", "or-IN", "xx-YY", ".x"};
    project.targets = {"ios.iphone-6.9", "play.phone"};
    // Findings of one code follow the order of the project's locales, so the lists below are
    // written in that order.
    const auto issues = Linter::lint(project);
    EXPECT_EQ(only(issues, "locale.app-store"),
              (std::vector{Issue(warning, "locale.app-store",
                                 "App Store Connect has no language for af, so its screenshots "
                                 "can't be uploaded there and a fastlane export leaves them out. "
                                 "Use a store code like en-US, ja or zh-Hans.",
                                 std::nullopt, std::nullopt, "af"),
                           Issue(warning, "locale.app-store",
                                 "App Store Connect has no language for es-US, so its screenshots "
                                 "can't be uploaded there and a fastlane export leaves them out. "
                                 "Use a store code like en-US, ja or zh-Hans.",
                                 std::nullopt, std::nullopt, "es-US"),
                           Issue(warning, "locale.app-store",
                                 "App Store Connect has no language for xx-YY, so its screenshots "
                                 "can't be uploaded there and a fastlane export leaves them out. "
                                 "Use a store code like en-US, ja or zh-Hans.",
                                 std::nullopt, std::nullopt, "xx-YY")}));
    EXPECT_EQ(only(issues, "locale.play"),
              (std::vector{Issue(warning, "locale.play",
                                 "Google Play has no listing language for or-IN, so its "
                                 "screenshots can't be uploaded there and a fastlane export "
                                 "leaves them out. Use a store code like en-US, ja-JP or zh-CN.",
                                 std::nullopt, std::nullopt, "or-IN"),
                           Issue(warning, "locale.play",
                                 "Google Play has no listing language for xx-YY, so its "
                                 "screenshots can't be uploaded there and a fastlane export "
                                 "leaves them out. Use a store code like en-US, ja-JP or zh-CN.",
                                 std::nullopt, std::nullopt, "xx-YY")}));

    // Only the stores the project goes to; App Store art goes to one.
    project.targets = {"play.phone"};
    EXPECT_THAT(codes(Linter::lint(project)), Not(Contains("locale.app-store")));
    // Without targets there is no store to ask, so neither rule reports even xx-YY.
    project.targets = {};
    EXPECT_THAT(codes(Linter::lint(project)), Not(Contains("locale.play")));
    EXPECT_THAT(codes(Linter::lint(project)), Not(Contains("locale.app-store")));
    // A creative for the App Store header brings the App Store rule back although the project
    // still has no targets. A creative's canvas therefore counts as going to that store.
    Creative art;
    art.canvas = StoreTarget::appStoreHeader().id;
    art.slide = slide("art");
    project.creatives = {art};
    EXPECT_THAT(codes(Linter::lint(project)), Contains("locale.app-store"));
}

// Two locales a store spells alike are one listing there and one folder of
// a fastlane export; each later one is named with the first and the store's
// code, once per store the project goes to.
TEST(Linter, LocalesThatAStoreSpellsAlike) {
    // Builds the warning expected for a shared listing. Slide and target stay empty, and the
    // locale is the later of the two, the one that would have to go.
    const auto shared = [](const std::string& code, const std::string& text,
                           const std::string& locale) {
        return Issue(warning, code,
                     text +
                         ", so their screenshots would go to one listing and one fastlane folder. "
                         "Keep one of them.",
                     std::nullopt, std::nullopt, locale);
    };
    const std::string appStore = "locale.app-store-shared";
    const std::string play = "locale.play-shared";
    const std::vector<std::string> bothStores = {"ios.iphone-6.9", "play.phone"};
    struct Case {
        std::vector<std::string> locales;
        std::vector<std::string> targets;
        std::vector<Issue> expected;
    };
    // The same pair can meet in both stores under different codes: he and iw are he in the App
    // Store and iw-IL on Google Play, so they give two findings. es-MX and es-419 are tried
    // against Google Play alone, where both become es-419.
    const std::vector<Case> cases = {
        {{"ja", "en-US", "ja-JP"},
         bothStores,
         {shared(appStore, "Locales ja and ja-JP are both App Store Connect's ja", "ja-JP"),
          shared(play, "Locales ja and ja-JP are both Google Play's ja-JP", "ja-JP")}},
        {{"he", "iw"},
         bothStores,
         {shared(appStore, "Locales he and iw are both App Store Connect's he", "iw"),
          shared(play, "Locales he and iw are both Google Play's iw-IL", "iw")}},
        {{"es-MX", "es-419"},
         {"play.phone"},
         {shared(play, "Locales es-MX and es-419 are both Google Play's es-419", "es-419")}},
        // Every later one beside the first; case and "_" don't tell codes apart.
        {{"ja", "ja-JP", "JA"},
         {"ios.iphone-6.9"},
         {shared(appStore, "Locales ja and ja-JP are both App Store Connect's ja", "ja-JP"),
          shared(appStore, "Locales ja and JA are both App Store Connect's ja", "JA")}},
        {{"pt_BR", "pt-BR"},
         {"play.phone"},
         {shared(play, "Locales pt_BR and pt-BR are both Google Play's pt-BR", "pt-BR")}},
        // One locale listed twice is exported once; different listings and
        // locales a store has no language for never meet.
        {{"ja", "ja"}, bothStores, {}},
        {{"en-US", "en-GB", "pt-BR", "pt-PT", "zh-Hans", "zh-Hant"}, bothStores, {}},
        {{"fil", "fil-PH"}, {"ios.iphone-6.9"}, {}},
        // No store, no listing.
        {{"ja", "ja-JP"}, {}, {}},
    };
    for (const Case& test : cases) {
        Project project = withSlides({"a"});
        project.locales = test.locales;
        project.targets = test.targets;
        std::vector<Issue> found;
        // Both codes are gathered in one pass, so the order between the stores is checked too: App
        // Store first, then Google Play. Other findings are passed over, such as count.min for a
        // single slide on play.phone.
        for (const Issue& issue : Linter::lint(project)) {
            if (issue.code == appStore || issue.code == play) {
                found.push_back(issue);
            }
        }
        EXPECT_EQ(found, test.expected) << ::testing::PrintToString(test.locales);
    }
}

TEST(Linter, Spreads) {
    struct Case {
        std::string name;
        std::vector<Spread> spreads;
        std::vector<Issue> issues;
    };
    // The subject is the first slide the spread lists, or nothing when it lists none. A spread
    // with a missing slide claims none of its slides, so s2 may take a without an overlap. Each
    // overlap names the spread that claimed the slide last: with s1, s2 and s3 on slide a, the
    // pairs are s1 and s2, then s2 and s3, but not s1 and s3.
    const std::vector<Case> cases = {
        {"a missing slide, and its other slide stays unclaimed",
         {Spread{.id = "s1", .slides = {"a", "x"}}, Spread{.id = "s2", .slides = {"a", "b"}}},
         {Issue(error, "spread.missing", "Spread s1 lists slides that don't exist: x.", "a")}},
        {"no slides at all",
         {Spread{.id = "s1"}},
         {Issue(error, "spread.size", "Spread s1 needs at least two slides.")}},
        {"one slide",
         {Spread{.id = "s1", .slides = {"c"}}},
         {Issue(error, "spread.size", "Spread s1 needs at least two slides.", "c")}},
        {"out of order",
         {Spread{.id = "s1", .slides = {"b", "a"}}},
         {Issue(error, "spread.order",
                "Spread s1 slides must be next to each other, in order. Reorder the slides or the "
                "spread.",
                "b")}},
        {"a gap",
         {Spread{.id = "s1", .slides = {"a", "c"}}},
         {Issue(error, "spread.order",
                "Spread s1 slides must be next to each other, in order. Reorder the slides or the "
                "spread.",
                "a")}},
        {"a slide in three spreads",
         {Spread{.id = "s1", .slides = {"a", "b"}}, Spread{.id = "s2", .slides = {"a", "b"}},
          Spread{.id = "s3", .slides = {"a", "b"}}},
         {Issue(error, "spread.overlap", "Slide a is in two spreads (s1 and s2).", "a"),
          Issue(error, "spread.overlap", "Slide b is in two spreads (s1 and s2).", "b"),
          Issue(error, "spread.overlap", "Slide a is in two spreads (s2 and s3).", "a"),
          Issue(error, "spread.overlap", "Slide b is in two spreads (s2 and s3).", "b")}},
        {"neighbours", {Spread{.id = "s1", .slides = {"b", "c"}}}, {}},
    };
    for (const Case& test : cases) {
        // Three slides and no targets or locales, so the findings compared below are about spreads
        // alone.
        Project project = withSlides({"a", "b", "c"});
        project.spreads = test.spreads;
        EXPECT_EQ(Linter::lint(project), test.issues) << test.name;
    }
}

TEST(Linter, CountsPerTargetAndTheDuo) {
    Project project = withSlides({"a"});
    // A target listed twice is counted twice, so the same issue comes back two times.
    project.targets = {"play.phone", "play.phone"};
    const Issue tooFew(error, "count.min",
                       "Play phone needs at least 2 screenshots; the project has 1.", std::nullopt,
                       "play.phone");
    EXPECT_EQ(Linter::lint(project), (std::vector{tooFew, tooFew}));

    // An empty project is under the minimum of 2 as well, but slides.empty stands alone and no
    // count.min is added for the targets.
    project.slides.clear();
    EXPECT_THAT(codes(Linter::lint(project)), ElementsAre("slides.empty"));

    // Eleven slides are one over the limit of 10 that both of these targets have. With
    // ios.iphone-duo among the targets no target.duo note joins the two errors.
    project = withSlides({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"});
    project.targets = {"ios.iphone-6.9", "ios.iphone-duo"};
    EXPECT_THAT(codes(Linter::lint(project)), ElementsAre("count.max", "count.max"));
    // Findings follow the order of the targets, so the first one is about ios.iphone-6.9. Its name
    // is read from StoreTarget instead of being written out here.
    EXPECT_EQ(Linter::lint(project).front().message,
              StoreTarget::iphone69().name + " allows at most 10 screenshots; the project has 11.");

    struct Case {
        std::vector<std::string> targets;
        bool duo;
    };
    // The note is for projects that have an iPhone target but not the Duo. An iPad, Google Play or
    // the App Store header alone doesn't bring it.
    const Case cases[] = {
        {{"ios.iphone-6.9"}, true}, {{"ios.iphone-6.9", "ios.iphone-duo"}, false},
        {{"ios.ipad-13"}, false},   {{"play.phone", "play.tablet-10"}, false},
        {{"ios.header"}, false},
    };
    for (const Case& test : cases) {
        // Two slides are enough for play.phone, and other findings are filtered out, so the size
        // below is the number of Duo notes.
        project = withSlides({"a", "b"});
        project.targets = test.targets;
        EXPECT_EQ(only(Linter::lint(project), "target.duo").size(), test.duo ? 1U : 0U)
            << test.targets.front();
    }
    project.targets = {"ios.iphone-6.5"};
    EXPECT_EQ(only(Linter::lint(project), "target.duo"),
              (std::vector{Issue(info, "target.duo",
                                 "From April 2027 App Store Connect requires iPhone Duo "
                                 "screenshots for every submission. Add the target ios.iphone-duo "
                                 "(2007\u00D72853): slides render on it as they are, and a capture "
                                 "from the iPhone Duo simulator shows the Duo itself.")}));
}

TEST(Linter, GooglePlayClaims) {
    struct Case {
        std::string headline;
        std::vector<std::string> terms;
    };
    // The expected terms, in the linter's own order and not the text's: in "**Free** and on top"
    // the word top is reported before free. Case and markup don't hide a term. A word must stand
    // alone, so Bestseller and Topless pass, but #1 is found inside #1st. "no. 1" needs its full
    // stop.
    const std::vector<Case> cases = {
        {"The Best app", {"best"}},
        {"Bestseller", {}},
        {"Our #1st pick", {"#1"}},
        {"no. 1 choice", {"no. 1"}},
        {"no 1 choice", {}},
        {"**Free** and on top", {"top", "free"}},
        {"Editor's Choice: 20% Off", {"editor's choice", "% off"}},
        {"Topless freedom", {}},
    };
    for (const Case& test : cases) {
        // Two slides meet Google Play's minimum of 2, so count.min stays out of the exact list
        // below. The claim is put on the first slide, and the second must bring nothing.
        Project project = withSlides({"a", "b"});
        project.targets = {"play.phone"};
        project.locales = {"en-US"};
        project.slides[0].headline = LocalizedText(test.headline);
        std::vector<Issue> expected;
        for (const std::string& term : test.terms) {
            // The term is quoted in the linter's lower-case spelling, not as the headline writes
            // it. A headline given as one plain string is reported under en-US.
            expected.emplace_back(error, "play.policy",
                                  "\"" + term +
                                      "\" is a ranking or promotional claim Google Play rejects "
                                      "in graphics.",
                                  "a", std::nullopt, "en-US");
        }
        EXPECT_EQ(Linter::lint(project), expected) << test.headline;
    }

    // The eyebrow and subhead count, each locale on its own; without Play, nothing.
    Project project = withSlides({"a", "b"});
    project.targets = {"play.phone"};
    project.locales = {"en-US", "de-DE"};
    // Neither eyebrow is a claim. The one claim is in the German subhead, and it is an English
    // phrase, so the terms are looked for in each language's text and the issue names de-DE alone.
    project.slides[1].eyebrow =
        LocalizedText(std::map<std::string, std::string>{{"en-US", "New"}, {"de-DE", "Neu"}});
    project.slides[1].subhead = LocalizedText(
        std::map<std::string, std::string>{{"en-US", "Plain"}, {"de-DE", "Download now"}});
    // Both slides get a headline in both languages, or text.missing-locale would be reported
    // beside the claim.
    project.slides[0].headline =
        LocalizedText(std::map<std::string, std::string>{{"en-US", "Hi"}, {"de-DE", "Hallo"}});
    project.slides[1].headline = project.slides[0].headline;
    EXPECT_EQ(Linter::lint(project),
              (std::vector{Issue(error, "play.policy",
                                 "\"download now\" is a ranking or promotional claim Google Play "
                                 "rejects in graphics.",
                                 "b", std::nullopt, "de-DE")}));
    // The same text without a Google Play target is no finding. The Duo is the target here because
    // another iPhone size would bring the target.duo note.
    project.targets = {"ios.iphone-duo"};
    EXPECT_THAT(Linter::lint(project), IsEmpty());
}

TEST(Linter, Headlines) {
    Project project = withSlides({"a", "b"});
    project.targets = {"ios.iphone-duo"};
    // Eight words, which is still quiet: the line break parts four from five, and the markup adds
    // no word. The second headline has nine and is reported, so the rule starts above the 5–7 it
    // recommends. Its double space doesn't make a tenth word.
    project.slides[0].headline = LocalizedText("One **two** three four\n{0.7}five six seven eight");
    project.slides[1].headline = LocalizedText("One  two three four five six seven eight nine");
    // No locales: the words are counted in the English text.
    EXPECT_EQ(
        Linter::lint(project),
        (std::vector{Issue(info, "text.long",
                           "Headline has 9 words; 5\u20137 reads best at thumbnail size.", "b")}));

    // Missing means no entry of exactly that key, whatever the fallback.
    // (The App Store takes en as en-US, so the two share a listing.)
    project.locales = {"de-DE", "en-US", "en"};
    // The nine words are the German entry's, as "Hi" is one word. Slide a still has its plain
    // string, which counts as its en-US entry, so it lacks de-DE and en. Slide b lacks en although
    // it has en-US.
    project.slides[1].headline = LocalizedText(std::map<std::string, std::string>{
        {"en-US", "Hi"}, {"de-DE", "Eins zwei drei vier fünf sechs sieben acht neun"}});
    EXPECT_EQ(Linter::lint(project),
              (std::vector{
                  Issue(warning, "locale.app-store-shared",
                        "Locales en-US and en are both App Store Connect's en-US, so their "
                        "screenshots would go to one listing and one fastlane folder. Keep one of "
                        "them.",
                        std::nullopt, std::nullopt, "en"),
                  Issue(warning, "text.missing-locale", "Headline has no de-DE text.", "a",
                        std::nullopt, "de-DE"),
                  Issue(warning, "text.missing-locale", "Headline has no en text.", "a",
                        std::nullopt, "en"),
                  Issue(warning, "text.missing-locale", "Headline has no en text.", "b",
                        std::nullopt, "en"),
                  Issue(info, "text.long",
                        "Headline has 9 words; 5\u20137 reads best at thumbnail size.", "b"),
              }));
}

TEST(Linter, CreativesAndAppStorePolicyComeBeforeHeadlines) {
    Project project = withSlides({"a"});
    project.targets = {"ios.iphone-duo"};
    project.locales = {"en-US", "de-DE"};
    // ios.banner is no canvas, yet the creative's text is still checked: the price in "Only $5" is
    // what brings appstore.policy. The creative and the slide have no German text, which accounts
    // for the two text.missing-locale findings.
    project.creatives = {Creative{.canvas = "ios.banner", .slide = slide("header", "Only $5")}};
    EXPECT_THAT(codes(Linter::lint(project)),
                ElementsAre("creative.canvas", "text.missing-locale", "appstore.policy",
                            "text.missing-locale"));
}

TEST(Linter, TheSampleHasNoErrors) {
    const FileProjectStore store(testing::samplePackage());
    const Project sample = store.load();
    // The sample must hold a creative with motion, or the loop below would say nothing about
    // those. The first check also has to stop the test before front() is called on an empty list.
    ASSERT_FALSE(sample.creatives.empty());
    ASSERT_TRUE(sample.creatives.front().motion);
    // Warnings and notes are allowed in the sample; an error fails and is printed in full.
    for (const Issue& issue : Linter::lint(sample)) {
        EXPECT_NE(issue.severity, error) << issue.description();
    }
}

TEST(Linter, EightThreadsLintOneProjectAlike) {
    const Project sample = FileProjectStore(testing::samplePackage()).load();
    Project project = sample;
    // The price and the web address give the App Store rule something to report, and the look
    // named ".." breaks the file-name rule. The threads then have findings to agree on and not
    // just an empty list.
    project.slides[0].headline = LocalizedText("The best app for $5 at example.com");
    project.variants.push_back(look(".."));
    // Worked out on this thread before the others start, so it is a result that no other thread
    // could have disturbed.
    const auto expected = Linter::lint(project);
    ASSERT_THAT(codes(expected), Contains("appstore.policy"));
    // Sized before the threads start. The vector doesn't grow afterwards, so the references the
    // threads hold stay valid, and each thread writes to its own element without a lock.
    std::vector<std::vector<Issue>> results(8);
    std::vector<std::thread> threads;
    for (auto& result : results) {
        threads.emplace_back([&] {
            for (int repeat = 0; repeat < 20; ++repeat) {
                // The eight threads read one project at the same time, so lint must not change it
                // or keep unguarded state between calls. Twenty rounds make it likelier that the
                // calls overlap; the last result is the one compared.
                result = Linter::lint(project);
            }
        });
    }
    for (std::thread& thread : threads) {
        // Joining comes before the results are read, and before the vector of threads goes away:
        // destroying a thread that hasn't been joined ends the program.
        thread.join();
    }
    for (const auto& result : results) {
        EXPECT_EQ(result, expected);
    }
}

TEST(LinterAsset, SizeAndAlphaFromTheHeader) {
    const kelto::testing::TemporaryFolder folder;
    const StoreTarget& target = StoreTarget::iphone69();
    const auto transparent = folder / "home-ios.iphone-6.9-en-US.png";
    // Wrong in two ways at once: 1284×2778 isn't the target's size, and the false marks the image
    // as not opaque, so the PNG has an alpha channel. Both findings must come back, the size
    // first, so one fault doesn't hide the other.
    Images::write(Image(PixelBuffer(1284, 2778, PixelFormat::argb32), false), transparent,
                  ImageType::png());
    EXPECT_EQ(
        Linter::verifyAsset(transparent, target),
        (std::vector{
            Issue(error, "asset.size",
                  "home-ios.iphone-6.9-en-US.png is 1284\u00D72778; " + target.name + " needs " +
                      std::to_string(target.width) + "\u00D7" + std::to_string(target.height) + ".",
                  std::nullopt, target.id),
            Issue(error, "asset.alpha",
                  "home-ios.iphone-6.9-en-US.png has an alpha channel; stores reject "
                  "transparency.",
                  std::nullopt, target.id),
        }));

    const auto opaque = folder / "opaque.png";
    // The target's own size, and marked opaque. The pixel format is the same argb32 as before, so
    // it is the opaque mark that keeps the alpha finding away.
    Images::write(Image(PixelBuffer(target.width, target.height, PixelFormat::argb32), true),
                  opaque, ImageType::png());
    EXPECT_THAT(Linter::verifyAsset(opaque, target), IsEmpty());

    const Issue unreadable(error, "asset.unreadable", "Could not read notes.png.", std::nullopt,
                           target.id);
    // The file doesn't exist yet. A missing file and, below, one that holds no image give the same
    // finding, with the file's name and not its whole path.
    EXPECT_EQ(Linter::verifyAsset(folder / "notes.png", target), (std::vector{unreadable}));
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before the next check reads it.
    std::ofstream(folder / "notes.png") << "a text file";
    EXPECT_EQ(Linter::verifyAsset(folder / "notes.png", target), (std::vector{unreadable}));
}

}  // namespace
}  // namespace kelto
