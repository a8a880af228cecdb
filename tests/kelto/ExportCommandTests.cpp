#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "KeltoKit/Export/ExportManifest.hpp"
#include "KeltoKit/Platform/Codecs/Images.hpp"

#include "KeltoRun.hpp"
#include "TestSupport/BusyPicture.hpp"
#include "TestSupport/RefusedSVG.hpp"
#include "TestSupport/RunningProgram.hpp"
#include "TestSupport/TemporaryFolder.hpp"

namespace kelto {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ContainsRegex;
using ::testing::ElementsAre;
using testing::exitedWith;
using testing::filesUnder;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::kelto;
using testing::lines;
using ::testing::MatchesRegex;
using ::testing::Not;
using testing::ProgramRun;
using testing::RunningProgram;
using testing::TemporaryFolder;
using ::testing::UnorderedElementsAre;
using testing::writeText;

const std::string slideOne =
    R"({"archetype": "text-only", "headline": {"en-US": "Plan your day"}, "id": "one"})";
const std::string slideTwo =
    R"({"archetype": "text-only", "headline": {"en-US": "Share your lists"}, "id": "two"})";
const std::string boldLook = R"({"id": "bold", "patch": {"theme": {"accent": "#D82E49"}}})";

// A Play phone project in one locale: a few small images per export.
std::string projectJSON(const std::string& slides, const std::string& looks = "") {
    return R"({"appName": "Shop", "locales": ["en-US"], "schemaVersion": 5,
  )" + testing::themeField +
           R"( "slides": [)" + slides + R"(], "targets": ["play.phone"], "variants": [)" + looks +
           "]}";
}

class ExportCommandTest : public ::testing::Test {
protected:
    void write(const std::string& json) { writeText(package / "project.json", json); }

    ProgramRun exportRun(std::vector<std::string> options = {}) {
        options.insert(options.begin(), {"export", "-p", "Shop.kelto"});
        return kelto(options, folder.path());
    }

    TemporaryFolder folder;
    fs::path package = folder / "Shop.kelto";
};

// Progress goes to standard error, a line per file when it is not a
// terminal; standard output holds only the summary.
TEST_F(ExportCommandTest, ExportsTheBaseAndReportsTheFolder) {
    write(projectJSON(slideOne + "," + slideTwo, boldLook));
    const ProgramRun run = exportRun();
    ASSERT_EQ(run.exitCode, 0) << run.standardError;
    const std::string exports = (package / "exports").string();
    // The files finish in any order; the count goes up one by one.
    std::vector<std::string> counts;
    std::vector<std::string> files;
    for (const std::string& line : lines(run.standardError)) {
        counts.push_back(line.substr(0, line.find(' ')));
        files.push_back(line.substr(line.find(' ') + 1));
    }
    EXPECT_THAT(counts, ElementsAre("1/2", "2/2")) << run.standardError;
    EXPECT_THAT(files, UnorderedElementsAre(exports + "/android/play.phone/en-US/01-one.png",
                                            exports + "/android/play.phone/en-US/02-two.png"));
    const std::vector<std::string> printed = lines(run.standardOutput);
    ASSERT_EQ(printed.size(), 2U) << run.standardOutput;
    EXPECT_EQ(printed.front(), "Wrote 2 files to " + exports);
    EXPECT_THAT(printed.back(), MatchesRegex("Done in [0-9]+\\.[0-9]s"));
    EXPECT_TRUE(fs::exists(package / "exports"));

    // The same input again: the same files, nothing removed.
    const ProgramRun again = exportRun();
    EXPECT_EQ(lines(again.standardOutput).front(), printed.front());
    EXPECT_THAT(again.standardOutput, Not(HasSubstr("Removed")));

    write(projectJSON(slideOne, boldLook));
    const ProgramRun fewer = exportRun();
    EXPECT_THAT(fewer.standardOutput,
                MatchesRegex("(.|\n)*\nRemoved " + (package / "exports").string() +
                             "/.* \\(no longer produced\\)\n(.|\n)*"));
}

