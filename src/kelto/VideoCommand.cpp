#include "kelto/VideoCommand.hpp"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KeltoKit/Devices/DeviceCatalog.hpp"
#include "KeltoKit/Export/VideoExporter.hpp"
#include "KeltoKit/Platform/Text/EchoedText.hpp"
#include "KeltoKit/Platform/Format.hpp"
#include "KeltoKit/Platform/Process/StopRequest.hpp"
#include "KeltoKit/Store/FileName.hpp"
#include "KeltoKit/Store/PackageWatch.hpp"

#include "kelto/ChosenSubject.hpp"
#include "kelto/CommandLine.hpp"
#include "kelto/CommandOutput.hpp"
#include "kelto/OutputFile.hpp"
#include "kelto/ProjectOption.hpp"

namespace kelto::cli {
namespace {

namespace fs = std::filesystem;

struct VideoCommand {
    ProjectOption projectOption;
    std::string creative;
    std::optional<std::string> locale;
    std::optional<std::string> out;
    std::optional<std::string> variant;

    void run() const;
};

Creative chosenCreative(const Project& project, const std::string& id) {
    if (std::optional<Creative> creative = project.creative(id)) {
        return *creative;
    }
    std::string ids;
    for (const Creative& each : project.creatives) {
        ids += (ids.empty() ? "" : ", ") + each.id();
    }
    throw ValidationError("No creative " + echoed(id) + ". Creatives: " + ids + ".");
}

// "\r" and the percentage in three columns, so that each report overwrites
// the one before it on a terminal.
void showProgress(ProgressLine& line, double fraction) {
    std::string percent = fixed(fraction * 100, 0);
    if (percent.size() < 3) {
        percent.insert(0, 3 - percent.size(), ' ');
    }
    line.show("\r" + percent + "%");
}

void VideoCommand::run() const {
    // Ctrl+C or SIGTERM stops the work cleanly: no temporary file is left,
    // and the files written are known to the next export.
    StopRequest::catchSignals();
    const fs::path root = projectOption.root();
    const Project base = projectOption.store().load();
    const Project project = chosenLook(base, variant);
    const Creative chosen = chosenCreative(project, creative);
    const std::string chosenLocale = cli::chosenLocale(project, locale);
    // The locale also picks captures/<locale>/, so it is checked before
    // anything is made, even when --out spares it from naming the file.
    FileName::check(chosenLocale, "Locale");
    fs::path path;
    if (out) {
        path = fileArgument(*out, "--out");
    } else {
        // It comes from project.json: a "/" or ".." would put the video
        // outside renders/.
        FileName::check(chosen.id(), "Creative id");
        path = root / "renders" / (chosen.id() + "-" + chosen.canvas + "-" + chosenLocale + ".mp4");
    }
    const OutputFile file(path, root, out ? fs::path(*out) : fs::path());
    file.check(ProjectPlaces(base, root));
    // In the package, the encoder writes into a file made in its folder's
    // descriptor, which takes its name there once the video is whole: a
    // link planted on the way while frames render leads the video nowhere.
    std::optional<PackageFolder::NewFile> pending;
    if (file.package()) {
        pending.emplace(file.package()->create(file.relative()));
    }
    const auto start = std::chrono::steady_clock::now();
    const VideoExporter exporter{SlideRenderer(DeviceCatalog::shared())};
    // A video takes minutes at header size: a package deleted meanwhile stops
    // it at the next batch of frames, not once it is all encoded.
    const PackageWatch package(root, "the video");
    ProgressLine progress;
    const std::vector<Issue> issues =
        exporter.write(project, root, chosen, chosenLocale,
                       pending ? pending->reachingPath() : file.path(), [&](double fraction) {
                           package.check();
                           showProgress(progress, fraction);
                       });
    if (pending) {
        pending->commit();
    }
    progress.end();
    printPath(file.path());
    for (const Issue& issue : issues) {
        printResult(issue.description());
    }
    printDoneIn(start);
}

}  // namespace

void addVideoCommand(CLI::App& root) {
    auto command = std::make_shared<VideoCommand>();
    CLI::App& video = addCommand(root, "video", "Render a creative in motion to its looping MP4.");
    command->projectOption.addTo(video);
    video.add_option("-c,--creative", command->creative, "Creative id.")->required();
    video.add_option("-l,--locale", command->locale,
                     "Locale. Defaults to the project's first locale.");
    video.add_option("-o,--out", command->out,
                     "Output .mp4 path. Default: renders/<id>-<canvas>-<locale>.mp4.");
    video.add_option("--variant", command->variant, "Render this variant instead of the base.");
    video.callback([command] { command->run(); });
}

}  // namespace kelto::cli
