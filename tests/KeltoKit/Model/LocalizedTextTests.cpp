/*
 * Checks how a map from locale key to text picks the text for a requested locale, compares, and is
 * read from and written to JSON. Resolving may fall back to another key, while has and equality
 * look at exact keys. A bare JSON string and an object both decode to the same type, and the last
 * test fixes which of the two attempts a failure reports.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "KeltoKit/Coding/CanonicalJSON.hpp"
#include "KeltoKit/Model/LocalizedText.hpp"

namespace kelto {
namespace {

using Texts = std::map<std::string, std::string>;

TEST(LocalizedText, ResolveFallsBackInAFixedOrder) {
    struct Case {
        Texts values;
        std::string locale;
        std::optional<std::string> expected;
    };
    const Texts englishAndGerman = {{"en-US", "A"}, {"de-DE", "B"}};
    // The exact key is tried first, then the language, then that language's smallest region, then
    // English, then the smallest key. For pt-BR there is no pt key, so pt-AO wins over pt-PT by
    // order. The language is the first non-empty piece: -US looks for US, while -- and en_US match
    // as whole keys.
    const std::vector<Case> cases = {
        {englishAndGerman, "de-DE", "B"},
        {englishAndGerman, "de-AT", "B"},                  // same language, another region
        {englishAndGerman, "fr-FR", "A"},                  // English
        {englishAndGerman, "en-GB", "A"},                  // same language finds en-US
        {{{"en", "E"}, {"en-US", "U"}}, "en-GB", "E"},     // the language key beats its regions
        {{{"pt-PT", "P"}, {"pt-AO", "A"}}, "pt-BR", "A"},  // the smallest region
        {{{"de-ch", "lower"}, {"de-CH", "upper"}}, "de", "upper"},  // byte order
        {{{"deu", "X"}, {"en", "E"}}, "de-DE", "E"},                // "deu" is not a region of "de"
        {{{"fr-FR", "F"}, {"es", "S"}}, "ja-JP", "S"},              // no English: the smallest key
        {{{"en", "E"}, {"de-DE", "D"}}, "ja", "E"},
        {{{"zh-Hant", "T"}, {"en-US", "A"}}, "zh-Hant-TW", "T"},
        {{{"Hant", "H"}, {"en-US", "A"}}, "zh-Hant-TW", "A"},  // the middle piece is never tried
        {{{"US", "language"}, {"en-US", "A"}}, "-US", "language"},  // a leading dash is skipped
        {{{"en_US", "X"}, {"en-US", "A"}}, "en_US", "X"},
        {{{"--", "dashes"}, {"a", "A"}}, "--", "dashes"},
        {{{"a", "A"}}, "", "A"},
        {{}, "en-US", std::nullopt},
        {{}, "", std::nullopt},
    };
    for (const Case& testCase : cases) {
        // An empty map yields nullopt, which differs from an empty text, hence the optional in the
        // comparison.
        EXPECT_EQ(LocalizedText(testCase.values).resolve(testCase.locale), testCase.expected)
            << "locale \"" << testCase.locale << "\"";
    }
}

TEST(LocalizedText, HasAsksForTheExactKeyOnly) {
    const LocalizedText english = "Hello";
    EXPECT_EQ(english.values, (Texts{{"en-US", "Hello"}}));
    EXPECT_TRUE(english.has("en-US"));
    EXPECT_FALSE(english.has("en"));
    // Keys compare byte by byte, so en-us misses; resolve still finds en-US for en through its
    // fallback.
    EXPECT_FALSE(english.has("en-us"));
    EXPECT_EQ(english.resolve("en"), "Hello");

    const LocalizedText empty;
    EXPECT_FALSE(empty.has(""));
    EXPECT_FALSE(empty.has("en-US"));
}

TEST(LocalizedText, EqualityComparesTheWholeMap) {
    EXPECT_EQ(LocalizedText("A"), LocalizedText(Texts{{"en-US", "A"}}));
    EXPECT_NE(LocalizedText("A"), LocalizedText(Texts{{"en-US", "A"}, {"de-DE", "A"}}));
    EXPECT_NE(LocalizedText("A"), LocalizedText(Texts{{"en", "A"}}));
    EXPECT_NE(LocalizedText("A"), LocalizedText());
}

TEST(LocalizedText, PlainStringReadsAsEnglishAndIsWrittenAsAnObject) {
    // The non-ASCII letters and the double prime must come back as they are, not as escape
    // sequences.
    const auto text = decodeJSON<LocalizedText>(R"("Grüße ″")");
    EXPECT_EQ(text, LocalizedText("Grüße ″"));
    EXPECT_EQ(encodeCanonicalJSON(text, JSONLayout::compact), R"({"en-US":"Grüße ″"})");

    const auto object = decodeJSON<LocalizedText>(R"({"de-DE": "Hallo", "en-US": "Hello"})");
    EXPECT_EQ(object, LocalizedText(Texts{{"de-DE", "Hallo"}, {"en-US", "Hello"}}));
    EXPECT_EQ(decodeJSON<LocalizedText>(encodeCanonicalJSON(object)), object);

    EXPECT_EQ(encodeCanonicalJSON(LocalizedText(), JSONLayout::compact), "{}");
    EXPECT_EQ(decodeJSON<LocalizedText>("{}"), LocalizedText());
}

TEST(LocalizedText, FailureReportsTheObjectAttempt) {
    struct Case {
        std::string json;
        std::string summary;
    };
    // A value that is neither string nor object is reported as a failed object, so a 5 says
    // Object, not String. Once the value is an object, the error names the locale inside it, as in
    // .headline.en-US.
    const std::vector<Case> cases = {
        {R"({"headline": 5})", "expected Object at .headline"},
        {R"({"headline": ["Hi"]})", "expected Object at .headline"},
        {R"({"headline": true})", "expected Object at .headline"},
        {R"({"headline": null})", "Expected Object value but found null instead. at .headline"},
        {R"({"headline": {"en-US": 5}})", "expected String at .headline.en-US"},
        {R"({"headline": {"de-DE": "Hallo", "en-US": {}}})", "expected String at .headline.en-US"},
    };
    for (const Case& testCase : cases) {
        try {
            decodeJSON<std::map<std::string, LocalizedText>>(testCase.json);
            ADD_FAILURE() << testCase.json << " decoded";
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.summary(), testCase.summary) << testCase.json;
        }
    }
}

}  // namespace
}  // namespace kelto