// A video's frames are reported while it is written, after the files before
// it and before its own line, without the count a finished file is read by.
TEST_F(ExportCommandTest, AVideosFramesAreReportedWhileItIsWritten) {
    write(R"({"appName": "Shop", "locales": ["en-US"], "schemaVersion": 5,
  )" + testing::themeField +
          R"( "creatives": [{"canvas": "ios.header", "headline": {"en-US": "Plan"}, "id": "header",
     "motion": {"duration": 10, "fps": 2}}],
  "slides": [)" +
          slideOne + R"(], "targets": ["play.phone"], "variants": []})");
    const ProgramRun run = exportRun();
    ASSERT_EQ(run.exitCode, 0) << run.standardError;
    const std::string video = (package / "exports/ios/ios.header/en-US/header.mp4").string();
    const std::vector<std::string> reported = lines(run.standardError);
    const auto frameLines = std::ranges::count_if(reported, [](const std::string& line) {
        return line.find(": frame ") != std::string::npos;
    });
    ASSERT_EQ(reported.size(), 3 + static_cast<std::size_t>(frameLines)) << run.standardError;
    ASSERT_GE(reported.size(), 4U) << run.standardError;
    EXPECT_EQ(reported.back(), "3/3 " + video);
    int before = 0;
    for (std::size_t index = 2; index + 1 < reported.size(); ++index) {
        const std::string prefix = video + ": frame ";
        ASSERT_THAT(reported[index], MatchesRegex(prefix + "[0-9]+ of 20")) << run.standardError;
        const int frame = std::stoi(reported[index].substr(prefix.size()));
        EXPECT_GT(frame, before);
        EXPECT_LT(frame, 20);
        before = frame;
    }
}

// One slide is too few for Google Play: an error, yet the export succeeds.
TEST_F(ExportCommandTest, ErrorSeverityIssuesArePrintedAndTheRunSucceeds) {
    write(projectJSON(slideOne));
    const ProgramRun run = exportRun();
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_THAT(lines(run.standardOutput),
                Contains("[error] count.min (play.phone): Play phone needs at least 2 "
                         "screenshots; the project has 1."));
}

