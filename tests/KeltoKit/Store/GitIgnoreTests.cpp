/*
 * Checks how a package's .gitignore gains the entries for generated files. The contract is that
 * existing bytes are kept, missing entries go at the end in a fixed order, and a complete file is
 * not touched. Anything other than a regular file in that place must raise an error promptly and
 * stay as it is.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <system_error>

#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Store/FileProjectStore.hpp"

#include "TestSupport/FileContents.hpp"
#include "TestSupport/TemporaryFolder.hpp"

namespace kelto {
namespace {
namespace fs = std::filesystem;
using testing::TemporaryFolder;

using testing::contents;

TEST(GitIgnore, AppendsOnlyTheMissingEntries) {
    const std::string entries = "renders/\nexports/\n.activity.jsonl\n";
    struct Case {
        std::optional<std::string> before;
        std::string after;
        const char* why;
    };
    // A lone carriage return does separate lines for matching: in exports/\r.activity.jsonl both
    // entries are found, so just renders/ is added. CRLF is not taken as a final line feed, hence
    // the extra one after it. The Latin-1 row is not valid UTF-8, so the old content has to be
    // carried over as bytes and not decoded and encoded again.
    const std::vector<Case> cases = {
        {std::nullopt, entries, "missing file"},
        {"", entries, "empty file"},
        {"node_modules", "node_modules\n" + entries, "no final line feed"},
        {"renders\n", "renders\n" + entries, "an entry without its slash does not count"},
        {"a\r\n", "a\r\n\n" + entries, "CRLF does not count as ending in a line feed"},
        {"caf\xE9\n", "caf\xE9\n" + entries, "Latin-1 bytes are kept"},
        {"exports/\r.activity.jsonl\n", "exports/\r.activity.jsonl\nrenders/\n",
         "only the missing entry, at the end"},
        {"\xEF\xBB\xBFrenders/\nexports/\n", "\xEF\xBB\xBFrenders/\nexports/\n.activity.jsonl\n",
         "a byte-order mark is kept and hides no entry"},
    };
    for (const Case& testCase : cases) {
        TemporaryFolder folder;
        const FileProjectStore store(folder.path());
        // No value means that the file is not created at all, which is a different case from an
        // empty one.
        if (testCase.before) {
            std::ofstream(folder / ".gitignore", std::ios::binary) << *testCase.before;
        }
        store.ignoreGeneratedFiles();
        EXPECT_EQ(contents(folder / ".gitignore"), testCase.after) << testCase.why;
    }
}

TEST(GitIgnore, AFileListingEverythingIsNotRewritten) {
    TemporaryFolder folder;
    const FileProjectStore store(folder.path());
    const fs::path file = folder / ".gitignore";
    // Spaces around an entry are ignored, including a tab, a no-break space and an em space. The
    // missing final line feed is no reason to write either, as there is nothing to add.
    std::ofstream(file, std::ios::binary) << " renders/\n\texports/\n\u00A0.activity.jsonl\u2003";
    struct stat before {};
    stat(file.c_str(), &before);
    store.ignoreGeneratedFiles();
    struct stat after {};
    stat(file.c_str(), &after);
    // An unchanged inode shows that the file was not replaced by a new one, and an unchanged time
    // that it was not written in place.
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
    EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec);
}

TEST(GitIgnore, AnUnreadableFileIsAnErrorAndStaysAsItIs) {
    TemporaryFolder folder;
    const FileProjectStore store(folder.path());
    fs::create_directories(folder / ".gitignore" / "keep");
    // A folder gives the system's own error, while the FIFO and the device in the next test give a
    // KeltoError.
    EXPECT_THROW(store.ignoreGeneratedFiles(), std::system_error);
    EXPECT_TRUE(fs::is_directory(folder / ".gitignore" / "keep"));
}

TEST(GitIgnore, AFIFOOrDeviceIsAnErrorInsteadOfAWait) {
    TemporaryFolder folder;
    const FileProjectStore store(folder.path());
    ASSERT_EQ(mkfifo((folder / ".gitignore").c_str(), 0600), 0);
    // The type has to be checked before any read, because a FIFO with no writer would block there.
    EXPECT_THROW(store.ignoreGeneratedFiles(), KeltoError);

    TemporaryFolder other;
    // Reached through a link, an endless device must be refused in the same way.
    fs::create_symlink("/dev/zero", other / ".gitignore");
    EXPECT_THROW(FileProjectStore(other.path()).ignoreGeneratedFiles(), KeltoError);
}

}  // namespace
}  // namespace kelto
