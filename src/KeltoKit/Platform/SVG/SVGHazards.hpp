#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What librsvg and cairo cannot survive, or take minutes over: a drawing
// that holds one is refused before it reaches the worker, whatever it costs.
// These are limits of the renderer, not of time, so they stand apart from
// the count and change only when the renderer does.
namespace kelto::SVGHazards {

// The largest convolution kernel librsvg draws without ending the process:
// a larger one, or a kernel list longer than its order allows, makes it
// panic, and a panic cannot unwind through its C interface.
inline constexpr std::uint64_t largestKernel = 400;
// The largest font size, in pixels, that librsvg lays out without ending
// the process: Pango measures in 1/1024 pixel in 32 bits, and a size past
// about two million fails an assertion inside librsvg. Well below that.
inline constexpr double largestFontSize = 100000;
// cairo strokes a line much wider than this, or a path cut into many more
// dashes, for minutes.
inline constexpr double widestStroke = 100000;
inline constexpr double mostDashes = 2000000;

// The numbers of a convolution kernel that librsvg draws without ending the
// process: an order of one or two whole numbers whose product is at most
// `largestKernel`, and a kernel of exactly that many numbers. Absent for
// any other.
std::optional<std::uint64_t> drawableKernel(
    const std::vector<std::pair<std::string, std::string>>& attributes);

// Why cairo would take minutes to stroke the document: a line wider than
// `widestStroke`, or outlines cut into more than `mostDashes` dashes, given
// the widest line it strokes and the dashes its outlines are cut into.
// Absent when neither.
std::optional<std::string> strokeHazard(double widestDrawn, double dashes);

}  // namespace kelto::SVGHazards
