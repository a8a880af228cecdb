#pragma once

#include <CLI/CLI.hpp>

namespace kelto::cli {

// `kelto video`: a creative in motion as its looping MP4, with its progress
// on standard error.
void addVideoCommand(CLI::App& root);

}  // namespace kelto::cli
