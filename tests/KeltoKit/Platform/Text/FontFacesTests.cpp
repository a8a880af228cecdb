/*
 * Checks that the faces of a font file are read from its contents, as pairs of family and style. A
 * collection is built from two real fonts to fix the order of the result, and paths that hold no
 * font must give an empty list, not an error.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "KeltoKit/Platform/Files/AtomicFile.hpp"
#include "KeltoKit/Platform/Text/FontConfig.hpp"

#include "TestSupport/FontCollection.hpp"
#include "TestSupport/FontFixtures.hpp"
#include "TestSupport/TemporaryFolder.hpp"

namespace kelto {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryFolder;

TEST(FontFaces, AFontFileGivesItsFamilyAndStyle) {
    EXPECT_EQ(FontConfig::faces(testing::interFolder / "Inter-Bold.otf"),
              (std::vector<FontFace>{{"Inter", "Bold"}}));
}

TEST(FontFaces, ACollectionGivesEveryFaceInItsOrder) {
    const TemporaryFolder folder;
    const fs::path collection = folder / "pair.ttc";
    AtomicFile::write(collection, testing::fontCollection(
                                      {AtomicFile::read(testing::interFolder / "Inter-Regular.otf"),
                                       AtomicFile::read(testing::interFolder / "Inter-Bold.otf")}));
    EXPECT_EQ(FontConfig::faces(collection),
              (std::vector<FontFace>{{"Inter", "Regular"}, {"Inter", "Bold"}}));
}

TEST(FontFaces, AnythingButAFontFileHasNone) {
    const TemporaryFolder folder;
    // The name ends like a font's, so only the contents can rule it out.
    AtomicFile::write(folder / "notes.ttf", "not a font");
    // Neither waits for a writer nor reads without end.
    ASSERT_EQ(mkfifo((folder / "pipe.ttf").c_str(), 0600), 0);
    // A plain open of the pipe for reading would block, as nothing writes to it, and /dev/zero has
    // no end.
    for (const fs::path& path : {folder / "notes.ttf", folder / "missing.ttf", folder.path(),
                                 folder / "pipe.ttf", fs::path("/dev/zero")}) {
        EXPECT_TRUE(FontConfig::faces(path).empty()) << path;
    }
}

}  // namespace
}  // namespace kelto
