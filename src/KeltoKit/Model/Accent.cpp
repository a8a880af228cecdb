/*
 * Toggles a "**" pair around a selection by cutting the text at character boundaries and joining
 * the pieces again. Markers inside the selection are looked for first, then markers around it, and
 * with neither a new pair goes in. Positions are character indexes throughout and become byte
 * offsets only when a slice is taken.
 */
#include "KeltoKit/Model/Accent.hpp"

#include <algorithm>
#include <vector>

#include "KeltoKit/Platform/Text/Unicode.hpp"

namespace kelto::Accent {
namespace {

// The text's characters, with byte offsets at which a splice never splits
// one.
class Characters {
public:
    explicit Characters(std::string_view text) : text_(text), clusters_(Unicode::graphemes(text)) {}

    std::size_t count() const { return clusters_.size(); }

    // The byte offset where character `index` begins; the text's end for
    // the count.
    std::size_t offset(std::size_t index) const {
        // Relies on each cluster being a view into `text_` itself, so that the pointer difference
        // is a byte offset.
        return index < clusters_.size()
                   ? static_cast<std::size_t>(clusters_[index].data() - text_.data())
                   : text_.size();
    }

    // Whether characters [first, first + 2) are both "*".
    bool isMarkerPair(std::size_t first) const {
        // The bound is checked first, so `first` may be the count itself, as when a selection ends
        // the text.
        return first + 2 <= clusters_.size() && clusters_[first] == "*" &&
               clusters_[first + 1] == "*";
    }

    // Bytes of characters [first, last).
    std::string_view slice(std::size_t first, std::size_t last) const {
        return text_.substr(offset(first), offset(last) - offset(first));
    }

private:
    // A view, so the caller's text must outlive this object and its slices.
    std::string_view text_;
    std::vector<std::string_view> clusters_;
};

}  // namespace

std::string toggle(std::string_view text, std::size_t start, std::size_t length) {
    const Characters characters(text);
    const std::size_t count = characters.count();
    // `start` is limited first, or `count - start` could wrap around. In a text of 5 characters,
    // start 9 and length 3 become 5 and 0.
    start = std::min(start, count);
    length = std::min(length, count - start);
    const std::size_t end = start + length;

    const std::string_view before = characters.slice(0, start);
    const std::string_view selection = characters.slice(start, end);
    const std::string_view after = characters.slice(end, count);

    // Four characters are the least that hold two separate pairs; in "***" the middle star would
    // count twice. Selecting all of "**Hi**" gives start 0 and end 6, and characters 2 to 4
    // remain.
    if (length >= 4 && characters.isMarkerPair(start) && characters.isMarkerPair(end - 2)) {
        return std::string(before) + std::string(characters.slice(start + 2, end - 2)) +
               std::string(after);
    }
    // `start >= 2` keeps the unsigned subtraction from wrapping. With "Hi" selected in "**Hi**",
    // start is 2 and end is 4, so both pairs are dropped.
    if (start >= 2 && characters.isMarkerPair(start - 2) && characters.isMarkerPair(end)) {
        return std::string(characters.slice(0, start - 2)) + std::string(selection) +
               std::string(characters.slice(end + 2, count));
    }
    return std::string(before) + "**" + std::string(selection) + "**" + std::string(after);
}

}  // namespace kelto::Accent