// A drawing refused from drawing is never exported in a grey box or left
// out: wherever the slide shows it, the export fails naming the file and why,
// and reports no files written.
TEST_F(ExportCommandTest, ARefusedDrawingFailsTheExportNamingItsFile) {
    testing::writeRefusedSVG(package / "art/laughs.svg");
    struct Case {
        std::string name;
        std::string slide;
    };
    const std::string start =
        R"({"archetype": "text-only", "headline": {"en-US": "Plan your day"}, "id": "one", )";
    const Case cases[] = {
        {"background", start + R"("background": {"image": "art/laughs.svg"}})"},
        {"a shape's image fill",
         start +
             R"("elements": [{"id": "s", "kind": "shape", "fill": {"image": "art/laughs.svg"}}]})"},
        {"image element",
         start + R"("elements": [{"id": "i", "kind": "image", "image": "art/laughs.svg"}]})"},
        {"a component's image",
         start +
             R"("elements": [{"id": "c", "kind": "component", "component": )"
             R"({"type": "notification", "title": {"en-US": "Hi"}, "image": "art/laughs.svg"}}]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write(projectJSON(c.slide + "," + slideTwo));
        const ProgramRun run = exportRun();
        EXPECT_NE(run.exitCode, 0) << run.standardOutput;
        EXPECT_THAT(run.standardError,
                    HasSubstr("/art/laughs.svg is too complex to draw: it draws more than 100000 "
                              "elements"));
        EXPECT_THAT(run.standardOutput, Not(HasSubstr("Wrote")));
    }
}

// A picture that is there but cannot be read, or a recording that cannot
// be played, is never exported as a grey slide: wherever the slide shows it, lint calls it an error
// naming the file, and render and export fail naming it. Neither is said to be missing.
TEST_F(ExportCommandTest, AnUnreadablePictureFailsLintRenderAndExportNamingItsFile) {
    // A real icon with a few bytes changed, and random bytes named as a PNG.
    writeText(package / "art/broken.svg",
              R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" )"
              R"(viewBox="0 0 16 16"><path d="M8 0a8 8 0 1 0 0 16A8 8 0 0 0 8 0z"/></sv%>)");
    std::string noise;
    std::uint32_t state = 2463534242u;
    for (int byte = 0; byte < 300; ++byte) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        noise += static_cast<char>(state & 0xFF);
    }
    writeText(package / "art/noise.png", noise);
    // The same bytes named as a recording, shown whole or at a moment.
    writeText(package / "art/noise.mov", noise);

    const std::string start =
        R"({"archetype": "text-only", "headline": {"en-US": "Plan your day"}, "id": "one", )";
    const std::pair<std::string, std::string> places[] = {
        {"background", R"("background": {"image": "FILE"}})"},
        {"a shape's fill",
         R"("elements": [{"id": "s", "kind": "shape", "fill": {"image": "FILE"}}]})"},
        {"a text's fill", R"("elements": [{"id": "t", "kind": "text", "text": {"en-US": "Hi"}, )"
                          R"("style": {"fill": {"image": "FILE"}}}]})"},
        {"a component's image",
         R"("elements": [{"id": "c", "kind": "component", "component": )"
         R"({"type": "notification", "title": {"en-US": "Hi"}, "image": "FILE"}}]})"},
    };
    for (const std::string file :
         {"art/broken.svg", "art/noise.png", "art/noise.mov", "art/noise.mov@t=1"}) {
        for (const auto& [place, fields] : places) {
            SCOPED_TRACE(file + " as " + place);
            std::string slide = start + fields;
            slide.replace(slide.find("FILE"), 4, file);
            write(projectJSON(slide + "," + slideTwo));
            const std::string named = "Not a readable image: .*/" + file;

            const ProgramRun lint = kelto({"lint", "-p", "Shop.kelto"}, folder.path());
            EXPECT_EQ(lint.exitCode, 1) << lint.standardError;
            EXPECT_THAT(
                lines(lint.standardOutput),
                Contains(MatchesRegex("\\[error\\] image\\.unreadable \\(one\\): " + named)))
                << lint.standardOutput;
            EXPECT_THAT(lint.standardOutput, Not(HasSubstr("missing")));

            const ProgramRun render =
                kelto({"render", "-p", "Shop.kelto", "-s", "one"}, folder.path());
            EXPECT_NE(render.exitCode, 0) << render.standardOutput;
            EXPECT_THAT(render.standardError, ContainsRegex(named));

            const ProgramRun run = exportRun();
            EXPECT_NE(run.exitCode, 0) << run.standardOutput;
            EXPECT_THAT(run.standardError, ContainsRegex(named));
            EXPECT_THAT(run.standardOutput, Not(HasSubstr("Wrote")));
        }
    }
}

// A cover drawing whose picture is a named pipe (a tar archive carries one)
// is refused before a worker would wait on it: lint calls it an error naming
// the pipe, and render and export fail naming it.
TEST_F(ExportCommandTest, ADrawingThatReadsANamedPipeFailsLintRenderAndExportNamingThePipe) {
    writeText(package / "art/cover.svg",
              R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )"
              R"(width="100" height="100"><image xlink:href="p.png" width="100" height="100"/></svg>)");
    ASSERT_EQ(::mkfifo((package / "art/p.png").c_str(), 0600), 0);
    write(projectJSON(
        R"({"archetype": "text-only", "headline": {"en-US": "Plan your day"}, "id": "one", )"
        R"("background": {"image": "art/cover.svg"}},)" +
        slideTwo));
    const std::string named =
        "The SVG .*/art/cover\\.svg could not be drawn: it refers to .*/art/p\\.png, which is a "
        "named pipe, not a regular file\\.";

    const ProgramRun lint = kelto({"lint", "-p", "Shop.kelto"}, folder.path());
    EXPECT_EQ(lint.exitCode, 1) << lint.standardError;
    EXPECT_THAT(lines(lint.standardOutput),
                Contains(MatchesRegex("\\[error\\] image\\.refused \\(one\\): " + named + ".*")))
        << lint.standardOutput;

    const ProgramRun render = kelto({"render", "-p", "Shop.kelto", "-s", "one"}, folder.path());
    EXPECT_NE(render.exitCode, 0) << render.standardOutput;
    EXPECT_THAT(render.standardError, ContainsRegex(named));

    const ProgramRun run = exportRun();
    EXPECT_NE(run.exitCode, 0) << run.standardOutput;
    EXPECT_THAT(run.standardError, ContainsRegex(named));
    EXPECT_THAT(run.standardOutput, Not(HasSubstr("Wrote")));
}

