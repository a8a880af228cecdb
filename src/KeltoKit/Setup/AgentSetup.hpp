#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelto {

// Connects Kelto to a coding agent, Claude Code first: installs the agent
// skill "kelto-screenshots" into a .claude/skills folder, registers `kelto mcp`
// with the agent's `claude` program, and links the command-line program into
// a bin folder. The command line's `setup` and the editor both use it; the
// operations block on files and child programs, so the editor calls them off
// its main thread.
//
// A plain value over its environment: any thread may use one.
class AgentSetup {
public:
    // Everything outside the process that the operations read. The programs
    // take it from the process; tests hand in folders of their own.
    struct Environment {
        // The running program, as the platform reports it.
        std::filesystem::path executable;
        std::filesystem::path home;
        // The value of PATH; absent when it is not set.
        std::optional<std::string> searchPath;
        // Where `claude` is looked for before PATH, in order.
        std::vector<std::filesystem::path> claudeCandidates;
        // Where the command-line program may be linked, in order of preference.
        std::vector<std::filesystem::path> binFolderCandidates;
        std::function<bool(const std::filesystem::path& folder)> isWritable;

        // The running executable (/proc/self/exe, else the program's first
        // argument made absolute), FileSystem::homeFolder(), PATH, the fixed
        // candidates below that home, and access(W_OK).
        static Environment fromProcess();
        // The fixed places of `claude` and of bin folders for a home folder.
        static std::vector<std::filesystem::path> claudeCandidatesIn(
            const std::filesystem::path& home);
        static std::vector<std::filesystem::path> binFolderCandidatesIn(
            const std::filesystem::path& home);
    };

    static constexpr std::string_view skillName = "kelto-screenshots";

    explicit AgentSetup(Environment environment);

    // "kelto" beside the running executable when that is an executable file
    // (the editor ships the command line beside itself), else the running
    // executable with its links resolved.
    std::string cliPath() const;

    // The registration a person can run by hand, the path quoted for a shell
    // where it needs it.
    std::string mcpCommand() const;

    // The folder that holds the skill's folder: "Resources/Skills" beside the
    // executable's folder (where the build and the packages put it), else a
    // "Skills" folder holding kelto-screenshots/SKILL.md in the executable's
    // folder or one of its 7 nearest parents. That search stops at a folder
    // anyone may write to, so that a skill another user planted in /tmp
    // never reaches the agent.
    std::optional<std::filesystem::path> skillsSource() const;

    // "<project or home>/.claude/skills".
    std::filesystem::path skillsDestination(
        const std::optional<std::filesystem::path>& project) const;

    // Replaces the installed skill whole with the bundled one and returns its
    // folder; edits to an installed copy are lost. A link at the destination
    // is removed as a link, its target left alone. Throws KeltoError::notFound
    // when there is no bundled skill, and the file system's errors.
    std::filesystem::path installSkill(const std::optional<std::filesystem::path>& project) const;

    bool isSkillInstalled(const std::optional<std::filesystem::path>& project) const;

    // The first executable `claude` among the fixed candidates and then the
    // absolute PATH entries. Relative entries (".", "bin") are skipped: they
    // would run whatever `claude` the current folder holds.
    std::optional<std::filesystem::path> claudeCLI() const;

    // Whether `claude mcp get kelto` names a command; any failure reads as no.
    bool isMCPRegistered() const;

    // Removes any earlier registration, then adds this program's. Throws
    // KeltoError::notFound without `claude`, and Shell's errors of the add.
    void registerMCP() const;

    // Links the command-line program as "kelto" into the first writable bin
    // folder on PATH, else the first writable one, and returns the link's
    // path. Only a link this program could have made is replaced; any other
    // "kelto" there stays and the call throws KeltoError::io. The new link
    // takes the old one's place in one step, so a failure leaves the old one.
    std::string installCommandLineTool() const;

    // The text as a POSIX shell reads it back as one word: unchanged when it
    // holds only letters, digits and @%+=:,./_- (the usual path), else in
    // single quotes with each ' written '\''.
    static std::string shellWord(std::string_view text);

private:
    // PATH split at ":", empty entries dropped, order kept.
    std::vector<std::string> searchPathEntries() const;

    Environment environment_;
};

}  // namespace kelto
