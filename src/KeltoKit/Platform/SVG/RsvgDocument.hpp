#pragma once

#include <librsvg/rsvg.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

// librsvg's reading, measuring and drawing of one document, shared by the
// engine (for the built-in symbols, which are ours) and the worker program
// that draws every SVG of a package. It uses nothing of the engine beyond
// librsvg, GLib and cairo, so that the worker links only those.
namespace kelto::RsvgDocument {

struct UnrefHandle {
    void operator()(RsvgHandle* handle) const { g_object_unref(handle); }
};
using Handle = std::unique_ptr<RsvgHandle, UnrefHandle>;

// A box in librsvg's own space: y grows downward from the top.
struct Box {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// The document read whole, its relative references resolving beside
// `path` (none when it is empty); null when it does not parse.
Handle open(std::span<const std::uint8_t> bytes, const std::filesystem::path& path);

// The nominal size in points: absolute width and height at 72 per inch, else
// the viewBox; absent when neither gives a usable size.
std::optional<Box> size(RsvgHandle* handle);

// Where the document puts ink within a viewport of `width` × `height`;
// absent when it draws nothing.
std::optional<Box> inkBounds(RsvgHandle* handle, double width, double height);

// Draws the whole document into the viewport (0, 0, width, height) of the
// context's user space; false when librsvg reports a failure.
bool render(RsvgHandle* handle, cairo_t* context, double width, double height);
// Draws the document into `viewport` of the context's user space.
bool render(RsvgHandle* handle, cairo_t* context, const Box& viewport);

// The document whose outermost viewport is (0, 0, width, height), its size
// as `size` measures it, as one whose outermost viewport is only `part` of
// that, drawing the same there: the document nested inside two viewports of
// our own, unchanged but for its root's width and height, which fill the
// inner one as the root drawn whole fills its viewport. librsvg
// makes every layer an element needs (for its opacity, a mask, a filter) as
// large as the outermost viewport in pixels, whatever the clip leaves of it,
// so a drawing zoomed until a small part of it shows would otherwise cost
// as much as drawing all of it at that size. A filter reads its element
// only within the outermost viewport: `part` must hold as much around what
// shows as the document's filters reach. Absent when nesting could change
// the picture, as SVGMarkup's reading of the document tells it: the root is
// placed by `x` or `y` (attribute or style), moved, or sets a property that
// reading does not know; a style sheet selects anything but types other
// than svg, classes and ids; the document type declares more than plain
// entities; a file is included; it is not UTF-8; or the reading does not
// follow the whole text.
std::optional<std::vector<std::uint8_t>> nestedIn(std::span<const std::uint8_t> bytes,
                                                  const Box& part, double width, double height);

}  // namespace kelto::RsvgDocument
