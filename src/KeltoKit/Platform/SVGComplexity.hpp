#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace kelto::SVGComplexity {

// How many elements drawing the SVG document visits once every reference is
// followed: each element counts once, and each time it is drawn again
// through a reference (`use`, `image`, `url(#…)` paints, clips, masks and
// filters, markers once per vertex, other SVG files beside the document)
// its whole subtree counts again. A document of nested `use` elements
// "billion laughs" style is a few kilobytes that draws billions of
// elements; this count finds that out without drawing. Read without
// building the document, so it costs about as much as reading the bytes;
// counting stops as soon as it passes `limit` and gives limit + 1.
//
// Rules of a style sheet are not matched to elements: a reference made
// there counts once for every element and every vertex in the document.
// References that go round in a circle count nothing more (they are not
// drawn). Relative file references resolve against `folder`; an empty
// folder resolves none.
std::uint64_t drawnElements(std::span<const std::uint8_t> bytes,
                            const std::filesystem::path& folder, std::uint64_t limit);

}  // namespace kelto::SVGComplexity
