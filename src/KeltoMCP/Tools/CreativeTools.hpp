#pragma once

#include <string>

#include "KeltoMCP/Kit/KeltoTool.hpp"

// The tools that keep the App Store art beyond screenshots: creatives drawn
// on the header, search-results and universal canvases.
namespace kelto::mcp {

// creative_upsert: a creative stored or replaced in place by id. Its
// description lists the canvases as the engine knows them, so it is
// assembled when the registry is built.
KeltoTool creativeUpsertTool();
// creative_delete: every creative with the id.
KeltoTool creativeDeleteTool();

namespace CreativeDocs {

// One line per creative canvas, in the catalogue's order: size, note and
// safe area in pixels and as fractions of the canvas.
std::string canvases();

}  // namespace CreativeDocs

}  // namespace kelto::mcp
