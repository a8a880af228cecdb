#include "KeltoMCP/Tools/LintExportTools.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "KeltoKit/Export/LooksExport.hpp"
#include "KeltoKit/Lint/Linter.hpp"
#include "KeltoKit/Lint/SchemaCheck.hpp"
#include "KeltoKit/Platform/Files/FileSystem.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Store/ProjectLock.hpp"

#include "KeltoMCP/Kit/Schema.hpp"
#include "KeltoMCP/Kit/SchemaIssues.hpp"
#include "KeltoMCP/Tools/RenderTools.hpp"

namespace kelto::mcp {

using nlohmann::json;

namespace {

// "<n> file" or "<n> files".
std::string fileCount(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " file" : " files");
}

std::size_t errorCount(const ExportSummary& summary) {
    return static_cast<std::size_t>(
        std::ranges::count(summary.issues, Issue::Severity::error, &Issue::severity));
}

// ---- lint ----

std::vector<ContentItem> lint(const Arguments& arguments, const ToolContext& context) {
    const FileProjectStore store = context.store(arguments.requireString("project"));
    // A package that does not load is a failure, never a clean bill.
    const Project project = store.load();
    std::vector<Issue> issues =
        schemaIssues(SchemaCheck::projectFile(store.root() / "project.json"));
    std::ranges::move(Linter::lint(project), std::back_inserter(issues));
    std::ranges::move(Linter::refusedPictures(project, store.root()), std::back_inserter(issues));
    const std::string text =
        issues.empty() ? "No issues." : std::to_string(issues.size()) + " issue(s).";
    return {Content::text(text), Content::json(issues)};
}

// ---- export ----

// The export folders a call holds, and those it had to wait for.
struct FolderTurns {
    std::vector<std::unique_ptr<ProjectLock::Guard>> guards;
    std::vector<std::filesystem::path> waited;

    // The progress the export reports goes out this much higher: a wait is
    // the call's first step, its reports counting up below 1.
    double progressOffset() const { return waited.empty() ? 0.0 : 1.0; }
};

// How long a waiting call stays silent at most: an agent that resets its
// time-out on progress hears that it still waits well within any time-out.
constexpr auto waitReportInterval = std::chrono::seconds(2);

// Exports into one folder take turns: a second one would overwrite files the
// first is still writing and replace its manifest, so a retried call could
// leave a set that neither export wrote. The package lock's machinery, keyed
// by the folder rather than the package, excludes threads of this server and
// other servers alike; edits to the package go on meanwhile. Folders are
// taken in the order given, the exports folder first where it is one of
// them, so that two calls never hold one each of the other's.
FolderTurns takeTurns(const std::vector<std::filesystem::path>& folders,
                      const ToolContext& context) {
    FolderTurns turns;
    // Progress must grow with every report: the n-th report of the wait goes
    // out as n / (n + 1), below the 1 the export's own reports start from.
    int reports = 0;
    for (const std::filesystem::path& folder : folders) {
        auto deadline = std::chrono::steady_clock::now();
        while (true) {
            try {
                turns.guards.push_back(std::make_unique<ProjectLock::Guard>(folder, deadline));
                break;
            } catch (const ProjectLock::LockedByAnother&) {
            }
            // Busy: the agent hears why nothing moves, again and again.
            if (turns.waited.empty() || turns.waited.back() != folder) {
                turns.waited.push_back(folder);
            }
            context.progress(static_cast<double>(reports) / static_cast<double>(reports + 1),
                             std::nullopt,
                             "Waiting for another export into " + folder.string() + " to finish");
            ++reports;
            deadline = std::chrono::steady_clock::now() + waitReportInterval;
        }
    }
    return turns;
}

// "Waited for another export into <folder> to finish.", a line a folder.
std::string waitedNote(const FolderTurns& turns) {
    std::string note;
    for (const std::filesystem::path& folder : turns.waited) {
        note += "Waited for another export into " + folder.string() + " to finish.\n";
    }
    return note;
}

ExportLayout chosenLayout(const Arguments& arguments) {
    const std::optional<std::string> name = arguments.string("layout");
    if (!name) {
        return ExportLayout::kelto;
    }
    if (const std::optional<ExportLayout> layout = exportLayout(*name)) {
        return *layout;
    }
    throw KeltoError::invalid("layout must be kelto or fastlane.");
}

// Canvases are named as well as screenshot targets: ["ios.header"] exports
// the header creatives alone.
std::optional<std::vector<StoreTarget>> chosenTargets(const Arguments& arguments,
                                                      const Project& project) {
    const std::optional<std::vector<std::string>> ids = arguments.checkedStrings("targets");
    if (!ids) {
        return std::nullopt;
    }
    std::vector<StoreTarget> targets;
    for (const std::string& id : *ids) {
        std::optional<StoreTarget> canvas = StoreTarget::canvas(id);
        targets.push_back(canvas ? *std::move(canvas) : resolveTarget(id, project));
    }
    return targets;
}

std::vector<ContentItem> exportLooks(const FileProjectStore& store, const Project& project,
                                     const Exporter& exporter,
                                     const std::optional<std::vector<StoreTarget>>& targets,
                                     const std::optional<std::vector<std::string>>& locales,
                                     ExportLayout layout, const ToolContext& context) {
    // The base's folder first, then each look's, as the engine names them:
    // the order of the exports.
    std::vector<std::filesystem::path> folders{FileSystem::standardized(store.exportsDir())};
    std::vector<std::string> lookNames{"base"};
    for (const Variant& look : project.variants) {
        folders.push_back(FileSystem::standardized(*Exporter::folder(look.id, store)));
        lookNames.push_back(look.id);
    }
    const FolderTurns turns = takeTurns(folders, context);

    // Each look's export counts its own files; the looks share one scale,
    // a look a step.
    std::map<std::string, std::size_t> lookOfFolder;
    for (std::size_t index = folders.size(); index-- > 0;) {
        lookOfFolder[folders[index].string()] = index;
    }
    const double looks = static_cast<double>(folders.size());
    const double offset = turns.progressOffset();
    ExportProgressFunction progress;
    if (context.reportsProgress()) {
        progress = [&](const ExportProgress& file) {
            const auto look = lookOfFolder.find(file.directory);
            const std::size_t index = look != lookOfFolder.end() ? look->second : 0;
            context.progress(offset + static_cast<double>(index) +
                                 file.filesDone() / static_cast<double>(file.total),
                             offset + looks, lookNames[index] + ": " + file.description());
        };
    }
    const LooksExport exported =
        exporter.exportLooks(project, store, targets, locales, layout, progress);
    std::string text = waitedNote(turns);
    json summaries = json::array();
    for (const LooksExport::Look& look : exported.looks) {
        if (&look != &exported.looks.front()) {
            text += "\n";
        }
        text += look.variant.value_or("base") + ": " + std::to_string(look.summary.files.size()) +
                " files in " + look.summary.directory + ", " +
                std::to_string(errorCount(look.summary)) + " error(s)" + removedNote(look.summary);
        summaries.push_back(encodeJSON(look.summary));
    }
    if (!exported.removed.empty()) {
        text += "\nRemoved " + fileCount(exported.removed.size()) +
                " from the export folders of looks that are gone.";
    }
    return {Content::text(text), Content::json(summaries)};
}

std::vector<ContentItem> exportSet(const Arguments& arguments, const ToolContext& context) {
    const FileProjectStore store = context.store(arguments.requireString("project"));
    const Project project = store.load();
    const ExportLayout layout = chosenLayout(arguments);
    const std::optional<std::vector<StoreTarget>> targets = chosenTargets(arguments, project);
    const std::optional<std::vector<std::string>> locales = arguments.checkedStrings("locales");
    const Exporter exporter(context.renderer());
    if (arguments.boolean("all_variants") == true) {
        return exportLooks(store, project, exporter, targets, locales, layout, context);
    }

    const std::optional<std::string> look = arguments.string("variant");
    const Project resolved = project.resolved(look);
    const std::optional<std::filesystem::path> into = Exporter::folder(look, store);
    const FolderTurns turns =
        takeTurns({FileSystem::standardized(into.value_or(store.exportsDir()))}, context);
    ExportProgressFunction progress;
    if (context.reportsProgress()) {
        progress = [&context, offset = turns.progressOffset()](const ExportProgress& file) {
            context.progress(offset + file.filesDone(), offset + static_cast<double>(file.total),
                             file.description());
        };
    }
    const ExportSummary summary =
        exporter.exportProject(resolved, store, targets, locales, layout, into, progress);
    const std::size_t errors = errorCount(summary);
    const std::string text =
        waitedNote(turns) + "Wrote " + std::to_string(summary.files.size()) + " files to " +
        summary.directory + "." + removedNote(summary) + " " +
        (errors > 0 ? std::to_string(errors) + " error(s) to fix before upload."
                    : "No blocking issues.");
    return {Content::text(text), Content::json(summary)};
}

}  // namespace

