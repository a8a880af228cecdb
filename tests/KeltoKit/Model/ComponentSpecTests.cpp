/*
 * Pins down the component record: the fixed name, label, summary, default style and width of each
 * kind, the starter it begins with, its JSON form and the text of decoding errors. Many
 * expectations compare whole records or whole strings of compact canonical JSON, so a single
 * changed key, word or number fails. Kinds and styles are compared with the enum tables by
 * position, which makes their order part of what is tested.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "KeltoKit/Coding/CanonicalJSON.hpp"
#include "KeltoKit/Model/ComponentSpec.hpp"

namespace kelto {
namespace {

using Kind = ComponentSpec::Kind;
using Style = ComponentSpec::Style;

std::string compact(const ComponentSpec& component) {
    return encodeCanonicalJSON(component, JSONLayout::compact);
}

// Builds a text with a single translation, so an expected record equals the starter only if no
// second locale was filled in.
LocalizedText in(const std::string& locale, const std::string& text) {
    return LocalizedText(std::map<std::string, std::string>{{locale, text}});
}

TEST(ComponentSpec, KindsCarryTheirFixedNamesStylesAndWidths) {
    struct Row {
        Kind kind;
        std::string name;
        std::string label;
        std::string summary;
        Style style;
        double width;
    };
    // Rows stand in the order of the enum table, since the loop pairs them by index. A new kind
    // needs a row at its own position.
    const std::vector<Row> rows = {
        {Kind::rating, "rating", "Rating", "Stars, score and a line", Style::light, 0.7},
        {Kind::badge, "badge", "Badge", "Icon and a short label", Style::light, 0.5},
        {Kind::award, "award", "Award", "Laurels around a title", Style::clear, 0.6},
        {Kind::review, "review", "Review", "A quote with stars", Style::light, 0.84},
        {Kind::stat, "stat", "Stat", "A big number", Style::clear, 0.42},
        {Kind::checklist, "checklist", "Checklist", "Benefits with checks", Style::clear, 0.74},
        {Kind::notification, "notification", "Notification", "A push notification", Style::light,
         0.84},
        {Kind::callout, "callout", "Callout", "A label pointing at UI", Style::accent, 0.5},
    };
    // Asserted before the loop, which indexes both lists: a shorter enum table would be read past
    // its end, and a longer one would leave its last kinds untested.
    ASSERT_EQ(EnumNames<Kind>::values.size(), rows.size());
    for (std::size_t index = 0; index < rows.size(); ++index) {
        const Row& row = rows[index];
        EXPECT_EQ(EnumNames<Kind>::values[index].first, row.kind);
        EXPECT_EQ(enumName(row.kind), row.name);
        EXPECT_EQ(ComponentSpec::label(row.kind), row.label);
        EXPECT_EQ(ComponentSpec::summary(row.kind), row.summary);
        EXPECT_EQ(ComponentSpec::defaultStyle(row.kind), row.style) << row.name;
        // Doubles are compared exactly, which works while the record holds the same decimal as the
        // row; a computed width could miss it by a rounding step.
        EXPECT_EQ(ComponentSpec::defaultWidth(row.kind), row.width) << row.name;
        // With no style set, resolvedStyle falls back to the kind's default, so a bare callout
        // comes out accent.
        EXPECT_EQ(ComponentSpec{.type = row.kind}.resolvedStyle(), row.style) << row.name;
    }
    // A style that is set wins over the default: a stat would be clear by itself, but dark stays
    // dark.
    EXPECT_EQ((ComponentSpec{.type = Kind::stat, .style = Style::dark}.resolvedStyle()),
              Style::dark);
    // The painter puts a notification on a card anyway; the record does not.
    EXPECT_EQ((ComponentSpec{.type = Kind::notification, .style = Style::clear}.resolvedStyle()),
              Style::clear);

    const std::vector<std::string> styles = {"light", "dark", "accent", "clear"};
    ASSERT_EQ(EnumNames<Style>::values.size(), styles.size());
    for (std::size_t index = 0; index < styles.size(); ++index) {
        EXPECT_EQ(EnumNames<Style>::values[index].second, styles[index]);
    }
}

TEST(ComponentSpec, StartersFileTheEnglishCopyUnderTheGivenLocale) {
    EXPECT_EQ(ComponentSpec::starter(Kind::review, "de-DE"),
              (ComponentSpec{.type = Kind::review,
                             .title = in("de-DE", "“Finally an app that keeps up with my day.”"),
                             .subtitle = in("de-DE", "Ana, a happy user"),
                             .value = 5}));
    // The items are plain strings, which have to build the same text that the starter files under
    // en-US.
    EXPECT_EQ(ComponentSpec::starter(Kind::checklist, "en-US"),
              (ComponentSpec{.type = Kind::checklist,
                             .items = std::vector<LocalizedText>{"Plan the day", "Send quotes",
                                                                 "Get paid sooner"}}));
    EXPECT_EQ(ComponentSpec::starter(Kind::stat, "ja"),
              (ComponentSpec{.type = Kind::stat,
                             .title = in("ja", "2× faster"),
                             .subtitle = in("ja", "than doing it by hand")}));
    // Canonical JSON sorts its keys, so subtitle comes first and type last whatever the order of
    // the fields. Unset fields such as style and value leave no key.
    EXPECT_EQ(
        compact(ComponentSpec::starter(Kind::notification, "fr")),
        R"({"subtitle":{"fr":"Sarah accepted your quote for Thursday."},"symbol":"bell.fill",)"
        R"("title":{"fr":"Job confirmed"},"type":"notification"})");
    EXPECT_EQ(compact(ComponentSpec::starter(Kind::rating, "en-US")),
              R"({"title":{"en-US":"Loved by our users"},"type":"rating","value":4.9})");
    EXPECT_EQ(compact(ComponentSpec::starter(Kind::badge, "en-US")),
              R"({"symbol":"checkmark.circle.fill","title":{"en-US":"Works offline"},)"
              R"("type":"badge"})");
    EXPECT_EQ(compact(ComponentSpec::starter(Kind::award, "en-US")),
              R"({"subtitle":{"en-US":"Name the award"},"title":{"en-US":"AWARD WINNER"},)"
              R"("type":"award"})");
    EXPECT_EQ(compact(ComponentSpec::starter(Kind::callout, "en-US")),
              R"({"title":{"en-US":"Drag to reschedule"},"type":"callout"})");
    // Runs over the enum table, so a kind added later is covered as well. With style unset, a
    // starter resolves to its kind's default style.
    for (const auto& [kind, name] : EnumNames<Kind>::values) {
        const ComponentSpec starter = ComponentSpec::starter(kind, "en-US");
        EXPECT_EQ(starter.type, kind);
        EXPECT_FALSE(starter.style) << name;
        EXPECT_FALSE(starter.image) << name;
    }
}

TEST(ComponentSpec, JSONKeepsPresenceAndNumbersAsRead) {
    struct Case {
        std::string json;
        std::string written;
    };
    // Null counts as absent and is not written back, while an empty list or an empty text object
    // stays. Numbers are not clamped: 12 and -1 come back as they were. An unknown key such as
    // titel is dropped, and a plain string is filed under en-US.
    const std::vector<Case> cases = {
        {R"({"type": "badge"})", R"({"type":"badge"})"},
        {R"({"type": "callout", "style": null, "title": null})", R"({"type":"callout"})"},
        {R"({"type": "checklist", "items": []})", R"({"items":[],"type":"checklist"})"},
        {R"({"type": "rating", "value": 12})", R"({"type":"rating","value":12})"},
        {R"({"type": "rating", "value": -1, "symbol": ""})",
         R"({"symbol":"","type":"rating","value":-1})"},
        {R"({"type": "stat", "title": "2× faster", "titel": "x"})",
         R"({"title":{"en-US":"2× faster"},"type":"stat"})"},
        {R"({"type": "notification", "style": "clear", "image": "assets/icon.png",
             "items": ["a", {"de": "b"}], "subtitle": {}})",
         R"({"image":"assets/icon.png","items":[{"en-US":"a"},{"de":"b"}],"style":"clear",)"
         R"("subtitle":{},"type":"notification"})"},
    };
    for (const Case& testCase : cases) {
        const auto component = decodeJSON<ComponentSpec>(testCase.json);
        EXPECT_EQ(compact(component), testCase.written) << testCase.json;
        // Reading the written form back must give an equal record, so a title spelled out as an
        // en-US object means the same as the short string it came from.
        EXPECT_EQ(decodeJSON<ComponentSpec>(testCase.written), component) << testCase.json;
    }

    const auto callout = decodeJSON<ComponentSpec>(R"({"type": "callout", "style": null})");
    EXPECT_EQ(callout.resolvedStyle(), Style::accent);
    EXPECT_EQ(decodeJSON<ComponentSpec>(R"({"type": "rating", "value": 12})").value, 12);
    // Present but empty differs from absent, for lists here and for texts below, matching the
    // different JSON the two are written as.
    EXPECT_NE(decodeJSON<ComponentSpec>(R"({"type": "checklist", "items": []})"),
              ComponentSpec{.type = Kind::checklist});
    EXPECT_NE((ComponentSpec{.type = Kind::stat, .title = LocalizedText{}}),
              ComponentSpec{.type = Kind::stat});
}

TEST(ComponentSpec, DecodingErrorsNameTheKey) {
    struct Case {
        std::string json;
        std::string summary;
    };
    // The path after "at" leads to the failing value, down to the list index in .items[1]. Names
    // match by exact case, so Rating is refused. In the last case style and value are both wrong
    // and style is reported, which fixes the order in which the two are read.
    const std::vector<Case> cases = {
        {R"({"style": "light"})", "missing type"},
        {R"({"type": "Rating"})",
         "Cannot initialize Kind from invalid String value Rating (use rating, badge, award, "
         "review, stat, checklist, notification or callout) at .type"},
        {R"({"type": "banner"})",
         "Cannot initialize Kind from invalid String value banner (use rating, badge, award, "
         "review, stat, checklist, notification or callout) at .type"},
        {R"({"type": "badge", "style": "Light"})",
         "Cannot initialize Style from invalid String value Light (use light, dark, accent or "
         "clear) at .style"},
        {R"({"type": 3})", "expected String at .type"},
        {R"({"type": "stat", "title": 5})", "expected Object at .title"},
        {R"({"type": "checklist", "items": "one"})", "expected Array at .items"},
        {R"({"type": "checklist", "items": ["a", 2]})", "expected Object at .items[1]"},
        {R"({"type": "rating", "value": "4.9"})", "expected Double at .value"},
        {R"({"type": "badge", "symbol": true})", "expected String at .symbol"},
        {R"({"type": "badge", "style": "x", "value": "y"})",
         "Cannot initialize Style from invalid String value x (use light, dark, accent or clear) "
         "at .style"},
    };
    for (const Case& testCase : cases) {
        try {
            decodeJSON<ComponentSpec>(testCase.json);
            // Reached only when decoding did not throw; without it such a case would pass
            // silently.
            ADD_FAILURE() << testCase.json << " decoded";
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.summary(), testCase.summary) << testCase.json;
        }
    }
}

}  // namespace
}  // namespace kelto
