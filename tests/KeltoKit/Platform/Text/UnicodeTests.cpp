/*
 * Fixes the behaviour of the Unicode helpers with small exact inputs. Offsets are UTF-8 bytes,
 * while counts are in code points or in grapheme clusters, the characters a reader sees, so
 * expected values are often sums of byte lengths. The cluster tests lead up to bounded searches,
 * which may cut inside a cluster that is too long but not inside a code point. The rest covers
 * decoding, trimming, lines, case and character classes. Malformed bytes become U+FFFD where text
 * is decoded or mapped, but stay as they are where slices are returned.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "KeltoKit/Platform/Text/Unicode.hpp"

namespace kelto {
namespace {

TEST(Unicode, ValidatesUTF8) {
    EXPECT_TRUE(Unicode::isValidUTF8(""));
    EXPECT_TRUE(Unicode::isValidUTF8("Gr\u00FC\u00DFe \U0001F600"));
    // The length is given so that the NUL and the "b" after it are part of the text.
    EXPECT_TRUE(Unicode::isValidUTF8(std::string("a\0b", 3)));
    EXPECT_FALSE(Unicode::isValidUTF8("\xC3"));              // truncated
    EXPECT_FALSE(Unicode::isValidUTF8("\xC0\xAF"));          // overlong "/"
    EXPECT_FALSE(Unicode::isValidUTF8("\xED\xA0\x80"));      // surrogate
    EXPECT_FALSE(Unicode::isValidUTF8("\xF4\x90\x80\x80"));  // above U+10FFFF
}

TEST(Unicode, CountsUserPerceivedCharacters) {
    EXPECT_EQ(Unicode::graphemeCount(""), 0u);
    EXPECT_EQ(Unicode::graphemeCount("abc"), 3u);
    EXPECT_EQ(Unicode::graphemeCount("e\u0301"), 1u);
    EXPECT_EQ(Unicode::graphemeCount("\r\n"), 1u);
    EXPECT_EQ(Unicode::graphemeCount("\U0001F469\u200D\U0001F469\u200D\U0001F467"), 1u);
    // Four regional indicators in a row pair up from the left, which makes two flags, not four
    // characters or one.
    EXPECT_EQ(Unicode::graphemeCount("\U0001F1E9\U0001F1EA\U0001F1FA\U0001F1F8"), 2u);
}

TEST(Unicode, IteratesGraphemesAsSlicesOfTheText) {
    const std::vector<std::string_view> expected = {"a", "e\u0301", "\r\n", "\U0001F44D\U0001F3FD"};
    // The results are views into the argument. A literal lives as long as the program; a temporary
    // string would leave them dangling before the comparison.
    EXPECT_EQ(Unicode::graphemes("ae\u0301\r\n\U0001F44D\U0001F3FD"), expected);
}

TEST(Unicode, FindsClusterBoundariesWithoutSplittingAnyCluster) {
    // a | e + accent | CR LF | family (ZWJ) | two flags
    const std::string text =
        "ae\u0301\r\n\U0001F469\u200D\U0001F469\u200D\U0001F467\U0001F1E9\U0001F1EA";
    // The offsets add up as 1, then 1 + 2 for the accented e, 2 for the line break, 4 + 3 + 4 + 3
    // + 4 = 18 for the family and 8 for the flag.
    const std::size_t ends[] = {0, 1, 4, 6, 24, 32};
    for (std::size_t count = 0; count < std::size(ends); ++count) {
        EXPECT_EQ(Unicode::graphemesEnd(text, count), ends[count]) << count;
    }
    // Asking for more clusters than there are gives the end of the text.
    EXPECT_EQ(Unicode::graphemesEnd(text, 99), text.size());
    EXPECT_EQ(Unicode::graphemesEnd("", 5), 0u);
    // Tries offsets inside code points as well, and one past the end. An offset on a boundary
    // stays put, others move forward: 7 lies in the family and gives 24, and 33 is held to 32.
    for (std::size_t index = 0; index <= text.size() + 1; ++index) {
        const std::size_t boundary = Unicode::graphemeBoundaryFrom(text, index);
        const std::size_t* next = std::lower_bound(std::begin(ends), std::end(ends), index);
        EXPECT_EQ(boundary, next == std::end(ends) ? text.size() : *next) << index;
    }
}

// `piece` `count` times.
std::string times(std::string_view piece, std::size_t count) {
    std::string text;
    text.reserve(piece.size() * count);
    for (std::size_t index = 0; index < count; ++index) {
        text += piece;
    }
    return text;
}

// The bound lists the most clusters, the most code points and the longest cluster kept whole, in
// that order. Clusters are added while they fit the first two limits. One over the third is cut
// after that many code points, and the part ends there even if there is room left: the jamo stop
// at 32 although 256 code points are allowed.
TEST(Unicode, APartIsBoundedByClustersCodePointsAndItsLongestCluster) {
    const std::string family = "\U0001F469\u200D\U0001F469\u200D\U0001F467";  // 5 code points
    const std::string marks = "A" + times("\u0301", 40'000);
    struct Case {
        const char* name;
        std::string text;
        Unicode::PartBound bound;
        std::size_t end;
    };
    const Case cases[] = {
        {"clusters first", "ab" + family + "cd", {3, 100, 8}, 2 + family.size()},
        // The family would pass 6 code points: the part ends before it.
        {"code points first", "ab" + family + "cd", {3, 6, 8}, 2},
        {"whole text", "ab" + family, {9, 100, 8}, 2 + family.size()},
        {"a cluster no longer than the limit", family + "x", {9, 100, 5}, family.size() + 1},
        // A cluster longer than the limit is cut inside it, after the limit.
        {"one letter under marks", marks, {9, 100, 8}, 1 + 7 * 2},
        {"marks after words", "to " + marks, {9, 100, 8}, 3 + 1 + 7 * 2},
        {"joined emoji", times("\U0001F600\u200D", 100'000), {9, 100, 3}, 4 + 3 + 4},
        {"leading jamo", times("\u1100", 1'000'000), {64, 256, 32}, 32 * 3},
        // The cut counts as long as the limit, which would pass 5 code points.
        {"past the code points", "abc" + marks, {9, 5, 8}, 3},
        {"nothing", "", {9, 100, 8}, 0},
        {"no clusters", "abc", {0, 100, 8}, 0},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(Unicode::boundedPartEnd(test.text, test.bound), test.end) << test.name;
    }
}

// The last argument limits how many code points are passed in search of a boundary, counted from
// the index and not from the cluster's start. So index 1 gives 9 and index 5 gives 13, each four
// marks of two bytes further on. Without a limit, either search would run over a million marks.
TEST(Unicode, ABoundedBoundaryStopsInsideAnOverlongCluster) {
    const std::string text = "a" + times("\u0301", 1'000'000) + "b";
    struct Case {
        std::size_t index;
        std::size_t longest;
        std::size_t boundary;
    };
    const Case cases[] = {
        {0, 4, 0},             // a boundary already
        {1, 4, 1 + 4 * 2},     // inside: four marks on
        {5, 4, 5 + 4 * 2},     // from the third mark, as far
        {text.size() - 1, 4, text.size() - 1},  // before "b"
        {text.size() - 3, 4, text.size() - 1},  // the last mark, then "b"
        {text.size(), 4, text.size()},
        {text.size() + 9, 4, text.size()},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(Unicode::graphemeBoundaryFrom(text, test.index, test.longest), test.boundary)
            << test.index;
    }
}

TEST(Unicode, DecodesAndEncodesCodePoints) {
    EXPECT_EQ(Unicode::codePoints("a\u00E9\U0001F600"), U"a\u00E9\U0001F600");
    EXPECT_EQ(Unicode::codePoints("a\xFF"), U"a\uFFFD");
    std::string text;
    // A surrogate cannot be written as a character literal, hence the cast. It has no UTF-8 form
    // and is encoded as U+FFFD.
    for (char32_t codePoint : {U'a', U'\u00E9', U'\U0001F600', char32_t(0xD800)}) {
        Unicode::appendUTF8(text, codePoint);
    }
    EXPECT_EQ(text, "a\u00E9\U0001F600\uFFFD");
}

TEST(Unicode, TrimsWhiteSpaceAndLineBreaksFromBothEnds) {
    EXPECT_EQ(Unicode::trimmed(""), "");
    EXPECT_EQ(Unicode::trimmed(" \t\r\n "), "");
    EXPECT_EQ(Unicode::trimmed(" word \n"), "word");
    EXPECT_EQ(Unicode::trimmed("\u2028\u00A0a b\u3000\u0085"), "a b");
    // Only the ends are trimmed; white space around the inner line break stays.
    EXPECT_EQ(Unicode::trimmed("\n x\ny \n"), "x\ny");
    // A malformed byte is not white space, so it stops the trimming and is returned unchanged.
    EXPECT_EQ(Unicode::trimmed(" \xFF "), "\xFF");
}

TEST(Unicode, LineBreaksAreTheNewlineGuidelinesSeven) {
    for (const char32_t codePoint : {U'\n', U'\v', U'\f', U'\r', U'\u0085', U'\u2028', U'\u2029'}) {
        EXPECT_TRUE(Unicode::isLineBreak(codePoint)) << static_cast<std::uint32_t>(codePoint);
    }
    // The tab and the separators U+001C and U+001E must not break a line, though some libraries
    // split at the latter two.
    for (const char32_t codePoint : {U'\t', U' ', U'\u00A0', U'\u001C', U'\u001E', U'\uFFFD'}) {
        EXPECT_FALSE(Unicode::isLineBreak(codePoint)) << static_cast<std::uint32_t>(codePoint);
    }
}

// The number of lines is the number of breaks plus one, so an empty text has one empty line and a
// final break leaves an empty line after it. CR LF is one break, but LF CR is two. The lines are
// views into the case's own text, which outlives the comparison.
TEST(Unicode, CutsTextIntoLinesAtEveryBreak) {
    using Lines = std::vector<std::string_view>;
    struct Case {
        std::string text;
        Lines expected;
    };
    const std::vector<Case> cases = {
        {"", {""}},
        {"one", {"one"}},
        {"a\nb\n", {"a", "b", ""}},
        {"a\r\nb", {"a", "b"}},
        {"a\n\rb", {"a", "", "b"}},
        {"a\r\rb", {"a", "", "b"}},
        {"a\vb\fc\u0085d\u2028e\u2029f", {"a", "b", "c", "d", "e", "f"}},
        {"tab\tstays", {"tab\tstays"}},
        // A lone 0x85 is no NEL, and the bytes around a break stay as they were.
        {"x\x85y\n\xFFz", {"x\x85y", "\xFFz"}},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.text);
        EXPECT_EQ(Unicode::lines(item.text), item.expected);
    }
}

TEST(Unicode, MapsCaseWithFullMappingsInTheRootLocale) {
    // The full mapping turns one letter into two, so the result can have more characters than the
    // text. Offsets into one may not fit the other.
    EXPECT_EQ(Unicode::uppercased("stra\u00DFe **x** {0.7}"), "STRASSE **X** {0.7}");
    // Root locale: no Turkish dotted capital I.
    EXPECT_EQ(Unicode::uppercased("istanbul"), "ISTANBUL");
    EXPECT_EQ(Unicode::uppercased("a\xFF"), "A\uFFFD");
    EXPECT_EQ(Unicode::caseFolded("SF Pro DISPLAY"), Unicode::caseFolded("sf pro display"));
    // Folded text is for comparing: both sides must be folded, and then ß equals SS.
    EXPECT_EQ(Unicode::caseFolded("Stra\u00DFe"), Unicode::caseFolded("STRASSE"));
}

TEST(Unicode, CharacterProperties) {
    EXPECT_TRUE(Unicode::isWhitespace(U' '));
    EXPECT_TRUE(Unicode::isWhitespace(U'\u00A0'));
    EXPECT_FALSE(Unicode::isWhitespace(U'x'));
    EXPECT_TRUE(Unicode::isControl(U'\u001B'));
    EXPECT_TRUE(Unicode::isControl(U'\u009B'));
    // The joiner is a format character, not a control character.
    EXPECT_FALSE(Unicode::isControl(U'\u200D'));
    for (char32_t space : {U' ', U'\u00A0', U'\u2003', U'\u3000'}) {
        EXPECT_TRUE(Unicode::isSpaceSeparator(space));
    }
    // Narrower than white space: tabs and line breaks are left out, and so is the zero-width
    // space.
    for (char32_t other : {U'\t', U'\n', U'\r', U'\u2028', U'\u200B'}) {
        EXPECT_FALSE(Unicode::isSpaceSeparator(other));
    }
    EXPECT_TRUE(Unicode::isLetterOrDigit(U'\u00DF'));
    EXPECT_TRUE(Unicode::isLetterOrDigit(U'7'));
    EXPECT_FALSE(Unicode::isLetterOrDigit(U'-'));

    for (char32_t letter : {U'e', U'\u00DF', U'\u4E09', U'\u0416'}) {
        EXPECT_TRUE(Unicode::isAlphabetic(letter)) << static_cast<unsigned>(letter);
    }
    for (char32_t other : {U'7', U'-', U'\u0301', U' '}) {
        EXPECT_FALSE(Unicode::isAlphabetic(other)) << static_cast<unsigned>(other);
    }
    // Numbers of every kind, not only decimal digits.
    for (char32_t number : {U'7', U'\u0663', U'\u00BD', U'\u00B2', U'\u216B'}) {
        EXPECT_TRUE(Unicode::isNumeric(number)) << static_cast<unsigned>(number);
    }
    for (char32_t other : {U'.', U'e', U'-', U'\u0301'}) {
        EXPECT_FALSE(Unicode::isNumeric(other)) << static_cast<unsigned>(other);
    }
    // Capitals of every script, and the circled capitals, which are symbols.
    for (char32_t upper : {U'V', U'\u00C9', U'\u0416', U'\u24B6'}) {
        EXPECT_TRUE(Unicode::isUppercase(upper)) << static_cast<unsigned>(upper);
    }
    // A letter without case, such as U+4E09, is not upper case, and neither is the title-case
    // U+01C5, which joins a capital and a small letter.
    for (char32_t other : {U'v', U'\u00DF', U'\u4E09', U'7', U'\u01C5'}) {
        EXPECT_FALSE(Unicode::isUppercase(other)) << static_cast<unsigned>(other);
    }
}

TEST(Unicode, LetterAndNumberFollowTheGeneralCategory) {
    // Modifier letters are letters; combining marks and the double prime are neither.
    for (char32_t letter : {U'e', U'\u02B0', U'\u4E09'}) {
        EXPECT_TRUE(Unicode::isLetter(letter)) << static_cast<unsigned>(letter);
        EXPECT_FALSE(Unicode::isNumber(letter)) << static_cast<unsigned>(letter);
    }
    // Superscripts and Roman numerals count as numbers along with decimal digits, and none of them
    // as letters.
    for (char32_t number : {U'7', U'\u0663', U'\u00B2', U'\u216B'}) {
        EXPECT_TRUE(Unicode::isNumber(number)) << static_cast<unsigned>(number);
        EXPECT_FALSE(Unicode::isLetter(number)) << static_cast<unsigned>(number);
    }
    for (char32_t other : {U'\u0301', U'\u2033', U'-', U' '}) {
        EXPECT_FALSE(Unicode::isLetter(other) || Unicode::isNumber(other))
            << static_cast<unsigned>(other);
    }
}

TEST(Unicode, CaseMappingAndTransformsIgnoreTheLocale) {
    // The root locale lower-cases a dotted capital I the same on every machine.
    EXPECT_EQ(Unicode::lowercased("iPad \u00C9CRAN I"), "ipad \u00E9cran i");
    // The steps in the name run in order: Any-Latin turns the Cyrillic word into Latin letters,
    // then Latin-ASCII takes the accent off the é.
    EXPECT_EQ(
        Unicode::transliterated("Caf\u00E9 \u0413\u0430\u043B\u0430", "Any-Latin; Latin-ASCII"),
        "Cafe Gala");
    // An unknown transform gives no value, which differs from an empty result.
    EXPECT_FALSE(Unicode::transliterated("text", "No-Such-Transform"));
}

}  // namespace
}  // namespace kelto
