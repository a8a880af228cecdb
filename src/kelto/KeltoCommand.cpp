#include "kelto/KeltoCommand.hpp"

#include <string>

#include "KeltoKit/KeltoInfo.hpp"

#include "kelto/CaptureCommand.hpp"
#include "kelto/DevicesCommand.hpp"
#include "kelto/ExportCommand.hpp"
#include "kelto/LintCommand.hpp"
#include "kelto/MCPCommand.hpp"
#include "kelto/OverviewCommand.hpp"
#include "kelto/RenderCommand.hpp"
#include "kelto/SetupCommand.hpp"
#include "kelto/VariantImportCommand.hpp"
#include "kelto/VideoCommand.hpp"

namespace kelto::cli {

std::unique_ptr<CLI::App> makeKeltoCommand() {
    auto kelto = std::make_unique<CLI::App>("Store screenshots your agent can drive.", "kelto");
    kelto->set_version_flag("--version", std::string(KeltoInfo::version));
    // An option given twice takes its last value, so that a script can
    // override an option that an alias or a wrapper already passes.
    kelto->option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);

    // One command per run: a second command name is an unexpected argument.
    kelto->require_subcommand(0, 1);

    // Each subcommand is a file of its own, <Name>Command.hpp/.cpp, whose
    // `add<Name>Command(CLI::App& kelto)` declares its options and its action.
    // They are added here, and help lists them in the order they are added:
    // mcp, setup, devices, render, video, overview, export, variant-import,
    // lint, capture.

    CLI::App& root = *kelto;
    addMCPCommand(root);
    addSetupCommand(root);
    addDevicesCommand(root);
    addRenderCommand(root);
    addVideoCommand(root);
    addOverviewCommand(root);
    addExportCommand(root);
    addVariantImportCommand(root);
    addLintCommand(root);
    addCaptureCommand(root);
    root.callback([&root] {
        if (root.get_subcommands().empty()) {
            throw CLI::CallForHelp();
        }
    });
    return kelto;
}

}  // namespace kelto::cli