std::string removedNote(const ExportSummary& summary) {
    if (summary.removed.empty()) {
        return "";
    }
    return " Removed " + fileCount(summary.removed.size()) +
           " an earlier export wrote that this one no longer produces.";
}

KeltoTool lintTool() {
    return KeltoTool{
        .name = "lint",
        .description =
            "Check the project against App Store and Google Play rules: counts, aspect "
            "limits, policy words, missing translations.",
        .inputSchema = Schema::object({{"project", Schema::project()}}, {"project"}),
        .annotations = ToolAnnotations::readOnly(),
        .call = lint,
        .activity = [](const Arguments&) { return ToolActivity{.summary = "Checked store rules"}; },
    };
}

KeltoTool exportTool() {
    std::vector<std::string> layouts;
    for (const ExportLayout layout : allExportLayouts) {
        layouts.emplace_back(enumName(layout));
    }
    return KeltoTool{
        .name = "export",
        .description =
            "Render every slide \u00D7 target \u00D7 locale to store-ready PNGs (exact size, no "
            "alpha) and verify each file, and every creative \u00D7 locale (ios.header, "
            "ios.search-results, ios.universal) into exports/ios/<canvas>/<locale>/<id>.png. "
            "layout \"kelto\" writes exports/<platform>/<target>/<locale>/; \"fastlane\" writes "
            "deliver/supply folders (creatives go to fastlane/creatives/, since deliver doesn't "
            "upload them).",
        .inputSchema = Schema::object(
            {
                {"project", Schema::project()},
                {"layout", Schema::string("Folder layout.", layouts)},
                {"targets", Schema::strings("Subset of target and canvas ids, e.g. "
                                            "[\"ios.header\"] for the header alone. Default: all "
                                            "project targets and every creative.")},
                {"locales", Schema::strings("Subset of locales. Default: all project locales.")},
                {"variant",
                 {{"type", "string"},
                  {"description",
                   "Export this variant instead of the base, into exports/variants/<id>/."}}},
                {"all_variants",
                 {{"type", "boolean"},
                  {"description",
                   "Export the base and every variant (each variant into "
                   "exports/variants/<id>/)."}}},
            },
            {"project"}),
        .annotations = {},
        .call = exportSet,
        .activity = [](const Arguments&) { return ToolActivity{.summary = "Exported the set"}; },
        .heavyWork = "export",
    };
}

}  // namespace kelto::mcp
