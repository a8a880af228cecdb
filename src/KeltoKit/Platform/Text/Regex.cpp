/*
 * Wraps ICU regular expressions and converts between UTF-8 and UTF-16. A pattern is compiled once
 * from UTF-8 and then shared; a searcher made from it owns one matcher and reuses it for
 * successive UTF-16 texts. Both searches point the matcher at the caller's text without copying
 * and report offsets in UTF-16 code units from the start of that text. Failures come back as an
 * empty optional, so a caller can't tell an ICU error from a plain miss.
 */
#include "KeltoKit/Platform/Text/Regex.hpp"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <limits>

namespace kelto {

struct Regex::Compiled {
    std::unique_ptr<icu::RegexPattern> pattern;
};

std::optional<Regex> Regex::compile(std::string_view pattern) {
    // ICU takes lengths as int32_t, so a larger size would not survive the cast below.
    if (pattern.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
        return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    UParseError where{};
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(icu::StringPiece(
                                       pattern.data(), static_cast<int32_t>(pattern.size()))),
                                   0, where, status));
    if (U_FAILURE(status) || !compiled) {
        return std::nullopt;
    }
    return Regex(std::make_shared<const Compiled>(Compiled{std::move(compiled)}));
}

// A matcher holds the state of one search and is not thread-safe, so each
// searcher has its own; the compiled pattern is shared.
struct Regex::Searcher::State {
    // Declared before the matcher and so destroyed after it: an ICU matcher refers to its pattern
    // without owning it.
    std::shared_ptr<const Compiled> compiled;
    std::unique_ptr<icu::RegexMatcher> matcher;
    // The matcher points at this object, which stays at one address when a Searcher is moved
    // because State lives on the heap.
    icu::UnicodeString input;
};

Regex::Searcher::Searcher(std::unique_ptr<State> state) : state_(std::move(state)) {}
Regex::Searcher::Searcher(Searcher&&) noexcept = default;
Regex::Searcher& Regex::Searcher::operator=(Searcher&&) noexcept = default;
Regex::Searcher::~Searcher() = default;

Regex::Searcher Regex::searcher() const {
    auto state = std::make_unique<Searcher::State>();
    state->compiled = compiled_;
    UErrorCode status = U_ZERO_ERROR;
    state->matcher.reset(compiled_->pattern->matcher(status));
    if (U_FAILURE(status)) {
        // A searcher without a matcher is still returned; its searches then find nothing.
        state->matcher.reset();
    }
    return Searcher(std::move(state));
}

// The range is half-open: "b+" in "abbc" gives {1, 3}. An empty match counts too, so "x*" in "abc"
// gives {0, 0}.
std::optional<RegexMatch> Regex::Searcher::firstMatch(std::u16string_view text) {
    if (!state_->matcher ||
        text.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
        return std::nullopt;
    }
    // A read-only alias: the text is not copied. The matcher keeps a
    // reference to it until the next reset.
    state_->input.setTo(false, text.data(), static_cast<int32_t>(text.size()));
    icu::RegexMatcher& matcher = *state_->matcher;
    matcher.reset(state_->input);
    UErrorCode status = U_ZERO_ERROR;
    if (!matcher.find(status) || U_FAILURE(status)) {
        return std::nullopt;
    }
    const int32_t begin = matcher.start(status);
    const int32_t end = matcher.end(status);
    if (U_FAILURE(status) || begin < 0 || end < begin) {
        return std::nullopt;
    }
    return RegexMatch{static_cast<std::size_t>(begin), static_cast<std::size_t>(end)};
}

// The match must begin exactly at `at` but may stop before the end of the text: "cat" at 3 in
// "concat" gives {3, 6}, at 2 nothing. `at` may equal the length, where only an empty match can
// succeed.
std::optional<RegexMatch> Regex::Searcher::matchAt(std::u16string_view text, std::size_t at) {
    if (!state_->matcher ||
        text.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()) ||
        at > text.size()) {
        return std::nullopt;
    }
    state_->input.setTo(false, text.data(), static_cast<int32_t>(text.size()));
    icu::RegexMatcher& matcher = *state_->matcher;
    matcher.reset(state_->input);
    UErrorCode status = U_ZERO_ERROR;
    // Must follow the reset, which sets the region back to the whole text.
    matcher.region(static_cast<int64_t>(at), static_cast<int64_t>(text.size()), status);
    // Transparent bounds let "\b" see the character before `at`; without
    // anchoring bounds "^" does not take `at` for the start of the text.
    matcher.useTransparentBounds(true);
    matcher.useAnchoringBounds(false);
    const bool matched = U_SUCCESS(status) && matcher.lookingAt(status);
    // Held in a variable instead of returned early, so that every outcome passes the restoring
    // calls below; a reset does not undo those two settings.
    std::optional<RegexMatch> match;
    if (matched && U_SUCCESS(status)) {
        const int32_t begin = matcher.start(status);
        const int32_t end = matcher.end(status);
        if (U_SUCCESS(status) && begin >= 0 && end >= begin) {
            match = RegexMatch{static_cast<std::size_t>(begin), static_cast<std::size_t>(end)};
        }
    }
    // The next search of this searcher reads the whole text again.
    matcher.useTransparentBounds(false);
    matcher.useAnchoringBounds(true);
    return match;
}

// Input beyond the int32_t limit is cut off, and ill-formed bytes become U+FFFD. Lengths differ
// between the forms: a four-byte character becomes two code units.
std::u16string utf16(std::string_view text) {
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
        text = text.substr(0, static_cast<std::size_t>(std::numeric_limits<int32_t>::max()));
    }
    const icu::UnicodeString converted = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    return std::u16string(converted.getBuffer(), static_cast<std::size_t>(converted.length()));
}

// Cuts at the same limit, counted here in code units. An unpaired surrogate has no UTF-8 form and
// becomes U+FFFD.
std::string utf8(std::u16string_view text) {
    std::string converted;
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
        text = text.substr(0, static_cast<std::size_t>(std::numeric_limits<int32_t>::max()));
    }
    icu::UnicodeString(false, text.data(), static_cast<int32_t>(text.size()))
        .toUTF8String(converted);
    return converted;
}

}  // namespace kelto
