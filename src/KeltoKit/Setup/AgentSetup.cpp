/*
 * Connects Kelto with Claude Code and the shell: it copies the bundled skill into a .claude/skills
 * folder, registers Kelto's MCP server through the claude program, and links the command-line tool
 * into a bin folder. The paths and the writability check come from an Environment, which
 * fromProcess fills from the running process. Registration and the link both point at the path
 * from cliPath. Nothing is cached: each call looks at the disk again.
 */
#include "KeltoKit/Setup/AgentSetup.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <utility>

#include "KeltoKit/Platform/Files/FileSystem.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Platform/Process/Shell.hpp"
#include "KeltoKit/Platform/UUID.hpp"

namespace kelto {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view serverName = "kelto";
constexpr double questionTimeout = 15;
constexpr double addTimeout = 20;

// A regular file, links followed, that we may run. The type is checked too:
// for root, X_OK holds for a folder and for any file with one x bit.
bool isExecutableFile(const fs::path& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           access(path.c_str(), X_OK) == 0;
}

bool isWritableByOthers(const fs::path& folder) {
    struct stat status {};
    // A folder that can't be examined counts as not writable by others.
    return stat(folder.c_str(), &status) == 0 && (status.st_mode & S_IWOTH) != 0;
}

fs::path runningExecutable() {
    std::error_code error;
    fs::path executable = fs::read_symlink("/proc/self/exe", error);
    if (!error && !executable.empty()) {
        return executable;
    }
    // Without /proc the first argument is all there is; glibc keeps it.
    return FileSystem::standardized(program_invocation_name);
}

}  // namespace

AgentSetup::Environment AgentSetup::Environment::fromProcess() {
    const fs::path home = FileSystem::homeFolder();
    Environment environment{
        .executable = runningExecutable(),
        .home = home,
        .claudeCandidates = claudeCandidatesIn(home),
        .binFolderCandidates = binFolderCandidatesIn(home),
        .isWritable = [](const fs::path& folder) { return access(folder.c_str(), W_OK) == 0; },
    };
    // An unset PATH leaves the field empty, and searchPathEntries then returns no entries.
    if (const char* searchPath = std::getenv("PATH")) {
        environment.searchPath = searchPath;
    }
    return environment;
}

std::vector<fs::path> AgentSetup::Environment::claudeCandidatesIn(const fs::path& home) {
    return {home / ".claude/local/claude", home / ".local/bin/claude", "/opt/homebrew/bin/claude",
            "/usr/local/bin/claude"};
}

std::vector<fs::path> AgentSetup::Environment::binFolderCandidatesIn(const fs::path& home) {
    return {"/opt/homebrew/bin", "/usr/local/bin", home / ".local/bin", home / "bin"};
}

AgentSetup::AgentSetup(Environment environment) : environment_(std::move(environment)) {}

// Prefers an executable "kelto" in the same folder as the running program, and falls back to the
// running program itself with its links resolved.
std::string AgentSetup::cliPath() const {
    const fs::path besideExecutable = environment_.executable.parent_path() / "kelto";
    if (isExecutableFile(besideExecutable)) {
        return besideExecutable.string();
    }
    return FileSystem::resolvedAsFarAsExists(environment_.executable).string();
}

std::string AgentSetup::mcpCommand() const {
    // The path goes through shellWord because this line is meant for a shell, where a space in the
    // path would otherwise split it into two arguments.
    return "claude mcp add kelto --scope user -- " + shellWord(cliPath()) + " mcp";
}

