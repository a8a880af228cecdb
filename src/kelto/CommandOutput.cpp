#include "kelto/CommandOutput.hpp"

#include <iostream>

#include "KeltoKit/Platform/FileSystem.hpp"

namespace kelto::cli {

void printResult(std::string_view line) {
    std::cout << line << '\n';
}

void printPath(const std::filesystem::path& path) {
    printResult(FileSystem::standardized(path).string());
}

void printWarning(std::string_view line) {
    std::cerr << line << '\n';
}

}  // namespace kelto::cli
