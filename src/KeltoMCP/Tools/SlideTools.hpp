#pragma once

#include <string>

#include "KeltoMCP/Kit/KeltoTool.hpp"

// The tools that write, remove and order the slides of a project. Each
// changes project.json only inside the store's modify, so concurrent calls
// on one package apply one after the other.
namespace kelto::mcp {

// slide_upsert: one slide created or replaced by id, optionally moved, then
// the fields it did not know and the store rules that concern it.
KeltoTool slideUpsertTool();
// slide_delete: every slide with the id, and the spreads left apart.
KeltoTool slideDeleteTool();
// slides_reorder: all slides in a new order, and the spreads it splits.
KeltoTool slidesReorderTool();

namespace SlideTools {

// The annotated example slide that slide_upsert shows the agent.
const std::string& slideDescription();

}  // namespace SlideTools

}  // namespace kelto::mcp
