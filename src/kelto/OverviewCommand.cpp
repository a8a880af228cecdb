/*
 * Draws a project's slides into one contact sheet PNG per look, printing the file's path and the
 * story outline after each. The parser fills an OverviewCommand shared with its callback; run()
 * then loads the project once, lists the looks and hands them one by one to show(), which settles
 * and checks the file before it draws. Every look is held against the same ProjectPlaces, built
 * from the base. Sheets are written as they are drawn, so a look that fails leaves the earlier
 * ones on disk.
 */
#include "kelto/OverviewCommand.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KeltoKit/Devices/DeviceCatalog.hpp"
#include "KeltoKit/Render/Compose/ContactSheet.hpp"
#include "KeltoKit/Render/Text/CopyReview.hpp"
#include "KeltoKit/Store/FileName.hpp"

#include "kelto/ChosenSubject.hpp"
#include "kelto/CommandLine.hpp"
#include "kelto/CommandOutput.hpp"
#include "kelto/OutputFile.hpp"
#include "kelto/ProjectOption.hpp"

namespace kelto::cli {
namespace {

namespace fs = std::filesystem;

constexpr int tileHeight = 900;

struct OverviewCommand {
    ProjectOption projectOption;
    std::optional<std::string> target;
    std::optional<std::string> locale;
    std::optional<std::string> out;
    bool wordsOnly = false;
    std::optional<std::string> variant;
    bool allVariants = false;

    void run() const;

private:
    void show(const Project& base, const fs::path& root, const std::optional<std::string>& look,
              const ProjectPlaces& places) const;
};

// One sheet and its outline. Each look is resolved before its target and
// locale are chosen, so that a look that changes them has its own defaults.
void OverviewCommand::show(const Project& base, const fs::path& root,
                           const std::optional<std::string>& look,
                           const ProjectPlaces& places) const {
    const Project project = chosenLook(base, look);
    const StoreTarget chosenTarget = cli::chosenTarget(project, target);
    const std::string chosenLocale = cli::chosenLocale(project, locale);
    fs::path path;
    if (out) {
        path = fileArgument(*out, "--out");
    } else {
        // Both come from project.json or the command line: a "/" or ".."
        // would put the sheet outside renders/.
        FileName::check(chosenLocale, "Locale");
        if (look) {
            FileName::check(*look, "Variant id");
        }
        // Target "t1", locale "en", --words-only and look "dark" give
        // renders/overview-t1-en-words-dark.png; the base without the flag gives
        // renders/overview-t1-en.png. The look's id in the name keeps the sheets of one
        // --all-variants run apart.
        path = root / "renders" /
               ("overview-" + chosenTarget.id + "-" + chosenLocale + (wordsOnly ? "-words" : "") +
                (look ? "-" + *look : "") + ".png");
    }
    const OutputFile file(path, root, out ? fs::path(*out) : fs::path());
    file.check(places);
    const ContactSheet::Sheet sheet =
        ContactSheet::render(wordsOnly ? kelto::wordsOnly(project) : project, root, chosenTarget,
                             chosenLocale, SlideRenderer(DeviceCatalog::shared()), tileHeight);
    file.write(sheet.image);
    printPath(file.path());
    // The outline is the look's words, the same with or without --words-only.
    printResult(storyOutline(project, chosenLocale));
}

void OverviewCommand::run() const {
    const fs::path root = projectOption.root();
    const Project base = projectOption.store().load();
    std::vector<std::optional<std::string>> looks;
    if (allVariants) {
        // An empty entry stands for the base, which comes first: variants "a" and "b" make three
        // sheets, base, a, b.
        looks.emplace_back(std::nullopt);
        for (const Variant& look : base.variants) {
            looks.emplace_back(look.id);
        }
        // A project without variants has only the base in the list, so --out still works with
        // --all-variants; one variant makes two looks, and the run stops before anything is drawn.
        if (out && looks.size() > 1) {
            throw ValidationError("--out names one file; leave it out with --all-variants.");
        }
    } else {
        // Without --variant this adds an empty entry, the base, so the list has one look either
        // way.
        looks.push_back(variant);
    }
    const ProjectPlaces places(base, root);
    for (const std::optional<std::string>& look : looks) {
        show(base, root, look, places);
    }
}

}  // namespace

void addOverviewCommand(CLI::App& root) {
    // The options keep references into this object and are filled after this function has
    // returned, so the callback's copy of the pointer has to keep it alive.
    auto command = std::make_shared<OverviewCommand>();
    CLI::App& overview =
        addCommand(root, "overview", "Render all slides side by side and print the story outline.");
    command->projectOption.addTo(overview);
    overview.add_option("-t,--target", command->target,
                        "Target id. Defaults to the project's first target.");
    overview.add_option("-l,--locale", command->locale,
                        "Locale. Defaults to the project's first locale.");
    overview.add_option("-o,--out", command->out, "Output PNG path.");
    overview.add_flag("--words-only", command->wordsOnly,
                      "Hide devices and images: read the words alone.");
    overview.add_option("--variant", command->variant, "Show this variant instead of the base.");
    overview.add_flag("--all-variants", command->allVariants,
                      "One sheet for the base and one per variant, to compare looks.");
    overview.callback([command] { command->run(); });
}

}  // namespace kelto::cli
