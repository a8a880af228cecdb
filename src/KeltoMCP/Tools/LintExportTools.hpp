#pragma once

#include <string>

#include "KeltoKit/Export/Exporter.hpp"

#include "KeltoMCP/Kit/KeltoTool.hpp"

// The tools that close the work on a set: the store-rule check and the
// export of store-ready files.
namespace kelto::mcp {

// lint: the fields project.json holds that the schema does not know, then
// the store rules the project breaks; changes nothing.
KeltoTool lintTool();
// export: the base, one look or every look into the export folders.
KeltoTool exportTool();

// What an export reports about the files of earlier exports it removed:
// empty when none, else a sentence that begins with a space.
std::string removedNote(const ExportSummary& summary);

}  // namespace kelto::mcp
