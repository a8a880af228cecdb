#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "KeltoKit/Capture/Capturer.hpp"
#include "KeltoKit/Devices/DeviceCatalog.hpp"
#include "KeltoKit/Render/Compose/SlideRenderer.hpp"
#include "KeltoKit/Store/FileProjectStore.hpp"

namespace kelto::mcp {

// What every tool call is given, made once when the server starts and shared
// by all calls; it holds no mutable state, so calls read it without locks.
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
    // links kept.
    std::filesystem::path resolvedPath(const std::string& path) const;

    // The package a "project" argument names. Nothing is read here.
    FileProjectStore store(const std::string& path) const;

private:
    std::shared_ptr<const SlideRenderer> renderer_;
    std::filesystem::path workingDirectory_;
    Capturer capturer_;
};

}  // namespace kelto::mcp
