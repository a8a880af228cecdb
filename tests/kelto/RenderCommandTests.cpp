#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "KeltoKit/Platform/Images.hpp"
#include "KeltoKit/Store/FileProjectStore.hpp"
#include "TestSupport/ProgramRun.hpp"
#include "TestSupport/TemporaryFolder.hpp"
#include "kelto/RenderCommand.hpp"

namespace kelto {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using testing::ProgramRun;
using testing::TemporaryFolder;

// A package with two slides (the second one's id is also a creative's) and
// a creative on a canvas that does not exist.
fs::path writePackage(const fs::path& folder) {
    const fs::path root = folder / "Shop.kelto";
    fs::create_directories(root);
    std::ofstream(root / "project.json") << R"({
  "appName": "Shop",
  "creatives": [
    {"canvas": "ios.header", "headline": {"fr-FR": "En tête"}, "id": "both"},
    {"canvas": "nowhere", "id": "lost"}
  ],
  "locales": ["fr-FR", "en-US"],
  "schemaVersion": 5,
  "slides": [
    {"archetype": "text-only", "headline": {"fr-FR": "Bonjour"}, "id": "first"},
    {"archetype": "text-only", "headline": {"fr-FR": "Encore"}, "id": "both"}
  ],
  "targets": ["play.phone"],
  "theme": {"accent": "#2E49D8", "background": "#EEF0F3", "foreground": "#14171D",
            "invertedBackground": "#14171D", "invertedForeground": "#EEF0F3",
            "headlineWeight": "heavy", "muted": "#4A515E"}
})";
    return root;
}

ProgramRun kelto(const std::vector<std::string>& arguments, const fs::path& folder = {}) {
    return testing::runProgram(KELTO_PROGRAM, arguments, {.workingFolder = folder});
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        result.push_back(line);
    }
    return result;
}

