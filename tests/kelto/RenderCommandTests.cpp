/*
 * Runs the render command on small packages in temporary folders and checks its exit code, both
 * output streams and the files it leaves or leaves alone. Most tests hold a table whose options
 * are added to the same base arguments; the rows of a table share one package, so a file written
 * by one row is still there for the checks after the loop. The last tests call the layer naming
 * function directly and render the sample package, either as a copy that takes the default outputs
 * or in place with the outputs sent elsewhere.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "KeltoKit/Platform/Files/AtomicFile.hpp"
#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Store/FileProjectStore.hpp"

#include "KeltoRun.hpp"
#include "TestSupport/ProgramRun.hpp"
#include "TestSupport/TemporaryFolder.hpp"
#include "TestSupport/TestPaths.hpp"
#include "kelto/RenderCommand.hpp"

namespace kelto {
namespace {

namespace fs = std::filesystem;
using testing::contents;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::kelto;
using testing::lines;
using testing::ProgramRun;
using ::testing::StartsWith;
using testing::TemporaryFolder;

// A package with two slides (the second one's id is also a creative's) and
// a creative on a canvas that does not exist.
fs::path writePackage(const fs::path& folder) {
    const fs::path root = folder / "Shop.kelto";
    fs::create_directories(root);
    // The order of the lists matters: the first slide, target and locale are the defaults, which
    // give the name first-play.phone-fr-FR.png that many tests expect. The unnamed stream closes
    // at the end of the statement, so the whole text is on disk before a program reads it.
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

// A new fixture is made for each test, so a test may spoil the project or put links in the package
// without touching the next one.
class RenderCommandTest : public ::testing::Test {
protected:
    TemporaryFolder folder;
    // Built from `folder`, so it must stay declared after it: members are initialized in the order
    // of their declaration.
    fs::path package = writePackage(folder.path());
};

TEST_F(RenderCommandTest, DefaultsToTheFirstSlideTargetAndLocale) {
    // The package is named relative to the working folder given as the second argument, while the
    // path printed is expected to be absolute.
    const ProgramRun run = kelto({"render", "-p", "Shop.kelto"}, folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_THAT(run.standardError, IsEmpty());
    const fs::path written = package / "renders" / "first-play.phone-fr-FR.png";
    EXPECT_EQ(lines(run.standardOutput).at(0), written.string());
    // The parentheses around the size keep the macro from taking the comma inside the braces as
    // one between its arguments.
    EXPECT_EQ(Images::pixelSize(written), (Size{1080, 1920}));
}

TEST_F(RenderCommandTest, ChoosesCreativesBeforeSlidesAndNamesFilesByTheirParts) {
    // The id "both" belongs to a slide and to a creative; ios.header in the file's name shows that
    // the creative won, as the slide would have given play.phone. The second row asks for a target
    // and a locale that the package does not list, and both are accepted.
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
        {{"-s", "both", "--time", "2", "--filmstrip"}, "both-ios.header-fr-FR.png"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {"render", "-p", package.string()};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const ProgramRun run = kelto(arguments);
        // Stops at the first failure, since the next line needs a printed path to read. The rows
        // with and without --guides must both have run for the comparison after the loop.
        ASSERT_EQ(run.exitCode, 0) << c.file << ": " << run.standardError;
        EXPECT_EQ(lines(run.standardOutput).at(0), (package / "renders" / c.file).string());
    }
    // Guides change nothing on a store target, which has no safe area.
    EXPECT_EQ(contents(package / "renders" / "first-play.phone-fr-FR-guides.png"),
              contents(package / "renders" / "first-play.phone-fr-FR.png"));
}

TEST_F(RenderCommandTest, FailuresExitWithTheirCodeAndWriteNothing) {
    // Each message is only the start of what is expected, so a bare "Error: " fixes the exit code
    // and leaves the wording open. "nan" and "1e400", which is beyond the range of a double, get
    // the message about finite numbers, unlike "soon", which is no number at all.
    const struct {
        std::vector<std::string> options;
        int exitCode;
        std::string message;
    } cases[] = {
        {{"-s", "nope"}, 64, "Error: No such slide or creative.\n"},
        {{"-s", "lost"}, 64, "Error: Unknown canvas nowhere.\n"},
        {{"-t", "ios.header"},
         64,
         "Error: Unknown target. Known: ios.iphone-6.9, ios.iphone-6.5, ios.iphone-duo, "
         "ios.ipad-13, play.phone, play.tablet-7, play.tablet-10\n"},
        {{"--time", "soon"}, 64, "Error: "},
        {{"--time", "nan"}, 64, "Error: --time needs a finite number of seconds.\n"},
        {{"--time", "1e400"}, 64, "Error: --time needs a finite number of seconds.\n"},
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
    // Looked at once, after the loop, because a folder made by any row would still be there: not
    // even the folder for the default output is created by a render that fails.
    EXPECT_FALSE(fs::exists(package / "renders"));

    const ProgramRun missing = kelto({"render", "-p", (folder / "Gone.kelto").string()});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_THAT(missing.standardError, StartsWith("Error: No project at "));
}

// What the user typed or a package holds comes back in an error short and
// unable to act on the terminal or to reorder the words around it.
TEST_F(RenderCommandTest, AnErrorRepeatsHostileInputShortAndInert) {
    const struct {
        const char* why;
        std::string given;
        std::string shown;
        std::string shownAfterSlash;  // "/" and `given`, as a path
    } cases[] = {
        {"a 70 kB colour", "#" + std::string(70000, 'F'), "#" + std::string(255, 'F') + "\u2026",
         "/#" + std::string(254, 'F') + "\u2026"},
        // One argument may have at most 128 KiB.
        {"a 100 kB id", std::string(100000, 'x'), std::string(256, 'x') + "\u2026",
         "/" + std::string(255, 'x') + "\u2026"},
        {"a right-to-left override", "evil\u202Egnp.exe", "evil\\u{202E}gnp.exe",
         "/evil\\u{202E}gnp.exe"},
        {"a line feed", "two\nlines", "two\\u{A}lines", "/two\\u{A}lines"},
        {"an escape sequence", "\x1B[2J\x1B[31mred", "\\u{1B}[2J\\u{1B}[31mred",
         "/\\u{1B}[2J\\u{1B}[31mred"},
    };
    // Kept to put the project back, as each row ends by writing a bad colour into it.
    const std::string source = contents(package / "project.json");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Without this the colour left by the row before would make the project invalid, and the
        // --variant run would fail for that reason instead.
        AtomicFile::write(package / "project.json", source);
        // The same text comes in by three ways in turn: as an option's value, as the package's
        // path and as a value inside the project file.
        const ProgramRun look = kelto({"render", "-p", package.string(), "--variant", c.given});
        EXPECT_EQ(look.exitCode, 1);
        EXPECT_EQ(look.standardError, "Error: No variant " + c.shown + ". Variants: none.\n");

        // The slash makes the path absolute, so the message does not depend on the folder the test
        // runs in.
        const ProgramRun nowhere = kelto({"render", "-p", "/" + c.given});
        EXPECT_EQ(nowhere.exitCode, 1);
        EXPECT_EQ(nowhere.standardError, "Error: No project at " + c.shownAfterSlash +
                                             ". Create one with project_create.\n");

        // Setting the value through the JSON library escapes line feeds and control characters
        // properly, so the file stays valid JSON and the error is about the colour, not about the
        // syntax.
        nlohmann::json project = nlohmann::json::parse(source);
        project["theme"]["accent"] = c.given;
        AtomicFile::write(package / "project.json", project.dump());
        const ProgramRun colour = kelto({"render", "-p", package.string()});
        EXPECT_EQ(colour.exitCode, 1);
        EXPECT_EQ(colour.standardError, "Error: project.json is invalid: Invalid color " + c.shown +
                                            ". Use #RRGGBB. at .theme.accent\n");
    }
    EXPECT_FALSE(fs::exists(package / "renders"));
}

TEST_F(RenderCommandTest, RelativeOutputsArePrintedAbsoluteWithTheirLayers) {
    // Neither out/new nor out/layers exists yet; the command has to make them, under the working
    // folder it is given.
    const ProgramRun run =
        kelto({"render", "-p", "Shop.kelto", "-o", "out/new/slide.png", "--layers", "out/layers"},
              folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.standardError;
    // The slide's path comes first and the layers' folder second. The folder is printed as one
    // line, not one for each file in it.
    const std::vector<std::string> printed = lines(run.standardOutput);
    ASSERT_EQ(printed.size(), 2u);
    EXPECT_EQ(printed[0], (folder / "out/new/slide.png").string());
    EXPECT_EQ(printed[1], (folder / "out/layers").string());
    EXPECT_TRUE(fs::exists(folder / "out/layers/00-background.png"));
    EXPECT_TRUE(fs::exists(folder / "out/layers/01-slide_first_headline.png"));
    // Compared as text, so the order of the keys, the order of the layers and the indentation all
    // count. The id keeps its ":" and "/" here, while the file's name has "_" in their place.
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

// The layers are written after the slide, so their files are checked as
// the output is: a FIFO at any of them stops the render before it draws.
TEST_F(RenderCommandTest, AFIFOAmongTheLayersFailsBeforeAnythingIsDrawn) {
    // These are the files the first slide is split into, with the list that describes them. A name
    // that the render does not use would not stop it, so they must follow the slide's layers.
    for (const std::string name :
         {"layers.json", "00-background.png", "01-slide_first_headline.png"}) {
        SCOPED_TRACE(name);
        const fs::path out = folder / "out";
        // Clears the FIFO of the turn before, which would otherwise stop the render in place of
        // the one under test.
        fs::remove_all(out);
        fs::create_directories(out / "layers");
        const fs::path fifo = out / "layers" / name;
        // Opening a FIFO for writing normally waits until someone reads from it, so a render that
        // simply opened this one could hang instead of reporting an error.
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        const ProgramRun run =
            kelto({"render", "-p", package.string(), "-o", (out / "slide.png").string(), "--layers",
                   (out / "layers").string()});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.standardError, "Error: " + fifo.string() + " is not a regular file.\n");
        EXPECT_THAT(run.standardOutput, IsEmpty());
        // The slide is written before the layers, so its absence shows that the layers' files were
        // checked ahead of it.
        EXPECT_FALSE(fs::exists(out / "slide.png"));
        EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
    }
}

TEST_F(RenderCommandTest, OutputPathsThatCannotBeUsedAreWordedErrors) {
    std::ofstream(folder / "plain") << "a file, not a folder";
    // An empty path is a mistake in the command line and exits with 64; a path that runs through a
    // plain file fails with 1. That error names the part that is not a folder, "plain", and not
    // the longer path that was asked for.
    const struct {
        std::vector<std::string> options;
        int exitCode;
        std::string message;
    } cases[] = {
        {{"-o", ""}, 64, "Error: --out needs a path; it is empty.\n"},
        {{"--layers", ""}, 64, "Error: --layers needs a path; it is empty.\n"},
        {{"-o", (folder / "plain/slide.png").string()},
         1,
         "Error: " + (folder / "plain").string() + ": Not a directory\n"},
        {{"--layers", (folder / "plain/layers").string()},
         1,
         "Error: " + (folder / "plain").string() + ": Not a directory\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {"render", "-p", package.string()};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const ProgramRun run = kelto(arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.message;
        EXPECT_THAT(run.standardError, StartsWith(c.message));
        // After its message, a mistake in the command line also brings up the command's name,
        // which is why the message is matched only as a beginning.
        if (c.exitCode == 64) {
            EXPECT_THAT(run.standardError, HasSubstr("kelto render"));
        }
    }
}

TEST_F(RenderCommandTest, IdsAreCheckedOnlyWhereTheyNameTheFile) {
    // An id that could not be a file name is fine when --out names the file.
    std::string text = contents(package / "project.json");
    const std::string firstId = "\"id\": \"first\"";
    // If the project's text no longer held this id, find would return npos and replace would
    // throw, so the test cannot go on with an unchanged project.
    text.replace(text.find(firstId), firstId.size(), "\"id\": \"../up\"");
    std::ofstream(package / "project.json") << text;
    const fs::path out = folder / "chosen.png";
    const ProgramRun chosen = kelto({"render", "-p", package.string(), "-o", out.string()});
    EXPECT_EQ(chosen.exitCode, 0) << chosen.standardError;
    EXPECT_TRUE(fs::exists(out));

    // Without --out the id becomes part of the path: renders/../up-play.phone-fr-FR.png would lie
    // outside the renders folder, so the id is refused.
    const ProgramRun byDefault = kelto({"render", "-p", package.string()});
    EXPECT_EQ(byDefault.exitCode, 1);
    EXPECT_THAT(byDefault.standardError, StartsWith("Error: Slide id \"../up\""));
    // The locale also picks the captures' folder, so it is checked either way.
    const ProgramRun locale =
        kelto({"render", "-p", package.string(), "-o", out.string(), "-l", "../x"});
    EXPECT_EQ(locale.exitCode, 1);
    EXPECT_THAT(locale.standardError, StartsWith("Error: Locale"));
}

TEST_F(RenderCommandTest, LongestNamesAreWritten) {
    // 250 bytes, within what a file system entry may be called.
    const std::string name = std::string(246, 'n') + ".png";
    const ProgramRun chosen =
        kelto({"render", "-p", package.string(), "-o", (folder / name).string()});
    EXPECT_EQ(chosen.exitCode, 0) << chosen.standardError;
    EXPECT_TRUE(fs::exists(folder / name));

    // A locale of 100 × "é" passes the file-name rule; the default name built
    // from it is 230 bytes.
    std::string locale;
    for (int count = 0; count < 100; ++count) {
        locale += "é";
    }
    const ProgramRun byLocale = kelto({"render", "-p", package.string(), "-l", locale});
    EXPECT_EQ(byLocale.exitCode, 0) << byLocale.standardError;
    EXPECT_TRUE(fs::exists(package / "renders" / ("first-play.phone-" + locale + ".png")));
    // The first run wrote outside the package, so the one entry expected in renders is the picture
    // of the second run.
    std::vector<std::string> entries;
    for (const auto& entry : fs::directory_iterator(package / "renders")) {
        entries.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(entries.size(), 1u) << "a temporary file was left behind";
}

TEST_F(RenderCommandTest, ALinkedRendersFolderIsRefusedForEveryFileNamedInThePackage) {
    // Stays empty through both refused runs, which shows that nothing was written through the link
    // before the error.
    const fs::path elsewhere = folder / "elsewhere";
    fs::create_directories(elsewhere);
    fs::create_directory_symlink(elsewhere, package / "renders");
    const ProgramRun run = kelto({"render", "-p", package.string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_THAT(run.standardOutput, IsEmpty());
    EXPECT_THAT(run.standardError,
                StartsWith("Error: " + (package / "renders").string() + " leads outside "));
    EXPECT_TRUE(fs::is_empty(elsewhere));

    // A path the user names in the package is reached as Kelto's own are.
    const ProgramRun named = kelto(
        {"render", "-p", package.string(), "-o", (package / "renders" / "mine.png").string()});
    EXPECT_EQ(named.exitCode, 1);
    EXPECT_THAT(named.standardError,
                StartsWith("Error: " + (package / "renders").string() + " leads outside "));
    EXPECT_TRUE(fs::is_empty(elsewhere));

    // One outside the package is the user's choice, links and all.
    fs::create_directory_symlink(elsewhere, folder / "linked");
    // This leads to the same folder that the refused runs would have reached; the difference is
    // that no link inside the package lies on the way.
    const ProgramRun chosen = kelto(
        {"render", "-p", package.string(), "-o", (folder / "linked" / "mine.png").string()});
    EXPECT_EQ(chosen.exitCode, 0) << chosen.standardError;
    EXPECT_TRUE(fs::exists(elsewhere / "mine.png"));

    // A link that stays inside the package is refused too: Kelto writes
    // only in the package's own folders.
    fs::remove(package / "renders");
    fs::create_directories(package / "out");
    // A relative link is read from the folder that holds it, so "out" means the package's own out
    // folder. The link therefore gets the message about being a symbolic link, not the one about
    // leading outside.
    fs::create_directory_symlink("out", package / "renders");
    const ProgramRun inside = kelto({"render", "-p", package.string()});
    EXPECT_EQ(inside.exitCode, 1);
    EXPECT_THAT(inside.standardError,
                StartsWith("Error: " + (package / "renders").string() + " is a symbolic link. "));
    EXPECT_TRUE(fs::is_empty(package / "out"));
}

// Only a regular file at the output is replaced: a FIFO (or a link to one)
// is refused before anything is rendered, and a link to a regular file stays
// a link while the file it leads to is replaced.
TEST_F(RenderCommandTest, OnlyARegularFileAtTheOutputIsReplaced) {
    const fs::path fifo = folder / "fifo.png";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fs::path linkToFifo = folder / "link.png";
    fs::create_symlink(fifo, linkToFifo);
    // The error repeats the path as it was given: for the link it names the link, not the FIFO
    // behind it.
    for (const fs::path& out : {fifo, linkToFifo}) {
        const ProgramRun run = kelto({"render", "-p", package.string(), "-o", out.string()});
        EXPECT_EQ(run.exitCode, 1) << out;
        EXPECT_EQ(run.standardError, "Error: " + out.string() + " is not a regular file.\n");
        EXPECT_THAT(run.standardOutput, IsEmpty());
    }
    // Both are looked at without following links, so a link or FIFO replaced by a picture would be
    // noticed.
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(linkToFifo)));

    const fs::path real = folder / "real" / "shot.png";
    fs::create_directories(real.parent_path());
    std::ofstream(real) << "old";
    const fs::path link = folder / "shot.png";
    fs::create_symlink(real, link);
    const ProgramRun linked = kelto({"render", "-p", package.string(), "-o", link.string()});
    ASSERT_EQ(linked.exitCode, 0) << linked.standardError;
    // The path printed is the link the user named, not the file it leads to.
    EXPECT_EQ(lines(linked.standardOutput).at(0), link.string());
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    // The file held the word "old", so having a picture's size proves that the link's target was
    // rewritten.
    EXPECT_EQ(Images::pixelSize(real), (Size{1080, 1920}));
    // Counts the entries beside the target: only shot.png may remain, with no temporary file next
    // to it.
    EXPECT_EQ(std::distance(fs::directory_iterator(real.parent_path()), fs::directory_iterator()),
              1);

    // A file Kelto names may be a link only within the package: it would be
    // written through.
    const fs::path away = folder / "away.png";
    std::ofstream(away) << "kept";
    fs::create_directories(package / "renders");
    // Must be exactly the default name for the first slide, target and locale; otherwise the
    // render would write beside the link and succeed.
    const fs::path named = package / "renders" / "first-play.phone-fr-FR.png";
    fs::create_symlink(away, named);
    const ProgramRun outside = kelto({"render", "-p", package.string()});
    EXPECT_EQ(outside.exitCode, 1);
    EXPECT_THAT(outside.standardError, StartsWith("Error: " + named.string() + " leads outside "));
    EXPECT_EQ(contents(away), "kept");
}

// The number is padded to two digits and grows when it needs more, as 100 does. The characters
// ":", "/", "." and "~" each become "_", while hyphens and letters such as "é" stay. Since "a/b"
// and "a.b" would then read alike, it is the number in front that keeps such layers apart.
TEST(LayerFileNameTest, NumbersAndIdsBecomeSafeFileNames) {
    EXPECT_EQ(cli::layerFileName(0, "background"), "00-background.png");
    EXPECT_EQ(cli::layerFileName(1, "slide:s/a.b"), "01-slide_s_a_b.png");
    EXPECT_EQ(cli::layerFileName(3, "spread:p/logo~next"), "03-spread_p_logo_next.png");
    EXPECT_EQ(cli::layerFileName(12, "slide:é/größe-1"), "12-slide_é_größe-1.png");
    EXPECT_EQ(cli::layerFileName(100, "slide:s/x"), "100-slide_s_x.png");
}

// A creative in motion renders one moment, named by the time drawn; guides
// and layers never change what is written.
TEST(SamplePackageTest, ACreativeInMotionRendersOneMoment) {
    TemporaryFolder folder;
    const fs::path package = folder / "Sample.kelto";
    // These renders go to the default place inside the package, so they run on a copy and the
    // sample stays as it is.
    fs::copy(testing::samplePackage(), package, fs::copy_options::recursive);
    const fs::path renders = package / "renders";
    const Size canvas{3840, 1646};
    const Size strip{2400, 668};
    // The time wraps around the 6 s loop: 12.345 is two loops and 0.345 s, named 00.35s, and -2.5
    // counts back from the end to 03.50s. -0.001 wraps to 5.999, which rounds to 6.00 and so to
    // the start. With --filmstrip the name holds no time, even when --time is given.
    const struct {
        std::vector<std::string> options;
        std::string file;
        Size size;
    } cases[] = {
        {{}, "header-ios.header-en-US-00.00s.png", canvas},
        {{"--time", "2.5"}, "header-ios.header-en-US-02.50s.png", canvas},
        // Named after the moment drawn in the 6 s loop.
        {{"--time", "12.345"}, "header-ios.header-en-US-00.35s.png", canvas},
        // A moment that rounds to the loop's end shows its start.
        {{"--time", "5.999"}, "header-ios.header-en-US-00.00s.png", canvas},
        {{"--time", "-0.001"}, "header-ios.header-en-US-00.00s.png", canvas},
        {{"--time", "1e300"}, "header-ios.header-en-US-00.00s.png", canvas},
        {{"--time", "-2.5", "-l", "de-DE"}, "header-ios.header-de-DE-03.50s.png", canvas},
        {{"--time", "1", "--guides", "--layers", (folder / "layers").string()},
         "header-ios.header-en-US-01.00s.png",
         canvas},
        {{"--filmstrip", "--time", "3"}, "header-ios.header-en-US-filmstrip.png", strip},
        {{"--filmstrip", "--guides", "-l", "de-DE", "--layers", (folder / "layers").string()},
         "header-ios.header-de-DE-filmstrip.png",
         strip},
    };
    // Four rows end in the same 00.00s file, so it is the printed path, more than the file being
    // there, that shows which moment a row chose.
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {"render", "-p", package.string(), "-s", "header"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const ProgramRun run = kelto(arguments);
        ASSERT_EQ(run.exitCode, 0) << c.file << ": " << run.standardError;
        EXPECT_EQ(lines(run.standardOutput).at(0), (renders / c.file).string());
        EXPECT_EQ(Images::pixelSize(renders / c.file), c.size) << c.file;
    }
    // Two of the rows asked for layers in this folder, and both still succeeded without making it.
    EXPECT_FALSE(fs::exists(folder / "layers"));

    // Guides dim what lies outside the safe area.
    const fs::path plain = folder / "plain.png";
    // Draws the moment of the --guides row again without guides. It needs a path of its own,
    // because the default name does not mention guides for a creative in motion and the guided
    // picture would be overwritten.
    ASSERT_EQ(kelto({"render", "-p", package.string(), "-s", "header", "--time", "1", "-o",
                     plain.string()})
                  .exitCode,
              0);
    // A pixel close to the corner, where the picture lies outside the safe area; a smaller sum of
    // its channels means it is darker.
    const RGBA8 guided = Images::load(renders / "header-ios.header-en-US-01.00s.png").pixel(5, 5);
    const RGBA8 unguided = Images::load(plain).pixel(5, 5);
    EXPECT_LT(guided.r + guided.g + guided.b, unguided.r + unguided.g + unguided.b);
}

// The sample package renders every slide and look without an error, and its
// first slide comes out at the 6.9-inch iPhone size without alpha.
TEST(SamplePackageTest, RendersEverySlideAndLook) {
    TemporaryFolder folder;
    const fs::path sample = testing::samplePackage();
    // The sample is rendered in place here, so every run passes --out to keep its output out of
    // the package.
    const ProgramRun first =
        kelto({"render", "-p", sample.string(), "-o", (folder / "first.png").string()});
    ASSERT_EQ(first.exitCode, 0) << first.standardError;
    const Image image = Images::load(folder / "first.png");
    EXPECT_EQ(image.size(), (Size{1320, 2868}));
    EXPECT_TRUE(image.isOpaque());

    // The ids are read from the project itself, so a slide or look added to the sample is covered
    // without a change here.
    const Project project = FileProjectStore(sample).load();
    // The empty entry stands for a render without --variant. A package with two looks thus gets
    // three renders of each slide.
    std::vector<std::optional<std::string>> looks = {std::nullopt};
    for (const Variant& variant : project.variants) {
        looks.push_back(variant.id);
    }
    // All pairs write over the same each.png, as only the exit code and the printed text are
    // checked.
    for (const Slide& slide : project.slides) {
        for (const auto& look : looks) {
            std::vector<std::string> arguments = {"render",
                                                  "-p",
                                                  sample.string(),
                                                  "-s",
                                                  slide.id,
                                                  "-o",
                                                  (folder / "each.png").string()};
            if (look) {
                arguments.insert(arguments.end(), {"--variant", *look});
            }
            const ProgramRun run = kelto(arguments);
            EXPECT_EQ(run.exitCode, 0) << slide.id << ": " << run.standardError;
            // An exit code of 0 is not enough: a line marked [error] in the output fails the pair
            // as well.
            EXPECT_THAT(run.standardOutput, ::testing::Not(HasSubstr("[error]")));
        }
    }
}

}  // namespace
}  // namespace kelto
