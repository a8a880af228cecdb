/*
 * Condenses the results of an export into one summary and into short texts for the user. The
 * functions share no state, and `exportToast` takes its folder as finished text, of the kind
 * `exportFolderName` returns.
 */
#include "KeltoApp/Document/ExportOutcome.hpp"

#include <algorithm>

namespace kelto::app {

namespace {

template <typename T>
void append(std::vector<T>& to, const std::vector<T>& from) {
    to.insert(to.end(), from.begin(), from.end());
}

}  // namespace

ExportSummary combinedSummary(const LooksExport& looks) {
    ExportSummary combined;
    for (std::size_t index = 0; index < looks.looks.size(); ++index) {
        const ExportSummary& summary = looks.looks[index].summary;
        if (index == 0) {
            // Copying the first summary whole is what keeps the base's folder. With no looks the
            // result is a default summary holding just `looks.removed`.
            combined = summary;
            continue;
        }
        append(combined.files, summary.files);
        append(combined.removed, summary.removed);
        append(combined.issues, summary.issues);
    }
    append(combined.removed, looks.removed);
    return combined;
}

std::string exportToast(const ExportSummary& summary, const std::string& folder) {
    std::string text = "Exported " + std::to_string(summary.files.size()) + " files";
    if (!folder.empty()) {
        text += " to " + folder;
    }
    if (!summary.removed.empty()) {
        text += " \u00B7 removed " + std::to_string(summary.removed.size()) + " old";
    }
    // Issues of other severities stay in the summary but aren't counted here.
    const auto errors =
        std::ranges::count(summary.issues, Issue::Severity::error, &Issue::severity);
    if (errors > 0) {
        text +=
            " \u00B7 " + std::to_string(errors) + (errors == 1 ? " issue" : " issues") + " to fix";
    }
    return text;
}

std::string exportFolderName(const ExportSummary& summary, const std::filesystem::path& package) {
    const std::filesystem::path folder(summary.directory);
    // Compares the paths as text, without resolving links. The result is empty when no relative
    // path exists, and starts with ".." when the folder lies outside.
    const std::filesystem::path inside = folder.lexically_relative(package);
    if (inside.empty() || *inside.begin() == "..") {
        return folder.string();
    }
    if (inside == ".") {
        return package.filename().string();
    }
    return (package.filename() / inside).generic_string();
}

}  // namespace kelto::app