std::string contents(const fs::path& file) {
    std::ifstream stream(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

class RenderCommandTest : public ::testing::Test {
protected:
    TemporaryFolder folder;
    fs::path package = writePackage(folder.path());
};

TEST_F(RenderCommandTest, DefaultsToTheFirstSlideTargetAndLocale) {
    const ProgramRun run = kelto({"render", "-p", "Shop.kelto"}, folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_THAT(run.standardError, IsEmpty());
    const fs::path written = package / "renders" / "first-play.phone-fr-FR.png";
    EXPECT_EQ(lines(run.standardOutput).at(0), written.string());
    EXPECT_EQ(Images::pixelSize(written), (Size{1080, 1920}));
}

TEST_F(RenderCommandTest, ChoosesCreativesBeforeSlidesAndNamesFilesByTheirParts) {
    const struct {
        std::vector<std::string> options;
        std::string file;
    } cases[] = {
        // A creative goes on its own canvas, whatever the target.
        {{"-s", "both", "-t", "play.phone"}, "both-ios.header-fr-FR.png"},
        {{"-s", "first", "-t", "ios.iphone-6.9", "-l", "de-DE"}, "first-ios.iphone-6.9-de-DE.png"},
        {{"--guides"}, "first-play.phone-fr-FR-guides.png"},
        // A still is rendered as a still: the time and the filmstrip are ignored.
        {{"--time", "2.5", "--filmstrip"}, "first-play.phone-fr-FR.png"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {"render", "-p", package.string()};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const ProgramRun run = kelto(arguments);
        ASSERT_EQ(run.exitCode, 0) << c.file << ": " << run.standardError;
        EXPECT_EQ(lines(run.standardOutput).at(0), (package / "renders" / c.file).string());
    }
    // Guides change nothing on a store target, which has no safe area.
    EXPECT_EQ(contents(package / "renders" / "first-play.phone-fr-FR-guides.png"),
              contents(package / "renders" / "first-play.phone-fr-FR.png"));
}

TEST_F(RenderCommandTest, FailuresExitWithTheirCodeAndWriteNothing) {
    const struct {
        std::vector<std::string> options;
        int exitCode;
        std::string message;
    } cases[] = {
        {{"-s", "nope"}, 64, "Error: No such slide or creative.\n"},
        {{"-s", "lost"}, 64, "Error: Unknown canvas nowhere.\n"},
        {{"-t", "ios.header"}, 64,
         "Error: Unknown target. Known: ios.iphone-6.9, ios.iphone-6.5, ios.iphone-duo, "
         "ios.ipad-13, play.phone, play.tablet-7, play.tablet-10\n"},
        {{"--time", "soon"}, 64, "Error: "},
        {{"--version"}, 64, "Error: "},
        {{"--variant", "dark"}, 1, "Error: No variant dark. Variants: none.\n"},
        {{"-l", "../escape"}, 1, "Error: Locale"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {"render", "-p", package.string()};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const ProgramRun run = kelto(arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.message;
        EXPECT_THAT(run.standardOutput, IsEmpty());
        EXPECT_THAT(run.standardError, StartsWith(c.message));
    }
    EXPECT_FALSE(fs::exists(package / "renders"));

    const ProgramRun missing = kelto({"render", "-p", (folder / "Gone.kelto").string()});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_THAT(missing.standardError, StartsWith("Error: No project at "));
}

TEST_F(RenderCommandTest, RelativeOutputsArePrintedAbsoluteWithTheirLayers) {
    const ProgramRun run = kelto(
        {"render", "-p", "Shop.kelto", "-o", "out/new/slide.png", "--layers", "out/layers"},
        folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.standardError;
    const std::vector<std::string> printed = lines(run.standardOutput);
    ASSERT_EQ(printed.size(), 2u);
    EXPECT_EQ(printed[0], (folder / "out/new/slide.png").string());
    EXPECT_EQ(printed[1], (folder / "out/layers").string());
    EXPECT_TRUE(fs::exists(folder / "out/layers/00-background.png"));
    EXPECT_TRUE(fs::exists(folder / "out/layers/01-slide_first_headline.png"));
    EXPECT_EQ(contents(folder / "out/layers/layers.json"), R"([
  {
    "file": "00-background.png",
    "id": "background",
    "label": "Background"
  },
  {
    "file": "01-slide_first_headline.png",
    "id": "slide:first/headline",
    "label": "Headline"
  }
])");
}

TEST(LayerFileNameTest, NumbersAndIdsBecomeSafeFileNames) {
    EXPECT_EQ(cli::layerFileName(0, "background"), "00-background.png");
    EXPECT_EQ(cli::layerFileName(1, "slide:s/a.b"), "01-slide_s_a_b.png");
    EXPECT_EQ(cli::layerFileName(3, "spread:p/logo~next"), "03-spread_p_logo_next.png");
    EXPECT_EQ(cli::layerFileName(12, "slide:é/größe-1"), "12-slide_é_größe-1.png");
    EXPECT_EQ(cli::layerFileName(100, "slide:s/x"), "100-slide_s_x.png");
}

// The sample package renders every slide and look without an error, and its
// first slide comes out at the 6.9-inch iPhone size without alpha.
TEST(SamplePackageTest, RendersEverySlideAndLook) {
    TemporaryFolder folder;
    const fs::path sample = KELTO_SAMPLE_PACKAGE;
    const ProgramRun first =
        kelto({"render", "-p", sample.string(), "-o", (folder / "first.png").string()});
    ASSERT_EQ(first.exitCode, 0) << first.standardError;
    const Image image = Images::load(folder / "first.png");
    EXPECT_EQ(image.size(), (Size{1320, 2868}));
    EXPECT_TRUE(image.isOpaque());

    const Project project = FileProjectStore(sample).load();
    std::vector<std::optional<std::string>> looks = {std::nullopt};
    for (const Variant& variant : project.variants) {
        looks.push_back(variant.id);
    }
    for (const Slide& slide : project.slides) {
        for (const auto& look : looks) {
            std::vector<std::string> arguments = {"render", "-p", sample.string(), "-s", slide.id,
                                                  "-o", (folder / "each.png").string()};
            if (look) {
                arguments.insert(arguments.end(), {"--variant", *look});
            }
            const ProgramRun run = kelto(arguments);
            EXPECT_EQ(run.exitCode, 0) << slide.id << ": " << run.standardError;
            EXPECT_THAT(run.standardOutput, ::testing::Not(HasSubstr("[error]")));
        }
    }
}

}  // namespace
}  // namespace kelto
