/*
 * Tests decoding and encoding through a small sample record, a Document holding Cards. decodeJSON
 * parses the text and the JSONCoding specialisations below then pull the fields out of a Decoder
 * one by one; a failure surfaces as a DecodingError carrying kind, detail and path. The tests
 * compare one-line summaries, whole decoded records and re-encoded text. The last test covers
 * parseJSON alone, with its limit on nesting.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "KeltoKit/Coding/CanonicalJSON.hpp"
#include "KeltoKit/Coding/Decoder.hpp"
#include "KeltoKit/Coding/Encoder.hpp"

namespace kelto {
namespace {

enum class Role { headline, subhead };

// A small document with one field of every kind the records use.
struct Card {
    std::string headline;
    std::optional<Role> role;
    std::optional<std::int64_t> count;
    // Has a narrower range than count: 3000000000 fits an int64 but exceeds 2147483647, and the
    // error then says Int32 instead of Int.
    std::optional<int> small;
    std::optional<double> ratio;
    std::optional<bool> visible;
    std::vector<std::string> tags;
    std::map<std::string, std::int64_t> sizes;

    bool operator==(const Card&) const = default;
};

struct Document {
    std::string appName;
    std::vector<Card> cards;

    bool operator==(const Document&) const = default;
};

}  // namespace

// The unnamed namespace is closed for these specialisations, which have to stand in a namespace
// enclosing the primary template, and before the first use that would instantiate them.
template <>
struct EnumNames<Role> {
    static constexpr std::string_view typeName = "Role";
    // These strings are both the accepted JSON values and the hint in the error for a bad one:
    // "footer" gives "use headline or subhead".
    static constexpr std::array values = {
        std::pair{Role::headline, std::string_view("headline")},
        std::pair{Role::subhead, std::string_view("subhead")},
    };
};

template <>
struct JSONCoding<Card> {
    static Card decode(const Decoder& decoder) {
        Card card;
        // Fields are read in this order and the first failure ends the decoding, so the order
        // decides which problem is reported.
        card.headline = decoder.required<std::string>("headline");
        card.role = decoder.optional<Role>("role");
        card.count = decoder.optional<std::int64_t>("count");
        card.small = decoder.optional<int>("small");
        card.ratio = decoder.optional<double>("ratio");
        card.visible = decoder.optional<bool>("visible");
        // Absent or null becomes an empty list, but that leniency stops at the list itself: an
        // element of the wrong type, as in ["a", 2], still fails.
        card.tags = decoder.optional("tags", std::vector<std::string>{});
        card.sizes = decoder.optional("sizes", std::map<std::string, std::int64_t>{});
        return card;
    }
    static nlohmann::json encode(const Card& card) {
        ObjectEncoder encoder;
        encoder.field("headline", card.headline);
        encoder.optional("role", card.role);
        encoder.optional("count", card.count);
        encoder.optional("small", card.small);
        encoder.optional("ratio", card.ratio);
        encoder.optional("visible", card.visible);
        encoder.nonEmpty("tags", card.tags);
        encoder.nonEmpty("sizes", card.sizes);
        return std::move(encoder).json();
    }
};

template <>
struct JSONCoding<Document> {
    static Document decode(const Decoder& decoder) {
        // Braced initialisers are evaluated left to right, so appName is checked before cards; an
        // object with neither reports "missing appName".
        return {decoder.required<std::string>("appName"),
                decoder.required<std::vector<Card>>("cards")};
    }
    static nlohmann::json encode(const Document& document) {
        ObjectEncoder encoder;
        encoder.field("appName", document.appName);
        encoder.field("cards", document.cards);
        return std::move(encoder).json();
    }
};

namespace {

// Turns an outcome into text so that one table can hold every case. Input that decodes without
// error gives "(decoded)", which matches none of the expected summaries; other exception types
// aren't caught here and fail the test.
std::string summaryOf(const std::string& json) {
    try {
        decodeJSON<Document>(json);
    } catch (const DecodingError& error) {
        return error.summary();
    }
    return "(decoded)";
}

struct SummaryCase {
    // A std::string, since a plain C string would end at the NUL byte that two of the cases
    // contain.
    std::string json;
    std::string summary;
};

TEST(Decoder, SummarisesTheFirstProblemWithItsPath) {
    // The path of a missing key stops at the object that lacks it, as in "missing headline at
    // .cards[1]", while a wrong value has its own key in the path. At the top level the "at" part
    // is left out. Numbers the target type can't hold are refused, not rounded: 1.5 has a
    // fraction, and 9223372036854775808 is one above the largest int64.
    const std::vector<SummaryCase> cases = {
        {R"({"cards": []})", "missing appName"},
        {R"({"appName": 3, "cards": []})", "expected String at .appName"},
        {R"({"appName": null, "cards": []})",
         "Expected String value but found null instead. at .appName"},
        {R"({"appName": "A"})", "missing cards"},
        {R"({"appName": "A", "cards": {}})", "expected Array at .cards"},
        {R"({"appName": "A", "cards": [{"headline": "x"}, {"role": "headline"}]})",
         "missing headline at .cards[1]"},
        {R"({"appName": "A", "cards": [null]})",
         "Expected Object value but found null instead. at .cards[0]"},
        {R"({"appName": "A", "cards": ["x"]})", "expected Object at .cards[0]"},
        {R"({"appName": "A", "cards": [{"headline": "x", "role": "footer"}]})",
         "Cannot initialize Role from invalid String value footer (use headline or subhead) at "
         ".cards[0].role"},
        {R"({"appName": "A", "cards": [{"headline": "x", "role": 1}]})",
         "expected String at .cards[0].role"},
        {R"({"appName": "A", "cards": [{"headline": "x", "count": 1.5}]})",
         "Parsed JSON number 1.5 does not fit in Int. at .cards[0].count"},
        {R"({"appName": "A", "cards": [{"headline": "x", "count": 1e30}]})",
         "Parsed JSON number 1e+30 does not fit in Int. at .cards[0].count"},
        {R"({"appName": "A", "cards": [{"headline": "x", "count": 9223372036854775808}]})",
         "Parsed JSON number 9223372036854775808 does not fit in Int. at .cards[0].count"},
        {R"({"appName": "A", "cards": [{"headline": "x", "count": "3"}]})",
         "expected Int at .cards[0].count"},
        {R"({"appName": "A", "cards": [{"headline": "x", "small": 3000000000}]})",
         "Parsed JSON number 3000000000 does not fit in Int32. at .cards[0].small"},
        {R"({"appName": "A", "cards": [{"headline": "x", "ratio": "0.5"}]})",
         "expected Double at .cards[0].ratio"},
        {R"({"appName": "A", "cards": [{"headline": "x", "visible": 1}]})",
         "expected Bool at .cards[0].visible"},
        {R"({"appName": "A", "cards": [{"headline": "x", "tags": ["a", 2]}]})",
         "expected String at .cards[0].tags[1]"},
        {R"({"appName": "A", "cards": [{"headline": "x", "sizes": {"w": 1, "h": true}}]})",
         "expected Int at .cards[0].sizes.h"},
        {R"({"appName": "A", "cards": [{"headline": "x", "sizes": {"w": null}}]})",
         "Expected Int value but found null instead. at .cards[0].sizes.w"},
        {R"({"appName": "A", "cards": [)", "The given data was not valid JSON."},
        {"", "The given data was not valid JSON."},
        // Whatever follows a NUL byte is read too.
        {std::string(R"({"appName": "A", "cards": []})") + '\0' + "garbage",
         "The given data was not valid JSON."},
        {std::string(R"({"appName": "A", "cards": []})") + '\0',
         "The given data was not valid JSON."},
        {R"([1])", "expected Object"},
    };
    for (const SummaryCase& testCase : cases) {
        EXPECT_EQ(summaryOf(testCase.json), testCase.summary) << testCase.json;
    }
}

TEST(Decoder, ReportsTheKindAndPathOfEachFailure) {
    try {
        decodeJSON<Document>(R"({"appName": "A", "cards": [{"headline": "x"}, {}]})");
        FAIL() << "decoded";
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.kind(), DecodingError::Kind::keyNotFound);
        EXPECT_EQ(error.detail(), "headline");
        // Index 1 is the empty card. Its missing key is found in detail() and isn't appended to
        // the path.
        EXPECT_EQ(error.path(), CodingPath().appending("cards").appending(std::size_t{1}));
    }
}

TEST(Decoder, MissingAndNullOptionalsAreBothAbsent) {
    const Document document = decodeJSON<Document>(
        R"({"appName": "A", "extra": {"ignored": true},
            "cards": [{"headline": "x", "role": null, "count": null, "tags": null}]})");
    ASSERT_EQ(document.cards.size(), 1u);
    // Comparing with a Card that has just a headline checks the remaining fields at once; the
    // unknown key "extra" causes no error.
    EXPECT_EQ(document.cards[0], Card{.headline = "x"});
}

TEST(Decoder, ReadsNumbersStrictlyButExactly) {
    const Document document = decodeJSON<Document>(
        R"({"appName": "A", "cards": [{"headline": "x", "count": 180.0, "small": -4,
            "ratio": 2, "visible": false, "sizes": {"max": 9223372036854775807}}]})");
    const Card& card = document.cards[0];
    // 180.0 is accepted for an integer because its fraction is zero; 1.5 is refused in the table
    // above.
    EXPECT_EQ(card.count, 180);
    EXPECT_EQ(card.small, -4);
    EXPECT_EQ(card.ratio, 2.0);
    EXPECT_EQ(card.visible, false);
    // Going through a double would lose this value: the nearest double to 9223372036854775807 is
    // 9223372036854775808.
    EXPECT_EQ(card.sizes.at("max"), INT64_MAX);
}

TEST(Decoder, RecordsRoundTripThroughTheCanonicalText) {
    // One card fills every field and the other just the headline, so present and absent values
    // both make the trip.
    const Document document{"Kelto",
                            {Card{.headline = "Plan *faster*",
                                  .role = Role::subhead,
                                  .count = 3,
                                  .small = 7,
                                  .ratio = 0.25,
                                  .visible = true,
                                  .tags = {"a", "b"},
                                  .sizes = {{"w", 1290}, {"h", 2796}}},
                             Card{.headline = "Second"}}};
    const std::string text = encodeCanonicalJSON(document);
    EXPECT_EQ(decodeJSON<Document>(text), document);
    EXPECT_EQ(encodeCanonicalJSON(decodeJSON<Document>(text)), text);
}

TEST(Decoder, RefusesNestingDeeperThan512Levels) {
    const auto nested = [](int depth) {
        return std::string(static_cast<std::size_t>(depth), '[') +
               std::string(static_cast<std::size_t>(depth), ']');
    };
    EXPECT_NO_THROW(parseJSON(nested(512)));
    try {
        parseJSON(nested(600));
        FAIL() << "parsed";
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.kind(), DecodingError::Kind::dataCorrupted);
        // The error comes from parsing, before a Decoder has walked into the tree, so there is no
        // path to report.
        EXPECT_TRUE(error.path().empty());
    }
    // Brackets inside strings are text, not nesting.
    EXPECT_NO_THROW(parseJSON("\"" + nested(600) + "\""));
}

}  // namespace
}  // namespace kelto
