#pragma once

#include <filesystem>
#include <string_view>

// How commands print: results on standard output, one per line, so that a
// script can read them; anything that is not a result (progress, warnings) on
// standard error.
namespace kelto::cli {

void printResult(std::string_view line);

// A file or folder the command wrote, as an absolute path whatever form the
// user gave it in.
void printPath(const std::filesystem::path& path);

void printWarning(std::string_view line);

}  // namespace kelto::cli
