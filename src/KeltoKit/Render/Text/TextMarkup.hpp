#pragma once

#include <string>
#include <string_view>

// The headline markup, read line by line with no escape: "\n" breaks a line;
// a line may start with a scale in braces ("{0.7}"), a floating-point number
// above 0 held to 0.2 … 3; every "**" switches emphasis, which runs on across
// line breaks until the next "**".
namespace kelto::TextMarkup {

// The text without markup: valid scale prefixes and every "**" removed.
std::string plain(std::string_view text);

}  // namespace kelto::TextMarkup
