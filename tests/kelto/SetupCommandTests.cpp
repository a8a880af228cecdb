/*
 * Runs the setup command, which installs a skill folder under a home or project folder and
 * registers an MCP server through the claude program. Most tests build a rig of temporary folders,
 * turn it into an AgentSetup, run the command in this process and compare the captured streams,
 * while a stub stands in for claude and records its calls. The streams have to be captured and the
 * stubs written before the command runs. The last test starts the built program instead and reads
 * the skill it installed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "KeltoKit/Setup/AgentSetup.hpp"

#include "TestSupport/CapturedStreams.hpp"
#include "TestSupport/ProgramRun.hpp"
#include "TestSupport/StubTools.hpp"
#include "TestSupport/TemporaryFolder.hpp"
#include "TestSupport/TestPaths.hpp"
#include "kelto/SetupCommand.hpp"

namespace kelto::cli {
namespace {

namespace fs = std::filesystem;
using testing::CapturedStreams;
using testing::StubTools;
using testing::TemporaryFolder;
using testing::WorkingFolderChange;

// Expected after a blank line whether claude is missing or registers the server; a skill-only run
// doesn't print it.
const std::string nextLine =
    "Next: in your app's repo, ask Claude Code to \"make App Store screenshots with Kelto\".\n";

// A program at <tmp>/app/bin/kelto with its skill in <tmp>/app/Resources, a
// home folder of its own and no claude anywhere until a test writes one.
struct SetupRig {
    // Members are initialised in the order they are declared: program and home are built from
    // folder, and claudeStubs from home, so none may move ahead of what it uses.
    TemporaryFolder folder;
    fs::path program = folder / "app/bin/kelto";
    fs::path home = folder / "home";
    StubTools claudeStubs = stubsIn(home / ".local/bin");

    SetupRig() {
        fs::create_directories(program.parent_path());
        testing::writeWholeFile(program, "", 0755);
        const fs::path skill = folder / "app/Resources/Skills/kelto-screenshots";
        fs::create_directories(skill);
        testing::writeWholeFile(skill / "SKILL.md", "---\nname: kelto-screenshots\n---\n");
    }

    // The folder is created before StubTools gets its path. For claudeStubs this also brings home
    // itself into being, as the constructor doesn't create it.
    static StubTools stubsIn(const fs::path& path) {
        fs::create_directories(path);
        return StubTools(path);
    }

    // What the setup needs to know of its surroundings is passed in here. Without a search path a
    // claude in home's .local/bin is still found, through the candidates; no folder counts as
    // writable.
    AgentSetup setup(std::optional<std::string> searchPath = std::nullopt) const {
        return AgentSetup({.executable = program,
                           .home = home,
                           .searchPath = std::move(searchPath),
                           .claudeCandidates = AgentSetup::Environment::claudeCandidatesIn(home),
                           .binFolderCandidates = {},
                           .isWritable = [](const fs::path&) { return false; }});
    }
    // The stub knows two exact argument lists: the removal of an earlier registration, then the
    // add, which includes the program's path. It writes "refused" to standard error even when
    // addExitCode is 0, and a successful run must not show that word.
    void writeClaude(int addExitCode) {
        claudeStubs.write(
            "claude", {{{"mcp", "remove", "kelto", "--scope", "user"}, {{}}},
                       {{"mcp", "add", "kelto", "--scope", "user", "--", program.string(), "mcp"},
                        {{.standardError = "refused", .exitCode = addExitCode}}}});
    }
    fs::path installedSkill() const { return home / ".claude/skills/kelto-screenshots"; }
};

TEST(SetupCommandTests, SkillOnlyInstallsTheSkillAndNeverStartsClaude) {
    SetupRig rig;
    // A claude that would succeed is in place, so the empty call list below means it was left
    // alone, not that it was missing.
    rig.writeClaude(0);
    CapturedStreams streams;
    SetupCommand{.skillOnly = true}.run(rig.setup());
    EXPECT_EQ(streams.out(), "Installed skill: " + rig.installedSkill().string() + "\n");
    EXPECT_EQ(streams.err(), "");
    EXPECT_EQ(rig.claudeStubs.calls("claude"), StubTools::Calls{});
}

TEST(SetupCommandTests, ARegistrationThatFailsIsShownWithTheCommandToRunAndIsNoFailure) {
    SetupRig rig;
    const std::string command =
        "claude mcp add kelto --scope user -- " + rig.program.string() + " mcp";
    // Without claude the reason already gives the command: it is printed
    // once. A claude that only a relative entry of PATH reaches is never run.
    const fs::path tools = rig.folder / "tools";
    // An absolute entry that exists but holds no claude: searching it must end in the same message
    // as having no PATH.
    SetupRig::stubsIn(tools).write("xcrun", {});
    const fs::path here = rig.folder / "here";
    SetupRig::stubsIn(here).write("claude", {});
    SetupRig::stubsIn(here / "bin").write("claude", {});
    // From this working folder the entry "." would reach here/claude and "bin" would reach
    // here/bin/claude. Declared after rig, this object is destroyed before the temporary folder
    // is.
    const WorkingFolderChange inHere(here);
    for (const std::optional<std::string>& searchPath :
         {std::optional<std::string>(), std::optional<std::string>(tools.string() + ":/nowhere"),
          std::optional<std::string>(".:bin")}) {
        SCOPED_TRACE(searchPath.value_or("no PATH"));
        CapturedStreams streams;
        SetupCommand{}.run(rig.setup(searchPath));
        EXPECT_EQ(streams.out(),
                  "Installed skill: " + rig.installedSkill().string() +
                      "\nCouldn't register the MCP server automatically: Claude Code isn't "
                      "installed. Install it, or run: " +
                      command + "\n\n" + nextLine);
        EXPECT_EQ(streams.err(), "");
    }
    // Written only after the loop, since a claude in home would be found for the search paths
    // above too. Its reason, "refused", doesn't contain the command, so the command follows on a
    // Run line.
    rig.writeClaude(1);
    CapturedStreams streams;
    SetupCommand{}.run(rig.setup());
    EXPECT_NE(streams.out().find("automatically: mcp add kelto failed: refused\nRun: " + command),
              std::string::npos)
        << streams.out();
}

TEST(SetupCommandTests, ASuccessfulRunRegistersAndReplacesAnEarlierSkill) {
    SetupRig rig;
    rig.writeClaude(0);
    // The first run creates the skill folder so that a file can be added to it. The second must
    // replace that folder whole: merging into it would leave mine.md behind.
    SetupCommand{.skillOnly = true}.run(rig.setup());
    testing::writeWholeFile(rig.installedSkill() / "mine.md", "by hand");

    CapturedStreams streams;
    SetupCommand{}.run(rig.setup());
    EXPECT_EQ(streams.out(), "Installed skill: " + rig.installedSkill().string() +
                                 "\nRegistered MCP server with Claude Code: kelto \u2192 " +
                                 rig.program.string() + " mcp\n\n" + nextLine);
    EXPECT_FALSE(fs::exists(rig.installedSkill() / "mine.md"));
    // These are the remove and the add of the second run; the skill-only run before it contributes
    // none.
    EXPECT_EQ(rig.claudeStubs.calls("claude").size(), 2u);
}

TEST(SetupCommandTests, ARelativeProjectIsPrintedAbsoluteWithoutDotComponents) {
    SetupRig rig;
    const fs::path project = rig.folder / "MyApp";
    fs::create_directories(project / "sub");
    const WorkingFolderChange inProject(project);
    struct Case {
        std::string value;
        fs::path expected;
    };
    // A relative value is resolved against the working folder and loses its dots without keeping a
    // trailing slash: "./sub/." becomes <project>/sub. An absolute value comes out unchanged.
    for (const Case& test :
         {Case{".", project}, Case{"./sub/.", project / "sub"}, Case{project.string(), project}}) {
        CapturedStreams streams;
        SetupCommand{.project = test.value, .skillOnly = true}.run(rig.setup());
        EXPECT_EQ(streams.out(), "Installed skill: " +
                                     (test.expected / ".claude/skills/kelto-screenshots").string() +
                                     "\n")
            << test.value;
    }
}

TEST(SetupCommandTests, TheBuiltProgramInstallsTheSkillItShipsWith) {
    TemporaryFolder folder;
    fs::create_directories(folder / "home");
    fs::create_directories(folder / "project");
    const testing::ProgramRun run =
        testing::runProgram(testing::keltoProgram(),
                            {"setup", "--skill-only", "--project", (folder / "project").string()},
                            {.environment = {{"HOME", (folder / "home").string()}}});
    const fs::path installed = folder / "project/.claude/skills/kelto-screenshots";
    // Comparing the whole ProgramRun also holds the fields not named here to their defaults.
    EXPECT_EQ(run, (testing::ProgramRun{.standardOutput =
                                            "Installed skill: " + installed.string() + "\n"}));
    // Only the first two lines are compared, so the rest of the shipped skill can change without
    // breaking this test.
    std::ifstream skill(installed / "SKILL.md");
    std::string firstLines;
    std::getline(skill, firstLines);
    std::string name;
    std::getline(skill, name);
    EXPECT_EQ(firstLines + "\n" + name, "---\nname: kelto-screenshots");
    // With --project nothing may land in the home folder, which the program was given through
    // HOME.
    EXPECT_TRUE(fs::is_empty(folder / "home"));
}

}  // namespace
}  // namespace kelto::cli
