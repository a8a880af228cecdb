/*
 * Results go to std::cout and the rest to std::cerr, whose tie to std::cout flushes pending
 * results before a warning or report appears.
 */
#include "kelto/CommandOutput.hpp"

#include <iostream>

#include "KeltoKit/Platform/Files/FileSystem.hpp"
#include "KeltoKit/Platform/Format.hpp"
#include "KeltoKit/Platform/Text/EchoedText.hpp"

namespace kelto::cli {

void printResult(std::string_view line) {
    std::cout << line << '\n';
}

void printPath(const std::filesystem::path& path) {
    printResult(inertText(FileSystem::standardized(path).string()));
}

void printWarning(std::string_view line) {
    std::cerr << line << '\n';
}

void printProgress(std::string_view text) {
    // Standard error is unbuffered: the report shows at once.
    std::cerr << text;
}

void ProgressLine::show(std::string_view text) {
    printProgress(text);
    open_ = true;
}

// Clearing the flag keeps the destructor from printing a second break after an explicit call.
void ProgressLine::end() {
    if (open_) {
        printProgress("\n");
        open_ = false;
    }
}

// Duration in double seconds keeps the fraction: 2500 ms becomes 2.5, printed as "Done in 2.5s".
void printDoneIn(std::chrono::steady_clock::time_point start) {
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    printResult("Done in " + fixed(seconds.count(), 1) + "s");
}

}  // namespace kelto::cli
