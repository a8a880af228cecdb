#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "KeltoKit/Model/Variant.hpp"

// How the editor names looks: the id a typed name becomes, and the one line
// that says what a look changes.
namespace kelto::app {

// The id for a new look named `name`: lower case in the root locale, every
// character that is neither a letter nor a number (of any script) a "-",
// runs of "-" made one and trimmed; "look" when nothing is left. While a
// look of `looks` has that id, "-2", "-3", … is appended.
std::string newLookID(std::string_view name, const std::vector<Variant>& looks);

// The engine's change phrases of a look as one line, the most telling first:
// "Same as the base", "Changes headlines and devices", "Changes backgrounds,
// headlines, fonts and 2 more".
std::string changesSentence(std::vector<std::string> phrases);

}  // namespace kelto::app
