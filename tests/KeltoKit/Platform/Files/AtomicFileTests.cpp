/*
 * Checks that files are replaced as a whole or not at all, and that reads and writes refuse what
 * is not a regular file. Each test works in a temporary folder of its own and looks at three
 * things after a call: the bytes, the permission bits, and whether a stray temporary file was left
 * beside the target. Refusals by the code's own rules arrive as KeltoError with an exact message,
 * failures of the system as std::system_error. How a symbolic link at the path is treated depends
 * on the mode passed in.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <system_error>

#include "KeltoKit/Platform/Files/AtomicFile.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"

#include "TestSupport/ScopeExit.hpp"
#include "TestSupport/TemporaryFolder.hpp"

namespace kelto {
namespace {
namespace fs = std::filesystem;
using testing::TemporaryFolder;

// Masks off the file type and keeps the permission, set-id and sticky bits. stat() follows links,
// so for a link this is the mode of the file it leads to. The word struct is needed because the
// function stat hides the type of the same name.
mode_t modeOf(const fs::path& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// True when the folder holds this one entry and nothing else. A temporary file left by a write
// makes it false, and the count makes it false for an empty folder too.
bool onlyEntryIs(const fs::path& folder, const std::string& name) {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename() != name) {
            return false;
        }
        ++count;
    }
    return count == 1;
}

TEST(AtomicFile, WritesWholeFilesThatReadBack) {
    TemporaryFolder folder;
    const fs::path file = folder / "project.json";
    {
        // The umask belongs to the whole process, so it is put back when the block ends. The
        // capture sets it as the lambda is created, before the write; with 022 a new file gets
        // 0666 less 022, the 0644 expected below, whatever the umask was before.
        const testing::ScopeExit restored([previous = umask(022)] { umask(previous); });
        AtomicFile::write(file, "first");
    }
    EXPECT_EQ(AtomicFile::read(file), "first");
    EXPECT_EQ(modeOf(file), 0644u);

    // 0600 differs from what the umask would give a new file, so finding it after the next write
    // shows that it was carried over.
    fs::permissions(file, fs::perms(0600));
    AtomicFile::write(file, std::string(200'000, 'x'));
    EXPECT_EQ(AtomicFile::read(file).size(), 200'000u);
    EXPECT_EQ(modeOf(file), 0600u);  // a replaced file keeps its mode
    EXPECT_TRUE(onlyEntryIs(folder.path(), "project.json"));
}

TEST(AtomicFile, NoReplaceRefusesAnExistingTarget) {
    TemporaryFolder folder;
    const fs::path file = folder / "project.json";
    AtomicFile::write(file, "new", AtomicFile::Mode::noReplace);
    try {
        AtomicFile::write(file, "other", AtomicFile::Mode::noReplace);
        // FAIL() returns from the test and throws nothing, so the handler below cannot swallow it.
        FAIL() << "replaced";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code().value(), EEXIST);
    }
    EXPECT_EQ(AtomicFile::read(file), "new");
    EXPECT_TRUE(onlyEntryIs(folder.path(), "project.json"));
}

TEST(AtomicFile, FailedWriteLeavesTheOldFileAndNoTemporary) {
    TemporaryFolder folder;
    const fs::path target = folder / "taken";
    fs::create_directories(target / "inside");  // a folder cannot be replaced by a file
    EXPECT_THROW(AtomicFile::write(target, "bytes"), std::system_error);
    EXPECT_TRUE(fs::is_directory(target / "inside"));
    EXPECT_TRUE(onlyEntryIs(folder.path(), "taken"));
    // The parent folder is not created on the way; its absence is an error.
    EXPECT_THROW(AtomicFile::write(folder / "missing" / "file", "bytes"), std::system_error);
    EXPECT_THROW(AtomicFile::read(folder / "absent"), std::system_error);
}

TEST(AtomicFile, ReadsOnlyRegularFilesOfBoundedSize) {
    TemporaryFolder folder;
    const fs::path fifo = folder / "fifo.json";
    // Opening a FIFO to read normally waits for a writer, and none ever comes here, so a read
    // without a check of the file type would hang the test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fs::path zero = folder / "zero.json";
    // Reads follow links by default, so the type that counts is that of the device behind this
    // one, which never reaches an end.
    fs::create_symlink("/dev/zero", zero);
    const fs::path large = folder / "large.json";
    AtomicFile::write(large, std::string(1025, 'x'));
    // A path is repeated short and inert, as every input is.
    const fs::path hostile = folder / "\x1B[2J\u202E\n.json";
    ASSERT_EQ(mkfifo(hostile.c_str(), 0600), 0);

    const struct {
        fs::path path;
        std::string message;
    } cases[] = {
        // Neither may block or read without end.
        {fifo, fifo.string() + " is not a regular file."},
        {zero, zero.string() + " is not a regular file."},
        {large,
         large.string() + " is larger than 1024 bytes, the most Kelto reads of such a file."},
        {hostile,
         folder.path().string() + "/\\u{1B}[2J\\u{202E}\\u{A}.json is not a regular file."},
    };
    for (const auto& c : cases) {
        try {
            AtomicFile::read(c.path, 1024);
            FAIL() << c.path << " was read";
        } catch (const KeltoError& error) {
            EXPECT_EQ(error.kind(), KeltoError::Kind::invalid);
            EXPECT_EQ(error.what(), c.message);
        }
    }
    // The limit is inclusive: 1025 bytes pass a limit of 1025, though they failed one of 1024
    // above.
    EXPECT_EQ(AtomicFile::read(large, 1025).size(), 1025u);
}

TEST(AtomicFile, ReplacesOnlyRegularFilesAndWritesThroughLinksToThem) {
    TemporaryFolder folder;
    const fs::path fifo = folder / "fifo.png";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fs::path linkToFifo = folder / "link-to-fifo.png";
    fs::create_symlink(fifo, linkToFifo);
    const fs::path dangling = folder / "dangling.png";
    fs::create_symlink(folder / "nowhere.png", dangling);

    // A rename would replace a FIFO or a link without complaint, so the refusal has to come from a
    // check made first. The message names the path the caller gave, not the one a link leads to.
    for (const fs::path& target : {fifo, linkToFifo, dangling}) {
        try {
            AtomicFile::write(target, "bytes");
            FAIL() << target << " was replaced";
        } catch (const KeltoError& error) {
            EXPECT_EQ(error.what(), target.string() + " is not a regular file.");
        }
    }
    // symlink_status() looks at the entry itself, so these lines show that the FIFO and both links
    // are still there. The dangling link's target must not have been created either.
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(linkToFifo)));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dangling)));
    EXPECT_FALSE(fs::exists(folder / "nowhere.png"));

    // The link stays a link; the file it leads to, in another folder, is
    // replaced there and keeps its mode.
    const fs::path real = folder / "real" / "shot.png";
    fs::create_directories(real.parent_path());
    AtomicFile::write(real, "old");
    fs::permissions(real, fs::perms(0600));
    const fs::path link = folder / "links" / "shot.png";
    fs::create_directories(link.parent_path());
    fs::create_symlink(real, link);
    AtomicFile::write(link, "new");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    EXPECT_EQ(AtomicFile::read(real), "new");
    EXPECT_EQ(modeOf(real), 0600u);
    // The link and the file sit in separate folders, so a temporary left on either side would
    // show.
    EXPECT_TRUE(onlyEntryIs(real.parent_path(), "shot.png"));
    EXPECT_TRUE(onlyEntryIs(link.parent_path(), "shot.png"));
    // The expected path is made canonical because the temporary folder may itself lie behind a
    // link. A path with nothing at it comes back as it was given.
    EXPECT_EQ(AtomicFile::replacedFile(link), fs::canonical(real));
    EXPECT_EQ(AtomicFile::replacedFile(folder / "absent.png"), folder / "absent.png");

    // A first write that must not replace still refuses what is there.
    EXPECT_THROW(AtomicFile::write(link, "other", AtomicFile::Mode::noReplace), std::system_error);
    EXPECT_EQ(AtomicFile::read(real), "new");
}

// Kelto's own files (an export's manifest) are never read or written
// through a link at their path: a read refuses it, a write replaces the link
// itself and leaves what it led to as it was.
TEST(AtomicFile, OwnFilesAreNeitherReadNorWrittenThroughALink) {
    TemporaryFolder folder;
    const fs::path elsewhere = folder / "elsewhere.txt";
    AtomicFile::write(elsewhere, "mine");
    fs::permissions(elsewhere, fs::perms(0600));
    const fs::path link = folder / "own.json";
    fs::create_symlink(elsewhere, link);

    try {
        AtomicFile::read(link, AtomicFile::defaultReadLimit, AtomicFile::Links::refuse);
        FAIL() << "read through the link";
    } catch (const KeltoError& error) {
        EXPECT_EQ(error.what(), link.string() + " is a symbolic link.");
    }
    EXPECT_EQ(AtomicFile::read(link), "mine");

    AtomicFile::write(link, "list", AtomicFile::Mode::replaceEntry);
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(link)));
    // Links::refuse accepts the path now, since the write left a regular file where the link was.
    EXPECT_EQ(AtomicFile::read(link, AtomicFile::defaultReadLimit, AtomicFile::Links::refuse),
              "list");
    EXPECT_EQ(AtomicFile::read(elsewhere), "mine");
    EXPECT_EQ(modeOf(elsewhere), 0600u);

    // A regular file there keeps its mode.
    fs::permissions(link, fs::perms(0640));
    AtomicFile::write(link, "again", AtomicFile::Mode::replaceEntry);
    EXPECT_EQ(modeOf(link), 0640u);
}

TEST(AtomicFile, WritesTheLongestNamesAndNamesTheTargetInErrors) {
    TemporaryFolder folder;
    // 255 bytes, cut inside the two-byte "é" characters when the temporary
    // name is made.
    std::string name = "a";
    // One byte plus 127 characters of two bytes makes exactly 255, the usual limit for a file name
    // on Linux. A temporary name made by adding to this one would be too long, so it has to be
    // shortened first.
    while (name.size() < 255) {
        name += "é";
    }
    ASSERT_EQ(name.size(), 255u);
    AtomicFile::write(folder / name, "bytes", AtomicFile::Mode::noReplace);
    // The first write went through noReplace and this one replaces, so both modes are tried with
    // the long name.
    AtomicFile::write(folder / name, "again");
    EXPECT_EQ(AtomicFile::read(folder / name), "again");
    EXPECT_TRUE(onlyEntryIs(folder.path(), name));

    const fs::path unwritable = folder / "missing" / "file.png";
    try {
        AtomicFile::write(unwritable, "bytes");
        FAIL() << "written";
    } catch (const std::system_error& error) {
        // The error must carry the path the caller asked for, not that of the temporary file whose
        // creation failed.
        EXPECT_EQ(std::string(error.what()), unwritable.string() + ": No such file or directory");
    }
}

}  // namespace
}  // namespace kelto
