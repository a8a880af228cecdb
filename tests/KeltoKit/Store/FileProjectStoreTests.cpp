/*
 * Exercises the store that keeps a project as project.json inside a package folder. The helpers
 * build a full project in memory or a minimal JSON text, and the tests drive loading, saving,
 * modifying and creating against temporary folders. Saving writes schema version 5 whatever the
 * project held, and modifying joins a load, a change and a save that is skipped when nothing
 * changed. Several tests put links, FIFOs, devices or folders where a file belongs and check that
 * the call fails and leaves them as they were.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Store/FileProjectStore.hpp"

#include "TestSupport/ChildProcesses.hpp"
#include "TestSupport/FileContents.hpp"
#include "TestSupport/ScopeExit.hpp"
#include "TestSupport/TemporaryFolder.hpp"

namespace kelto {
namespace {
namespace fs = std::filesystem;
using testing::IsolatedHome;
using testing::TemporaryFolder;

using testing::contents;

using testing::writeText;

Slide slide(const std::string& id) {
    Slide result;
    result.id = id;
    result.headline = LocalizedText("Plan your week");
    return result;
}

// Chosen for what it makes the writer do: whole numbers held as floating point (180 and 1.0), a
// path with slashes and a placeholder, two kinds of background fill, and more than one slide.
Project sampleProject() {
    Project project;
    project.appName = "Planner";
    project.locales = {"en-US", "de-DE"};
    project.targets = {"ios.iphone-6.9"};
    project.theme = Theme::kelto();
    project.theme.background =
        Fill{Fill::Linear{{RGBColor(1, 1, 1, 1), RGBColor(0, 0, 0, 1)}, 180}};
    project.slides = {slide("hero")};
    Slide withImage = slide("photo");
    withImage.background = Fill{ImageFill{.path = "captures/{locale}/bg.png", .dim = 1.0}};
    project.slides.push_back(withImage);
    return project;
}

// Catches KeltoError alone, so an exception of another type escapes and fails the test. The fixed
// text for success makes a missing error show up as a readable mismatch.
std::string errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const KeltoError& error) {
        return error.what();
    }
    return "(no error)";
}

// Both arguments are pasted in as raw JSON, so a caller can pass a value of the wrong type, such
// as a quoted version or a number in place of the slide list.
std::string minimalJSON(const std::string& schemaVersion, const std::string& slides = "[]") {
    return R"({"schemaVersion": )" + schemaVersion +
           R"(, "appName": "A", "locales": [], "targets": [], "slides": )" + slides +
           R"(, "theme": {"accent": "#C8216A", "background": "#EEF0F3", "foreground": "#14171D",
              "headlineWeight": "heavy", "invertedBackground": "#14171D",
              "invertedForeground": "#EEF0F3", "muted": "#4A515E"}})";
}

TEST(FileProjectStore, RootIsStandardisedButLinksAreKept) {
    TemporaryFolder folder;
    // The folder x does not exist, so the .. has to be folded in the text of the path and not by
    // asking the file system. The trailing slash goes too.
    const FileProjectStore store(folder / "x" / ".." / "App.kelto/");
    EXPECT_EQ(store.root(), folder / "App.kelto");
    EXPECT_EQ(store.projectFile(), folder / "App.kelto" / "project.json");
    EXPECT_FALSE(store.exists());
}

TEST(FileProjectStore, LoadReportsWhatIsWrongWithTheFile) {
    TemporaryFolder folder;
    const FileProjectStore store(folder / "App.kelto");
    EXPECT_EQ(errorOf([&] { store.load(); }),
              "No project at " + store.root().string() + ". Create one with project_create.");
    // A path is repeated short and inert, as every input is.
    EXPECT_EQ(errorOf([&] { FileProjectStore(folder / "\x1B[2J\u202E\nA.kelto").load(); }),
              "No project at " + folder.path().string() +
                  "/\\u{1B}[2J\\u{202E}\\u{A}A.kelto. Create one with project_create.");
    // The slash and 255 letters make 256 characters, after which the ellipsis stands for the rest.
    // A name of 5000 bytes is also longer than common file systems allow, and that failure must
    // still end in the ordinary message, not in a file system exception.
    EXPECT_EQ(
        errorOf([&] { FileProjectStore("/" + std::string(5000, 'x')).load(); }),
        "No project at /" + std::string(255, 'x') + "\u2026. Create one with project_create.");

    struct Case {
        std::string json;
        std::string message;
    };
    // The version is judged before the rest is decoded: schema 6 with a number for its slides
    // still reports the newer schema, not the bad list. A quoted 6 is a type error, not a version.
    // In the last row valid JSON is followed by a NUL and more bytes, which must not be taken for
    // the end of the text.
    const std::vector<Case> cases = {
        {"not json", "project.json is invalid: The given data was not valid JSON."},
        {R"({"schemaVersion": 5, "appName": "A", "locales": [], "targets": [], "slides": []})",
         "project.json is invalid: missing theme"},
        {minimalJSON("6"), "Project schema 6 is newer than this Kelto (5). Update Kelto."},
        {minimalJSON("6", "3"), "Project schema 6 is newer than this Kelto (5). Update Kelto."},
        {minimalJSON("\"6\""), "project.json is invalid: expected Int at .schemaVersion"},
        {minimalJSON("5") + '\0' + "garbage",
         "project.json is invalid: The given data was not valid JSON."},
    };
    for (const Case& testCase : cases) {
        writeText(store.projectFile(), testCase.json);
        EXPECT_EQ(errorOf([&] { store.load(); }), testCase.message) << testCase.json;
    }
}

TEST(FileProjectStore, LoadRefusesAProjectFileThatIsNoRegularFile) {
    TemporaryFolder folder;
    const FileProjectStore fifo(folder / "Pipe.kelto");
    fs::create_directories(fifo.root());
    ASSERT_EQ(mkfifo(fifo.projectFile().c_str(), 0600), 0);
    const FileProjectStore zero(folder / "Zero.kelto");
    fs::create_directories(zero.root());
    fs::create_symlink("/dev/zero", zero.projectFile());
    // Loading has to check the file type before reading, since a FIFO without a writer would block
    // and /dev/zero would never end. The second is reached through a link, so the type that counts
    // is that of the link's target.
    for (const FileProjectStore* store : {&fifo, &zero}) {
        EXPECT_EQ(errorOf([&] { store->load(); }),
                  store->projectFile().string() + " is not a regular file.");
    }
}

TEST(FileProjectStore, SavesStableCanonicalBytes) {
    IsolatedHome home;
    const FileProjectStore store(home.path() / "App.kelto");
    Project project = sampleProject();
    // An old version in memory, to show that saving writes the current one, 5.
    project.schemaVersion = 3;

    // The lambda limits the fixed umask to this save, which creates the file and so settles its
    // mode. The guard restores the mask as the lambda returns.
    const std::string first = [&] {
        const testing::ScopeExit restored([previous = umask(022)] { umask(previous); });
        return store.save(project);
    }();
    // Saving the same project again must give the same bytes, so an unchanged project causes no
    // difference under version control.
    const std::string second = store.save(project);
    EXPECT_EQ(first, second);
    EXPECT_EQ(contents(store.projectFile()), first);
    EXPECT_TRUE(first.ends_with("}\n"));
    // JSON allows a slash to be written with a backslash before it; paths are expected without
    // one.
    EXPECT_EQ(first.find("\\/"), std::string::npos);
    EXPECT_NE(first.find("\"schemaVersion\": 5"), std::string::npos);
    EXPECT_NE(first.find("\"angle\": 180"), std::string::npos);
    EXPECT_NE(first.find("\"dim\": 1"), std::string::npos);
    EXPECT_NE(first.find("captures/{locale}/bg.png"), std::string::npos);
    struct stat info {};
    stat(store.projectFile().c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0644u);

    // The version is the one field that may differ after the round trip.
    Project expected = project;
    expected.schemaVersion = 5;
    EXPECT_EQ(store.load(), expected);
}

// The editor and an agent hold a project for minutes between its load and
// its save. A project.json swapped meanwhile for a link (to another
// package's project, a file of the repository) is refused by the save,
// naming it; the file it leads to stays as it was, and so does the link.
TEST(FileProjectStore, SaveNeverWritesThroughALinkInTheProjectFilesPlace) {
    IsolatedHome home;
    const FileProjectStore store(home.path() / "App.kelto");
    const FileProjectStore other(home.path() / "Other.kelto");
    store.save(sampleProject());
    // Kept to compare with later. The name is changed before the refused save, so a write through
    // the link would alter these bytes even though both projects began the same.
    const std::string otherBytes = other.save(sampleProject());

    const Project loaded = store.load();
    std::filesystem::remove(store.projectFile());
    std::filesystem::create_symlink(other.projectFile(), store.projectFile());
    Project changed = loaded;
    changed.appName = "Changed";

    // Searching backwards from position 0 can match just at the start, so this is a test for a
    // prefix. The space after the path makes sure the full file name was given.
    EXPECT_EQ(errorOf([&] { store.save(changed); }).rfind(store.projectFile().string() + " ", 0),
              0U);
    EXPECT_EQ(contents(other.projectFile()), otherBytes);
    EXPECT_TRUE(std::filesystem::is_symlink(store.projectFile()));
}

TEST(FileProjectStore, ModifyWritesOnlyRealChanges) {
    IsolatedHome home;
    const FileProjectStore store(home.path() / "App.kelto");
    // Stored with the older schema 4, so the next step also shows that a pending upgrade alone
    // does not count as a change and causes no write.
    writeText(store.projectFile(), minimalJSON("4"));
    const std::string original = contents(store.projectFile());
    struct stat before {};
    stat(store.projectFile().c_str(), &before);

    // The callback's return value is passed back to the caller. Equal contents would not rule out
    // a rewrite with the same bytes, so the modification time is compared as well, down to the
    // nanosecond.
    EXPECT_EQ(store.modify([](Project& project) { return project.appName; }), "A");
    struct stat after {};
    stat(store.projectFile().c_str(), &after);
    EXPECT_EQ(contents(store.projectFile()), original);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

    // The exception reaches the caller with its own type, and the change already made to the
    // project in memory is not saved.
    EXPECT_THROW(store.modify([](Project& project) {
        project.appName = "Lost";
        throw std::runtime_error("change failed");
    }),
                 std::runtime_error);
    EXPECT_EQ(contents(store.projectFile()), original);

    store.modify([](Project& project) { project.appName = "B"; });
    const Project changed = store.load();
    EXPECT_EQ(changed.appName, "B");
    // A real change writes the file anew, and with it the current schema version.
    EXPECT_EQ(changed.schemaVersion, 5);
}

TEST(FileProjectStore, ProcessesModifyingAtOnceLoseNothing) {
    IsolatedHome home;
    const FileProjectStore store(home.path() / "App.kelto");
    Project project = sampleProject();
    // Starting without slides makes the final count exactly the number of additions, 4 * 10 = 40.
    project.slides.clear();
    store.save(project);
    constexpr int processes = 4;
    constexpr int rounds = 10;

    const int succeeded = testing::runInChildren(processes, [&](int index) {
        for (int round = 0; round < rounds; ++round) {
            // Loading and saving must form one step that other processes wait for. If two of them
            // loaded the same list, the later save would erase the slide the earlier one had
            // added.
            store.modify([&](Project& p) {
                p.slides.push_back(
                    slide("s-" + std::to_string(index) + "-" + std::to_string(round)));
            });
        }
    });
    EXPECT_EQ(succeeded, processes);
    EXPECT_EQ(store.load().slides.size(), static_cast<std::size_t>(processes * rounds));
}

TEST(FileProjectStore, CreateMakesThePackageAndNeverReplacesOne) {
    IsolatedHome home;
    const FileProjectStore store(home.path() / "App.kelto");
    store.create(sampleProject());
    for (const char* entry : {"captures", "renders", "exports"}) {
        EXPECT_TRUE(fs::is_directory(store.root() / entry)) << entry;
    }
    EXPECT_EQ(contents(store.root() / ".gitignore"), "renders/\nexports/\n.activity.jsonl\n");
    EXPECT_EQ(store.load(), sampleProject());

    const std::string existing = contents(store.projectFile());
    const std::string message = "A project already exists at " + store.root().string() + ".";
    // The second project is empty, so replacing the first one would show in the bytes compared
    // next.
    EXPECT_EQ(errorOf([&] { store.create(Project{}); }), message);
    EXPECT_EQ(contents(store.projectFile()), existing);

    // A dangling link passes the existence check; the write refuses it,
    // naming it, and puts no project in its place nor where it leads.
    const FileProjectStore raced(home.path() / "Raced.kelto");
    fs::create_directories(raced.root());
    fs::create_symlink(home.path() / "nowhere.json", raced.projectFile());
    // Another prefix test: the message has to begin with the link's own path and say that it leads
    // outside.
    EXPECT_EQ(errorOf([&] { raced.create(sampleProject()); })
                  .rfind(raced.projectFile().string() + " leads outside ", 0),
              0U);
    EXPECT_FALSE(fs::exists(home.path() / "nowhere.json"));
    EXPECT_TRUE(fs::is_symlink(raced.projectFile()));
}

TEST(FileProjectStore, CreateStopsAtAnUnreadableGitIgnore) {
    IsolatedHome home;
    const FileProjectStore store(home.path() / "App.kelto");
    // A folder where the ignore file belongs cannot be read as text, and the entry inside keeps it
    // from being removed as an empty one.
    fs::create_directories(store.root() / ".gitignore" / "kept");
    EXPECT_THROW(store.create(sampleProject()), std::system_error);
    EXPECT_TRUE(fs::is_directory(store.root() / ".gitignore" / "kept"));
    // The ignore file is dealt with before project.json is written, so a failure there leaves no
    // half-made package that would count as an existing project.
    EXPECT_FALSE(store.exists());
}

}  // namespace
}  // namespace kelto
