#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// Regular expressions in ICU's syntax over Unicode text. std::regex works on
// bytes (a bracket holding "€" would match single bytes of other characters)
// and knows only ASCII word boundaries, so text never goes through it.
namespace kelto {

// Where a match lies, in UTF-16 code units of the searched text.
struct RegexMatch {
    std::size_t begin = 0;
    std::size_t end = 0;

    bool operator==(const RegexMatch&) const = default;
};

// One compiled pattern. Compiling is the costly step, so callers keep their
// patterns (function-local statics do); a compiled pattern never changes and
// may be searched from any number of threads at once.
class Regex {
public:
    // The UTF-8 pattern compiled without flags: "\b" is the simple boundary
    // between word characters (letters, marks, decimal digits, connector
    // punctuation) and the rest, "\d" and "\s" take every script. Absent
    // when the pattern is not valid.
    static std::optional<Regex> compile(std::string_view pattern);

    // Searches many texts with one pattern, reusing its search state: making
    // that state costs more than a search in a short text. Belongs to one
    // thread at a time.
    class Searcher {
    public:
        Searcher(Searcher&&) noexcept;
        Searcher& operator=(Searcher&&) noexcept;
        ~Searcher();

        // The first match anywhere in `text`, absent when there is none.
        std::optional<RegexMatch> firstMatch(std::u16string_view text);
        bool found(std::u16string_view text) { return firstMatch(text).has_value(); }
        // The match that begins exactly at `at`, absent when there is none
        // there. "\b" and lookbehinds still read the text before `at`, so
        // this is the match a search would find if it got that far; it costs
        // only the attempt at `at`.
        std::optional<RegexMatch> matchAt(std::u16string_view text, std::size_t at);

    private:
        friend class Regex;
        struct State;
        explicit Searcher(std::unique_ptr<State> state);

        std::unique_ptr<State> state_;
    };

    Searcher searcher() const;

    // One search, with a searcher of its own.
    std::optional<RegexMatch> firstMatch(std::u16string_view text) const {
        return searcher().firstMatch(text);
    }
    bool found(std::u16string_view text) const { return firstMatch(text).has_value(); }

private:
    struct Compiled;
    explicit Regex(std::shared_ptr<const Compiled> compiled) : compiled_(std::move(compiled)) {}

    std::shared_ptr<const Compiled> compiled_;
};

// The conversions of the texts that patterns search: ill-formed UTF-8 and
// unpaired surrogates become U+FFFD.
std::u16string utf16(std::string_view text);
std::string utf8(std::u16string_view text);

}  // namespace kelto
