/*
 * Installs the agent skill, then tries to register the MCP server and prints what to ask the agent
 * next. Only the registration's failure is caught, so a failed install ends the run before
 * anything is registered. The AgentSetup is built from the process's environment when the callback
 * runs, not when the command is added.
 */
#include "kelto/SetupCommand.hpp"

#include <exception>
#include <filesystem>
#include <memory>
#include <string>

#include "kelto/CommandLine.hpp"
#include "kelto/CommandOutput.hpp"

namespace kelto::cli {
namespace {

namespace fs = std::filesystem;

// The folder the user named, absolute. Only "." components are dropped; ".."
// stays, so that after a link it leads where the file system takes it.
fs::path projectFolder(const std::string& value) {
    const fs::path given(value);
    // From /home/me, "./app/../lib" becomes /home/me/app/../lib, and an empty value gives the
    // current folder itself.
    fs::path folder = given.is_absolute() ? fs::path("/") : fs::current_path();
    // Walks the path without its root, since appending "/" would replace what has been gathered so
    // far. The empty component that a trailing "/" leaves is dropped with the "." ones.
    for (const fs::path& component : given.relative_path()) {
        if (component != "." && !component.empty()) {
            folder /= component;
        }
    }
    return folder;
}

}  // namespace

void SetupCommand::run(const AgentSetup& agentSetup) const {
    const std::optional<fs::path> folder =
        project ? std::optional(projectFolder(*project)) : std::nullopt;
    const fs::path installed = agentSetup.installSkill(folder);
    printResult("Installed skill: " + installed.string());
    if (skillOnly) {
        return;
    }
    // The skill is in place by now, so an exception here turns into printed advice and the closing
    // hint still follows.
    try {
        agentSetup.registerMCP();
        printResult("Registered MCP server with Claude Code: kelto \u2192 " + agentSetup.cliPath() +
                    " mcp");
    } catch (const std::exception& error) {
        const std::string message = error.what();
        const std::string command = agentSetup.mcpCommand();
        printResult("Couldn't register the MCP server automatically: " + message);
        // Without Claude Code the message already ends with the command.
        if (!message.ends_with(command)) {
            printResult("Run: " + command);
        }
    }
    printResult("");
    printResult(
        "Next: in your app's repo, ask Claude Code to \"make App Store screenshots with Kelto\".");
}

void addSetupCommand(CLI::App& root) {
    auto command = std::make_shared<SetupCommand>();
    CLI::App& setup =
        addCommand(root, "setup",
                   "Connect Kelto to Claude Code: install the skill and register the MCP server.");
    setup.add_option(
        "--project", command->project,
        "Install the skill into this project's .claude/skills instead of your personal "
        "skills.");
    setup.add_flag("--skill-only", command->skillOnly,
                   "Only install the skill; don't register the MCP server.");
    setup.callback([command] { command->run(AgentSetup(AgentSetup::Environment::fromProcess())); });
}

}  // namespace kelto::cli
