#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "KeltoKit/Coding/CanonicalJSON.hpp"
#include "KeltoKit/Model/Issue.hpp"
#include "KeltoKit/Model/Project.hpp"
#include "KeltoKit/Platform/Files/AtomicFile.hpp"
#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Store/FileProjectStore.hpp"

#include "KeltoMCP/Kit/KeltoTool.hpp"
#include "KeltoMCP/Kit/ToolContext.hpp"
#include "TestSupport/TemporaryFolder.hpp"

// The tools called in-process as the server calls them, on packages in a
// working folder of their own, with the home and caches folder (and so the
// package locks) kept apart from the user's.
namespace kelto::testing {

// What a tool threw: its kind and sentence.
struct ToolFailure {
    KeltoError::Kind kind;
    std::string message;
};

// One progress report of a call.
struct ProgressReport {
    double done = 0;
    std::optional<double> total;
    std::string message;

    bool operator==(const ProgressReport&) const = default;
};

inline void PrintTo(const ProgressReport& report, std::ostream* out) {
    *out << report.done << "/" << (report.total ? std::to_string(*report.total) : "?") << " "
         << report.message;
}

// The progress a call reports, kept in order; `then`, when set, runs after
// each report is kept, on the reporting thread.
class ProgressLog {
public:
    std::function<void(const ProgressReport&)> then;

    mcp::ProgressFunction function() {
        return [this](double done, std::optional<double> total, const std::string& message) {
            const ProgressReport report{done, total, message};
            {
                const std::lock_guard lock(mutex_);
                reports_.push_back(report);
            }
            if (then) {
                then(report);
            }
        };
    }

    std::vector<ProgressReport> reports() const {
        const std::lock_guard lock(mutex_);
        return reports_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<ProgressReport> reports_;
};

class ToolBench {
public:
    ToolBench() = default;
    // A bench whose server runs in `workingDirectory`, such as "/".
    explicit ToolBench(std::filesystem::path workingDirectory)
        : context_(DeviceCatalog{}, std::move(workingDirectory)) {}
    // A bench whose server knows these frames and reaches devices through
    // this capturer (stand-ins for xcrun and the Android SDK).
    ToolBench(DeviceCatalog catalog, Capturer capturer)
        : context_(std::move(catalog), working_.path(), std::move(capturer)) {}

    const std::filesystem::path& working() const { return working_.path(); }
    const std::filesystem::path& home() const { return home_.path(); }
    const mcp::ToolContext& context() const { return context_; }

    std::vector<mcp::ContentItem> call(const mcp::KeltoTool& tool,
                                       const nlohmann::json& arguments) const {
        return tool.run(
            mcp::Arguments{.values = arguments.get<nlohmann::json::object_t>(), .tool = tool.name},
            context_);
    }
    // The call made as one that asked for its progress.
    std::vector<mcp::ContentItem> call(const mcp::KeltoTool& tool, const nlohmann::json& arguments,
                                       ProgressLog& progress) const {
        return tool.run(
            mcp::Arguments{.values = arguments.get<nlohmann::json::object_t>(), .tool = tool.name},
            context_.reporting(progress.function()));
    }

    // The error the call threw; fails the test when it succeeded.
    ToolFailure failure(const mcp::KeltoTool& tool, const nlohmann::json& arguments) const {
        try {
            call(tool, arguments);
        } catch (const KeltoError& error) {
            return {error.kind(), error.what()};
        }
        ADD_FAILURE() << tool.name << " succeeded";
        return {KeltoError::Kind::invalid, "(no error)"};
    }

    // A package under the working folder, made as the store makes one.
    std::filesystem::path makePackage(const Project& project,
                                      const std::string& name = "App.kelto") const {
        const std::filesystem::path root = working() / name;
        FileProjectStore(root).create(project);
        return root;
    }

private:
    IsolatedHome home_;
    TemporaryFolder working_;
    mcp::ToolContext context_{DeviceCatalog{}, working_.path()};
};

// A bench with one package, whose calls name it as their "project".
class PackageBench {
public:
    explicit PackageBench(const Project& project) : root_(bench_.makePackage(project)) {}
    PackageBench(const Project& project, DeviceCatalog catalog, Capturer capturer)
        : bench_(std::move(catalog), std::move(capturer)), root_(bench_.makePackage(project)) {}

