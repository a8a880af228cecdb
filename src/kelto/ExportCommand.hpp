#pragma once

#include <CLI/CLI.hpp>

namespace kelto::cli {

// `kelto export`: the store-ready sets of the base, of one look, or of the
// base and every look, with a report of what each folder got.
void addExportCommand(CLI::App& root);

}  // namespace kelto::cli
