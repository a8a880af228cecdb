#pragma once

#include <string>

// Numbers as text, the same on every machine. printf and iostreams follow the
// process locale, and the editor's Qt sets LC_NUMERIC, so a decimal comma could
// slip into file names, cache keys and reports; these never look at a locale.
namespace kelto {

// `value` with exactly `digits` digits after the point, rounded to nearest
// (what "%.*f" prints in the C locale). `digits` is taken within 0…1100 (a
// double has no non-zero digit past the 1074th); NaN and the infinities read
// "nan", "inf" and "-inf".
std::string fixed(double value, int digits);

// `value` with at most `digits` significant digits (at least 1) and trailing
// zeros dropped, in plain or exponent form as "%.*g" prints in the C locale:
// (1, 3) reads "1", (0.5, 3) "0.5", (1000, 3) "1e+03", (0.0001234, 2)
// "0.00012".
std::string general(double value, int digits);

// `fixed(value, digits)` with zeros put after its sign until it is `width`
// characters long, as "%0*.*f" prints: (2.5, 5, 2) reads "02.50", (-0.001,
// 5, 2) "-0.00", (12.345, 5, 2) "12.35". NaN and the infinities are not
// padded.
std::string zeroPadded(double value, int width, int digits);

// A moment of a loop as the names of rendered frames carry it, in seconds as
// "%05.2f" prints them: 2.5 reads "02.50", 12.345 "12.35". The command line
// and the MCP server name frames alike, so that either finds the other's.
std::string frameTimeName(double seconds);

// The shortest text that reads back as exactly `value`, in plain or exponent
// form, whichever is shorter ("0.1", "180", "1e+21").
std::string shortest(double value);

// `value` with its fraction dropped (truncated toward zero), as messages print
// whole pixels. Held to ±1e15 first, so the conversion is always defined; NaN
// reads "0".
std::string wholeNumber(double value);

}  // namespace kelto
