#pragma once

#include <map>
#include <string>
#include <string_view>

#include "KeltoKit/Model/JSONValue.hpp"

namespace kelto {

// Which texts a shown look keeps as its own, so that an edit of any other
// text can go into the base and reach every look that does not own it. It
// lives in memory beside the shown look and is never written.
struct TextOwnership {
    // The look's patch, against which ownership is judged: the texts it sets
    // or lies above are the look's.
    JSONValue patch = JSONValue::Object{};
    // The user's decisions by text key, which override the patch: true keeps
    // the look's own copy, false makes the text follow the base.
    std::map<std::string, bool> claims;

    // The claim for the key, or else whether the patch covers the text.
    bool owns(std::string_view key) const;

    // Whether the patch replaces a whole list above the text (all slides, as
    // when the look reorders them), so that the text cannot follow the base.
    bool isLocked(std::string_view key) const;

    bool operator==(const TextOwnership&) const = default;
};

// The scope of one text while a look is shown.
enum class LookTextScope {
    shared,    // follows the base: an edit reaches the base and the looks that do not own it
    own,       // the look's own: an edit stays in its patch
    onlyHere,  // the base has no such text: the look added it
    locked,    // under a list the look replaces whole: it cannot be shared
};

}  // namespace kelto
