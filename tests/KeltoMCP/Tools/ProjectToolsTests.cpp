/*
 * Calls the tools that create, read and update a project package through ToolBench and checks the
 * reply, the project read back from disk and the folders left behind. Each bench supplies a
 * working folder and a home, and tests that expect a note about git first make sure that folder is
 * outside any repository. Refusals are checked from two sides: the message, and that an existing
 * project.json keeps its stamp or a new package never appears. FileSizeLimit makes a write fail
 * midway, to show what a failed create takes back.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "KeltoKit/Lint/Linter.hpp"
#include "KeltoKit/Platform/Process/Shell.hpp"

#include "KeltoMCP/Tools/ProjectTools.hpp"
#include "KeltoMCP/Tools/ToolFixtures.hpp"
#include "TestSupport/FileContents.hpp"
#include "TestSupport/FillShapes.hpp"

namespace kelto {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::HasSubstr;
using testing::issueCodes;
using testing::issuesOf;
using testing::loaded;
using ::testing::Not;
using testing::projectWith;
using testing::slideWith;
using testing::stamp;
using testing::textOf;
using testing::ToolBench;

// These are single objects built before main runs. The tables of cases below refer to them by
// reference or pointer and tell them apart by address, so they must not be copied there.
const mcp::KeltoTool create = mcp::projectCreateTool();
const mcp::KeltoTool get = mcp::projectGetTool();
const mcp::KeltoTool update = mcp::projectUpdateTool();

void touch(const fs::path& file) {
    // Missing parents are made as well, so a test can name a deep path in one go.
    fs::create_directories(file.parent_path());
    // The stream is a temporary, so the file is written and closed by the end of the statement. A
    // later test relies on the content being exactly "x".
    std::ofstream(file) << "x";
}

std::string openNote(const fs::path& root) {
    // The path is put between the quotes unescaped, so this expected text fits only folders
    // without a quote, dollar sign, backtick or backslash in their names.
    return " Open it in Kelto so the user can watch every change: kelto-editor \"" + root.string() +
           "\". Then add slides with slide_upsert.";
}

// The working folder of a bench must lie outside any repository, or the
// notes about repositories cannot be told apart.
void expectOutsideRepositories(const ToolBench& bench) {
    // The ASSERT macros need a function that returns void. A failure ends only this helper: the
    // calling test is marked as failed but runs on.
    ASSERT_EQ(mcp::ProjectTools::repository(bench.working() / "x.kelto"), std::nullopt)
        << "the temporary folder lies inside a git repository";
}

TEST(ProjectCreate, MakesThePackageWithDefaultsAndNoEmptySetIssue) {
    ToolBench bench;
    expectOutsideRepositories(bench);
    // The folder "store" doesn't exist yet, so create has to make the parents of the package too.
    const fs::path root = bench.working() / "store/MyApp.kelto";
    const auto items = bench.call(create, {{"project", root.string()}, {"app_name", "MyApp"}});

    EXPECT_EQ(textOf(items.at(0)),
              "Created " + root.string() +
                  ". It isn't inside a git repository; if that's not the app's repo, delete it and "
                  "create it there with an absolute path." +
                  openNote(root));
    // A new package has no slides, which the linter reports as slides.empty. Create leaves that
    // finding out, since the reply already says to add slides next.
    EXPECT_THAT(issueCodes(issuesOf(items)), Not(::testing::Contains("slides.empty")));
    // The defaults are read back from disk, not taken from the reply, so they are known to have
    // been stored.
    const Project stored = loaded(root);
    EXPECT_EQ(stored.appName, "MyApp");
    EXPECT_EQ(stored.locales, std::vector<std::string>{"en-US"});
    EXPECT_EQ(stored.targets, std::vector<std::string>{"ios.iphone-6.9"});
    EXPECT_EQ(stored.theme, Theme::kelto());
    for (const char* folder : {"captures", "renders", "exports"}) {
        EXPECT_TRUE(fs::is_directory(root / folder)) << folder;
    }
}

TEST(ProjectCreate, TheExtensionIsKeltoInAnyCaseAfterTrailingSlashes) {
    ToolBench bench;
    // The loop covers upper case, mixed case and one or two trailing slashes, which mustn't hide
    // the extension from the check.
    for (const std::string name : {"MyApp.KELTO", "Other.kelto/", "Third.Kelto//"}) {
        SCOPED_TRACE(name);
        const fs::path path = bench.working() / name;
        bench.call(create, {{"project", path.string()}, {"app_name", "MyApp"}});
        // The file is looked for under the name as it was sent, so the package keeps its own
        // spelling of the extension.
        EXPECT_TRUE(fs::exists(fs::path(path.string()) / "project.json"));
    }
    // These have no extension, a further one behind .kelto, the bare word without a dot, and no
    // name at all. All of them get the same message.
    for (const std::string path : {"MyApp", "/abs/MyApp.kelto.bak", "/abs/kelto", "/"}) {
        SCOPED_TRACE(path);
        const testing::ToolFailure failure =
            bench.failure(create, {{"project", path}, {"app_name", "MyApp"}});
        EXPECT_EQ(failure.message,
                  "project must be a .kelto package path inside the app's repo, e.g. "
                  "<repo>/store/MyApp.kelto.");
    }
    // "MyApp" is the relative path among the refused ones, so it is the one that could have landed
    // in the bench's working folder.
    EXPECT_FALSE(fs::exists(bench.working() / "MyApp"));
}

TEST(ProjectCreate, ARelativePathNeedsAWorkingFolderOtherThanRoot) {
    // This bench stands for a server whose working directory is the root folder, where a relative
    // path is refused.
    ToolBench atRoot("/");
    EXPECT_EQ(
        atRoot.failure(create, {{"project", "store/MyApp.kelto"}, {"app_name", "MyApp"}}).message,
        "Pass an absolute path, e.g. <repo>/store/MyApp.kelto: this server's working "
        "directory is /, so a relative path wouldn't land in the app's repo.");

    // The same relative path is accepted here. The reply then names the folder it was resolved
    // against, so that a wrong one can be noticed.
    ToolBench bench;
    expectOutsideRepositories(bench);
    const auto items =
        bench.call(create, {{"project", "store/MyApp.kelto"}, {"app_name", "MyApp"}});
    const fs::path root = bench.working() / "store/MyApp.kelto";
    EXPECT_TRUE(fs::exists(root / "project.json"));
    EXPECT_THAT(textOf(items.at(0)),
                HasSubstr("It isn't inside a git repository (the relative path resolved against " +
                          bench.working().string() + "); if that's not the app's repo"));
}

TEST(ProjectCreate, AHomePathCountsAsAbsolute) {
    // The working directory is the root folder again, so this call succeeds only if the tilde is
    // expanded before the check for relative paths.
    ToolBench atRoot("/");
    const auto items = atRoot.call(create, {{"project", "~/x.kelto"}, {"app_name", "X"}});
    const fs::path root = atRoot.home() / "home/x.kelto";
    EXPECT_TRUE(fs::exists(root / "project.json"));
    EXPECT_THAT(textOf(items.at(0)), ::testing::StartsWith("Created " + root.string() + "."));
    // The path was resolved against the home and not the working folder, so the clause about
    // relative paths must be missing.
    EXPECT_THAT(textOf(items.at(0)), Not(HasSubstr("relative path")));
}

TEST(ProjectCreate, AGitEntryInAnAncestorBelowRootMeansNoNote) {
    struct Case {
        std::string name;
        fs::path gitEntry;  // relative to the working folder
        bool folder;
    };
    // Git uses a plain .git file in linked worktrees and submodules, so a file has to count as
    // much as a folder. The package is app/store/MyApp.kelto: the first case is found in app, the
    // second one level higher.
    const std::vector<Case> cases = {
        {"a file in the parent", "app/.git", false},
        {"a folder two levels up", ".git", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a bench of its own. The app/.git of the first case would otherwise be
        // nearer and hide the entry of the second.
        ToolBench bench;
        expectOutsideRepositories(bench);
        const fs::path entry = bench.working() / c.gitEntry;
        if (c.folder) {
            fs::create_directories(entry);
        } else {
            touch(entry);
        }
        const fs::path root = bench.working() / "app/store/MyApp.kelto";
        const auto items = bench.call(create, {{"project", root.string()}, {"app_name", "MyApp"}});
        // The whole text is compared, so between the path and the hint about the editor there is
        // no word about git.
        EXPECT_EQ(textOf(items.at(0)), "Created " + root.string() + "." + openNote(root));
        // The repository is the folder that holds the entry, not the entry itself.
        EXPECT_EQ(mcp::ProjectTools::repository(root), entry.parent_path());
    }
}

TEST(ProjectCreate, ARepositoryIsFoundThroughLinksButNotByADanglingOne) {
    ToolBench bench;
    expectOutsideRepositories(bench);
    // None of the packages asked about here exists. The search goes by the path and looks at the
    // folders above it.
    fs::create_directories(bench.working() / "real-git");
    fs::create_directories(bench.working() / "linked/store");
    fs::create_symlink(bench.working() / "real-git", bench.working() / "linked/.git");
    EXPECT_EQ(mcp::ProjectTools::repository(bench.working() / "linked/store/A.kelto"),
              bench.working() / "linked");

    fs::create_directories(bench.working() / "dangling/store");
    // The link is there but leads nowhere. Following links, as the case above needs, makes this
    // one count as absent.
    fs::create_symlink(bench.working() / "nothing", bench.working() / "dangling/.git");
    EXPECT_EQ(mcp::ProjectTools::repository(bench.working() / "dangling/store/A.kelto"),
              std::nullopt);
    // The only folder above this package is the root, and no repository is reported for it.
    EXPECT_EQ(mcp::ProjectTools::repository("/A.kelto"), std::nullopt);
}

TEST(ProjectCreate, TheEditorCommandKeepsAnyFolderNameOneShellWord) {
    ToolBench bench;
    // The name holds the four characters that keep a meaning between double quotes in a shell: the
    // quote, the dollar sign, the backtick and the backslash. The spaces would split it if the
    // quotes were missing.
    const fs::path root = bench.working() / "a \"quoted\" $HOME `date` back\\slash.kelto";
    const auto items = bench.call(create, {{"project", root.string()}, {"app_name", "A"}});
    const std::string text = textOf(items.at(0));

    const std::string prefix = "kelto-editor ";
    const std::size_t start = text.find(prefix) + prefix.size();
    // The word ends at the full stop before "Then add slides". The search for it runs from the end
    // of the reply, so the full stop in .kelto doesn't cut the word short.
    const std::string word = text.substr(start, text.rfind(". Then add slides") - start);
    EXPECT_EQ(word, "\"" + bench.working().string() +
                        "/a \\\"quoted\\\" \\$HOME \\`date\\` back\\\\slash.kelto\"");
    // A real shell has the last say: printf repeats its argument without a newline, so the output
    // equals the path only if nothing was expanded or split.
    EXPECT_EQ(Shell::run("/bin/sh", {"-c", "printf %s " + word}, 600), root.string());
}

TEST(ProjectCreate, LocalesAreCheckedBeforeAnythingIsMadeAndTargetsStoredAsSent) {
    ToolBench bench;
    const fs::path refused = bench.working() / "Refused.kelto";
    // The bad locale comes second, after one that would do, so the list is checked as a whole
    // before the folder is made.
    const testing::ToolFailure failure = bench.failure(
        create, {{"project", refused.string()}, {"app_name", "A"}, {"locales", {"en-US", ".x"}}});
    EXPECT_THAT(failure.message, HasSubstr("Locale"));
    EXPECT_FALSE(fs::exists(refused));

    const fs::path empty = bench.working() / "Empty.kelto";
    // An empty list counts as not sent, so the default language is stored and not an empty list.
    bench.call(create,
               {{"project", empty.string()}, {"app_name", "A"}, {"locales", json::array()}});
    EXPECT_EQ(loaded(empty).locales, std::vector<std::string>{"en-US"});

    const fs::path chosen = bench.working() / "Chosen.kelto";
    // The order of the languages is kept, with de-DE staying first. An unknown target isn't
    // refused: it is stored, and the reply reports it as target.unknown.
    const auto items = bench.call(create, {{"project", chosen.string()},
                                           {"app_name", "A"},
                                           {"locales", {"de-DE", "en-US"}},
                                           {"targets", {"play.phone", "xx.unknown"}}});
    const Project stored = loaded(chosen);
    EXPECT_EQ(stored.locales, (std::vector<std::string>{"de-DE", "en-US"}));
    EXPECT_EQ(stored.targets, (std::vector<std::string>{"play.phone", "xx.unknown"}));
    const std::vector<std::string> codes = issueCodes(issuesOf(items));
    EXPECT_THAT(codes, ::testing::Contains("target.unknown"));
    EXPECT_THAT(codes, Not(::testing::Contains("slides.empty")));
}

TEST(ProjectCreate, AThemeThatDoesNotDecodeIsRefused) {
    ToolBench bench;
    const fs::path root = bench.working() / "A.kelto";
    // The message begins with the name of the tool, which tells it apart from the same refusal by
    // project_update.
    const testing::ToolFailure failure = bench.failure(
        create, {{"project", root.string()}, {"app_name", "A"}, {"theme", {{"accent", 3}}}});
    EXPECT_THAT(failure.message, ::testing::StartsWith("project_create: theme is invalid: "));
    EXPECT_FALSE(fs::exists(root));
}

// A create that fails leaves the folder as it found it: the empty folders it
// made go, what was there stays, links and what they lead to included.
TEST(ProjectCreate, AFailedCreateTakesBackOnlyTheFoldersItMade) {
    ToolBench bench;
    const fs::path root = bench.working() / "A.kelto";
    const fs::path outsideIgnore = bench.working() / "repository.gitignore";
    // This file lies outside the package and is reached only through the link made below, so a
    // create that wrote through the link would change it.
    touch(outsideIgnore);
    // Two of the folders a package needs are already there and "renders" isn't, so the create has
    // one folder of its own to take back.
    fs::create_directories(root / "exports");
    fs::create_directories(root / "captures/en-US");
    fs::create_symlink(outsideIgnore, root / ".gitignore");

    const testing::ToolFailure failure =
        bench.failure(create, {{"project", root.string()}, {"app_name", "A"}});
    // The failure comes from the .gitignore, which is a link here.
    EXPECT_THAT(failure.message, HasSubstr(".gitignore"));
    // The listing takes in everything under the package. Neither "renders" nor project.json may be
    // in it afterwards.
    std::vector<std::string> left;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        left.push_back(entry.path().lexically_relative(root).string());
    }
    std::ranges::sort(left);
    EXPECT_EQ(left,
              (std::vector<std::string>{".gitignore", "captures", "captures/en-US", "exports"}));
    // is_symlink looks at the link itself, so this would fail if the link had been replaced by a
    // plain file with the same content.
    EXPECT_TRUE(fs::is_symlink(root / ".gitignore"));
    EXPECT_EQ(testing::contents(outsideIgnore), "x");
}

// Writes that reach `bytes` fail as on a full disk (EFBIG) while it lives.
// The signal the kernel sends with such a write is ignored, so that the
// write fails as a checked write does instead of ending the process.
class FileSizeLimit {
public:
    // The signal is ignored in the initializer, before the body lowers the limit. In the other
    // order, a write in between could end the process.
    explicit FileSizeLimit(rlim_t bytes) : previous_(signal(SIGXFSZ, SIG_IGN)) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        // Starting from the saved values keeps the hard limit as it is. Only the soft limit goes
        // down, and a process without privileges may raise that again up to the hard one.
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        // The limit holds for the whole process and not just this thread, so an object of this
        // class should live only around the call that is meant to fail.
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        // The steps are undone in reverse: the limit goes back up first, and only then does the
        // signal get its old handler back.
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, previous_);
    }
    // A copy would restore the limit and the handler a second time when it is destroyed, perhaps
    // while another object still needs them lowered.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    // Holds both the soft and the hard limit from before, so the destructor puts back what was
    // there and not some assumed default.
    rlimit saved_{};
    sighandler_t previous_;
};

// Every entry beneath the folder, relative and sorted; none when it is gone.
std::vector<std::string> entriesBeneath(const fs::path& folder) {
    std::vector<std::string> entries;
    // A create that is taken back may leave no folder at all, and the iterator would throw for it.
    // An empty list then compares equal to a case that expects nothing.
    if (!fs::exists(folder)) {
        return entries;
    }
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        entries.push_back(entry.path().lexically_relative(folder).string());
    }
    std::ranges::sort(entries);
    return entries;
}

// A create that fails after it has made the package folder (the disk full
// as project.json is written) takes back everything it made: the package
// folder, the parents it made, the folders inside and the .gitignore; and
// nothing that was there before, a user's .gitignore keeping its bytes.
TEST(ProjectCreate, ACreateThatFailsTakesBackEverythingItMadeAndNothingElse) {
    // Each case is a folder before the call and the same folder after it. The list "after" spells
    // out the parents too: "store/" before becomes "store", and a file three levels down brings
    // its folders along.
    struct Case {
        std::string name;
        std::vector<std::string> before;  // under the case's folder; "/" ends a folder
        std::vector<std::string> after;
    };
    const std::vector<Case> cases = {
        {"nothing there", {}, {}},
        {"the parents there", {"store/"}, {"store"}},
        {"an empty package folder", {"store/App.kelto/"}, {"store", "store/App.kelto"}},
        {"a .gitignore of the user's",
         {"store/App.kelto/.gitignore"},
         {"store", "store/App.kelto", "store/App.kelto/.gitignore"}},
        {"a capture and an export",
         {"store/App.kelto/captures/en-US/today.png", "store/App.kelto/exports/"},
         {"store", "store/App.kelto", "store/App.kelto/captures", "store/App.kelto/captures/en-US",
          "store/App.kelto/captures/en-US/today.png", "store/App.kelto/exports"}},
    };
    ToolBench bench;
    // The text has no newline at its end, so a line added after it and not taken back cleanly
    // would show in the comparison. At 18 bytes it is well below the limit set further down.
    const std::string userIgnore = "node_modules\n*.log";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case works in a folder named after it, so one bench is enough and leftovers can't
        // mix.
        const fs::path folder = bench.working() / c.name;
        for (const std::string& entry : c.before) {
            // The slash at the end decides whether the entry becomes a folder or a file, and a
            // file gets the user's text as its content.
            if (entry.ends_with('/')) {
                fs::create_directories(folder / entry);
            } else {
                fs::create_directories((folder / entry).parent_path());
                std::ofstream(folder / entry) << userIgnore;
            }
        }
        const fs::path root = folder / "store/App.kelto";
        // If the create succeeds against expectation, this text stays and the check for
        // project.json fails with something readable.
        std::string failure = "(no error)";
        {
            // Room for the .gitignore, not for project.json.
            const FileSizeLimit fullDisk(100);
            // Only a system_error is expected, the kind that carries the reason for the failed
            // write. Any other exception leaves the loop and fails the test.
            try {
                bench.call(create, {{"project", root.string()}, {"app_name", "App"}});
            } catch (const std::system_error& error) {
                failure = error.what();
            }
        }
        EXPECT_THAT(failure, HasSubstr("project.json"));
        // Comparing the full listing catches both mistakes: something the create made and left
        // behind, and something of the user's that it removed.
        EXPECT_EQ(entriesBeneath(folder), c.after);
        // A file exists here only in the case that started with one. In the others, the listing
        // above has already shown that none is left.
        if (fs::exists(root / ".gitignore")) {
            EXPECT_EQ(testing::contents(root / ".gitignore"), userIgnore);
        }
    }
    // With room on the disk again, the same call makes the package.
    bench.call(create, {{"project", (bench.working() / "nothing there/store/App.kelto").string()},
                        {"app_name", "App"}});
    EXPECT_EQ(loaded(bench.working() / "nothing there/store/App.kelto").appName, "App");
}

TEST(ProjectCreate, OfTwoCreationsOfOnePackageOneWins) {
    ToolBench bench;
    const fs::path root = bench.working() / "Race.kelto";
    // The vector has its full size before the first thread starts and never grows, so the
    // references stay valid. Each thread writes only its own element, which needs no lock.
    std::vector<std::string> outcomes(4);
    std::vector<std::thread> threads;
    for (std::string& outcome : outcomes) {
        threads.emplace_back([&bench, &root, &outcome] {
            try {
                bench.call(create, {{"project", root.string()}, {"app_name", "Race"}});
                outcome = "created";
            } catch (const KeltoError& error) {
                outcome = error.what();
            }
        });
    }
    // The outcomes may be read only after every thread has been joined.
    for (std::thread& thread : threads) {
        thread.join();
    }
    const std::string exists = "A project already exists at " + root.string() + ".";
    // Which thread wins is open, so the order isn't checked. The three others must all hear that
    // the project exists, and none may fail on a package that is only half made.
    EXPECT_THAT(outcomes, ::testing::UnorderedElementsAre("created", exists, exists, exists));
}

TEST(ProjectGet, ListsCapturesAndAssetsBesideTheProject) {
    ToolBench bench;
    const Project project = projectWith({slideWith("today")});
    const fs::path root = bench.makePackage(project);
    // Three of the captures count: two levels of folders and an extension in capitals are fine.
    // The film, the hidden file and the picture whose name isn't valid UTF-8 are left out, the
    // last because JSON text can't carry such a name.
    for (const char* file :
         {"captures/en-US/today.png", "captures/en-US/deeper/list.JPG", "captures/de-DE/today.jpeg",
          "captures/en-US/clip.mov", "captures/en-US/.DS_Store", "captures/en-US/\xff.png",
          "assets/logo.svg", "assets/.hidden", "assets/frames/phone.png"}) {
        touch(root / file);
    }
    // A folder named like a picture shows that the extension alone isn't enough.
    fs::create_directories(root / "captures/folder.png");
    // A link back up would walk in circles if links to folders were followed.
    fs::create_directory_symlink(root / "captures", root / "captures/en-US/loop");

    const std::string text = textOf(bench.call(get, {{"project", root.string()}}).at(0));
    // The reply is indented by two spaces and its keys are sorted, which puts "assets" first.
    EXPECT_THAT(text, ::testing::StartsWith("{\n  \"assets\": ["));
    const json result = json::parse(text);
    // Captures are sorted and given relative to the captures folder, so each path starts with its
    // locale.
    EXPECT_EQ(result["captures"],
              (json{"de-DE/today.jpeg", "en-US/deeper/list.JPG", "en-US/today.png"}));
    // Assets are given relative to the package and go one level deep: the folder "frames" is
    // listed, the picture inside it isn't, and neither is the hidden file.
    EXPECT_EQ(result["assets"], (json{"assets/frames", "assets/logo.svg"}));
    EXPECT_EQ(result["root"], root.string());
    EXPECT_EQ(result["project"], encodeJSON(project));
}

TEST(ProjectGet, CapturesAreRelativeWhenThePackageIsReachedThroughALink) {
    ToolBench bench;
    const fs::path root = bench.makePackage(projectWith({}));
    touch(root / "captures/en-US/today.png");
    // The link leads to the folder it lies in, so the package has two spellings. Taking one for
    // the walk and the other for the base would put link names or ".." into the result.
    fs::create_symlink(bench.working(), bench.working() / "via-link");
    EXPECT_EQ(mcp::ProjectTools::captures(bench.working() / "via-link/App.kelto/captures"),
              std::vector<std::string>{"en-US/today.png"});
}

TEST(ProjectGet, MissingFoldersListNothingAndAMissingPackageIsNamed) {
    ToolBench bench;
    const fs::path root = bench.makePackage(projectWith({}));
    // The captures folder is gone, not just empty. The reply must still hold an empty list, so
    // that a reader needn't check for a missing field.
    fs::remove_all(root / "captures");
    const json result = json::parse(textOf(bench.call(get, {{"project", root.string()}}).at(0)));
    EXPECT_EQ(result["captures"], json::array());
    EXPECT_EQ(result["assets"], json::array());

    const fs::path missing = bench.working() / "Missing.kelto";
    const testing::ToolFailure failure = bench.failure(get, {{"project", missing.string()}});
    // The kind is notFound and not invalid, and the message names the path and the tool that makes
    // a package.
    EXPECT_EQ(failure.kind, KeltoError::Kind::notFound);
    EXPECT_EQ(failure.message,
              "No project at " + missing.string() + ". Create one with project_create.");
}

TEST(ProjectUpdate, NothingToChangeWritesNothingAndStillAnswers) {
    ToolBench bench;
    const Project project = projectWith({slideWith("today")});
    const fs::path root = bench.makePackage(project);
    // The stamp is taken before both calls and compared after each, so writing the same content
    // again would be noticed as well.
    const testing::FileStamp before = stamp(root / "project.json");

    // The two calls differ only in an app_name of null, which has to count the same as one that
    // wasn't sent.
    for (const json& arguments : {json{{"project", root.string()}},
                                  json{{"project", root.string()}, {"app_name", nullptr}}}) {
        SCOPED_TRACE(arguments.dump());
        const auto items = bench.call(update, arguments);
        EXPECT_EQ(textOf(items.at(0)), "Saved.");
        // The findings are those of the stored project, so an update without changes can serve as
        // a check.
        EXPECT_EQ(issuesOf(items), Linter::lint(project));
        EXPECT_EQ(stamp(root / "project.json"), before);
    }
}

TEST(ProjectUpdate, OnlyTheFieldsSentChange) {
    ToolBench bench;
    const fs::path root = bench.makePackage(projectWith({slideWith("today")}));
    // Two fields are really changed. The empty list of targets is sent along to show that it
    // doesn't clear the ones stored.
    bench.call(update, {{"project", root.string()},
                        {"app_name", "Jobs Pro"},
                        {"locales", {"de-DE", "en-US"}},
                        {"targets", json::array()}});
    // The expected project starts from the same fixture and takes over two values. Comparing it
    // whole proves that slides, theme and targets are as they were.
    Project expected = projectWith({slideWith("today")});
    expected.appName = "Jobs Pro";
    expected.locales = {"de-DE", "en-US"};
    EXPECT_EQ(loaded(root), expected);
}

// The end of the call in the activity log names what it changed, however
// the arguments read: a value already there, an empty list or a null
// changes nothing, and the log says so.
TEST(ProjectUpdate, TheLogNamesOnlyWhatChanged) {
    const Project project = projectWith({slideWith("today")});
    // Arguments go in without the project, which the loop adds for each case. The outcome is the
    // full sentence for the log.
    struct Case {
        json arguments;
        std::string outcome;
    };
    // What counts is the difference from the stored project, not which fields were sent: a new
    // locale beside the old name gives just "the languages". In the last case the devices come
    // before the name, so the wording has an order of its own.
    const std::vector<Case> cases = {
        {json::object(), "Changed nothing"},
        {{{"locales", json::array()}, {"targets", json::array()}}, "Changed nothing"},
        {{{"locales", project.locales}, {"app_name", nullptr}}, "Changed nothing"},
        {{{"app_name", project.appName}, {"targets", project.targets}}, "Changed nothing"},
        {{{"theme", encodeJSON(project.theme)}}, "Changed nothing"},
        {{{"locales", {"de-DE"}}, {"app_name", project.appName}}, "Changed the languages"},
        {{{"app_name", "Other"}, {"targets", {"play.phone"}}, {"locales", project.locales}},
         "Changed the devices, name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.dump());
        // Some cases change the project, so each one starts from a new package and compares
        // against the same fields.
        const testing::PackageBench package(project);
        json arguments = c.arguments;
        arguments["project"] = package.root().string();
        std::vector<std::string> outcomes;
        // The tool is called directly and not through the bench's own call, because the context
        // needs a callback that receives the summary.
        update.call(mcp::Arguments{.values = arguments.get<json::object_t>(), .tool = update.name},
                    package.bench().context().recordingOutcome(
                        [&outcomes](std::string summary) { outcomes.push_back(summary); }));
        // Comparing with a list of one also shows that the summary is recorded exactly once per
        // call.
        EXPECT_EQ(outcomes, std::vector<std::string>{c.outcome});
    }
}

// As project_update reports it: a member dropped unsaid would look applied.
TEST(ProjectCreate, AThemeFieldItDoesNotKnowIsReportedFirst) {
    ToolBench bench;
    // A complete theme with one extra member keeps every other finding about the theme out of the
    // way.
    json theme = encodeJSON(Theme::kelto());
    theme["textAlign"] = "left";
    const fs::path root = bench.working() / "App.kelto";
    const auto items =
        bench.call(create, {{"project", root.string()}, {"app_name", "A"}, {"theme", theme}});

    // Only the end is compared, since what comes before it depends on the path and the note about
    // repositories.
    EXPECT_THAT(textOf(items.at(0)),
                ::testing::EndsWith(". 1 field was ignored (schema.unknown): fix it first."));
    const std::vector<Issue> issues = issuesOf(items);
    ASSERT_FALSE(issues.empty());
    EXPECT_EQ(issues[0].code, "schema.unknown");
    EXPECT_THAT(issues[0].message, HasSubstr("textAlign"));
}

TEST(ProjectUpdate, AThemeFieldItDoesNotKnowIsReportedFirst) {
    ToolBench bench;
    const fs::path root = bench.makePackage(projectWith({slideWith("today")}));
    json theme = encodeJSON(Theme::kelto());
    // A valid change goes along with the unknown member. The last check shows that it was stored,
    // so an unknown member doesn't make the tool refuse the rest.
    theme["accent"] = "#FF0000";
    theme["textAlign"] = "left";
    const auto items = bench.call(update, {{"project", root.string()}, {"theme", theme}});

    EXPECT_EQ(textOf(items.at(0)), "Saved. 1 field was ignored (schema.unknown): fix it first.");
    const std::vector<Issue> issues = issuesOf(items);
    ASSERT_FALSE(issues.empty());
    EXPECT_EQ(issues[0].code, "schema.unknown");
    // The member belongs to the theme, so there is no slide to name.
    EXPECT_EQ(issues[0].slide, std::nullopt);
    EXPECT_THAT(issues[0].message, HasSubstr("textAlign"));
    EXPECT_EQ(loaded(root).theme.accent, RGBColor::fromHex("#FF0000"));
}

TEST(ProjectUpdate, ABadLocaleOrThemeWritesNothing) {
    ToolBench bench;
    const fs::path root = bench.makePackage(projectWith({slideWith("today")}));
    const testing::FileStamp before = stamp(root / "project.json");

    // The new name is fine by itself and sent together with a locale that holds a slash. If fields
    // were saved one by one, the name would already be in the file when the locale is refused.
    EXPECT_THAT(bench
                    .failure(update, {{"project", root.string()},
                                      {"app_name", "Changed"},
                                      {"locales", {"en-US", "a/b"}}})
                    .message,
                HasSubstr("Locale"));
    EXPECT_THAT(
        bench.failure(update, {{"project", root.string()}, {"theme", {{"accent", 3}}}}).message,
        ::testing::StartsWith("project_update: theme is invalid: "));
    // One comparison at the end covers both refusals.
    EXPECT_EQ(stamp(root / "project.json"), before);
}

std::string repeated(const std::string& text, std::size_t count) {
    // A std::string can repeat only a single byte by itself, while the caller needs a character of
    // several bytes repeated. A count of zero gives an empty string.
    std::string result;
    for (std::size_t index = 0; index < count; ++index) {
        result += text;
    }
    return result;
}

// A value the tool cannot use is refused naming it, before anything is
// made or written: passed over, it would answer as if it had been applied.
TEST(ProjectTools, AnArgumentOfTheWrongKindIsRefusedNamingItAndChangesNothing) {
    struct Case {
        // A reference and not a copy, since the loop compares its address with that of the update
        // tool to choose the package.
        const mcp::KeltoTool& tool;
        json arguments;
        std::string message;
    };
    // This ending is used when the value isn't a list at all. When it is a list with a wrong item,
    // the message gives the item's index, counted from 0.
    const std::string aList = "is invalid: a list of strings is needed.";
    // Braces matter in this table: two pairs around "id" make an object, three make a list that
    // holds one. For names, 129 letters break the limit of 128 characters at only 129 bytes, while
    // 86 characters of three bytes each stay within it but take 258 bytes, over the limit of 255.
    // A number as app_name is called missing by create and named by update.
    const std::vector<Case> cases = {
        {update,
         {{"app_name", 7}},
         "project_update: app_name is invalid: the number 7, not a string."},
        {update,
         {{"app_name", {"Jobs"}}},
         "project_update: app_name is invalid: a list, not a string."},
        {update, {{"locales", "de-DE"}}, "project_update: locales " + aList},
        {update, {{"targets", "play.phone"}}, "project_update: targets " + aList},
        {update, {{"targets", {{"id", "play.phone"}}}}, "project_update: targets " + aList},
        {update,
         {{"theme", "dark"}},
         "project_update: theme is invalid: the text dark, not an object."},
        // A list is taken whole or not at all: an item passed over would
        // answer "Saved." for languages never set.
        {update,
         {{"locales", {1, 2}}},
         "project_update: locales is invalid: locales[0] is the number 1, not a string."},
        {update,
         {{"locales", {"fr-FR", 5}}},
         "project_update: locales is invalid: locales[1] is the number 5, not a string."},
        {update,
         {{"targets", {"play.phone", nullptr}}},
         "project_update: targets is invalid: targets[1] is null, not a string."},
        {update,
         {{"app_name", ""}},
         "project_update: app_name is invalid: an app needs a name of at least one character."},
        {create,
         {{"app_name", "A"}, {"locales", {"de-DE", 3, "en-US"}}},
         "project_create: locales is invalid: locales[1] is the number 3, not a string."},
        {create,
         {{"app_name", "A"}, {"targets", {{{"id", "play.phone"}}}}},
         "project_create: targets is invalid: targets[0] is an object, not a string."},
        {create, {{"app_name", 7}}, "project_create: app_name is required."},
        {create, {{"app_name", "A"}, {"locales", "de-DE"}}, "project_create: locales " + aList},
        {create, {{"app_name", "A"}, {"targets", 3}}, "project_create: targets " + aList},
        {create,
         {{"app_name", "A"}, {"theme", 3}},
         "project_create: theme is invalid: the number 3, not an object."},
        // A name is held to an id's length, in characters and in bytes.
        {update,
         {{"app_name", std::string(200000, 'A')}},
         "project_update: app_name is invalid: a name may have at most 128 characters and 255 "
         "bytes; this one has 200000 characters in 200000 bytes: shorten it."},
        {create,
         {{"app_name", std::string(129, 'A')}},
         "project_create: app_name is invalid: a name may have at most 128 characters and 255 "
         "bytes; this one has 129 characters in 129 bytes: shorten it."},
        {create,
         {{"app_name", repeated("\u6F22", 86)}},
         "project_create: app_name is invalid: a name may have at most 128 characters and 255 "
         "bytes; this one has 86 characters in 258 bytes: shorten it."},
    };
    ToolBench bench;
    const fs::path existing = bench.makePackage(projectWith({slideWith("today")}));
    const testing::FileStamp before = stamp(existing / "project.json");
    // This package is never made beforehand. The create cases point at it, and it must still be
    // absent when they have all been refused.
    const fs::path fresh = bench.working() / "Fresh.kelto";
    for (const Case& test : cases) {
        SCOPED_TRACE(test.arguments.dump());
        json arguments = test.arguments;
        // Update cases need a package that exists, and create cases need one that doesn't, or they
        // would fail for another reason than the argument.
        arguments["project"] = (&test.tool == &update ? existing : fresh).string();
        const testing::ToolFailure failure = bench.failure(test.tool, arguments);
        EXPECT_EQ(failure.kind, KeltoError::Kind::invalid);
        EXPECT_EQ(failure.message, test.message);
    }
    // Checked once after the loop, which is enough: a write in any of the cases would have changed
    // the stamp.
    EXPECT_EQ(stamp(existing / "project.json"), before);
    EXPECT_FALSE(fs::exists(fresh));
}

// One try shows everything wrong with a theme, in the order a theme is
// read: the members it lacks, then each member that does not read, so that
// a wrong member hides nothing after it. A lone finding reads as before.
TEST(ProjectTools, AThemeIsRefusedNamingEverythingWrongWithIt) {
    // The built-in theme is complete and valid, so each finding in a case comes from the change
    // that the case makes.
    const json kelto = encodeJSON(Theme::kelto());
    // Works on a copy, so the cases don't affect each other. Members are replaced first and erased
    // after that, so a key named in both lists ends up missing.
    const auto changed = [&kelto](const json& changes, const std::vector<std::string>& erased) {
        json theme = kelto;
        theme.update(changes);
        for (const std::string& key : erased) {
            theme.erase(key);
        }
        return theme;
    };
    // The color has three digits where six are needed. The list of accepted forms comes from the
    // shared helper, so its wording isn't repeated here.
    const std::string badWhite = "Invalid color #fff. " + testing::fillShapes + " at .background";
    struct Case {
        json theme;
        std::string findings;
    };
    // Missing members come first, in the order the theme is read and not in that of the erased
    // list: muted and background were erased in that order and are reported the other way round.
    // Several findings are joined by semicolons and end in a full stop, while one alone has none,
    // as "missing accent" shows.
    const std::vector<Case> cases = {
        {changed(json::object(), {"muted", "background", "headlineWeight"}),
         "missing background, muted, headlineWeight."},
        {changed(json::object(), {"accent"}), "missing accent"},
        {changed({{"background", "#fff"}}, {}), badWhite},
        {changed({{"background", "#fff"}, {"accent", 3}}, {"muted"}),
         "missing muted; " + badWhite + "; expected String at .accent."},
        {changed({{"headlineWeight", "thin"}, {"textStyles", {{"headline", 1}}}},
                 {"foreground", "invertedForeground"}),
         "missing foreground, invertedForeground; Cannot initialize FontWeight from invalid "
         "String value thin (use regular, medium, semibold, bold, heavy or black) at "
         ".headlineWeight; expected Object at .textStyles.headline."},
        {changed({{"accent", "#12"}, {"invertedBackground", {{"linear", {"#000000"}}}}}, {}),
         "A linear fill needs at least 2 colors. at .invertedBackground.linear; Invalid color "
         "#12. Use #RRGGBB. at .accent."},
    };
    ToolBench bench;
    const fs::path existing = bench.makePackage(projectWith({}));
    const fs::path fresh = bench.working() / "Fresh.kelto";
    // Both tools must give the same findings and differ only in the name in front.
    for (const mcp::KeltoTool* tool : {&create, &update}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(tool->name + " " + c.theme.dump());
            // As above, create gets a path without a package and update one with a package, so
            // that the theme is the only thing to refuse.
            const json project = (tool == &create ? fresh : existing).string();
            EXPECT_EQ(
                bench.failure(*tool, {{"project", project}, {"app_name", "A"}, {"theme", c.theme}})
                    .message,
                tool->name + ": theme is invalid: " + c.findings);
        }
    }
    // The theme read back is the one the package started with, so none of the partly valid themes
    // was stored.
    EXPECT_EQ(loaded(existing).theme, Theme::kelto());
    EXPECT_FALSE(fs::exists(fresh));
}

// Every form the tools' description of a theme shows is one the theme
// reading takes.
TEST(ProjectTools, AThemeWrittenAsTheDescriptionShowsIsTaken) {
    // Covers a gradient with an angle beside plain colors, a text style with each of its extras,
    // and "eyebrow" as an empty object, which has to be accepted as a style that sets nothing.
    const json theme = {
        {"background", {{"linear", {"#EEF0F3", "#C8216A"}}, {"angle", 180}}},
        {"invertedBackground", "#14171D"},
        {"foreground", "#14171D"},
        {"invertedForeground", "#EEF0F3"},
        {"accent", "#C8216A"},
        {"muted", "#4A515E"},
        {"fontFamily", "SF Pro Rounded"},
        {"headlineWeight", "black"},
        {"emphasisStyle", "sticker"},
        {"textStyles",
         {{"headline",
           {{"fontFamily", "Archivo Black"},
            {"uppercase", true},
            {"tracking", 0.01},
            {"slant", 6},
            {"effect", {{"outline", "#14171D"}, {"outlineWidth", 0.1}, {"shadow", "#14171D"}}},
            {"fill", {{"linear", {"#C8216A", "#14171D"}}}}}},
          {"eyebrow", json::object()}}},
    };
    ToolBench bench;
    const fs::path root = bench.makePackage(projectWith({}));
    const auto items = bench.call(update, {{"project", root.string()}, {"theme", theme}});
    // The exact text matters: if a member of the theme weren't known, a sentence about ignored
    // fields would follow.
    EXPECT_EQ(textOf(items.at(0)), "Saved.");
    // One value is read back as a sample, to show that the theme reached the disk and wasn't just
    // accepted.
    EXPECT_EQ(loaded(root).theme.headlineWeight, FontWeight::black);
}

TEST(ProjectTools, TargetDescriptionsListTheStoreTable) {
    // The ids are spelled out here and not built from the table, so adding, removing or reordering
    // a target there means changing this text as well.
    const std::string known =
        "Known: ios.iphone-6.9, ios.iphone-6.5, ios.iphone-duo, ios.ipad-13, play.phone, "
        "play.tablet-7, play.tablet-10.";
    // Create names its default before the known ids. Update has no default to offer, since a field
    // that isn't sent stays as it is.
    EXPECT_EQ(create.inputSchema["properties"]["targets"]["description"],
              "Target ids. Default [\"ios.iphone-6.9\"]. " + known);
    EXPECT_EQ(update.inputSchema["properties"]["targets"]["description"], "Target ids. " + known);
    // Both tools describe a theme in the same words, so a change for one must be made for the
    // other.
    EXPECT_EQ(create.inputSchema["properties"]["theme"], update.inputSchema["properties"]["theme"]);
    EXPECT_EQ(create.inputSchema["required"], (json{"project", "app_name"}));
    // The description has to stay on a single line.
    EXPECT_EQ(mcp::ProjectTools::themeDescription().find('\n'), std::string::npos);
}

}  // namespace
}  // namespace kelto
