#pragma once

#include <CLI/CLI.hpp>

#include <memory>

namespace kelto::cli {

// The root command `kelto` with every subcommand registered. Run on its own it
// shows its help; `--version` (on the root only) prints the engine's version.
std::unique_ptr<CLI::App> makeKeltoCommand();

}  // namespace kelto::cli
