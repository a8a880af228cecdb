#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "KeltoKit/Capture/Capturer.hpp"
#include "KeltoKit/Devices/DeviceCatalog.hpp"
#include "KeltoKit/Render/Compose/SlideRenderer.hpp"
#include "KeltoKit/Store/FileProjectStore.hpp"

namespace kelto::mcp {

// Hears how far a long call has come: `done` steps of `total` (when known),
// with a short note of the step, such as "hero · ios.iphone-6.9 · de-DE".
// `done` grows with every report.
using ProgressFunction =
    std::function<void(double done, std::optional<double> total, const std::string& message)>;

// Hears what a call found it did, where that can differ from what its
// arguments asked for (an update that sets what is already set changes
// nothing): the summary the activity log records at the call's end.
using OutcomeFunction = std::function<void(std::string summary)>;

// What every tool call is given, made once when the server starts and shared
// by all calls; it holds no mutable state, so calls read it without locks. A
// call that asked for progress gets a copy of its own that reports it.
class ToolContext {
public:
    // `capturer` reaches the simulators and Android devices; the process's
    // own unless tests hand in stand-ins. The process's own is the member's
    // default rather than a default argument: a moved-from temporary, inlined
    // at -O3, makes g++ 12 report its strings as possibly uninitialised.
    ToolContext(DeviceCatalog catalog, std::filesystem::path workingDirectory);
    ToolContext(DeviceCatalog catalog, std::filesystem::path workingDirectory, Capturer capturer);

    const DeviceCatalog& catalog() const { return renderer_->catalog(); }
    const SlideRenderer& renderer() const { return *renderer_; }
    const std::filesystem::path& workingDirectory() const { return workingDirectory_; }
    const Capturer& capturer() const { return capturer_; }

    // A path an agent gave: a leading "~" expanded as a shell does, then taken
    // as it is when it begins with "/" and otherwise below the working
    // directory; "." and ".." resolved textually, no trailing "/", symbolic
    // links kept. Every path argument becomes a path here, so this is where
    // a NUL character is refused (KeltoError::invalid): the system would end
    // the name at it, and a package named "W/evil\u0000.kelto" would be made
    // as "W/evil".
    std::filesystem::path resolvedPath(const std::string& path) const;

    // The package a "project" argument names. Nothing is read here.
    FileProjectStore store(const std::string& path) const;

    // This context, reporting the progress of its call to `progress`.
    ToolContext reporting(ProgressFunction progress) const;
    // This context, its progress reported `steps` higher (and its total, when
    // it has one): steps the call took before its own, such as a wait for its
    // turn.
    ToolContext reportingAfter(double steps) const;
    // Whether anyone hears the progress: a tool need not work out its steps
    // otherwise.
    bool reportsProgress() const { return static_cast<bool>(progress_); }
    // Reports progress when the call asked for it, else does nothing. Called
    // from one thread at a time.
    void progress(double done, std::optional<double> total, const std::string& message) const;

    // This context, telling `outcome` what its call did.
    ToolContext recordingOutcome(OutcomeFunction outcome) const;
    // Says what the call did, for the log; does nothing when nobody keeps
    // it. Called from the call's own thread.
    void outcome(std::string summary) const;

private:
    std::shared_ptr<const SlideRenderer> renderer_;
    std::filesystem::path workingDirectory_;
    Capturer capturer_;
    ProgressFunction progress_;
    OutcomeFunction outcome_;
};

}  // namespace kelto::mcp
