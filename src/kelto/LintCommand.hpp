#pragma once

#include <CLI/CLI.hpp>

namespace kelto::cli {

// `kelto lint`: the schema's unknown fields and the store rules' findings of
// a package, one line each. An error-severity finding fails the run through
// the exit code alone, so that a script can stop on it.
void addLintCommand(CLI::App& root);

}  // namespace kelto::cli
