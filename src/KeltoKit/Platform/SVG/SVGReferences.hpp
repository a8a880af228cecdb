#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Where an SVG document points: `href`, `url(…)` and `@import` read as the
// URL parser librsvg uses reads them. The count follows each one it finds,
// so it must read every spelling the renderer reads, in one place that
// neither the cost nor the hazards decide anything in.
namespace kelto::SVGReferences {

// Something an element draws again: an element of this document, of
// another file (all of it when `id` is empty) or of a document given inline
// as a `data:` address.
struct Reference {
    std::string file;
    std::string id;
    std::uint64_t weight = 1;
    // The decoded bytes of a `data:` address; `isData` tells an empty one.
    std::string data;
    bool isData = false;
    // A filter's: it draws over this share of the drawing's area.
    bool isFilter = false;
    double share = 1;
};

// A reference as `href`, `url(…)` or `@import` gives it, read as the URL
// parser librsvg uses reads it against a file's address: tabs and line
// breaks vanish, a backslash is a slash, `file:` with or without slashes
// names a file, `data:` holds a document. Absent for other schemes, other
// hosts and empty values, which draw no element of ours.
std::optional<Reference> referenceTo(std::string_view given, std::uint64_t weight);

// Where each `@import` of a style sheet points, in order.
std::vector<Reference> imports(std::string_view sheet);

// Every `url(…)` in a value, read as CSS reads it: quoted or not, its
// escapes replaced, closed by the value's end when it is left open. Gives
// how many it found, also of those that point nowhere this reading follows.
std::size_t urlReferences(std::string_view value, std::uint64_t weight,
                          std::vector<Reference>& into, bool filters = false);

}  // namespace kelto::SVGReferences
