#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "KeltoKit/Setup/AgentSetup.hpp"

#include "TestSupport/StubTools.hpp"
#include "TestSupport/TemporaryFolder.hpp"

namespace kelto::testing {

// The world the agent's set-up sees, all in a temporary folder: the editor
// installed with its bundled skill, a home folder, four bin folders that
// exist only when a test makes them, and `claude` as a stub on PATH that
// logs its calls. Nothing reaches the real home, PATH or bin folders.
class AgentEnvironmentFixture {
public:
    AgentEnvironmentFixture() {
        std::filesystem::create_directories(root / "tools");
        std::filesystem::create_directories(root / "home");
        std::filesystem::create_directories(root / "app/bin");
        std::filesystem::create_directories(skillSource());
        writeWholeFile(root / "app/bin/kelto-editor", "#!/bin/sh\n", 0755);
        writeWholeFile(root / "app/bin/kelto", "#!/bin/sh\n", 0755);
        writeWholeFile(skillSource() / "SKILL.md", "# Kelto\n");
    }

    AgentSetup::Environment environment() const {
        const std::filesystem::path home = root / "home";
        return AgentSetup::Environment{
            .executable = root / "app/bin/kelto-editor",
            .home = home,
            .searchPath = (root / "tools").string() + ":" + (root / "usr-bin").string(),
            .claudeCandidates = {home / ".claude/local/claude", home / ".local/bin/claude"},
            .binFolderCandidates = binFolders(),
            .isWritable =
                [](const std::filesystem::path& folder) {
                    return access(folder.c_str(), W_OK) == 0;
                },
        };
    }

    std::vector<std::filesystem::path> binFolders() const {
        return {root / "opt-bin", root / "usr-bin", root / "home/.local/bin", root / "home/bin"};
    }

    std::filesystem::path skillSource() const {
        return root / "app/Resources/Skills/kelto-screenshots";
    }
    std::filesystem::path installedSkill() const {
        return root / "home/.claude/skills/kelto-screenshots/SKILL.md";
    }
    void installSkill() const {
        std::filesystem::create_directories(installedSkill().parent_path());
        writeWholeFile(installedSkill(), "# Kelto\n");
    }

    // `claude` on PATH: `mcp get kelto` names a command when `registered`;
    // removing and adding succeed unless `addFails`.
    void installClaude(bool registered, bool addFails = false) {
        const StubReply registration =
            registered ? StubReply{.standardOutput = "kelto:\n  Command: kelto mcp\n"}
                       : StubReply{.standardError = "No MCP server found", .exitCode = 1};
        const StubReply add =
            addFails ? StubReply{.standardError = "add refused", .exitCode = 1} : StubReply{};
        stubs.write(
            "claude",
            {{{"mcp", "get", "kelto"}, {registration}},
             {{"mcp", "remove", "kelto", "--scope", "user"}, {{}}},
             {{"mcp", "add", "kelto", "--scope", "user", "--", StubTools::anyArgument, "mcp"},
              {add}}});
    }
    StubTools::Calls claudeCalls() const { return stubs.calls("claude"); }

    TemporaryFolder root;
    StubTools stubs{root / "tools"};
};

}  // namespace kelto::testing