// A picture cut short or damaged in the middle is never drawn as if whole,
// nor left out of a slide that then passes for finished, nor passed by lint
// while the export fails, whatever its format and wherever the slide shows
// it: one whose header is whole, one cut before its header ends (a TIFF
// keeps its directory last), and a GIF, which Kelto does not read, alike.
// Damage is tried where the decoder can tell (testing::damageIsTold). Lint
// reads the picture to its end and calls it an error naming the file; render
// and export fail naming it, or, where a device shows it, keep the device (an
// empty screen, the frame chosen for the capture) with an error naming it.
TEST_F(ExportCommandTest, APictureCutShortOrDamagedFailsLintRenderAndExportNamingItsFile) {
    const std::string start =
        R"({"archetype": "hero", "headline": {"en-US": "Plan your day"}, "id": "one", )";
    enum class Outcome { failsTheSlide, screenshotError, frameError };
    struct Place {
        std::string name;
        std::string fields;
        Outcome outcome;
    };
    const Place places[] = {
        {"background", R"("background": {"image": "FILE"}})", Outcome::failsTheSlide},
        {"a shape's fill",
         R"("elements": [{"id": "s", "kind": "shape", "fill": {"image": "FILE"}}]})",
         Outcome::failsTheSlide},
        {"a text's fill",
         R"("elements": [{"id": "t", "kind": "text", "text": {"en-US": "Hi"}, )"
         R"("style": {"fill": {"image": "FILE"}}}]})",
         Outcome::failsTheSlide},
        {"a text style's fill", R"("textStyles": {"headline": {"fill": {"image": "FILE"}}}})",
         Outcome::failsTheSlide},
        {"an image element", R"("elements": [{"id": "i", "kind": "image", "image": "FILE"}]})",
         Outcome::failsTheSlide},
        {"a component's image",
         R"("elements": [{"id": "c", "kind": "component", "component": )"
         R"({"type": "notification", "title": {"en-US": "Hi"}, "image": "FILE"}}]})",
         Outcome::failsTheSlide},
        {"the slide's device", R"("device": {"screenshot": "FILE"}})", Outcome::screenshotError},
        {"a device element",
         R"("elements": [{"id": "d", "kind": "device", "device": {"screenshot": "FILE"}}]})",
         Outcome::screenshotError},
        {"the device's own frame", R"("device": {"screenshot": "art/none.png", "frame": "FILE"}})",
         Outcome::frameError},
    };
    for (const testing::PictureFormat format : testing::everyPictureFormat) {
        const std::optional<std::string> whole = testing::busyPicture(format);
        if (!whole) {
            ADD_FAILURE() << "libheif has no encoder for ." << testing::extensionOf(format)
                          << " here; nothing of that format was tried";
            continue;
        }
        const std::string extension(testing::extensionOf(format));
        const std::string file = "art/cut." + extension;
        std::vector<std::pair<std::string, std::string>> states = {
            {"cut to 55 %", whole->substr(0, whole->size() * 55 / 100)}};
        if (testing::damageIsTold(format)) {
            states.emplace_back("damaged in the middle", testing::damagedInTheMiddle(*whole));
        }
        const std::string sentence =
            format == testing::PictureFormat::gif
                ? "The image .*/" + file +
                      " is a GIF, which Kelto does not read: save it as a PNG\\."
                : "Not a readable image: .*/" + file;
        for (const auto& [state, bytes] : states) {
            writeText(package / file, bytes);
            for (const Place& place : places) {
                // A frame is named by a PNG, WebP or TIFF file.
                if (place.outcome == Outcome::frameError && extension != "png" &&
                    extension != "webp" && extension != "tiff") {
                    continue;
                }
                SCOPED_TRACE(file + ", " + state + ", as " + place.name);
                std::string slide = start + place.fields;
                slide.replace(slide.find("FILE"), 4, file);
                write(projectJSON(slide + "," + slideTwo));

                const ProgramRun lint = kelto({"lint", "-p", "Shop.kelto"}, folder.path());
                EXPECT_EQ(lint.exitCode, 1) << lint.standardOutput;
                const std::string finding = "\\[error\\] image\\.unreadable \\(one\\): " + sentence;
                EXPECT_THAT(lines(lint.standardOutput), Contains(MatchesRegex(finding)))
                    << lint.standardOutput;
                EXPECT_THAT(lint.standardOutput, Not(HasSubstr("image.missing")));

                const ProgramRun render =
                    kelto({"render", "-p", "Shop.kelto", "-s", "one"}, folder.path());
                const ProgramRun run = exportRun();
                if (place.outcome == Outcome::failsTheSlide) {
                    EXPECT_NE(render.exitCode, 0) << render.standardOutput;
                    EXPECT_THAT(render.standardError, HasSubstr("/" + file));
                    EXPECT_NE(run.exitCode, 0) << run.standardOutput;
                    EXPECT_THAT(run.standardError, HasSubstr("/" + file));
                    EXPECT_THAT(run.standardOutput, Not(HasSubstr("Wrote")));
                } else {
                    const std::string error =
                        place.outcome == Outcome::frameError
                            ? "\\[error\\] frame\\.custom \\(one.*\\): Frame " + file + ": .*"
                            : "\\[error\\] capture\\.missing \\(one.*\\): Screenshot " + file +
                                  " .*";
                    EXPECT_THAT(lines(render.standardOutput), Contains(MatchesRegex(error)))
                        << render.standardOutput;
                    EXPECT_THAT(lines(run.standardOutput), Contains(MatchesRegex(error)))
                        << run.standardOutput;
                }
            }
        }
    }
}

