/*
 * Splits an image path at its time marker and lets the extension of the file part alone decide
 * whether it names a recording. An unreadable time never rejects a path; it only becomes 0.
 */
#include "KeltoKit/Platform/Video/RecordingMoment.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

namespace kelto {
namespace {

// std::from_chars accepts a minus sign but no plus, hence the removal. "+2.5" gives 2.5 and "-1"
// stays -1, while "2.5s" stops short of the end and gives 0.
double parseTime(std::string_view text) {
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end || !std::isfinite(value)) {
        return 0;
    }
    return value;
}

std::string lowercaseExtension(std::string_view file) {
    const std::size_t slash = file.rfind('/');
    // Without this cut, a dot in a folder name would count: "a.mov/clip" has no extension.
    const std::string_view name = slash == std::string_view::npos ? file : file.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        return {};
    }
    std::string extension(name.substr(dot + 1));
    std::transform(extension.begin(), extension.end(), extension.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return extension;
}

}  // namespace

std::optional<RecordingMoment> RecordingMoment::parse(std::string_view path) {
    RecordingMoment moment{.file = std::string(path), .time = 0};
    // Searching from the end lets a file name hold the marker itself: "a@t=1.mov@t=2" is the file
    // "a@t=1.mov" at 2 seconds.
    if (const std::size_t marker = path.rfind(timeMarker); marker != std::string_view::npos) {
        moment.file = std::string(path.substr(0, marker));
        moment.time = parseTime(path.substr(marker + timeMarker.size()));
    }
    const std::string extension = lowercaseExtension(moment.file);
    if (std::find(extensions.begin(), extensions.end(), extension) == extensions.end()) {
        return std::nullopt;
    }
    return moment;
}

}  // namespace kelto
