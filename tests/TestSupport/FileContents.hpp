#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// Reading and writing whole files, for tests that set up a folder or check
// what was written; the engine's own file code is what they test.
namespace kelto::testing {

inline std::string contents(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

inline void writeText(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

}  // namespace kelto::testing
