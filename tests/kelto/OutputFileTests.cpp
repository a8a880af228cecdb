#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "KeltoKit/Platform/KeltoError.hpp"

#include "KeltoRun.hpp"
#include "TestSupport/FileContents.hpp"
#include "TestSupport/TemporaryFolder.hpp"
#include "kelto/OutputFile.hpp"

namespace kelto {
namespace {

namespace fs = std::filesystem;
using testing::contents;
using ::testing::StartsWith;
using testing::TemporaryFolder;
using testing::writeText;

// A command checks its output before it renders, and writes it seconds or
// minutes later. A sync tool or a second agent that swaps a folder of the
// package for a link in between (the renders/ folder, the folder --out or
// --layers names, the file itself) meets the write, which refuses the link
// naming it: nothing outside changes.
TEST(OutputFile, APlaceInThePackageSwappedForALinkAfterTheCheckIsRefusedAtTheWrite) {
    struct Case {
        std::string file;     // relative to the package
        std::string swapped;  // the place that becomes a link to the outside
    };
    const std::vector<Case> cases = {
        {"renders/one-play.phone-en-US.png", "renders"},  // render, overview, filmstrip, video
        {"out/one.png", "out"},                           // --out
        {"out/layers/00-background.png", "out"},          // --layers
        {"out/layers/layers.json", "out/layers"},
        {"renders/x.png", "renders/x.png"},  // the file itself, made a link to a file
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.file);
        TemporaryFolder folder;
        const fs::path package = folder / "Shop.kelto";
        const fs::path outside = folder / "outside";
        fs::create_directories((package / each.file).parent_path());
        writeText(package / each.file, "earlier");
        writeText(outside / "x.png", "not ours");

        const cli::OutputFile output(package / each.file, package);
        output.check(cli::ProjectPlaces(Project{}, package));
        const fs::path place = package / each.swapped;
        fs::rename(place, place.string() + ".moved");
        const bool isFile = each.swapped == each.file;
        fs::create_symlink(isFile ? outside / "x.png" : outside, place);

        try {
            output.write(std::string("new"));
            ADD_FAILURE() << "written";
        } catch (const KeltoError& error) {
            EXPECT_THAT(error.what(), StartsWith(place.string() + " leads outside "));
        }
        EXPECT_EQ(testing::filesUnder(outside), std::vector<std::string>{"x.png"});
        EXPECT_EQ(contents(outside / "x.png"), "not ours");
    }
}

}  // namespace
}  // namespace kelto
