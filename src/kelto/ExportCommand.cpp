#include "kelto/ExportCommand.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KeltoKit/Devices/DeviceCatalog.hpp"
#include "KeltoKit/Export/ExportLayout.hpp"
#include "KeltoKit/Export/Exporter.hpp"
#include "KeltoKit/Export/LooksExport.hpp"
#include "KeltoKit/Platform/Process/StopRequest.hpp"
#include "KeltoKit/Platform/Text/EchoedText.hpp"

#include "kelto/ChosenSubject.hpp"
#include "kelto/CommandLine.hpp"
#include "kelto/CommandOutput.hpp"
#include "kelto/ProjectOption.hpp"

namespace kelto::cli {
namespace {

struct ExportCommand {
    ProjectOption projectOption;
    std::string layout = "kelto";
    std::optional<std::string> variant;
    bool allVariants = false;

    void run() const;
};

void printLook(const LooksExport::Look& look) {
    const ExportSummary& summary = look.summary;
    printResult((look.variant ? "[" + *look.variant + "] " : std::string()) + "Wrote " +
                std::to_string(summary.files.size()) + " files to " + summary.directory);
    for (const std::string& path : summary.removed) {
        printResult("Removed " + inertText(path) + " (no longer produced)");
    }
    for (const Issue& issue : summary.issues) {
        printResult(issue.description());
    }
}

// The characters of UTF-8 text: its bytes that do not continue a character.
std::size_t charactersOf(std::string_view text) {
    return static_cast<std::size_t>(
        std::ranges::count_if(text, [](char byte) { return (byte & 0xC0) != 0x80; }));
}

// How far the exports are, on standard error: on a terminal one line per
// export folder that each report rewrites, else a line per file and per
// report of a video's frames, which a log keeps readable.
class ProgressReport {
public:
    ProgressReport() : terminal_(isatty(STDERR_FILENO) == 1) {}
    ProgressReport(const ProgressReport&) = delete;
    ProgressReport& operator=(const ProgressReport&) = delete;

    // An export that fails leaves its line open: the error goes below it.
    ~ProgressReport() { endLine(); }

    void operator()(const ExportProgress& progress) {
        const std::string count =
            std::to_string(progress.done) + "/" + std::to_string(progress.total);
        const bool writingVideo = progress.frameCount > 0;
        if (!terminal_) {
            // A video's frames are not a finished file, so they go without
            // the count a finished file is read by.
            const std::string file = inertText(progress.file);
            printProgress(writingVideo ? file + ": " + frames(progress) + "\n"
                                       : count + " " + file + "\n");
            return;
        }
        std::string line = "Exporting to " + inertText(progress.directory) + ": " + count;
        if (writingVideo) {
            line += ", " + inertText(progress.description());
        }
        // Spaces cover what is left of a longer line before it.
        const std::size_t shown = charactersOf(line);
        const std::size_t cover = lineOpen_ && shown < shownBefore_ ? shownBefore_ - shown : 0;
        printProgress("\r" + line + std::string(cover, ' '));
        shownBefore_ = shown;
        lineOpen_ = true;
        if (progress.done == progress.total) {
            endLine();
        }
    }

private:
    static std::string frames(const ExportProgress& progress) {
        return "frame " + std::to_string(progress.framesWritten) + " of " +
               std::to_string(progress.frameCount);
    }

    void endLine() {
        if (lineOpen_) {
            printProgress("\n");
            lineOpen_ = false;
        }
    }

    bool terminal_;
    bool lineOpen_ = false;
    std::size_t shownBefore_ = 0;
};

void ExportCommand::run() const {
    // Ctrl+C or SIGTERM stops the work cleanly: no temporary file is left,
    // and the files written are known to the next export.
    StopRequest::catchSignals();
    const FileProjectStore store = projectOption.store();
    const Project project = store.load();
    // Checked after the load, so that a missing package is what a user
    // hears about first.
    const std::optional<ExportLayout> chosenLayout = exportLayout(layout);
    if (!chosenLayout) {
        throw ValidationError("Layout must be kelto or fastlane.");
    }
    const auto start = std::chrono::steady_clock::now();
    const Exporter exporter{SlideRenderer(DeviceCatalog::shared())};
    // Nothing is printed on standard output until every export has ended:
    // the output is the whole report, or only the error.
    std::vector<LooksExport::Look> looks;
    ProgressReport report;
    const ExportProgressFunction progress = [&report](const ExportProgress& file) { report(file); };
    if (allVariants) {
        const LooksExport exported = exporter.exportLooks(project, store, std::nullopt,
                                                          std::nullopt, *chosenLayout, progress);
        for (const std::string& path : exported.removed) {
            printResult("Removed " + inertText(path) + " (that look is gone)");
        }
        looks = exported.looks;
    } else {
        const Project resolved = chosenLook(project, variant);
        const std::optional<std::filesystem::path> folder = Exporter::folder(variant, store);
        looks.push_back(
            {variant, exporter.exportProject(resolved, store, std::nullopt, std::nullopt,
                                             *chosenLayout, folder, progress)});
    }
    for (const LooksExport::Look& look : looks) {
        printLook(look);
    }
    printDoneIn(start);
}

}  // namespace

void addExportCommand(CLI::App& root) {
    auto command = std::make_shared<ExportCommand>();
    CLI::App& exportCommand =
        addCommand(root, "export", "Render every slide for every target and locale.");
    command->projectOption.addTo(exportCommand);
    exportCommand.add_option("--layout", command->layout, "Folder layout: kelto or fastlane.");
    exportCommand.add_option(
        "--variant", command->variant,
        "Export this variant instead of the base, into exports/variants/<id>/.");
    exportCommand.add_flag("--all-variants", command->allVariants,
                           "Export the base and every variant.");
    exportCommand.callback([command] { command->run(); });
}

}  // namespace kelto::cli
