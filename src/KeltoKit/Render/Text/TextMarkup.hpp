#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The headline markup, read line by line with no escape: "\n" breaks a line;
// a line may start with a scale in braces ("{0.7}"), a floating-point number
// above 0 held to 0.2 … 3; every "**" switches emphasis, which runs on across
// line breaks until the next "**".
namespace kelto::TextMarkup {

// The text without markup: valid scale prefixes and every "**" removed.
std::string plain(std::string_view text);

// A stretch of one written line that is markup and is not set: the scale
// prefix or one emphasis marker, in bytes of the line.
struct Span {
    std::size_t start = 0;
    std::size_t end = 0;
    bool marker = false;

    bool operator==(const Span&) const = default;
};

// The markup of one written line (no "\n"), in order: the scale prefix when
// the line has one, then every "**" after it, read from the left, paired or
// not. "***" is one marker and a star.
std::vector<Span> spans(std::string_view line);

}  // namespace kelto::TextMarkup
