#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Unicode facts about UTF-8 text, from ICU. Texts that users type are judged
// here rather than with byte tricks or std::regex, which know nothing of
// combining marks or scripts.
namespace kelto::Unicode {

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool isValidUTF8(std::string_view text);

// The code points of the text; an ill-formed sequence becomes U+FFFD.
std::u32string codePoints(std::string_view text);

// Appends one code point to UTF-8 text; a surrogate or a value above
// U+10FFFF is appended as U+FFFD.
void appendUTF8(std::string& text, char32_t codePoint);

// The user-perceived characters (extended grapheme clusters) of the text, as
// slices of it, in order.
std::vector<std::string_view> graphemes(std::string_view text);

// The number of user-perceived characters (extended grapheme clusters).
std::size_t graphemeCount(std::string_view text);

// Where the first `count` grapheme clusters of the text end, as a byte
// offset; the text's size when it has fewer. Reads only those clusters.
std::size_t graphemesEnd(std::string_view text, std::size_t count);

// The first grapheme cluster boundary at or after byte `index` (the text's
// size past its end).
std::size_t graphemeBoundaryFrom(std::string_view text, std::size_t index);

// How much of a text a part may hold: at most `clusters` grapheme clusters
// and `codePoints` code points, and of a cluster longer than
// `longestCluster` code points no more than that many. One cluster may
// hold any number of code points (a letter under thousands of combining
// marks), so a count of clusters alone bounds nothing.
struct PartBound {
    std::size_t clusters = 0;
    std::size_t codePoints = 0;
    std::size_t longestCluster = 0;
};

// Where the longest start of the text within the bound ends, as a byte
// offset: after its last whole cluster, or inside the first cluster longer
// than `longestCluster` code points, after that many of them (which count
// against `codePoints`). Reads no more than `codePoints + longestCluster +
// 1` code points of the text.
std::size_t boundedPartEnd(std::string_view text, const PartBound& bound);

// The first grapheme cluster boundary at or after byte `index`; when the
// cluster there runs on for more than `longestCluster` code points past
// `index`, the end of those code points instead. Reads no further.
std::size_t graphemeBoundaryFrom(std::string_view text, std::size_t index,
                                 std::size_t longestCluster);

// The text with white space (`isWhitespace`, so every line break too) cut
// from both ends.
std::string trimmed(std::string_view text);

// The line breaks of Unicode's newline guideline: LF, VT, FF, CR, NEL
// (U+0085), LINE SEPARATOR and PARAGRAPH SEPARATOR.
bool isLineBreak(char32_t codePoint);

// The text cut at every line break, a CR LF pair counting as one, as slices
// of it: n breaks give n + 1 lines, empty ones included, so "" gives one
// empty line. An ill-formed sequence is no break and stays in its line as it
// was.
std::vector<std::string_view> lines(std::string_view text);

// Case mapping in the root locale with the full mappings, so a character
// may become several ("ß" → "SS"). Ill-formed sequences become U+FFFD.
std::string uppercased(std::string_view text);
std::string lowercased(std::string_view text);
// The case-folded text: two texts that differ only in case fold alike.
std::string caseFolded(std::string_view text);

// Character properties.
bool isWhitespace(char32_t codePoint);
bool isControl(char32_t codePoint);         // general category Cc: C0, DEL and C1
// The Bidi_Control property: the marks, embeddings, overrides and isolates
// that change the order in which the text around them is shown.
bool isBidiControl(char32_t codePoint);
bool isSpaceSeparator(char32_t codePoint);  // general category Zs: spaces, never line breaks
bool isLetterOrDigit(char32_t codePoint);
bool isAlphabetic(char32_t codePoint);  // the Alphabetic property: letters of every script
// Any numeric type: digits of every script, but also fractions, superscripts
// and numerals such as "½", "²" and "Ⅻ".
bool isNumeric(char32_t codePoint);
bool isLetter(char32_t codePoint);  // general categories L*: letters, modifiers included
bool isNumber(char32_t codePoint);  // general categories N*: digits, letter numbers, others
// The Uppercase property: capitals of every script, also the few symbols
// that have one (circled letters).
bool isUppercase(char32_t codePoint);

// Transforms.
// The text run through the ICU transform `transformID` (such as
// "Any-Latin; Latin-ASCII"); absent when ICU cannot make that transform.
std::optional<std::string> transliterated(std::string_view text, std::string_view transformID);

}  // namespace kelto::Unicode
