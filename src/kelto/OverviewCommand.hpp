#pragma once

#include <CLI/CLI.hpp>

namespace kelto::cli {

// `kelto overview`: every slide side by side in one contact sheet per look,
// and the set's story outline.
void addOverviewCommand(CLI::App& root);

}  // namespace kelto::cli
