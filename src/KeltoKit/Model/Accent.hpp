#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The emphasis markers "**" of a headline's markup, added or removed around
// a selection.
namespace kelto::Accent {

// The text with the selection's accent toggled. The selection is `length`
// user-perceived characters (grapheme clusters) from character `start`,
// held to the text. Markers just inside a selection of at least 4
// characters are removed; else markers just around it are removed; else a
// new pair wraps it. A marker is a character that is exactly "*", so a star
// carrying a combining mark is none.
std::string toggle(std::string_view text, std::size_t start, std::size_t length);

}  // namespace kelto::Accent
