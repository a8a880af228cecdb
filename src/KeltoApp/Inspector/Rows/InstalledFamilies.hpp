#pragma once

#include <string>
#include <vector>

namespace kelto {
class FontConfig;
}

namespace kelto::app {

// The font families the renders can use from the machine: those of the
// engine's standard font environment with no project's files added, not the
// editor's own font database, which also holds the fonts it registers from
// packages. Sorted case-insensitively, each family once, without the names
// that begin with ".". Made once per process on first use, from any thread,
// and never refreshed.
const std::vector<std::string>& installedFamilies();

// The same list for a font environment of the caller's.
std::vector<std::string> familiesOf(const FontConfig& fonts);

}  // namespace kelto::app
