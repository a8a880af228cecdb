// Export from the editor. The export runs off the main thread on copies
// taken at the call, so the window stays usable and later edits are not in
// it; only its outcome comes back to the model, on the main thread.
#include <exception>

#include "KeltoKit/Devices/DeviceCatalog.hpp"
#include "KeltoKit/Export/Exporter.hpp"
#include "KeltoKit/Export/LooksExport.hpp"

#include "KeltoApp/Document/ExportOutcome.hpp"
#include "KeltoApp/Document/ProjectModel.hpp"

namespace kelto::app {

struct ProjectModel::ExportRun {
    std::shared_ptr<const Project> shown;
    std::optional<std::string> variantID;
    std::shared_ptr<const Project> base;
    FileProjectStore store;
    ExportLayout layout = ExportLayout::kelto;
    bool allLooks = false;

    // Set by the job, read on the main thread once it has ended.
    std::optional<ExportSummary> summary;
    std::string error;

    void perform() {
        try {
            const Exporter exporter{SlideRenderer(DeviceCatalog::shared())};
            if (allLooks) {
                summary = combinedSummary(
                    exporter.exportLooks(*base, store, std::nullopt, std::nullopt, layout));
            } else {
                summary = exporter.exportProject(*shown, store, std::nullopt, std::nullopt, layout,
                                                 Exporter::folder(variantID, store));
            }
        } catch (const std::exception& failure) {
            // Told to the user as the export's outcome.
            error = failure.what();
        }
    }
};

void ProjectModel::exportProject(ExportLayout layout, bool allLooks) {
    if (isExporting_) {
        return;
    }
    // The exported files must match project.json; an export of edits that
    // are not on disk would not.
    if (!flush()) {
        showToast("Export failed: " + lastSaveError_.value_or("the project could not be saved."),
                  false);
        return;
    }
    assign(isExporting_, true, Field::isExporting);
    auto run = std::make_shared<ExportRun>(ExportRun{
        .shown = project_,
        .variantID = variantID_,
        .base = variantID_ ? std::make_shared<const Project>(baseProject_) : project_,
        .store = store_,
        .layout = layout,
        .allLooks = allLooks,
        .summary = std::nullopt,
        .error = {},
    });
    runtime_.background([run] { run->perform(); },
                        [this, alive = std::weak_ptr<bool>(alive_), run] {
                            // A window closed meanwhile drops the answer.
                            if (const std::shared_ptr<bool> living = alive.lock();
                                living && *living) {
                                finishExport(*run);
                            }
                        });
}

void ProjectModel::finishExport(const ExportRun& run) {
    assign(isExporting_, false, Field::isExporting);
    if (!run.summary) {
        showToast("Export failed: " + run.error, false);
        return;
    }
    // Without a file manager to show the folder, the message names it.
    const bool revealed = ui_.reveal(run.summary->directory);
    showToast(exportToast(*run.summary,
                          revealed ? std::string() : exportFolderName(*run.summary, store_.root())),
              false);
}

}  // namespace kelto::app
