/*
 * Follows a package's fonts folder through registration with Qt, comparing the family names after
 * the first scan and after each refresh.
 */
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <filesystem>
#include <fstream>

#include "KeltoApp/Shell/ProjectFontsInQt.hpp"
#include "KeltoApp/Support/QtPrinters.hpp"
#include "TestSupport/FontFixtures.hpp"
#include "TestSupport/TemporaryFolder.hpp"

namespace kelto::app {
namespace {

namespace fs = std::filesystem;

TEST(ProjectFontsInQt, KnowsThePackagesLoadableFontsWhileTheyAreThere) {
    testing::TemporaryFolder package;
    const fs::path fonts = package.path() / "fonts";
    fs::create_directories(fonts);
    // Of the three files only this one may give a family: the upper-case suffix must still count,
    // "Broken.woff2" holds no font data and "notes.txt" is no font file.
    fs::copy_file(testing::notoFolder / "NotoSerif-Bold.ttf", fonts / "Brand.TTF");
    std::ofstream(fonts / "Broken.woff2") << "not a font";
    std::ofstream(fonts / "notes.txt") << "fonts for the headline";

    ProjectFontsInQt registered(package.path());
    EXPECT_EQ(registered.families(), QStringList{"Noto Serif"});

    // A second font arrives, the first leaves.
    fs::copy_file(testing::notoFolder / "NotoSerif-Italic.ttf", fonts / "Body.ttf");
    // Bold and italic share the family "Noto Serif", so the list reads the same although the file
    // behind it has changed.
    fs::remove(fonts / "Brand.TTF");
    registered.refresh();
    EXPECT_EQ(registered.families(), QStringList{"Noto Serif"});
    fs::remove(fonts / "Body.ttf");
    registered.refresh();
    EXPECT_TRUE(registered.families().isEmpty());
}

TEST(ProjectFontsInQt, APackageWithoutAFontsFolderRegistersNothing) {
    testing::TemporaryFolder package;
    // The package path itself doesn't exist, and neither the constructor nor refresh may need it
    // to.
    ProjectFontsInQt registered(package.path() / "missing");
    registered.refresh();
    EXPECT_TRUE(registered.families().isEmpty());
}

}  // namespace
}  // namespace kelto::app
