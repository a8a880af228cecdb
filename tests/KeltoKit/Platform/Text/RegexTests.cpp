#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "KeltoKit/Platform/Text/Regex.hpp"

namespace kelto {
namespace {

// The match as UTF-8, or absent.
std::optional<std::string> firstMatch(const Regex& regex, std::string_view text) {
    const std::u16string searched = utf16(text);
    const auto match = regex.firstMatch(searched);
    if (!match) {
        return std::nullopt;
    }
    return utf8(std::u16string_view(searched).substr(match->begin, match->end - match->begin));
}

TEST(Regex, MatchesCharactersNotBytes) {
    struct Case {
        std::string pattern;
        std::string text;
        std::optional<std::string> match;
    };
    const std::vector<Case> cases = {
        // "€" in a bracket is one member: the last byte of "ì" shares nothing with it.
        {R"([$€]\d)", "ì5", std::nullopt},
        {R"([$€]\d)", "x€5", "€5"},
        // Digits of every script, and a boundary between letters of any script.
        {R"(\d+\s?€)", "٥٠ €", "٥٠ €"},
        {R"(\bandroid\b)", "androids", std::nullopt},
        {R"(\bandroid\b)", "für android.", "android"},
        {R"(\bbest\b)", "bestseller", std::nullopt},
        {R"(\bbest\b)", "déjà best", "best"},
        {R"(\bbest\b)", "ébest", std::nullopt},  // "é" is a word character
        {R"(©|\(c\)\s?\d{4})", "(c) 2024 x", "(c) 2024"},
        {R"(\Qno. 1\E)", "no 1", std::nullopt},
    };
    for (const Case& test : cases) {
        const auto regex = Regex::compile(test.pattern);
        ASSERT_TRUE(regex) << test.pattern;
        EXPECT_EQ(firstMatch(*regex, test.text), test.match) << test.pattern << " in " << test.text;
    }
}

TEST(Regex, OffsetsAreUTF16UnitsAndAnInvalidPatternIsAbsent) {
    const auto regex = Regex::compile("b");
    ASSERT_TRUE(regex);
    // "😀" takes two UTF-16 units.
    EXPECT_EQ(regex->firstMatch(utf16("😀ab")), (RegexMatch{3, 4}));
    EXPECT_FALSE(regex->found(u""));
    EXPECT_FALSE(Regex::compile("(unclosed"));
    EXPECT_FALSE(Regex::compile("[z-a]"));
    EXPECT_EQ(utf8(utf16("a\xff"
                         "b")),
              "a\uFFFD"
              "b");

    // One searcher over several texts starts afresh on each.
    auto searcher = regex->searcher();
    EXPECT_EQ(searcher.firstMatch(u"abc"), (RegexMatch{1, 2}));
    EXPECT_EQ(searcher.firstMatch(u"xxxb"), (RegexMatch{3, 4}));
    EXPECT_FALSE(searcher.found(u"aaa"));
    EXPECT_EQ(searcher.firstMatch(u"b"), (RegexMatch{0, 1}));
}

TEST(Regex, AMatchAtOnePositionReadsTheTextBeforeIt) {
    const auto word = Regex::compile(R"(\b[a-z]+)");
    const auto start = Regex::compile(R"(^x)");
    ASSERT_TRUE(word && start);
    auto searcher = word->searcher();
    // "\b" sees the letter before the position: no boundary inside a word.
    EXPECT_EQ(searcher.matchAt(u"ab cd", 1), std::nullopt);
    EXPECT_EQ(searcher.matchAt(u"ab cd", 3), (RegexMatch{3, 5}));
    EXPECT_EQ(searcher.matchAt(u"ab cd", 0), (RegexMatch{0, 2}));
    // Only the match that begins there, never a later one.
    EXPECT_EQ(searcher.matchAt(u"ab cd", 2), std::nullopt);
    EXPECT_EQ(searcher.matchAt(u"ab", 2), std::nullopt);
    EXPECT_EQ(searcher.matchAt(u"ab", 3), std::nullopt);
    // A later whole search reads from the start again.
    EXPECT_EQ(searcher.firstMatch(u"ab cd"), (RegexMatch{0, 2}));
    EXPECT_EQ(start->searcher().matchAt(u"axx", 1), std::nullopt);
    EXPECT_EQ(start->searcher().matchAt(u"xa", 0), (RegexMatch{0, 1}));
}

TEST(Regex, OnePatternSearchedFromManyThreads) {
    const auto regex = Regex::compile(R"(\d+)");
    ASSERT_TRUE(regex);
    std::vector<std::thread> threads;
    std::vector<std::optional<RegexMatch>> found(8);
    for (std::size_t index = 0; index < found.size(); ++index) {
        threads.emplace_back([&, index] {
            const std::u16string text = utf16(std::string(index, 'x') + "42");
            for (int repeat = 0; repeat < 200; ++repeat) {
                found[index] = regex->firstMatch(text);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (std::size_t index = 0; index < found.size(); ++index) {
        EXPECT_EQ(found[index], (RegexMatch{index, index + 2}));
    }
}

}  // namespace
}  // namespace kelto
