/*
 * Covers writing a file as a whole or not at all, using real files in a temporary folder. After a
 * write or a failed write the tests read the contents back and list the folder, since a temporary
 * file left behind would appear there as an extra name.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "KeltoKit/Platform/AtomicFile.hpp"
#include "KeltoKit/Platform/ImageFixtures.hpp"

namespace kelto {
namespace {

using namespace fixtures;

// Sorted because directory_iterator gives entries in no set order; names that start with a dot are
// listed too.
std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Returns 0 when nothing is thrown, so a test can compare directly with an errno value; exceptions
// other than std::system_error pass through.
int errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::system_error& error) {
        return error.code().value();
    }
    return 0;
}

TEST(AtomicFile, WritesWithTheModeOfAPlainCreation) {
    const TemporaryFolder folder;
    const auto path = folder / "project.json";
    // A plain creation asks for 0666, and this mask takes it to 0644. The mask belongs to the
    // whole process, hence the restore after the write.
    const mode_t mask = ::umask(022);
    writeFileAtomically(path, "{}\n");
    ::umask(mask);

    EXPECT_EQ(readText(path), "{}\n");
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u);
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"project.json"});
}

TEST(AtomicFile, ReplacesWholeOrKeepsTheEarlierFile) {
    const TemporaryFolder folder;
    const auto path = folder / "project.json";
    writeFileAtomically(path, std::string(10000, 'x'));
    writeFileAtomically(path, "short");
    EXPECT_EQ(readText(path), "short");

    // keepExisting refuses when the name is taken and leaves the file alone; on a free name, as
    // below, it writes as usual.
    EXPECT_EQ(errorOf([&] { writeFileAtomically(path, "new", AtomicWriteMode::keepExisting); }),
              EEXIST);
    EXPECT_EQ(readText(path), "short");

    const auto fresh = folder / "fresh.json";
    writeFileAtomically(fresh, "first", AtomicWriteMode::keepExisting);
    EXPECT_EQ(readText(fresh), "first");
    EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"fresh.json", "project.json"}));
}

TEST(AtomicFile, FailuresRemoveTheTemporaryFile) {
    const TemporaryFolder folder;
    std::filesystem::create_directory(folder / "occupied");
    writeText(folder / "occupied/inside", "kept");

    // The rename fails: a non-empty folder is in the way.
    EXPECT_NE(errorOf([&] { writeFileAtomically(folder / "occupied", "bytes"); }), 0);
    EXPECT_EQ(readText(folder / "occupied/inside"), "kept");
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"occupied"});

    // The missing parent folder is reported, not created.
    EXPECT_EQ(errorOf([&] { writeFileAtomically(folder / "missing/file", "bytes"); }), ENOENT);
}

}  // namespace
}  // namespace kelto
