#pragma once

#include <string_view>

#include "KeltoKit/Platform/Drawing/Path.hpp"

// SVG path data, the `d` syntax of SVG ("M 0 0 L 100 0 C 150 0 150 80 100 80
// Z"), which a path shape carries as its outline.
namespace kelto::SVGPath {

// Reads path data into a path: the whole command set, upper case absolute
// and lower case relative, implicit repetition of commands, compact numbers
// ("M-5-5", "M.5.5") and compact arc flags. Elliptical arcs become cubic
// curves of at most a quarter turn each; quadratic curves stay quadratic.
// Coordinates are kept exactly as written: no view box, no transform, y
// growing whichever way the data means. A drawing command before the first M
// starts at the origin.
//
// Throws KeltoError::invalid with one of five messages: the data is empty,
// numbers come before any command, a command letter is unknown, a number is
// missing or malformed (with its position in user-perceived characters,
// counted from 1), or an arc flag is not 0 or 1.
Path parse(std::string_view data);

}  // namespace kelto::SVGPath