TEST_F(ExportCommandTest, ExportsOneLookIntoItsFolder) {
    write(projectJSON(slideOne + "," + slideTwo, boldLook));
    const ProgramRun run = exportRun({"--variant", "bold"});
    ASSERT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_THAT(lines(run.standardOutput).front(),
                MatchesRegex("\\[bold\\] Wrote [0-9]+ files to " +
                             (package / "exports" / "variants" / "bold").string()));
    EXPECT_FALSE(fs::exists(package / "exports" / "en-US"));
}

// --variant is ignored beside --all-variants; a look that is gone has its
// folder cleared first, a folder whose name begins with "." is left alone.
TEST_F(ExportCommandTest, AllVariantsExportsEveryLookAndClearsGoneOnes) {
    write(projectJSON(slideOne + "," + slideTwo, boldLook));
    ASSERT_EQ(exportRun({"--variant", "bold"}).exitCode, 0);
    writeText(package / "exports" / "variants" / ".kept" / "note.txt", "mine");
    write(projectJSON(slideOne + "," + slideTwo));

    const ProgramRun run = exportRun({"--variant", "nothing", "--all-variants"});
    ASSERT_EQ(run.exitCode, 0) << run.standardError;
    const std::vector<std::string> printed = lines(run.standardOutput);
    const std::string gone = (package / "exports" / "variants" / "bold").string();
    ASSERT_GE(printed.size(), 3U);
    EXPECT_THAT(printed.front(), MatchesRegex("Removed " + gone + "/.* \\(that look is gone\\)"));
    EXPECT_THAT(printed,
                Contains(MatchesRegex("Wrote [0-9]+ files to " + (package / "exports").string())));
    EXPECT_THAT(run.standardOutput, Not(HasSubstr("[bold]")));
    EXPECT_TRUE(fs::exists(package / "exports" / "variants" / ".kept" / "note.txt"));
}

