/*
 * Answers questions about UTF-8 text by handing its bytes to ICU and turning the results back into
 * byte offsets, slices or new strings. Functions that walk code points decode with ICU's macros.
 * The cluster functions go through `withCharacterBreaks`, which lends out the thread's one break
 * iterator for the length of a callback. Upper-casing and case folding share `mapCase`, which
 * repairs the bytes first, while `lowercased` and `transliterated` pass through ICU's UTF-16
 * strings. `lines` and `graphemes` return views into the caller's bytes, which must outlive them.
 */
#include "KeltoKit/Platform/Text/Unicode.hpp"

#include <unicode/brkiter.h>
#include <unicode/translit.h>
#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <stdexcept>

namespace kelto::Unicode {
namespace {

// Lets a `unique_ptr` own the UText, so it is closed even when setting up the iterator or the
// callback throws.
struct UTextCloser {
    void operator()(UText* text) const { utext_close(text); }
};

// Creating a break iterator loads rule data, so each thread keeps one.
icu::BreakIterator& characterBreaks() {
    // The initialiser runs on a thread's first call. If it throws, the variable stays
    // uninitialised and the thread's next call tries again.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status) || !made) {
            throw std::runtime_error(std::string("ICU has no character break rules: ") +
                                     u_errorName(status));
        }
        return made;
    }();
    return *iterator;
}

// Calls `use(breaks)` with the thread's character break iterator set on the
// text. Setting it reads nothing ahead: work is in the clusters visited.
template <typename Use>
auto withCharacterBreaks(std::string_view text, Use use) {
    UErrorCode status = U_ZERO_ERROR;
    // The UText refers to the caller's bytes without copying them, so both must stay alive until
    // `use` returns.
    std::unique_ptr<UText, UTextCloser> utext(
        utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status));
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string("ICU cannot read the text: ") + u_errorName(status));
    }
    icu::BreakIterator& breaks = characterBreaks();
    // This moves the iterator shared by the whole thread. A `use` must therefore not start another
    // segmentation, which would pull the iterator onto a different text, nor keep `breaks` after
    // it returns.
    breaks.setText(utext.get(), status);
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string("ICU cannot segment the text: ") +
                                 u_errorName(status));
    }
    return use(breaks);
}

// Calls `visit(begin, end)` for every grapheme cluster, as byte offsets.
template <typename Visit>
void forEachGrapheme(std::string_view text, Visit visit) {
    if (text.empty()) {
        return;
    }
    withCharacterBreaks(text, [&](icu::BreakIterator& breaks) {
        // The iterator reports native indexes, which for UTF-8 text are byte offsets.
        int32_t begin = breaks.first();
        // Each cluster's end becomes the next one's beginning, so the visited ranges touch and
        // together cover the whole text.
        for (int32_t end = breaks.next(); end != icu::BreakIterator::DONE; end = breaks.next()) {
            visit(static_cast<std::size_t>(begin), static_cast<std::size_t>(end));
            begin = end;
        }
    });
}

struct CaseMapCloser {
    void operator()(UCaseMap* map) const { ucasemap_close(map); }
};

// Runs one of ICU's UTF-8 case mappings, growing the output until it fits.
template <typename Map>
std::string mapCase(std::string_view text, Map map) {
    // ICU wants well-formed input; the repair also keeps lengths in range.
    std::string input;
    for (const char32_t codePoint : codePoints(text)) {
        appendUTF8(input, codePoint);
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCaseMap, CaseMapCloser> caseMap(
        ucasemap_open("", U_FOLD_CASE_DEFAULT, &status));
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string("ICU has no case mapping: ") + u_errorName(status));
    }
    // The spare 16 bytes spare short texts a second pass. Ten "ΐ" are 20 bytes and get a buffer of
    // 36, but each upper-cases to three code points of two bytes, so the first pass reports 60 and
    // the second one fits.
    std::string output(input.size() + 16, '\0');
    for (;;) {
        // ICU functions return at once when handed a failed status, so the overflow of the
        // previous pass has to be cleared.
        status = U_ZERO_ERROR;
        const int32_t length =
            map(caseMap.get(), output.data(), static_cast<int32_t>(output.size()), input.data(),
                static_cast<int32_t>(input.size()), &status);
        // Overflow is itself a failure code, so it must be tested before `U_FAILURE`. `length` is
        // then the size the whole output needs.
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            output.resize(static_cast<std::size_t>(length));
            continue;
        }
        if (U_FAILURE(status)) {
            throw std::runtime_error(std::string("ICU cannot map the case: ") +
                                     u_errorName(status));
        }
        output.resize(static_cast<std::size_t>(length));
        return output;
    }
}

}  // namespace

