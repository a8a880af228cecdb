#include "KeltoKit/Platform/AtomicFile.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <system_error>

#include "TestSupport/TemporaryFolder.hpp"

namespace kelto {
namespace {
namespace fs = std::filesystem;
using testing::TemporaryFolder;

mode_t modeOf(const fs::path& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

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
    const mode_t previous = umask(022);
    AtomicFile::write(file, "first");
    umask(previous);
    EXPECT_EQ(AtomicFile::read(file), "first");
    EXPECT_EQ(modeOf(file), 0644u);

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
    EXPECT_THROW(AtomicFile::write(folder / "missing" / "file", "bytes"), std::system_error);
    EXPECT_THROW(AtomicFile::read(folder / "absent"), std::system_error);
}

}  // namespace
}  // namespace kelto
