#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// librsvg draws an element with an opacity through a layer as large as the
// outermost viewport, so a drawing of a thousand small translucent shapes
// costs a thousand such layers, where translucent paint costs nothing more.
// Plain C++ over the shared reading of SVGMarkup, so that the worker program
// compiles it.
namespace kelto::SVGOpacityFolding {

// The document with the opacity of each lone shape that paints only its
// fill, or only its stroke, moved into that paint's opacity, which draws
// the same pixels. Only what this reading follows whole is moved: a shape
// with no other effect (filter, mask, clip, blend, markers) and no property
// this reading does not know, no children and no reference to it or to what
// holds it (a use would give it other paints), whose paints and their
// opacities are set on it or its ancestors by attributes and style
// attributes. An opacity reads the same written as an attribute or in the
// style attribute, and moves the same. Absent when nothing is moved, and,
// as SVGMarkup's reading of the whole document tells it, for a document
// with style sheets, declarations of its own, markers (an element or a
// property drawing one) or included files, one that reading does not follow
// to its end, or one not in UTF-8, and for one with an attribute whose
// references to characters do not read whole: names are compared as libxml2
// gives them, after those references. Words in text, titles and ids are
// text.
std::optional<std::vector<std::uint8_t>> inPaint(std::span<const std::uint8_t> bytes);

}  // namespace kelto::SVGOpacityFolding
