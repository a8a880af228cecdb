/*
 * Exercises AgentSetup against a throwaway installation: finding the program and its skill folder,
 * copying the skill, registering with the claude tool and linking the command line tool into a bin
 * folder. Installation supplies the paths and decides which folders count as writable. A test
 * arranges files and environment first and then calls setup(), which copies the environment as it
 * stands at that moment. Stub programs stand in for claude and record their calls, so the tests
 * can check exactly which arguments were passed.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Setup/AgentSetup.hpp"

#include "TestSupport/ExpectError.hpp"
#include "TestSupport/StubTools.hpp"
#include "TestSupport/TemporaryFolder.hpp"

namespace kelto {
namespace {

namespace fs = std::filesystem;
using testing::expectError;
using testing::StubReply;
using testing::StubRule;
using testing::StubTools;
using testing::TemporaryFolder;
using testing::WorkingFolderChange;
using testing::writeWholeFile;

// Makes the folder and its missing parents with mode 0755 whatever the umask,
// so that no folder of a test reads as writable by others by accident.
fs::path makeFolder(const fs::path& folder) {
    // Walks down from the root one component at a time. Only folders created here get their mode
    // set, since create_directory alone would be subject to the umask; folders that already exist
    // keep theirs.
    fs::path built;
    for (const fs::path& component : folder) {
        built /= component;
        if (!fs::exists(built)) {
            fs::create_directory(built);
            fs::permissions(built, fs::perms(0755));
        }
    }
    return folder;
}

void writeFile(const fs::path& path, const std::string& contents = "", unsigned mode = 0644) {
    makeFolder(path.parent_path());
    writeWholeFile(path, contents, mode);
}

std::string readFile(const fs::path& path) {
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// A program installed at <root>/app/bin/program with a home folder of its own
// and bin folders that are writable only when a test says so.
struct Installation {
    TemporaryFolder root;
    fs::path app = makeFolder(root / "app");
    fs::path executable = app / "bin/program";
    fs::path home = makeFolder(root / "home");
    std::set<fs::path> writable;
    AgentSetup::Environment environment{
        .executable = executable,
        .home = home,
        .claudeCandidates = AgentSetup::Environment::claudeCandidatesIn(home),
        .binFolderCandidates = {root / "opt/bin", root / "usr/bin", home / ".local/bin",
                                home / "bin"},
    };

    Installation() { writeFile(executable, "#!/bin/sh\n", 0755); }

    // Later changes to environment don't reach an AgentSetup made earlier, so tests call this
    // again after changing it. The writable set is different: the callback reads it through this,
    // so it is looked up at the time of the call, and the result must not outlive the
    // Installation.
    AgentSetup setup() {
        AgentSetup::Environment copy = environment;
        copy.isWritable = [this](const fs::path& folder) { return writable.count(folder) > 0; };
        return AgentSetup(copy);
    }

    // A skill folder with SKILL.md, and a second file.
    static void writeSkill(const fs::path& skills) {
        writeFile(skills / "kelto-screenshots/SKILL.md", "---\nname: kelto-screenshots\n---\n");
        writeFile(skills / "kelto-screenshots/notes/more.md", "more");
    }
};

// Each step puts something else beside the program and removes it where it would be in the way of
// the next. Until an executable regular file is there, the answer is the program itself with its
// link resolved.
TEST(AgentSetupTests, CliPathIsTheKeltoBesideTheProgramOnlyWhenThatIsAnExecutableFile) {
    Installation installation;
    // The program reached through a link: its own path is the link's target.
    const fs::path real = installation.root / "real/program";
    writeFile(real, "", 0755);
    fs::remove(installation.executable);
    fs::create_symlink(real, installation.executable);
    // The neighbour is looked for beside the link in app/bin, not beside the link's target in
    // real.
    const fs::path beside = installation.app / "bin/kelto";

    EXPECT_EQ(installation.setup().cliPath(), real.string()) << "nothing beside";
    writeFile(beside, "", 0644);
    EXPECT_EQ(installation.setup().cliPath(), real.string()) << "not executable";
    fs::remove(beside);
    makeFolder(beside);
    // A folder with mode 0755 has its execute bits set too, so a check of the permissions alone
    // would accept it.
    fs::permissions(beside, fs::perms(0755));
    EXPECT_EQ(installation.setup().cliPath(), real.string()) << "a folder";
    fs::remove(beside);
    writeFile(beside, "", 0755);
    EXPECT_EQ(installation.setup().cliPath(), beside.string());
}

TEST(AgentSetupTests, SkillsSourcePrefersTheResourcesBesideTheProgramsFolder) {
    Installation installation;
    Installation::writeSkill(installation.app / "Skills");  // fallback, at level 1
    EXPECT_EQ(installation.setup().skillsSource(), installation.app / "Skills");

    // This folder holds no SKILL.md, yet it wins over the complete skill in app/Skills: the
    // resources folder is preferred without a look inside the skill.
    makeFolder(installation.app / "Resources/Skills/kelto-screenshots");
    EXPECT_EQ(installation.setup().skillsSource(), installation.app / "Resources/Skills");
}

TEST(AgentSetupTests, SkillsSourceSearchesTheProgramsFolderAndItsSevenNearestParents) {
    struct Case {
        int levelsAbove;
        bool found;
    };
    for (const Case& test : {Case{0, true}, Case{7, true}, Case{8, false}}) {
        Installation installation;
        // The program lies in h, which is level 0. Seven steps up lead to a, the last folder
        // searched; eight lead to the installation's root, where the same skill is no longer
        // found.
        fs::path folder = installation.root / "a/b/c/d/e/f/g/h";
        installation.environment.executable = folder / "program";
        writeFile(installation.environment.executable, "", 0755);
        for (int level = 0; level < test.levelsAbove; ++level) {
            folder = folder.parent_path();
        }
        Installation::writeSkill(folder / "Skills");
        const std::optional<fs::path> expected =
            test.found ? std::optional(folder / "Skills") : std::nullopt;
        EXPECT_EQ(installation.setup().skillsSource(), expected) << test.levelsAbove;
    }
}

TEST(AgentSetupTests, SkillsSourceNeedsSkillMdAndStopsAtAFolderOthersMayWrite) {
    Installation incomplete;
    // The skill's folder lies right beside the program, so only the absence of SKILL.md can keep
    // it from being found.
    makeFolder(incomplete.app / "bin/Skills/kelto-screenshots");
    EXPECT_EQ(incomplete.setup().skillsSource(), std::nullopt);

    // A shared folder above the program, like /tmp: another user could have
    // put the skill there.
    Installation shared;
    Installation::writeSkill(shared.app / "Skills");
    // Mode 0777 lets others write to app. The skill in it is complete and only one level up, where
    // an earlier test finds it as long as the mode is 0755.
    fs::permissions(shared.app, fs::perms(0777));
    EXPECT_EQ(shared.setup().skillsSource(), std::nullopt);
}

TEST(AgentSetupTests, InstallSkillCopiesTheWholeSkillIntoAProjectOrTheHomeFolder) {
    Installation installation;
    Installation::writeSkill(installation.app / "Resources/Skills");
    const fs::path project = makeFolder(installation.root / "MyApp");
    const AgentSetup setup = installation.setup();

    EXPECT_FALSE(setup.isSkillInstalled(project));
    const fs::path installed = setup.installSkill(project);
    EXPECT_EQ(installed, project / ".claude/skills/kelto-screenshots");
    // The file in the notes subfolder shows that the copy is recursive and not limited to
    // SKILL.md.
    EXPECT_EQ(readFile(installed / "notes/more.md"), "more");
    EXPECT_TRUE(setup.isSkillInstalled(project));

    // Without a project the skill goes below the home folder, under the same relative path.
    EXPECT_EQ(setup.installSkill(std::nullopt),
              installation.home / ".claude/skills/kelto-screenshots");
    EXPECT_TRUE(setup.isSkillInstalled(std::nullopt));
}

TEST(AgentSetupTests, InstallSkillReplacesWhatIsThereWithoutFollowingALink) {
    Installation installation;
    Installation::writeSkill(installation.app / "Resources/Skills");
    const fs::path project = makeFolder(installation.root / "MyApp");
    const AgentSetup setup = installation.setup();

    const fs::path installed = setup.installSkill(project);
    // Installing again replaces the folder instead of merging into it, so a file that isn't part
    // of the bundled skill is gone afterwards.
    writeFile(installed / "mine.md", "added by hand");
    setup.installSkill(project);
    EXPECT_FALSE(fs::exists(installed / "mine.md"));

    // A destination that links elsewhere: the link goes, the folder stays.
    const fs::path elsewhere = makeFolder(installation.root / "elsewhere");
    writeFile(elsewhere / "keep.md", "keep");
    // The installed folder has to go first, since a link can't be created where something already
    // exists.
    fs::remove_all(installed);
    fs::create_directory_symlink(elsewhere, installed);
    setup.installSkill(project);
    EXPECT_FALSE(fs::is_symlink(installed));
    EXPECT_TRUE(fs::exists(installed / "SKILL.md"));
    EXPECT_EQ(readFile(elsewhere / "keep.md"), "keep");
}

TEST(AgentSetupTests, WithoutABundledSkillNothingIsInstalled) {
    Installation installation;
    const fs::path project = makeFolder(installation.root / "MyApp");
    expectError([&] { installation.setup().installSkill(project); },
                KeltoError::notFound("Couldn't find Kelto's bundled skill. Reinstall Kelto."));

    // An empty folder with the skill's name doesn't count as an installed skill.
    makeFolder(project / ".claude/skills/kelto-screenshots");
    EXPECT_FALSE(installation.setup().isSkillInstalled(project));
}

TEST(AgentSetupTests, ClaudeIsTakenFromTheFixedPlacesFirstThenAbsolutePathEntries) {
    Installation installation;
    const fs::path onPath = installation.root / "tools/claude";
    writeFile(onPath, "", 0755);
    // The empty entries around the real one must neither stop the search nor hide the absolute
    // folder between them.
    installation.environment.searchPath = "::" + onPath.parent_path().string() + ":";
    EXPECT_EQ(installation.setup().claudeCLI(), onPath);

    // The search path is unchanged and its claude still exists, so the result shows that the fixed
    // places come first.
    const fs::path fixed = installation.home / ".local/bin/claude";
    writeFile(fixed, "", 0755);
    EXPECT_EQ(installation.setup().claudeCLI(), fixed);
}

TEST(AgentSetupTests, AClaudeInTheCurrentFolderIsNeverRunThroughARelativePathEntry) {
    Installation installation;
    const fs::path repository = makeFolder(installation.root / "untrusted");
    writeFile(repository / "claude", "", 0755);
    writeFile(repository / "bin/claude", "", 0755);
    // All three entries, the dot, bin and the empty one at the end, stand for places relative to
    // the working folder. With the repository as working folder, the dot and bin lead to
    // executable files named claude, so only the refusal of relative entries explains that nothing
    // is found.
    installation.environment.searchPath = ".:bin:";
    const WorkingFolderChange inRepository(repository);
    const AgentSetup setup = installation.setup();
    EXPECT_EQ(setup.claudeCLI(), std::nullopt);
    EXPECT_FALSE(setup.isMCPRegistered());
    // Without claude, registering fails with a message that holds the full command to run by hand.
    expectError([&] { setup.registerMCP(); },
                KeltoError::notFound("Claude Code isn't installed. Install it, or run: claude "
                                     "mcp add kelto --scope user -- " +
                                     installation.executable.string() + " mcp"));
}

TEST(AgentSetupTests, TheRegistrationIsReadFromTheWordCommandInTheAnswerOfGet) {
    struct Case {
        StubReply reply;
        bool registered;
    };
    // The match depends on case: Command with a capital counts, the same line with command
    // doesn't. A failing exit code with an error text means not registered, and isMCPRegistered
    // returns false rather than throwing.
    const std::vector<Case> cases = {
        {{.standardOutput = "kelto:\n  Scope: User\n  Command: /opt/kelto mcp\n"}, true},
        {{.standardOutput = "kelto:\n  command: /opt/kelto mcp\n"}, false},
        {{.standardError = "No MCP server found with name: kelto", .exitCode = 1}, false},
    };
    for (const Case& test : cases) {
        Installation installation;
        // The stub lies in one of the fixed places below home, so claudeCLI finds it without any
        // search path.
        StubTools stubs(makeFolder(installation.home / ".local/bin"));
        stubs.write("claude", {{{"mcp", "get", "kelto"}, {test.reply}}});
        EXPECT_EQ(installation.setup().isMCPRegistered(), test.registered)
            << test.reply.standardOutput;
        EXPECT_EQ(stubs.calls("claude"), (StubTools::Calls{{"mcp", "get", "kelto"}}));
    }
}

TEST(AgentSetupTests, RegisterRemovesAnyEarlierServerThenAddsThisProgramAsOneArgument) {
    Installation installation;
    // A path with a space and a quote reaches claude as one argument.
    const fs::path program = installation.root / "My Apps/it's/kelto";
    writeFile(program, "", 0755);
    installation.environment.executable = program;
    StubTools stubs(makeFolder(installation.home / ".claude/local"));
    const std::vector<std::string> add = {"mcp",  "add", "kelto",          "--scope",
                                          "user", "--",  program.string(), "mcp"};
    // The remove call fails because there is nothing to remove, and registration must carry on
    // regardless. The two replies to add are used in turn: the first registerMCP succeeds, the
    // second gets the error, whose text ends up in the exception.
    stubs.write("claude", {{{"mcp", "remove", "kelto", "--scope", "user"},
                            {{.standardError = "No MCP server found", .exitCode = 1}}},
                           {add,
                            {{.standardOutput = "Added stdio MCP server kelto"},
                             {.standardError = "config is read-only", .exitCode = 1}}}});
    const AgentSetup setup = installation.setup();

    setup.registerMCP();
    // Checked before the second registration, which would add calls of its own. The program's path
    // arrives as a single argument without quotes, because no shell reads it.
    EXPECT_EQ(stubs.calls("claude"),
              (StubTools::Calls{{"mcp", "remove", "kelto", "--scope", "user"}, add}));
    expectError([&] { setup.registerMCP(); },
                KeltoError::io("mcp add kelto failed: config is read-only"));
    // This text is meant for a shell, so here the path is quoted. The quote in it's is written by
    // closing the quoted part, adding an escaped quote and opening a new part.
    EXPECT_EQ(setup.mcpCommand(), "claude mcp add kelto --scope user -- '" +
                                      installation.root.path().string() +
                                      "/My Apps/it'\\''s/kelto' mcp");
}

TEST(AgentSetupTests, ShellWordQuotesOnlyWhatAShellWouldReadOtherwise) {
    // Letters, digits and the punctuation in the second case pass unchanged. A space, a quote, a
    // dollar sign, parentheses, a semicolon or a letter outside ASCII puts the whole word in
    // single quotes, within which a shell expands nothing.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/opt/kelto/bin/kelto", "/opt/kelto/bin/kelto"},
        {"/home/me@work/a+b=c,d:e%f_g-h.i/kelto", "/home/me@work/a+b=c,d:e%f_g-h.i/kelto"},
        {"/home/a b/kelto", "'/home/a b/kelto'"},
        {"/home/it's/kelto", "'/home/it'\\''s/kelto'"},
        {"/home/$(reboot)/kelto", "'/home/$(reboot)/kelto'"},
        {"/home/a;rm -rf ~/kelto", "'/home/a;rm -rf ~/kelto'"},
        {"/home/ünï/kelto", "'/home/ünï/kelto'"},
        {"", "''"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(AgentSetup::shellWord(text), expected) << text;
    }
}

TEST(AgentSetupTests, TheCommandLineToolIsLinkedIntoTheFirstWritableFolderOnPathFirst) {
    Installation installation;
    const auto& candidates = installation.environment.binFolderCandidates;
    for (const fs::path& folder : candidates) {
        makeFolder(folder);
    }
    // The first candidate is writable but not on PATH; the second is both.
    installation.writable = {candidates[0], candidates[1], candidates[3]};
    installation.environment.searchPath =
        candidates[3].string() + ":" + candidates[1].string() + ":" + candidates[2].string();
    EXPECT_EQ(installation.setup().installCommandLineTool(), (candidates[1] / "kelto").string());
    // No kelto lies beside the program in app/bin, so the link points to the program itself.
    EXPECT_EQ(fs::read_symlink(candidates[1] / "kelto"), installation.executable);

    // Nothing writable on PATH ("/" at the end is another text): the first
    // writable one.
    installation.environment.searchPath = candidates[1].string() + "/";
    installation.writable = {candidates[2], candidates[3]};
    EXPECT_EQ(installation.setup().installCommandLineTool(), (candidates[2] / "kelto").string());
}

TEST(AgentSetupTests, WithoutAWritableBinFolderTheMessageShowsTheLinkToMake) {
    Installation installation;
    // The writable set stays empty, so every candidate is refused. The space in the path shows
    // that the suggested command is quoted for a shell.
    const fs::path program = installation.root / "a b/kelto";
    writeFile(program, "", 0755);
    installation.environment.executable = program;
    expectError([&] { installation.setup().installCommandLineTool(); },
                KeltoError::io("No writable bin folder found. Link it yourself: ln -s '" +
                               program.string() + "' /usr/local/bin/kelto"));
}

TEST(AgentSetupTests, OnlyALinkIsReplacedByTheCommandLineTool) {
    Installation installation;
    const fs::path folder = makeFolder(installation.environment.binFolderCandidates[0]);
    installation.writable = {folder};
    const fs::path link = folder / "kelto";

    // fs::exists follows links and says no for a dangling one, so the old link has to be
    // recognised as a link before it can be replaced.
    fs::create_symlink(installation.root / "old/kelto", link);  // dangling
    EXPECT_EQ(installation.setup().installCommandLineTool(), link.string());
    EXPECT_EQ(fs::read_symlink(link), installation.executable);
    fs::remove(link);
    // A link to a folder must itself be replaced. If it were followed, the new link would land
    // inside app/bin and this one would stay.
    fs::create_symlink(installation.app / "bin", link);  // to a folder
    installation.setup().installCommandLineTool();
    EXPECT_EQ(fs::read_symlink(link), installation.executable);
    EXPECT_TRUE(fs::is_directory(installation.app / "bin"));

    // Another program's file, or a folder: left as they are.
    for (const bool isFolder : {false, true}) {
        // On the first turn link still points to app/bin. remove_all deletes only the link and
        // doesn't follow it, so the program's folder survives.
        fs::remove_all(link);
        if (isFolder) {
            makeFolder(link);
        } else {
            writeFile(link, "another program", 0755);
        }
        const std::string path = link.string();
        expectError([&] { installation.setup().installCommandLineTool(); },
                    KeltoError::io(path +
                                   " exists and isn't a link. Remove it, or link it yourself: "
                                   "ln -s " +
                                   installation.executable.string() + " " + path));
        // The refusal must come before anything is changed: the entry keeps its kind, and a file
        // keeps its contents.
        EXPECT_FALSE(fs::is_symlink(link));
        EXPECT_EQ(fs::is_directory(link), isFolder);
        if (!isFolder) {
            EXPECT_EQ(readFile(link), "another program");
        }
    }
    // The last turn leaves a folder at link, so the iterator has an entry to read.
    EXPECT_EQ(fs::directory_iterator(folder)->path(), link) << "no temporary link left";
}

}  // namespace
}  // namespace kelto
