#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace kelto {

// Screen corner radii measured from mask PDFs, kept across runs in one JSON
// file. Measuring renders the mask twice and compares many shapes, so each
// mask, size, side and file version is measured once on this machine; device
// types that state their corners seed the table and are never measured.
// Safe from any thread: the lock guards only the table, never a measurement or
// a write, so two threads (or processes) may measure the same mask, and each
// write publishes a complete snapshot.
class CornerRadiusCache {
public:
    // Reads `file` once; a missing or malformed file is an empty table. Its
    // folder is created (0700) when missing; a failure shows only later as
    // writes that do not happen. An empty path keeps the table in memory only.
    explicit CornerRadiusCache(std::filesystem::path file);

    CornerRadiusCache(const CornerRadiusCache&) = delete;
    CornerRadiusCache& operator=(const CornerRadiusCache&) = delete;

    // The process's cache at `defaultFile()`, made on first use.
    static CornerRadiusCache& shared();

    // "corner-radii.json" in Kelto's data folder: $XDG_DATA_HOME/kelto when
    // that is set and absolute, else ~/.local/share/kelto; empty when the
    // user has no home folder.
    static std::filesystem::path defaultFile();

    // "v2|<absolute mask path>|<width>x<height>|<mtime seconds>" and "|right"
    // when mirrored. The file's modification time gives an edited mask a new key.
    static std::string key(const std::filesystem::path& pdfPath, int width, int height,
                           bool mirrored);

    // The radius in pixels of the mask rendered at width × height, fitted at
    // its bottom-left corner (bottom-right when mirrored). A new measurement
    // is stored and the whole table written to the file; absent when the mask
    // cannot be rendered, and then nothing is stored.
    std::optional<double> radius(const std::filesystem::path& pdfPath, int width, int height,
                                 bool mirrored);

    // The value under `key`, without measuring.
    std::optional<double> stored(const std::string& key) const;
    // Sets a radius known without measuring, in memory only: it reaches the
    // file with the next measurement's write. A value that is not finite is
    // ignored.
    void seed(const std::string& key, double radius);

    // A copy of the whole table.
    std::map<std::string, double> values() const;
    const std::filesystem::path& file() const { return file_; }

private:
    void write(const std::map<std::string, double>& snapshot) const;

    mutable std::mutex lock_;
    std::map<std::string, double> values_;
    const std::filesystem::path file_;
};

}  // namespace kelto
