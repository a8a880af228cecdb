#pragma once

#include "KeltoMCP/Kit/KeltoTool.hpp"

namespace kelto::mcp {

// asset_add: a file the design refers to, put into the package and checked to
// be usable: an image into assets/, a device frame image into
// assets/frames/, a font file into fonts/. It answers with the path or the
// family to write into the project, and never changes project.json.
//
// A new file is written under a hidden name beside its destination and takes
// the destination's name only once it has passed its check, so a failed call
// never replaces or removes an asset that was there. Nothing is locked: a
// reader of the folder sees the old file or the new one.
KeltoTool assetAddTool();

}  // namespace kelto::mcp
