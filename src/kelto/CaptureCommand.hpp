#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>

#include "KeltoKit/Capture/Capturer.hpp"

#include "kelto/ProjectOption.hpp"

namespace kelto::cli {

// `kelto capture <name>`: a screenshot of the running app into the package's
// captures/<locale>/, or with --video a recording of the iOS simulator.
struct CaptureCommand {
    ProjectOption projectOption;
    std::string name;
    std::optional<std::string> device;
    std::optional<std::string> locale;
    std::optional<std::string> url;
    std::optional<std::string> platform;
    std::optional<double> video;

    // Prints the package-relative path of what was written, and warns on
    // standard error when a screenshot came out completely black.
    void run(const Capturer& capturer) const;
};

void addCaptureCommand(CLI::App& root);

}  // namespace kelto::cli
