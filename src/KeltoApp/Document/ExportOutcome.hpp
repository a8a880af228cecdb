#pragma once

#include <filesystem>
#include <string>

#include "KeltoKit/Export/Exporter.hpp"
#include "KeltoKit/Export/LooksExport.hpp"

// What the editor tells the user about an export.
namespace kelto::app {

// An export of every look as one outcome: the base's summary, with each
// further look's files, removed files and issues appended in order, then
// the files removed from folders of looks that are gone. Its folder stays
// the base's.
ExportSummary combinedSummary(const LooksExport& looks);

// "Exported 12 files · removed 3 old · 2 issues to fix": the removed part
// only when something was removed, the issues part only for errors. With a
// folder, "Exported 12 files to Notes.kelto/exports · …", for a window that
// could not show the folder itself.
std::string exportToast(const ExportSummary& summary, const std::string& folder = {});

// Where the export's files went, as the user knows it: the package's name
// and the folder inside it ("Notes.kelto/exports/variants/dark"); the whole
// path for a folder outside the package.
std::string exportFolderName(const ExportSummary& summary, const std::filesystem::path& package);

}  // namespace kelto::app