std::string uppercased(std::string_view text) {
    return mapCase(text, ucasemap_utf8ToUpper);
}

// Folding uses the full mappings, so "Straße" and "STRASSE" both give "strasse".
std::string caseFolded(std::string_view text) {
    return mapCase(text, ucasemap_utf8FoldCase);
}

bool isValidUTF8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int64_t>(text.size());
    int64_t index = 0;
    while (index < length) {
        UChar32 codePoint = 0;
        // U8_NEXT yields a negative value for an ill-formed sequence, and it never reads past
        // `length`, so a sequence cut off at the end is caught too. An empty text is valid.
        U8_NEXT(bytes, index, length, codePoint);
        if (codePoint < 0) {
            return false;
        }
    }
    return true;
}

std::u32string codePoints(std::string_view text) {
    std::u32string result;
    // Every code point, replacements included, uses up at least one byte, so the byte count is an
    // upper bound and the string never regrows.
    result.reserve(text.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    int64_t index = 0;
    const auto length = static_cast<int64_t>(text.size());
    while (index < length) {
        UChar32 codePoint = 0;
        U8_NEXT_OR_FFFD(bytes, index, length, codePoint);
        result.push_back(static_cast<char32_t>(codePoint));
    }
    return result;
}

void appendUTF8(std::string& text, char32_t codePoint) {
    auto value = static_cast<UChar32>(codePoint);
    // As a signed value, anything from 0x80000000 up is negative, hence the first test. All three
    // are needed because U8_APPEND_UNSAFE checks nothing.
    if (value < 0 || value > 0x10FFFF || U_IS_SURROGATE(value)) {
        value = 0xFFFD;
    }
    uint8_t buffer[U8_MAX_LENGTH];
    int32_t length = 0;
    U8_APPEND_UNSAFE(buffer, length, value);
    text.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
}

// One forward pass: `begin` is fixed at the first character that is not white space, and `end`
// moves past each later one, so inner white space is kept. " a b " gives 1 and 4, hence "a b"; a
// text of white space alone leaves both at 0 and gives "". Ill-formed bytes count as text and are
// copied unchanged.
std::string trimmed(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int64_t>(text.size());
    int64_t begin = 0;
    int64_t end = 0;
    int64_t index = 0;
    bool seenText = false;
    while (index < length) {
        const int64_t start = index;
        UChar32 codePoint = 0;
        U8_NEXT_OR_FFFD(bytes, index, length, codePoint);
        if (!isWhitespace(static_cast<char32_t>(codePoint))) {
            if (!seenText) {
                begin = start;
                seenText = true;
            }
            end = index;
        }
    }
    return std::string(
        text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin)));
}

bool isLineBreak(char32_t codePoint) {
    switch (codePoint) {
        case U'\n':
        case U'\v':
        case U'\f':
        case U'\r':
        case U'\u0085':
        case U'\u2028':
        case U'\u2029':
            return true;
        default:
            return false;
    }
}

std::vector<std::string_view> lines(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int64_t>(text.size());
    std::vector<std::string_view> result;
    int64_t lineStart = 0;
    int64_t index = 0;
    while (index < length) {
        const int64_t breakStart = index;
        UChar32 codePoint = 0;
        U8_NEXT_OR_FFFD(bytes, index, length, codePoint);
        if (!isLineBreak(static_cast<char32_t>(codePoint))) {
            continue;
        }
        result.push_back(text.substr(static_cast<std::size_t>(lineStart),
                                     static_cast<std::size_t>(breakStart - lineStart)));
        // `index` already stands after the CR, so a LF here belongs to the same break. In "a\r\nb"
        // the break starts at 1 and the next line at 3; without this step an empty line would
        // appear between them.
        if (codePoint == U'\r' && index < length && bytes[index] == '\n') {
            ++index;
        }
        lineStart = index;
    }
    // What follows the last break is a line too, empty when the text ends in a break.
    result.push_back(text.substr(static_cast<std::size_t>(lineStart)));
    return result;
}

std::vector<std::string_view> graphemes(std::string_view text) {
    std::vector<std::string_view> result;
    forEachGrapheme(text, [&](std::size_t begin, std::size_t end) {
        result.push_back(text.substr(begin, end - begin));
    });
    return result;
}