// Looks first for Resources/Skills next to the executable's folder: /x/bin/kelto leads to
// /x/Resources/Skills. Failing that, it climbs from the executable's folder through at most eight
// levels in search of a Skills folder that holds this skill. Returns the folder that contains the
// skill, not the skill's own folder.
std::optional<fs::path> AgentSetup::skillsSource() const {
    const fs::path executable = FileSystem::resolvedAsFarAsExists(environment_.executable);
    const fs::path bundled = executable.parent_path().parent_path() / "Resources/Skills";
    std::error_code error;
    if (fs::exists(bundled / skillName, error)) {
        return bundled;
    }
    fs::path folder = executable.parent_path();
    for (int level = 0; level < 8; ++level) {
        // Anyone could have put a Skills folder into such a place, so the search ends here
        // altogether instead of trying the next level up.
        if (isWritableByOthers(folder)) {
            return std::nullopt;
        }
        const fs::path skills = folder / "Skills";
        if (fs::exists(skills / skillName / "SKILL.md", error)) {
            return skills;
        }
        // The root folder is its own parent, so climbing further would only repeat it.
        if (folder == folder.parent_path()) {
            break;
        }
        folder = folder.parent_path();
    }
    return std::nullopt;
}

fs::path AgentSetup::skillsDestination(const std::optional<fs::path>& project) const {
    return (project ? *project : environment_.home) / ".claude/skills";
}

