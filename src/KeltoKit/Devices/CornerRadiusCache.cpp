#include "KeltoKit/Devices/CornerRadiusCache.hpp"

#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "KeltoKit/Coding/CanonicalJSON.hpp"
#include "KeltoKit/Coding/Decoder.hpp"
#include "KeltoKit/Coding/DecodingError.hpp"
#include "KeltoKit/Devices/ScreenShape.hpp"
#include "KeltoKit/Platform/Files/AtomicFile.hpp"
#include "KeltoKit/Platform/Files/FileSystem.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Platform/Files/RegularFile.hpp"

namespace kelto {
namespace {

namespace fs = std::filesystem;

// Far more than any machine's masks need; a larger file is not ours.
constexpr std::uint64_t maximumFileSize = std::uint64_t{16} << 20;

// The user's home folder when it is an absolute path, else empty: a relative
// one would put the table wherever the program happens to run.
fs::path absoluteHome() {
    try {
        fs::path home = FileSystem::homeFolder();
        return home.is_absolute() ? home : fs::path();
    } catch (const std::system_error&) {
        return {};
    }
}

// A table that is not an object of numbers is not ours to extend: it is
// dropped whole and rewritten with the next measurement.
std::map<std::string, double> readTable(const fs::path& file) {
    std::map<std::string, double> values;
    const auto opened = RegularFile::open(file);
    const auto* regular = std::get_if<RegularFile>(&opened);
    if (regular == nullptr) {
        return values;
    }
    const std::optional<std::vector<std::uint8_t>> bytes = regular->readAll(maximumFileSize);
    if (!bytes) {
        return values;
    }
    try {
        const nlohmann::json tree = parseJSON(
            std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
        for (const auto& [key, value] : Decoder(tree).members()) {
            values.insert_or_assign(key, value.number());
        }
    } catch (const DecodingError&) {
        values.clear();
    }
    return values;
}

std::int64_t modificationSeconds(const fs::path& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return 0;
    }
    return static_cast<std::int64_t>(info.st_mtim.tv_sec);
}

}  // namespace

CornerRadiusCache::CornerRadiusCache(std::filesystem::path file) : file_(std::move(file)) {
    if (file_.empty()) {
        return;
    }
    try {
        FileSystem::createFolders(file_.parent_path(), 0700);
    } catch (const std::system_error&) {
        // The table still works in memory; only its file is not kept.
    }
    values_ = readTable(file_);
}

CornerRadiusCache& CornerRadiusCache::shared() {
    static CornerRadiusCache cache(defaultFile());
    return cache;
}

std::filesystem::path CornerRadiusCache::defaultFile() {
    fs::path data;
    if (const char* dataHome = std::getenv("XDG_DATA_HOME"); dataHome && dataHome[0] == '/') {
        data = dataHome;
    } else if (const fs::path home = absoluteHome(); !home.empty()) {
        data = home / ".local" / "share";
    } else {
        // No home at all: measurements are kept for this run only.
        return {};
    }
    return data / "kelto" / "corner-radii.json";
}

std::string CornerRadiusCache::key(const std::filesystem::path& pdfPath, int width, int height,
                                   bool mirrored) {
    std::error_code failed;
    fs::path absolute = fs::absolute(pdfPath, failed);
    if (failed) {
        absolute = pdfPath;
    }
    return "v2|" + absolute.string() + "|" + std::to_string(width) + "x" + std::to_string(height) +
           "|" + std::to_string(modificationSeconds(absolute)) + (mirrored ? "|right" : "");
}

std::optional<double> CornerRadiusCache::radius(const std::filesystem::path& pdfPath, int width,
                                                int height, bool mirrored) {
    const std::string entry = key(pdfPath, width, height, mirrored);
    if (std::optional<double> known = stored(entry)) {
        return known;
    }
    const std::optional<double> measured =
        ScreenShape::fitCornerRadius(pdfPath, width, height, mirrored);
    if (!measured) {
        return std::nullopt;
    }
    std::map<std::string, double> snapshot;
    {
        const std::scoped_lock guard(lock_);
        values_.insert_or_assign(entry, *measured);
        snapshot = values_;
    }
    write(snapshot);
    return measured;
}

std::optional<double> CornerRadiusCache::stored(const std::string& key) const {
    const std::scoped_lock guard(lock_);
    const auto found = values_.find(key);
    if (found == values_.end()) {
        return std::nullopt;
    }
    return found->second;
}

void CornerRadiusCache::seed(const std::string& key, double radius) {
    // JSON cannot carry it, and one such entry would stop every later write.
    if (!std::isfinite(radius)) {
        return;
    }
    const std::scoped_lock guard(lock_);
    values_.insert_or_assign(key, radius);
}

std::map<std::string, double> CornerRadiusCache::values() const {
    const std::scoped_lock guard(lock_);
    return values_;
}

void CornerRadiusCache::write(const std::map<std::string, double>& snapshot) const {
    if (file_.empty()) {
        return;
    }
    nlohmann::json table = nlohmann::json::object();
    for (const auto& [key, radius] : snapshot) {
        table[key] = radius;
    }
    // A radius that cannot be kept costs a measurement in a later run; it
    // must never fail the lookup that made it.
    try {
        AtomicFile::write(file_, canonicalJSON(table, JSONLayout::compact));
    } catch (const std::system_error&) {
    } catch (const KeltoError&) {
    }
}

}  // namespace kelto