std::size_t graphemeCount(std::string_view text) {
    std::size_t count = 0;
    forEachGrapheme(text, [&](std::size_t, std::size_t) { ++count; });
    return count;
}

std::size_t graphemesEnd(std::string_view text, std::size_t count) {
    // ICU's break iterator reports offsets as `int32_t`, so positions in a longer text could not
    // be expressed.
    if (text.size() > INT32_MAX) {
        throw std::length_error("The text is too long to be segmented.");
    }
    if (count == 0 || text.empty()) {
        return 0;
    }
    return withCharacterBreaks(text, [&](icu::BreakIterator& breaks) {
        breaks.first();
        // `next(n)` steps over n boundaries and gives DONE when the text ends sooner. For "e",
        // U+0301 and "x" (4 bytes), a count of 1 gives 3 and a count of 5 gives the size, 4. The
        // clamp keeps a huge count from turning negative in the cast.
        const int32_t end =
            breaks.next(static_cast<int32_t>(std::min<std::size_t>(count, INT32_MAX)));
        return end == icu::BreakIterator::DONE ? text.size() : static_cast<std::size_t>(end);
    });
}

std::size_t graphemeBoundaryFrom(std::string_view text, std::size_t index) {
    if (text.size() > INT32_MAX) {
        throw std::length_error("The text is too long to be segmented.");
    }
    // Both ends of a text are boundaries, so these cases need no iterator.
    if (index == 0 || index >= text.size()) {
        return std::min(index, text.size());
    }
    return withCharacterBreaks(text, [&](icu::BreakIterator& breaks) {
        const auto at = static_cast<int32_t>(index);
        if (breaks.isBoundary(at)) {
            return index;
        }
        // `following` looks strictly after `at`, which is why a boundary at `at` itself is tested
        // first. In "e" plus U+0301, index 1 lies inside the cluster and moves on to 3.
        const int32_t next = breaks.following(at);
        return next == icu::BreakIterator::DONE ? text.size() : static_cast<std::size_t>(next);
    });
}

namespace {

// The byte offset `count` code points after byte `from`, an ill-formed
// sequence counting as one as ICU reads it; the text's size when it ends
// sooner.
std::size_t codePointsEnd(std::string_view text, std::size_t from, std::size_t count) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int64_t>(text.size());
    auto index = static_cast<int64_t>(std::min(from, text.size()));
    for (; count > 0 && index < length; --count) {
        U8_FWD_1(bytes, index, length);
    }
    return static_cast<std::size_t>(index);
}

// Counts by stepping one sequence at a time from `begin`, which must be the start of one. `end`
// must not lie past the text: `codePointsEnd` stops at the text's size, so the loop would never
// reach it.
std::size_t codePointCount(std::string_view text, std::size_t begin, std::size_t end) {
    std::size_t count = 0;
    for (std::size_t index = begin; index < end; index = codePointsEnd(text, index, 1)) {
        ++count;
    }
    return count;
}

}  // namespace

std::size_t boundedPartEnd(std::string_view text, const PartBound& bound) {
    if (bound.clusters == 0 || text.empty()) {
        return 0;
    }
    // The bound and one cluster as long as any allowed past it: enough to
    // tell where each cluster within the bound ends, or that it is too long.
    // Clusters end where they do in the whole text: a boundary depends only
    // on what comes before it.
    const std::string_view reach = text.substr(
        0, codePointsEnd(text, 0, bound.codePoints + bound.longestCluster + 1));
    // Only the cut-off start is measured, so a text of any size is accepted as long as the bound
    // keeps `reach` small.
    if (reach.size() > INT32_MAX) {
        throw std::length_error("The text is too long to be segmented.");
    }
    return withCharacterBreaks(reach, [&](icu::BreakIterator& breaks) {
        std::size_t begin = 0;
        std::size_t clusters = 0;
        std::size_t codePoints = 0;
        breaks.first();
        for (int32_t next = breaks.next(); next != icu::BreakIterator::DONE;
             next = breaks.next()) {
            const auto end = static_cast<std::size_t>(next);
            // `reach` may cut a cluster short, but at least `longestCluster + 1` code points
            // remain from any `begin` within the bound, so such a cluster still counts as too
            // long.
            const std::size_t length = codePointCount(reach, begin, end);
            // An overlong cluster is charged only for the part that would be kept. With
            // `codePoints` 5 and `longestCluster` 3, "ab" followed by a cluster of five makes 2 +
            // 3, which fits, so the part ends inside that cluster after three code points. With
            // `codePoints` 4 it does not fit and the part ends after "ab".
            if (codePoints + std::min(length, bound.longestCluster) > bound.codePoints) {
                return begin;
            }
            if (length > bound.longestCluster) {
                return codePointsEnd(reach, begin, bound.longestCluster);
            }
            codePoints += length;
            if (++clusters == bound.clusters) {
                return end;
            }
            begin = end;
        }
        // Reached only when the text ran out before either limit, so `begin` is the end of the
        // text.
        return begin;
    });
}

