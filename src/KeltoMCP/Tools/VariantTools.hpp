#pragma once

#include <string>

#include "KeltoMCP/Kit/KeltoTool.hpp"

// The tools that keep the looks of a project: patches over the base design
// for store A/B tests, stored in project.json.
namespace kelto::mcp {

// variant_upsert: a look stored or replaced whole by id, then the fields its
// patch did not know and the store rules the look breaks.
KeltoTool variantUpsertTool();
// variant_delete: every look with the id; the base and other looks stay.
KeltoTool variantDeleteTool();
// variant_promote: the look becomes the base, the old base a look.
KeltoTool variantPromoteTool();

namespace VariantTools {

// What a look is and how its patch reads, with an example patch.
const std::string& patchDescription();

}  // namespace VariantTools

}  // namespace kelto::mcp