TEST_F(ExportCommandTest, LayoutIsCheckedAfterTheLoad) {
    const ProgramRun missing = exportRun({"--layout", "Fastlane"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_THAT(missing.standardError, HasSubstr("Error: No project at "));

    write(projectJSON(slideOne + "," + slideTwo));
    const ProgramRun wrongCase = exportRun({"--layout", "Fastlane"});
    EXPECT_EQ(wrongCase.exitCode, 64);
    EXPECT_THAT(wrongCase.standardError,
                ::testing::StartsWith("Error: Layout must be kelto or fastlane.\n"));
    EXPECT_FALSE(fs::exists(package / "exports"));
}

// A look id from project.json names a folder: "../x" would write beside
// exports/variants, so neither path writes anything.
TEST_F(ExportCommandTest, LookIDsThatCannotNameAFolderAreRefused) {
    write(projectJSON(slideOne + "," + slideTwo, R"({"id": "../x", "patch": {}})"));
    for (const std::vector<std::string>& options : {std::vector<std::string>{"--variant", "../x"},
                                                    std::vector<std::string>{"--all-variants"}}) {
        const ProgramRun run = exportRun(options);
        EXPECT_EQ(run.exitCode, 1) << options.front();
        EXPECT_THAT(run.standardError, HasSubstr("Variant id"));
        EXPECT_THAT(run.standardOutput, IsEmpty());
        EXPECT_FALSE(fs::exists(package / "exports")) << options.front();
        EXPECT_FALSE(fs::exists(package / "x")) << options.front();
    }
}

// The files written before Ctrl+C or SIGTERM are known to the next export,
// and the video being encoded leaves no temporary file.
TEST_F(ExportCommandTest, ASignalStopsTheExportWithTheFilesItWroteListed) {
    // A header video of ten seconds: far longer than the test takes to stop it.
    const std::string creative = R"({"canvas": "ios.header", "headline": {"en-US": "Hello"},
      "id": "header", "motion": {"duration": 10, "fps": 30}})";
    write(R"({"appName": "Shop", "locales": ["en-US"], "schemaVersion": 5, )" +
          testing::themeField + R"( "creatives": [)" + creative + R"(], "slides": [)" + slideOne +
          "," + slideTwo + R"(], "targets": ["play.phone"]})");
    const fs::path exports = package / "exports";
    const auto temporaries = [&exports] {
        std::vector<std::string> found;
        for (const std::string& file : filesUnder(exports)) {
            if (file.find(".sb-") != std::string::npos || file.ends_with(".tmp")) {
                found.push_back(file);
            }
        }
        return found;
    };
    for (const auto& [signal, code] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
        fs::remove_all(exports);
        RunningProgram run(testing::keltoProgram(), {"export", "-p", "Shop.kelto"}, folder.path());
        // Every image is written by the time the video is being encoded.
        ASSERT_TRUE(testing::waitFor([&] {
            return std::ranges::any_of(filesUnder(exports), [](const std::string& file) {
                return file.find(".mp4.sb-") != std::string::npos;
            });
        })) << run.error();
        run.signal(signal);

        EXPECT_EQ(run.wait(), exitedWith(code)) << run.error();
        EXPECT_THAT(run.error(), HasSubstr("Error: The export stopped when Kelto was asked to "
                                           "quit: it wrote 3 of 4 files, listed in " +
                                           (exports / ".kelto-export.json").string() + ".\n"));
        EXPECT_THAT(run.output(), IsEmpty());
        EXPECT_THAT(temporaries(), IsEmpty());
        const std::optional<ExportManifest> manifest = ExportManifest::load(exports);
        ASSERT_TRUE(manifest) << signal;
        std::vector<std::string> listed{".kelto-export.json"};
        for (const ExportManifest::Entry& entry : manifest->files) {
            listed.push_back(entry.path);
        }
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, filesUnder(exports));
        EXPECT_THAT(listed, Contains("ios/ios.header/en-US/header.png"));
    }
}

}  // namespace
}  // namespace kelto
