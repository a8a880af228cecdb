#pragma once

#include <CLI/CLI.hpp>

#include <cstddef>
#include <string>

namespace kelto::cli {

// `kelto render`: one slide or creative of a package to a PNG file.
void addRenderCommand(CLI::App& root);

// The file of the layer at `index` in a layers folder: the index with at
// least two digits (never cut), "-", the layer id with every character but
// letters, digits and "-" made "_", ".png".
std::string layerFileName(std::size_t index, const std::string& id);

}  // namespace kelto::cli
