/*
 * Carries what tool calls share and derives variants by copying: `reporting`, `reportingAfter` and
 * `recordingOutcome` leave the original untouched. The copies point at one immutable renderer, so
 * deriving a context never duplicates the device catalog held there.
 */
#include "KeltoMCP/Kit/ToolContext.hpp"

#include "KeltoKit/Platform/Files/FileSystem.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Platform/Text/EchoedText.hpp"

namespace kelto::mcp {

ToolContext::ToolContext(DeviceCatalog catalog, std::filesystem::path workingDirectory)
    : renderer_(std::make_shared<const SlideRenderer>(std::move(catalog))),
      workingDirectory_(std::move(workingDirectory)) {}

ToolContext::ToolContext(DeviceCatalog catalog, std::filesystem::path workingDirectory,
                         Capturer capturer)
    : renderer_(std::make_shared<const SlideRenderer>(std::move(catalog))),
      workingDirectory_(std::move(workingDirectory)),
      capturer_(std::move(capturer)) {}

std::filesystem::path ToolContext::resolvedPath(const std::string& path) const {
    if (path.find('\0') != std::string::npos) {
        throw KeltoError::invalid("The path " + echoed(path) +
                                  " holds a NUL character, which no file name can hold: pass the "
                                  "path without it.");
    }
    // Expanded before the test for "/", so that a home path counts as absolute. With working
    // directory "/w", "a/../b" gives "/w/b", and an empty path gives "/w" itself.
    const std::string expanded = FileSystem::expandingTilde(path);
    if (!expanded.empty() && expanded.front() == '/') {
        return FileSystem::standardized(expanded);
    }
    return FileSystem::standardized(workingDirectory_ / expanded);
}

FileProjectStore ToolContext::store(const std::string& path) const {
    return FileProjectStore(resolvedPath(path));
}

ToolContext ToolContext::reporting(ProgressFunction progress) const {
    ToolContext copy = *this;
    copy.progress_ = std::move(progress);
    return copy;
}

ToolContext ToolContext::reportingAfter(double steps) const {
    // Wrapping an empty function would make `reportsProgress` true with nobody listening.
    if (!progress_) {
        return *this;
    }
    // The wrapper owns a copy of the current function, so it can outlive this context, and
    // repeated shifts add up. With `steps` 2, a report of 1 of 5 goes out as 3 of 7; an unknown
    // total stays unknown.
    return reporting([progress = progress_, steps](double done, std::optional<double> total,
                                                   const std::string& message) {
        progress(done + steps, total ? std::optional(*total + steps) : std::nullopt, message);
    });
}

void ToolContext::progress(double done, std::optional<double> total,
                           const std::string& message) const {
    if (progress_) {
        progress_(done, total, message);
    }
}

ToolContext ToolContext::recordingOutcome(OutcomeFunction outcome) const {
    ToolContext copy = *this;
    copy.outcome_ = std::move(outcome);
    return copy;
}

void ToolContext::outcome(std::string summary) const {
    if (outcome_) {
        outcome_(std::move(summary));
    }
}

}  // namespace kelto::mcp
