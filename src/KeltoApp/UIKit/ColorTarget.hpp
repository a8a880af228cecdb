#pragma once

#include <QString>
#include <tuple>

namespace kelto::app {

// What a colour well edits, named so that it outlives the widgets that show
// it: a field ("color", "accent", "shadow") of one owner (an element's uid or
// a board's id). Inspector rows are rebuilt as the model changes; the colour
// dialog follows the target, never a row.
struct ColorTarget {
    QString field;
    QString owner;

    bool operator==(const ColorTarget&) const = default;
    bool operator<(const ColorTarget& other) const {
        return std::tie(field, owner) < std::tie(other.field, other.owner);
    }
};

}  // namespace kelto::app
