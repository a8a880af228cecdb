#pragma once

#include "KeltoKit/Model/Project.hpp"
#include "KeltoKit/Model/Spread.hpp"
#include "KeltoKit/Platform/Drawing/Image.hpp"

#include "KeltoMCP/Kit/KeltoTool.hpp"

// The tools that keep spreads: runs of neighbouring slides on one board, so
// that a background or a device can cross the seams between screenshots.
namespace kelto::mcp {

// spread_upsert: a spread checked against the slides and stored whole by id.
KeltoTool spreadUpsertTool();
// spread_delete: the spread goes, its slides stay as separate slides.
KeltoTool spreadDeleteTool();
// render_spread: the whole board in one image, the seams marked.
KeltoTool renderSpreadTool();

namespace SpreadUpsertTool {

// Throws KeltoError::invalid on the first position rule the spread breaks in
// the project: at least two slides, all of them there, neighbours in the
// project's order, none in another spread.
void validate(const Spread& spread, const Project& project);

}  // namespace SpreadUpsertTool

namespace RenderSpreadTool {

// A copy of the board with a dashed white line at every seam between its
// `slices` slices (at least 1), sized to the image so markers look alike at
// every scale.
Image markSeams(const Image& image, int slices);

}  // namespace RenderSpreadTool

}  // namespace kelto::mcp