fs::path AgentSetup::installSkill(const std::optional<fs::path>& project) const {
    const std::optional<fs::path> source = skillsSource();
    // Checked before anything is removed, so a missing source leaves an installed skill as it is.
    if (!source) {
        throw KeltoError::notFound("Couldn't find Kelto's bundled skill. Reinstall Kelto.");
    }
    const fs::path destination = skillsDestination(project) / skillName;
    FileSystem::createFolders(destination.parent_path(), 0777);
    // remove_all does not follow a link: a linked skill folder loses the link,
    // never the folder it points to.
    fs::remove_all(destination);
    // The old copy is gone by now, so files that the bundled skill no longer has don't linger.
    // Links are copied as links, not as what they point to.
    fs::copy(*source / skillName, destination,
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    return destination;
}

bool AgentSetup::isSkillInstalled(const std::optional<fs::path>& project) const {
    std::error_code error;
    // The error_code overload doesn't throw, so a folder that can't be looked into reads as not
    // installed.
    return fs::exists(skillsDestination(project) / skillName / "SKILL.md", error);
}

std::vector<std::string> AgentSetup::searchPathEntries() const {
    std::vector<std::string> entries;
    if (!environment_.searchPath) {
        return entries;
    }
    const std::string& text = *environment_.searchPath;
    std::size_t start = 0;
    while (start <= text.size()) {
        // Without another colon the entry runs to the end of the text; `start` then becomes size +
        // 1 and ends the loop. Empty entries are dropped, so "/a::/b" gives "/a" and "/b".
        const std::size_t colon = std::min(text.find(':', start), text.size());
        if (colon > start) {
            entries.push_back(text.substr(start, colon - start));
        }
        start = colon + 1;
    }
    return entries;
}

std::optional<fs::path> AgentSetup::claudeCLI() const {
    std::vector<fs::path> candidates = environment_.claudeCandidates;
    for (const std::string& entry : searchPathEntries()) {
        // Relative entries are passed over, since what they name depends on the working folder.
        // Calling front() relies on searchPathEntries leaving out empty entries.
        if (entry.front() == '/') {
            candidates.push_back(entry + "/claude");
        }
    }
    // The first match wins, so the fixed candidates come before those from the search path.
    for (const fs::path& candidate : candidates) {
        if (isExecutableFile(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

// Asks the claude program about the server and looks for "Command:" in its answer. No claude
// program, a KeltoError or a system_error all read as not registered.
bool AgentSetup::isMCPRegistered() const {
    const std::optional<fs::path> claude = claudeCLI();
    if (!claude) {
        return false;
    }
    try {
        const std::string output =
            Shell::run(claude->string(), {"mcp", "get", std::string(serverName)}, questionTimeout);
        return output.find("Command:") != std::string::npos;
    } catch (const KeltoError&) {
        return false;
    } catch (const std::system_error&) {
        return false;
    }
}

void AgentSetup::registerMCP() const {
    const std::optional<fs::path> claude = claudeCLI();
    if (!claude) {
        throw KeltoError::notFound("Claude Code isn't installed. Install it, or run: " +
                                   mcpCommand());
    }
    const std::string name(serverName);
    // Nothing registered yet is the usual reason for this one to fail.
    try {
        // Removing first lets a new registration take the place of an old one that may hold
        // another path. A failure here doesn't stop the add below, whose own errors reach the
        // caller.
        Shell::run(claude->string(), {"mcp", "remove", name, "--scope", "user"}, questionTimeout);
    } catch (const KeltoError&) {
    } catch (const std::system_error&) {
    }
    Shell::run(claude->string(), {"mcp", "add", name, "--scope", "user", "--", cliPath(), "mcp"},
               addTimeout);
}

std::string AgentSetup::installCommandLineTool() const {
    const std::vector<std::string> entries = searchPathEntries();
    // Compares the text exactly, so an entry with a slash at its end doesn't match the same folder
    // written without one.
    const auto onSearchPath = [&entries](const fs::path& folder) {
        return std::find(entries.begin(), entries.end(), folder.string()) != entries.end();
    };
    std::optional<fs::path> chosen;
    for (const fs::path& folder : environment_.binFolderCandidates) {
        if (onSearchPath(folder) && environment_.isWritable(folder)) {
            chosen = folder;
            break;
        }
    }
    // No folder is both writable and on the search path, so the first writable one has to do, even
    // though a shell won't find the tool there by name.
    if (!chosen) {
        for (const fs::path& folder : environment_.binFolderCandidates) {
            if (environment_.isWritable(folder)) {
                chosen = folder;
                break;
            }
        }
    }
    const std::string target = cliPath();
    if (!chosen) {
        throw KeltoError::io("No writable bin folder found. Link it yourself: ln -s " +
                             shellWord(target) + " /usr/local/bin/kelto");
    }

    const fs::path link = *chosen / "kelto";
    struct stat existing {};
    // lstat looks at the link itself rather than its target, so an earlier link is accepted for
    // replacement even when it points nowhere.
    if (lstat(link.c_str(), &existing) == 0 && !S_ISLNK(existing.st_mode)) {
        // Another program's "kelto", or the user's own: not ours to delete.
        throw KeltoError::io(shellWord(link.string()) +
                             " exists and isn't a link. Remove it, or link it yourself: ln -s " +
                             shellWord(target) + " " + shellWord(link.string()));
    }
    // Creating a link fails where one exists, so it is made under a unique name and renamed over
    // the old one. Both names lie in the same folder, which keeps the rename within one file
    // system and replaces the old link in a single step.
    const fs::path temporary = *chosen / (".kelto-" + makeUUID());
    fs::create_symlink(target, temporary);
    try {
        fs::rename(temporary, link);
    } catch (const fs::filesystem_error&) {
        // An error while tidying up is dropped so that the caller gets the one from the rename.
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw;
    }
    return link.string();
}

// Returns the text as one word for a POSIX shell: unchanged if it consists of letters, digits and
// the listed characters, in single quotes otherwise. Empty text is quoted too, as '', since it
// would vanish from the command.
std::string AgentSetup::shellWord(std::string_view text) {
    static constexpr std::string_view safe = "@%+=:,./_-";
    bool plain = !text.empty();
    for (const char character : text) {
        const bool letterOrDigit = (character >= 'a' && character <= 'z') ||
                                   (character >= 'A' && character <= 'Z') ||
                                   (character >= '0' && character <= '9');
        if (!letterOrDigit && safe.find(character) == std::string_view::npos) {
            plain = false;
            break;
        }
    }
    if (plain) {
        return std::string(text);
    }
    std::string quoted = "'";
    for (const char character : text) {
        // A single quote can't appear inside single quotes, so it closes them, adds an escaped
        // quote and opens them again: it's becomes 'it'\''s'.
        quoted += character == '\'' ? std::string("'\\''") : std::string(1, character);
    }
    return quoted + "'";
}

}  // namespace kelto
