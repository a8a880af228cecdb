#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>

#include "KeltoKit/Setup/AgentSetup.hpp"

namespace kelto::cli {

// `kelto setup`: installs the agent skill and registers `kelto mcp` with
// Claude Code, then says what to ask the agent.
struct SetupCommand {
    // The app's project folder (any folder, not a package); absent: the
    // user's own skills.
    std::optional<std::string> project;
    bool skillOnly = false;

    // A failed registration is reported with the command to run by hand and
    // does not fail the run; a skill that cannot be installed does.
    void run(const AgentSetup& agentSetup) const;
};

void addSetupCommand(CLI::App& root);

}  // namespace kelto::cli
