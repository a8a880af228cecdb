#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Platform/Drawing/Canvas.hpp"
#include "KeltoRun.hpp"
#include "TestSupport/TemporaryFolder.hpp"

namespace kelto {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testing::kelto;
using testing::ProgramRun;
using testing::writeText;

std::string pngBytes() {
    Canvas canvas = Images::opaqueContext(120, 260);
    canvas.fill(Rect(0, 0, 120, 260), Color{0.8, 0.1, 0.1, 1});
    const std::vector<std::uint8_t> bytes =
        Images::encode(std::move(canvas).finish(), ImageType::png(), 1);
    return {bytes.begin(), bytes.end()};
}

// The names in the folder, in byte order.
std::vector<std::string> names(const fs::path& folder) {
    std::vector<std::string> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        found.push_back(entry.path().filename().string());
    }
    std::sort(found.begin(), found.end());
    return found;
}

// A slide and a header in motion, each showing captures/{locale}/home.png.
const std::string showingCaptures = R"({"appName": "Shop", "locales": ["en-US"],
  "schemaVersion": 5, )" + testing::themeField +
                                    R"("targets": ["play.phone"], "slides": [{"id": "one",
  "headline": {"en-US": "Plan"}, "device": {"screenshot": "captures/{locale}/home.png"}}],
  "creatives": [{"id": "moving", "canvas": "ios.header", "headline": {"en-US": "Hi"},
    "device": {"screenshot": "captures/{locale}/home.png"},
    "motion": {"duration": 0.2, "fps": 10}}]})";

// Every command that takes a locale refuses, before it reads or writes a
// file, one that climbs out of the package to a picture lying there, and
// one holding a bidirectional control, which a folder listing shows
// reversed: also when --out spares it from naming a file, and before it
// makes the folder --out names. (A command line cannot carry a NUL.)
TEST(LocaleOption, EveryCommandRefusesALocaleThatCannotNameAFolder) {
    testing::TemporaryFolder folder;
    const fs::path package = folder / "Shop.kelto";
    writeText(package / "project.json", showingCaptures);
    const std::string picture = pngBytes();
    writeText(folder / "mat/home.png", picture);
    writeText(package / "captures/en-US/home.png", picture);

    const std::vector<std::vector<std::string>> commands = {
        {"render", "-s", "one", "-o", "out.png"},
        {"render", "-s", "one"},
        {"render", "-s", "moving", "-o", "out.png"},
        {"render", "-s", "moving", "--filmstrip", "-o", "out.png"},
        {"overview", "-o", "out.png"},
        {"overview"},
        {"video", "-c", "moving", "-o", "out.png"},
        {"video", "-c", "moving", "-o", "new/out.mp4"},
        {"video", "-c", "moving", "-o", "Shop.kelto/new/out.mp4"},
        {"video", "-c", "moving"},
        {"capture", "home"},
    };
    for (const std::string locale : {"../../mat", "a\u202Eb"}) {
        for (std::vector<std::string> arguments : commands) {
            std::string shown;
            for (const std::string& argument : arguments) {
                shown += argument + " ";
            }
            SCOPED_TRACE(shown + locale);
            arguments.insert(arguments.begin() + 1, {"-p", "Shop.kelto", "--locale", locale});

            const ProgramRun run = kelto(arguments, folder.path());

            EXPECT_EQ(run.exitCode, 1) << run.standardOutput;
            const std::string escaped = locale == "a\u202Eb" ? "a\\u{202E}b" : locale;
            EXPECT_THAT(run.standardError, ::testing::StartsWith("Error: "));
            EXPECT_THAT(run.standardError,
                        HasSubstr("Locale \"" + escaped + "\" can't be used in a file name"));
            EXPECT_EQ(names(folder.path()), (std::vector<std::string>{"Shop.kelto", "mat"}));
            EXPECT_EQ(names(package), (std::vector<std::string>{"captures", "project.json"}));
            EXPECT_EQ(testing::filesUnder(package / "captures"),
                      std::vector<std::string>{"en-US/home.png"});
        }
    }
}

}  // namespace
}  // namespace kelto
