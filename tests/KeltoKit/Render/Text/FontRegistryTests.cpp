/*
 * Checks how font files reach the typesetter and how a family name is traced back to the place its
 * font came from. The first two tests need no real fonts: one lists the files FontRegistry passes
 * to a FakeTypesetter, the other asks about paths whose files need not exist. The FontSources
 * tests run FontConfig, PangoTypesetter and FontRegistry over temporary folders, where
 * registerFonts() feeds in the package's fonts and lookups by family read the result. The registry
 * remembers earlier calls, so the order of registrations and file changes matters.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "KeltoKit/Platform/Text/PangoTypesetter.hpp"
#include "KeltoKit/Render/Text/FontRegistry.hpp"
#include "KeltoKit/Render/Text/TextLayout.hpp"

#include "TestSupport/FakeTypesetter.hpp"
#include "TestSupport/FontFixtures.hpp"
#include "TestSupport/TemporaryFolder.hpp"

namespace kelto {
namespace {

namespace fs = std::filesystem;
using testing::FakeTypesetter;
using testing::notoFolder;
using testing::TemporaryFolder;

void touch(const fs::path& path) {
    std::ofstream(path) << "not a font";
}

TEST(FontRegistry, RegistersNewAndChangedFontFilesOnce) {
    const TemporaryFolder package;
    const FakeTypesetter typesetter;
    FontRegistry registry(typesetter);
    // A missing folder is no error and adds nothing; the same registry must still pick the folder
    // up once it exists.
    registry.registerFonts(package.path());  // no fonts/ folder
    EXPECT_TRUE(typesetter.addedFontFiles().empty());

    fs::create_directories(package / "fonts/nested");
    // An upper-case extension counts, hidden files are taken and subfolders are not searched, so
    // notes.txt, noextension and nested/e.ttf stay out.
    for (const char* name : {"b.TTF", "a.otf", ".hidden.woff2", "c.ttc", "d.woff", "notes.txt",
                             "noextension", "nested/e.ttf"}) {
        touch(package / "fonts" / name);
    }
    registry.registerFonts(package.path());
    registry.registerFonts(package.path());
    const auto fonts = fs::canonical(package / "fonts");
    // Each inner vector is one batch, so the second call must not add even an empty one. The files
    // are expected in sorted order, since a directory listing has no fixed order.
    const std::vector<std::vector<fs::path>> once = {{fonts / ".hidden.woff2", fonts / "a.otf",
                                                      fonts / "b.TTF", fonts / "c.ttc",
                                                      fonts / "d.woff"}};
    EXPECT_EQ(typesetter.addedFontFiles(), once);

    // A replaced file is registered again, alone.
    fs::remove(fonts / "a.otf");
    // The new content is 25 bytes long against 10 before, so the file differs in size even where
    // the time stamp is too coarse to move.
    std::ofstream(fonts / "a.otf") << "a new version of the font";
    registry.registerFonts(package.path());
    EXPECT_EQ(typesetter.addedFontFiles().size(), 2u);
    EXPECT_EQ(typesetter.addedFontFiles().back(), std::vector<fs::path>{fonts / "a.otf"});
}

TEST(FontRegistry, ProjectFontsLieInsideTheResolvedFontsFolder) {
    const TemporaryFolder folder;
    fs::create_directories(folder / "real/App.kelto/fonts");
    fs::create_directories(folder / "real/App.kelto/fonts-old");
    fs::create_directory_symlink(folder / "real", folder / "link");
    const fs::path viaLink = folder / "link/App.kelto";
    const fs::path real = folder / "real/App.kelto";
    EXPECT_TRUE(FontRegistry::isProjectFont(real / "fonts/A.ttf", viaLink));
    EXPECT_TRUE(FontRegistry::isProjectFont(viaLink / "fonts/A.ttf", real));
    // Neither the file nor its folder exists, so resolving has to accept partly missing paths.
    EXPECT_TRUE(FontRegistry::isProjectFont(viaLink / "fonts/missing/B.ttf", viaLink));
    // The name starts with the same letters as "fonts", so the comparison must go by whole path
    // components.
    EXPECT_FALSE(FontRegistry::isProjectFont(real / "fonts-old/A.ttf", real));
    EXPECT_FALSE(FontRegistry::isProjectFont(real / "fonts", real));
    EXPECT_FALSE(FontRegistry::isProjectFont(folder / "elsewhere/A.ttf", real));
}

// A pinned environment of its own: a "system" folder with Inter, a "local"
// folder and a package, each holding a different Noto family.
class FontSources : public ::testing::Test {
protected:
    FontSources() {
        fs::create_directories(folder_ / "system");
        fs::create_directories(folder_ / "local");
        fs::create_directories(folder_ / "App.kelto/fonts");
        fs::copy_file(testing::interFolder / "Inter-Regular.otf",
                      folder_ / "system/Inter-Regular.otf");
        fs::copy_file(notoFolder / "NotoSansGeorgian-Regular.ttf", folder_ / "local/Georgian.ttf");
        fs::copy_file(notoFolder / "NotoSansArmenian-Regular.ttf",
                      folder_ / "App.kelto/fonts/Armenian.ttf");
        fonts_ = std::make_shared<FontConfig>(FontEnvironment{.systemFolders = {folder_ / "system"},
                                                              .localFolders = {folder_ / "local"},
                                                              .cacheFolders = {folder_ / "cache"}});
        typesetter_ = std::make_unique<PangoTypesetter>(fonts_);
        registry_ = std::make_unique<FontRegistry>(*typesetter_);
    }

    fs::path package() const { return folder_ / "App.kelto"; }

    // Members are destroyed in reverse order: the registry goes before the typesetter it was built
    // on, and the folder with the fonts and the cache goes last.
    TemporaryFolder folder_;
    std::shared_ptr<FontConfig> fonts_;
    std::unique_ptr<PangoTypesetter> typesetter_;
    std::unique_ptr<FontRegistry> registry_;
};

TEST_F(FontSources, TellSystemLocalProjectAndMissingFonts) {
    using Source = TextLayout::FontSource;
    // The file already lies in the package, but its family is unknown until registerFonts() has
    // run.
    EXPECT_EQ(TextLayout::fontSource(*typesetter_, "Noto Sans Armenian", package()),
              Source::missing);
    registry_->registerFonts(package());
    struct Case {
        const char* family;
        Source source;
    };
    const Case cases[] = {
        {"Inter", Source::system},
        {"SF Pro Display", Source::system},
        {"noto sans georgian", Source::local},
        {"Noto Sans Armenian", Source::project},
        {"Noto Sans Thai", Source::missing},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(TextLayout::fontSource(*typesetter_, test.family, package()), test.source)
            << test.family;
    }
    // Laid out with the project's family.
    const AttributedText text = TextLayout::attributed(
        *typesetter_, "\u0531", {.size = 20, .family = "noto sans armenian"});
    // The run carries the family's own spelling, not the lower-case name that was asked for.
    EXPECT_EQ(text.runs[0].family, "Noto Sans Armenian");
}

TEST_F(FontSources, AReplacedFileBringsANewGenerationAndItsNewFace) {
    const fs::path file = package() / "fonts/Armenian.ttf";
    registry_->registerFonts(package());
    registry_->registerFonts(package());
    // Two calls leave the generation at 2 and the replacement below brings it to 3, so a changed
    // file raises it by one.
    EXPECT_EQ(fonts_->generation(), 2u);
    ASSERT_TRUE(typesetter_->findFont("Noto Sans Armenian", 400, false, 20));

    // The same name now holds another family.
    fs::copy_file(notoFolder / "NotoSansEthiopic-Regular.ttf", folder_ / "next.ttf");
    // copy_file() without options fails on an existing target, so the font is copied to next.ttf
    // first and the rename then replaces the old file.
    fs::rename(folder_ / "next.ttf", file);
    registry_->registerFonts(package());
    EXPECT_EQ(fonts_->generation(), 3u);
    EXPECT_FALSE(typesetter_->findFont("Noto Sans Armenian", 400, false, 20));
    const auto ethiopic = typesetter_->findFont("Noto Sans Ethiopic", 400, false, 20);
    ASSERT_TRUE(ethiopic);
    EXPECT_EQ(TextLayout::fontSource(*typesetter_, "Noto Sans Ethiopic", package()),
              TextLayout::FontSource::project);
}

TEST_F(FontSources, RegistersWOFF2Fonts) {
    // This lies beside the configured font folders, not in one, so only the compressed copy can
    // supply the family.
    const fs::path source = folder_ / "Georgian.ttf";
    fs::copy_file(notoFolder / "NotoSerifGeorgian-Regular.ttf", source);
    const std::string command = "woff2_compress '" + source.string() + "' > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << "woff2_compress (Debian's woff2) is needed";
    fs::rename(folder_ / "Georgian.woff2", package() / "fonts/Georgian.woff2");
    registry_->registerFonts(package());
    const auto found = typesetter_->findFont("Noto Serif Georgian", 400, false, 20);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->file.filename(), "Georgian.woff2");
}

}  // namespace
}  // namespace kelto