    const ToolBench& bench() const { return bench_; }
    const std::filesystem::path& root() const { return root_; }

    std::vector<mcp::ContentItem> call(const mcp::KeltoTool& tool, nlohmann::json arguments) const {
        arguments["project"] = root_.string();
        return bench_.call(tool, arguments);
    }
    std::vector<mcp::ContentItem> call(const mcp::KeltoTool& tool, nlohmann::json arguments,
                                       ProgressLog& progress) const {
        arguments["project"] = root_.string();
        return bench_.call(tool, arguments, progress);
    }
    ToolFailure failure(const mcp::KeltoTool& tool, nlohmann::json arguments) const {
        arguments["project"] = root_.string();
        return bench_.failure(tool, arguments);
    }
    Project project() const { return FileProjectStore(root_).load(); }

private:
    ToolBench bench_;
    std::filesystem::path root_;
};

// Replaces the package's renders/ folder with a link to an empty folder
// outside the package, and returns that folder.
inline std::filesystem::path linkRendersOutside(const PackageBench& package) {
    const std::filesystem::path elsewhere = package.bench().working() / "elsewhere";
    std::filesystem::create_directory(elsewhere);
    std::filesystem::remove(package.root() / "renders");
    std::filesystem::create_directory_symlink(elsewhere, package.root() / "renders");
    return elsewhere;
}

inline std::string textOf(const mcp::ContentItem& item) {
    return std::get<mcp::TextContent>(item).text;
}

// The issues of a result whose second item is their JSON.
inline std::vector<Issue> issuesOf(const std::vector<mcp::ContentItem>& items) {
    EXPECT_EQ(items.size(), 2u);
    return decodeJSON<std::vector<Issue>>(textOf(items.at(1)));
}

inline std::vector<std::string> issueCodes(const std::vector<Issue>& issues) {
    std::vector<std::string> codes;
    for (const Issue& issue : issues) {
        codes.push_back(issue.code);
    }
    return codes;
}

// The bytes of standard, padded base64 text.
inline std::string base64Decoded(const std::string& text) {
    static const std::string alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    unsigned bits = 0;
    int count = 0;
    for (const char character : text) {
        const std::size_t value = alphabet.find(character);
        if (value == std::string::npos) {
            break;  // the padding
        }
        bits = (bits << 6) | static_cast<unsigned>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes.push_back(static_cast<char>((bits >> count) & 0xFF));
        }
    }
    return bytes;
}

// The encoded file a preview item carries.
inline std::string previewBytes(const mcp::ContentItem& item) {
    const auto& image = std::get<mcp::ImageContent>(item);
    EXPECT_EQ(image.mimeType, "image/jpeg");
    return base64Decoded(image.data);
}

// The pixel size of a preview item's JPEG.
inline Size previewSize(const mcp::ContentItem& item) {
    const TemporaryFolder folder;
    const std::filesystem::path file = folder.path() / "preview.jpg";
    AtomicFile::write(file, previewBytes(item));
    return Images::pixelSize(file).value_or(Size{});
}

inline double longerSide(Size size) {
    return std::max(size.width, size.height);
}

inline Project loaded(const std::filesystem::path& root) {
    return FileProjectStore(root).load();
}

// What tells one write of a file from another: its bytes, and the inode and
// modification time that an atomic replacement changes.
struct FileStamp {
    std::string bytes;
    ino_t inode = 0;
    std::filesystem::file_time_type modified;

    bool operator==(const FileStamp&) const = default;
};

inline FileStamp stamp(const std::filesystem::path& file) {
    struct stat info {};
    EXPECT_EQ(stat(file.c_str(), &info), 0) << file;
    return {AtomicFile::read(file), info.st_ino, std::filesystem::last_write_time(file)};
}

// A slide with an id and an English headline.
inline Slide slideWith(std::string id, std::string headline = "Hello") {
    Slide slide;
    slide.id = std::move(id);
    slide.headline = LocalizedText(std::move(headline));
    return slide;
}

// A project of one locale and the 6.9-inch iPhone, with these slides.
inline Project projectWith(std::vector<Slide> slides) {
    Project project{.appName = "Jobs",
                    .locales = {"en-US"},
                    .targets = {"ios.iphone-6.9"},
                    .theme = Theme::kelto()};
    project.slides = std::move(slides);
    return project;
}

}  // namespace kelto::testing
