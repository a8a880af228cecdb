/*
 * Checks how a single text in a project or a patch is addressed by a key such as
 * slides/intro/headline, and who owns it. A key is split into a path, which serves to read the
 * text from the project, to walk an encoded tree by id or a patch by member name, and to ask
 * whether a patch covers or locks it. These answers, together with explicit claims, decide the
 * scope of a text. The last test goes the other way and lists the keys a patch holds.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "KeltoKit/Coding/CanonicalJSON.hpp"
#include "KeltoKit/Model/Project.hpp"

#include "KeltoKit/Model/ProjectFixtures.hpp"

namespace kelto {
namespace {

using testing::json;
using testing::text;

using Path = std::vector<std::string>;

// A slide with texts of every kind, a spread with an element of its own and
// a creative.
Project textsProject() {
    Project project{.appName = "Notes", .locales = {"en-US", "de-DE"}, .theme = Theme::kelto()};
    // Ids and gaps matter to the tests below: two elements share the id badge, star has no text or
    // component, and score has a component title but no subtitle.
    project.slides = {
        Slide{.id = "intro",
              .headline = LocalizedText({{"en-US", "Write"}, {"de-DE", "Schreiben"}}),
              .elements =
                  {
                      SlideElement{.id = "badge", .text = LocalizedText("New")},
                      SlideElement{.id = "badge", .text = LocalizedText("Second")},
                      SlideElement{.id = "star", .kind = SlideElement::Kind::symbol},
                      SlideElement{.id = "score",
                                   .kind = SlideElement::Kind::component,
                                   .component = ComponentSpec{.title = LocalizedText("4.9")}},
                  }},
        Slide{.id = "sync", .headline = LocalizedText("Sync")},
    };
    project.spreads = {
        Spread{.id = "s1",
               .slides = {"intro", "sync"},
               .elements = {SlideElement{.id = "caption", .text = LocalizedText("Across")}}}};
    project.creatives = {Creative{
        .canvas = "header",
        .slide = Slide{.id = "c1", .eyebrow = LocalizedText("Hi"), .headline = LocalizedText("")}}};
    return project;
}

TEST(LookTexts, KeysAreMemberNamesJoinedBySlashes) {
    EXPECT_EQ(Project::textField("slides", "intro", std::nullopt, "headline"),
              "slides/intro/headline");
    EXPECT_EQ(Project::textField("slides", "intro", "badge", "text"),
              "slides/intro/elements/badge/text");
    // Empty pieces are dropped, so doubled and trailing slashes do not change the path, and an
    // empty key gives an empty path.
    EXPECT_EQ(Project::fieldPath("slides//intro/headline/"), (Path{"slides", "intro", "headline"}));
    EXPECT_EQ(Project::fieldPath(""), Path{});

    struct Case {
        Path path;
        bool isText;
    };
    // Slide and creative texts sit three pieces deep, an element's text five and a component's
    // title or subtitle six. A spread has no headline of its own, only texts on its elements. The
    // shape of the path alone is checked, so the ids need not exist.
    const std::vector<Case> cases = {
        {{"slides", "a", "headline"}, true},
        {{"creatives", "c1", "eyebrow"}, true},
        {{"spreads", "s1", "headline"}, false},
        {{"slides", "a", "title"}, false},
        {{"themes", "a", "headline"}, false},
        {{"spreads", "s1", "elements", "e", "text"}, true},
        {{"slides", "a", "elements", "e", "component", "title"}, true},
        {{"slides", "a", "elements", "e", "component", "subtitle"}, true},
        {{"slides", "a", "elements", "e", "component", "items"}, false},
        {{"slides", "a", "elements", "e"}, false},
        {{"slides", "a", "elements", "e", "component", "title", "x"}, false},
        {{"slides", "a"}, false},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(::testing::PrintToString(testCase.path));
        EXPECT_EQ(Project::isTextField(testCase.path), testCase.isText);
    }
}

// Element ids are not checked and not escaped: one that holds "/" makes a
// key that splits into too many components, so no text is found under it.
TEST(LookTexts, AnElementIDWithASlashNamesNoText) {
    const std::string key = Project::textField("slides", "intro", "a/b", "text");
    // The pieces are slides, intro, elements, a, b, text. Six pieces would need component in fifth
    // place, where b stands.
    EXPECT_EQ(Project::fieldPath(key).size(), 6u);
    EXPECT_FALSE(Project::isTextField(Project::fieldPath(key)));

    Project project = textsProject();
    project.slides[0].elements.push_back(SlideElement{.id = "a/b", .text = LocalizedText("x")});
    EXPECT_EQ(project.text(key), std::nullopt);
    EXPECT_EQ(JSONValue::encoding(project).valueAt(Project::fieldPath(key)), nullptr);
}

TEST(LookTexts, ReadsTextsOfSlidesSpreadsCreativesAndElements) {
    const Project project = textsProject();
    struct Case {
        std::string key;
        std::optional<LocalizedText> expected;
    };
    // nullopt stands both for a text that is not set, as the eyebrow of sync, and for a key that
    // names nothing, such as the slide nope or the field title.
    const std::vector<Case> cases = {
        {"slides/intro/headline", LocalizedText({{"en-US", "Write"}, {"de-DE", "Schreiben"}})},
        {"slides/sync/eyebrow", std::nullopt},
        {"slides/intro/title", std::nullopt},
        {"slides/nope/headline", std::nullopt},
        {"creatives/c1/eyebrow", LocalizedText("Hi")},
        {"spreads/s1/elements/caption/text", LocalizedText("Across")},
        {"spreads/s1/headline", std::nullopt},
        {"slides/intro/elements/badge", std::nullopt},
        // Of two elements with one id, the first is read.
        {"slides/intro/elements/badge/text", LocalizedText("New")},
        {"slides/intro/elements/score/component/title", LocalizedText("4.9")},
        {"slides/intro/elements/score/component/subtitle", std::nullopt},
        {"slides/intro/elements/star/component/title", std::nullopt},
        {"slides/intro/elements/star/text", std::nullopt},
        {"slides/intro/elements/ghost/text", std::nullopt},
        {"themes/x/headline", std::nullopt},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.key);
        EXPECT_EQ(project.text(testCase.key), testCase.expected);
    }
}

TEST(LookTexts, WalksProjectsByIDAndPatchesByMember) {
    const JSONValue tree = JSONValue::encoding(textsProject());
    const Path headline{"slides", "intro", "headline"};
    ASSERT_NE(tree.valueAt(headline), nullptr);
    EXPECT_EQ(text(*tree.valueAt(headline)), R"({"de-DE":"Schreiben","en-US":"Write"})");
    // The encoded project keeps slides and elements in arrays, and a step into an array matches
    // the id of its entries. Of the two badge elements the first is found, as in Project::text.
    EXPECT_EQ(text(*tree.valueAt({"slides", "intro", "elements", "badge", "text"})),
              R"({"en-US":"New"})");
    EXPECT_EQ(tree.valueAt({"slides", "intro", "id", "x"}), nullptr);
    // An empty path gives the root. The result points into the tree and is not a copy, so the tree
    // must outlive it.
    EXPECT_EQ(tree.valueAt({}), &tree);

    const JSONValue patch = json(R"({"slides": {"intro": {"headline": {"en-US": "Hi"}}}})");
    EXPECT_EQ(text(*patch.valueAt(headline)), R"({"en-US":"Hi"})");
    EXPECT_EQ(patch.valueAt({"slides", "sync"}), nullptr);

    // A string cannot hold members, so it is replaced by an object and the missing levels are
    // created.
    EXPECT_EQ(text(JSONValue("x").setting(JSONValue("v"), {"slides", "x", "headline"})),
              R"({"slides":{"x":{"headline":"v"}}})");
    // Existing objects on the way are kept: appName, y and the eyebrow of x survive next to the
    // new headline.
    EXPECT_EQ(text(json(R"({"appName": "A", "slides": {"y": {}, "x": {"eyebrow": 1}}})")
                       .setting(JSONValue("v"), {"slides", "x", "headline"})),
              R"({"appName":"A","slides":{"x":{"eyebrow":1,"headline":"v"},"y":{}}})");
    // Arrays are not walked by id when placing: they are replaced.
    EXPECT_EQ(text(json(R"({"slides": [{"id": "x"}]})").setting(JSONValue(1), {"slides", "x"})),
              R"({"slides":{"x":1}})");
}

TEST(LookTexts, CoverageAndLocks) {
    const Path headline{"slides", "x", "headline"};
    const Path eyebrow{"slides", "x", "eyebrow"};
    struct Case {
        std::string patch;
        Path path;
        bool covers;
    };
    // A path is covered when the patch has a value at it, or when a value that is not an object
    // stands above it and so replaces everything below. With x set to null its eyebrow is covered;
    // with headline set to a string, so is its de-DE entry.
    const std::vector<Case> cases = {
        {"{}", {}, true},
        {"{}", headline, false},
        {R"({"slides": []})", headline, true},
        {R"({"slides": {"x": {"headline": {"en-US": "A"}}}})", headline, true},
        {R"({"slides": {"x": {"headline": {"en-US": "A"}}}})", eyebrow, false},
        {R"({"slides": {"x": null}})", eyebrow, true},
        {R"({"slides": {"x": {"headline": "A"}}})", {"slides", "x", "headline", "de-DE"}, true},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.patch);
        EXPECT_EQ(json(testCase.patch).covers(testCase.path), testCase.covers);
    }

    struct Lock {
        std::string patch;
        bool locked;
    };
    // An array above the text locks it, including one at the root. An array as the text's own
    // value, a null above it, or an array off its path does not.
    const std::vector<Lock> locks = {
        {R"({"slides": []})", true},
        {R"([])", true},
        {R"({"slides": {"x": {"headline": []}}})", false},
        {R"({"slides": {"x": null}})", false},
        {R"({"slides": {"x": {"eyebrow": "A"}}})", false},
        {R"({"appName": []})", false},
    };
    for (const Lock& lock : locks) {
        SCOPED_TRACE(lock.patch);
        EXPECT_EQ(TextOwnership{.patch = json(lock.patch)}.isLocked("slides/x/headline"),
                  lock.locked);
    }
}

TEST(LookTexts, ScopeWeighsLocksTheBaseClaimsAndThePatch) {
    const Project base = textsProject();
    const JSONValue ownsHeadline = json(R"({"slides": {"intro": {"headline": {"en-US": "A"}}}})");
    struct Case {
        std::string name;
        TextOwnership ownership;
        std::string key;
        LookTextScope scope;
    };
    // The cases fix the order of the checks. A locked text stays locked whatever the claims or the
    // base say; next, a text the base lacks is onlyHere, even with a claim; then a claim wins over
    // the patch; last, coverage decides between own and shared.
    const std::vector<Case> cases = {
        {"covered", {ownsHeadline, {}}, "slides/intro/headline", LookTextScope::own},
        {"not covered", {ownsHeadline, {}}, "slides/sync/headline", LookTextScope::shared},
        {"a false claim on a covered text",
         {ownsHeadline, {{"slides/intro/headline", false}}},
         "slides/intro/headline",
         LookTextScope::shared},
        {"a true claim on an uncovered text",
         {JSONValue::Object{}, {{"slides/sync/headline", true}}},
         "slides/sync/headline",
         LookTextScope::own},
        {"a text the base lacks",
         {JSONValue::Object{}, {{"slides/new/headline", true}}},
         "slides/new/headline",
         LookTextScope::onlyHere},
        {"a locked text the base lacks",
         {json(R"({"slides": []})"), {}},
         "slides/new/headline",
         LookTextScope::locked},
        {"a locked text despite a claim",
         {json(R"({"slides": []})"), {{"slides/intro/headline", true}}},
         "slides/intro/headline",
         LookTextScope::locked},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(base.textScope(testCase.key, testCase.ownership), testCase.scope);
    }
}

TEST(LookTexts, TextFieldsOfAPatchFollowMemberOrder) {
    // Written order does not matter: a has headline before elements, yet the elements key comes
    // out first. The spreads array and the null creative yield no keys, nor do members that are
    // not texts, such as appName, accent and inverted.
    const JSONValue patch = json(R"({
        "appName": "X",
        "theme": {"accent": "#000000"},
        "slides": {
            "a": {"headline": {"en-US": "A"}, "elements": {"e1": {"text": {"de-DE": "E"}}}},
            "b": {"inverted": true, "elements": {"e2": {"component": {"title": "T"}}}}
        },
        "spreads": [{"id": "s", "elements": [{"id": "e", "text": "T"}]}],
        "creatives": {"c": null}
    })");
    EXPECT_EQ(patch.textFields(),
              (std::vector<std::string>{"slides/a/elements/e1/text", "slides/a/headline",
                                        "slides/b/elements/e2/component/title"}));
    // The path argument says where this value sits, so a locale map that is itself the text
    // returns its own key.
    EXPECT_EQ(json(R"({"en-US": "A"})").textFields({"slides", "a", "headline"}),
              std::vector<std::string>{"slides/a/headline"});
    // A bare string at the root sits at no text path, so nothing is listed.
    EXPECT_TRUE(json(R"("x")").textFields().empty());
}

}  // namespace
}  // namespace kelto
