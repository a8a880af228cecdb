#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "TestSupport/FileContents.hpp"
#include "TestSupport/ProgramRun.hpp"
#include "TestSupport/TestPaths.hpp"

// Running the built program the way a user does, and reading what it left.
namespace kelto::testing {

// The "theme" member of a project.json, with a comma after it: every
// project needs one.
inline const std::string themeField =
    R"("theme": {"accent": "#2E49D8", "background": "#EEF0F3", "foreground": "#14171D",
  "invertedBackground": "#14171D", "invertedForeground": "#EEF0F3", "headlineWeight": "heavy",
  "muted": "#4A515E"}, )";

inline ProgramRun kelto(const std::vector<std::string>& arguments,
                        const std::filesystem::path& folder = {}) {
    return runProgram(testing::keltoProgram(), arguments, {.workingFolder = folder});
}

// The regular files below the folder, relative to it, in byte order; none
// when it is missing. Safe to call while a running program writes there: a
// file that vanishes between the listing and its check is left out, never
// thrown on, so nothing here resolves a path on the disk a second time.
inline std::vector<std::string> filesUnder(const std::filesystem::path& folder) {
    std::vector<std::string> files;
    std::error_code error;
    for (auto entry = std::filesystem::recursive_directory_iterator(folder, error);
         !error && entry != std::filesystem::recursive_directory_iterator();
         entry.increment(error)) {
        std::error_code vanished;
        if (entry->is_regular_file(vanished)) {
            files.push_back(entry->path().lexically_relative(folder).string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        result.push_back(line);
    }
    return result;
}

}  // namespace kelto::testing