std::size_t graphemeBoundaryFrom(std::string_view text, std::size_t index,
                                 std::size_t longestCluster) {
    if (index >= text.size()) {
        return text.size();
    }
    const std::size_t farthest = codePointsEnd(text, index, longestCluster);
    // The other overload sees only a slice ending one code point past `farthest`, which limits how
    // far it can read on. For "e" under five U+0301, index 1 and a longest cluster of 2,
    // `farthest` is 5, the slice ends at 7 and so does its boundary, and the result is 5.
    const std::size_t boundary =
        graphemeBoundaryFrom(text.substr(0, codePointsEnd(text, farthest, 1)), index);
    return std::min(boundary, farthest);
}

// The White_Space property includes the no-break space U+00A0 but not the zero width space U+200B.
bool isWhitespace(char32_t codePoint) {
    return u_isUWhiteSpace(static_cast<UChar32>(codePoint));
}

bool isControl(char32_t codePoint) {
    return u_charType(static_cast<UChar32>(codePoint)) == U_CONTROL_CHAR;
}

bool isBidiControl(char32_t codePoint) {
    return u_hasBinaryProperty(static_cast<UChar32>(codePoint), UCHAR_BIDI_CONTROL);
}

bool isSpaceSeparator(char32_t codePoint) {
    return u_charType(static_cast<UChar32>(codePoint)) == U_SPACE_SEPARATOR;
}

// Takes the letter categories and decimal digits only, so "½" is numeric to `isNumeric` but fails
// here.
bool isLetterOrDigit(char32_t codePoint) {
    return u_isalnum(static_cast<UChar32>(codePoint));
}

// Wider than `isLetter`: letter numbers such as "Ⅻ" are alphabetic as well.
bool isAlphabetic(char32_t codePoint) {
    return u_hasBinaryProperty(static_cast<UChar32>(codePoint), UCHAR_ALPHABETIC);
}

// Goes by numeric type rather than category, so the ideograph "三" is numeric here although
// `isNumber` sees a letter.
bool isNumeric(char32_t codePoint) {
    return u_getIntPropertyValue(static_cast<UChar32>(codePoint), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool isLetter(char32_t codePoint) {
    // The macro gives one bit for the character's category, so a single AND tests all the letter
    // categories together.
    return (U_GET_GC_MASK(static_cast<UChar32>(codePoint)) & U_GC_L_MASK) != 0;
}

bool isNumber(char32_t codePoint) {
    return (U_GET_GC_MASK(static_cast<UChar32>(codePoint)) & U_GC_N_MASK) != 0;
}

bool isUppercase(char32_t codePoint) {
    return u_isUUppercase(static_cast<UChar32>(codePoint));
}

std::string lowercased(std::string_view text) {
    // `fromUTF8` replaces ill-formed sequences itself, so the repair that `mapCase` makes is not
    // needed here.
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // Without the locale argument ICU would use the process's default one, and under a Turkish
    // locale "I" would become "ı".
    unicode.toLower(icu::Locale::getRoot());
    std::string result;
    unicode.toUTF8String(result);
    return result;
}

std::optional<std::string> transliterated(std::string_view text, std::string_view transformID) {
    UErrorCode status = U_ZERO_ERROR;
    // A transliterator is not safe to share between threads, so each call makes its own.
    std::unique_ptr<icu::Transliterator> transform(icu::Transliterator::createInstance(
        icu::UnicodeString::fromUTF8(
            icu::StringPiece(transformID.data(), static_cast<int32_t>(transformID.size()))),
        UTRANS_FORWARD, status));
    // A transform ID that ICU does not know is an ordinary outcome here, reported as absent rather
    // than thrown as the break iterator's failures are.
    if (U_FAILURE(status) || !transform) {
        return std::nullopt;
    }
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // Works in place, and the string may grow or shrink, so offsets into `text` do not carry over
    // to the result.
    transform->transliterate(unicode);
    std::string result;
    unicode.toUTF8String(result);
    return result;
}

}  // namespace kelto::Unicode
