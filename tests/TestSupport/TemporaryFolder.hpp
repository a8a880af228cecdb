#pragma once

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

namespace kelto::testing {

// A fresh folder under the system's temporary folder, removed with
// everything in it when the test ends.
class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kelto-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& relative) const {
        return path_ / relative;
    }

private:
    std::filesystem::path path_;
};

// Points HOME and XDG_CACHE_HOME into a temporary folder for the test's
// lifetime, so nothing touches the real home or caches folder; what they
// were comes back at its end, not a folder that is gone.
class IsolatedHome {
public:
    IsolatedHome() {
        std::filesystem::create_directories(folder_ / "home");
        setenv("HOME", (folder_ / "home").c_str(), 1);
        setenv("XDG_CACHE_HOME", (folder_ / "cache").c_str(), 1);
    }
    ~IsolatedHome() {
        restore("HOME", home_);
        restore("XDG_CACHE_HOME", cacheHome_);
    }
    IsolatedHome(const IsolatedHome&) = delete;
    IsolatedHome& operator=(const IsolatedHome&) = delete;

    const std::filesystem::path& path() const { return folder_.path(); }
    std::filesystem::path cache() const { return folder_ / "cache"; }

private:
    static std::optional<std::string> current(const char* name) {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    }
    static void restore(const char* name, const std::optional<std::string>& value) {
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }

    std::optional<std::string> home_ = current("HOME");
    std::optional<std::string> cacheHome_ = current("XDG_CACHE_HOME");
    TemporaryFolder folder_;
};

// Points the user's temporary folder at a folder of the test's own (so a
// TemporaryFolder made after it lies inside it).
class IsolatedTemporaryFolder {
public:
    IsolatedTemporaryFolder() {
        if (const char* earlier = std::getenv("TMPDIR")) {
            earlier_ = earlier;
        }
        setenv("TMPDIR", folder_.path().c_str(), 1);
    }
    ~IsolatedTemporaryFolder() {
        if (earlier_) {
            setenv("TMPDIR", earlier_->c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
    }
    const std::filesystem::path& path() const { return folder_.path(); }
    bool isEmpty() const { return std::filesystem::is_empty(folder_.path()); }

private:
    TemporaryFolder folder_;
    std::optional<std::string> earlier_;
};

// Makes the folder the process's working folder for the test's lifetime.
class WorkingFolderChange {
public:
    explicit WorkingFolderChange(const std::filesystem::path& folder)
        : earlier_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~WorkingFolderChange() {
        std::error_code ignored;
        std::filesystem::current_path(earlier_, ignored);
    }
    WorkingFolderChange(const WorkingFolderChange&) = delete;
    WorkingFolderChange& operator=(const WorkingFolderChange&) = delete;

private:
    std::filesystem::path earlier_;
};

}  // namespace kelto::testing
