/*
 * Runs `lint` as a separate program on small generated projects and checks its exit status,
 * standard output and standard error. slidesProject builds the JSON, the fixture's lint() writes
 * it as the project.json of Shop.kelto and runs the command on it, and each test compares what
 * came back. Findings are expected on standard output as "[severity] code (context): message"; a
 * project that can't be loaded answers on standard error instead. An error finding and a load
 * failure both exit with 1, so the tests look at both streams to tell them apart.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KeltoRun.hpp"
#include "TestSupport/RefusedSVG.hpp"
#include "TestSupport/TemporaryFolder.hpp"

namespace kelto {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::kelto;
using testing::lines;
using testing::ProgramRun;
using testing::TemporaryFolder;
using testing::writeText;

// A Play phone project: the slides and the top-level extra are the test's.
std::string slidesProject(const std::string& slides, const std::string& extra = "") {
    // The extra goes in straight after the opening brace, so it must be empty or end in a comma,
    // as in `"appNmae": "x", `. The slides go between the array's brackets without a trailing
    // comma.
    return R"({)" + extra + R"("appName": "Shop", "locales": ["en-US"], "schemaVersion": 5,
  )" + testing::themeField +
           R"(
  "slides": [)" +
           slides + R"(], "targets": ["play.phone"]})";
}

// Two slides, because Play phone needs at least two screenshots: with one, count.min would add an
// error to each test that uses them.
const std::string twoSlides =
    R"({"archetype": "text-only", "headline": {"en-US": "Plan your day"}, "id": "one"},
       {"archetype": "text-only", "headline": {"en-US": "Share your lists"}, "id": "two"})";

class LintCommandTest : public ::testing::Test {
protected:
    // The project path is relative, so it resolves only because the program runs in the temporary
    // folder. A second call in one test replaces project.json and leaves the package's other files
    // in place.
    ProgramRun lint(const std::string& json) {
        writeText(folder / "Shop.kelto" / "project.json", json);
        return kelto({"lint", "-p", "Shop.kelto"}, folder.path());
    }

    // GoogleTest builds a new fixture for each test, so no test sees another's package.
    TemporaryFolder folder;
};

TEST_F(LintCommandTest, CleanProjectSaysSoAlone) {
    const ProgramRun run = lint(slidesProject(twoSlides));
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_EQ(run.standardOutput, "No issues.\n");
    EXPECT_THAT(run.standardError, IsEmpty());
}

TEST_F(LintCommandTest, WarningsAloneDoNotFailTheRun) {
    // The misspelt field stands beside the real appName, so the project still loads and the
    // unknown field is the only finding.
    const ProgramRun run = lint(slidesProject(twoSlides, R"("appNmae": "x", )"));
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_THAT(lines(run.standardOutput),
                ElementsAre("[warning] schema.unknown: appNmae isn't a field Kelto knows, so it "
                            "was ignored. Did you mean appName?"));
}

// The schema finding has no context and comes first; the error is reported
// by the exit status alone, after every line, the one after it included.
TEST_F(LintCommandTest, ErrorPrintsEverythingThenFailsQuietly) {
    // One slide brings three findings: "colour" is an unknown field, the headline has German but
    // no en-US text, and a single slide is below the Play phone minimum of two.
    const ProgramRun run = lint(slidesProject(
        R"({"archetype": "text-only", "headline": {"de-DE": "Hallo"}, "id": "one", "colour": 1})",
        ""));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_THAT(run.standardError, IsEmpty());
    const std::vector<std::string> printed = lines(run.standardOutput);
    // Stops the test here if lines are lacking, since front() and back() on an empty vector are
    // undefined.
    ASSERT_GE(printed.size(), 3U) << run.standardOutput;
    EXPECT_THAT(printed.front(), ::testing::StartsWith("[warning] schema.unknown: slides"));
    EXPECT_THAT(printed,
                ::testing::Contains("[error] count.min (play.phone): Play phone needs at least 2 "
                                    "screenshots; the project has 1."));
    EXPECT_THAT(printed, ::testing::Contains("[warning] text.missing-locale (one \u00B7 en-US): "
                                             "Headline has no en-US text."));
    // rfind with position 0 can match only at the start, so it returns 0 just when the line begins
    // with "[error]".
    EXPECT_NE(printed.back().rfind("[error]", 0), 0U) << "an issue after the error is printed";
}

// What would fail an export is said before one is tried.
TEST_F(LintCommandTest, ARefusedDrawingTheSetShowsIsAnError) {
    const fs::path drawing = folder / "Shop.kelto" / "art" / "laughs.svg";
    // The drawing has to exist before lint runs, and before fs::canonical below, which throws for
    // a missing path.
    testing::writeRefusedSVG(drawing);
    const ProgramRun run = lint(slidesProject(
        R"({"archetype": "text-only", "headline": {"en-US": "Plan your day"}, "id": "one",
            "background": {"image": "art/laughs.svg"}},
           {"archetype": "text-only", "headline": {"en-US": "Share your lists"}, "id": "two"})"));
    EXPECT_EQ(run.exitCode, 1) << run.standardError;
    EXPECT_THAT(lines(run.standardOutput),
                ElementsAre("[error] image.refused (one): " +
                            testing::refusedSVGSentence(fs::canonical(drawing))));
}

// A finding names its slide as its message names the id: an id that would
// colour the terminal, ring it, start a fake finding of its own or fill the
// screen comes out inert, on its line, and short.
TEST_F(LintCommandTest, PrintedFindingsRepeatHostileIdsInert) {
    const std::string huge(100000, 'x');
    const ProgramRun run = lint(slidesProject(
        R"({"archetype": "text-only", "headline": {"en-US": "Plan your day"},
            "id": "a\u001b[31m\r[error] fake.finding (x): injected\u0007\u202e"},
           {"archetype": "text-only", "headline": {"en-US": "Share your lists"}, "id": ")" +
        huge + R"("})"));
    EXPECT_EQ(run.exitCode, 1) << run.standardError;
    const std::vector<std::string> printed = lines(run.standardOutput);
    ASSERT_FALSE(printed.empty());
    for (const std::string& line : printed) {
        // The failure messages print the first 100 characters only, so that a failing run doesn't
        // flood the log with the long id.
        EXPECT_LT(line.size(), 2000u) << line.substr(0, 100);
        EXPECT_THAT(line, ::testing::StartsWith("[")) << line.substr(0, 100);
        for (const char control : {'\x1B', '\r', '\a'}) {
            EXPECT_EQ(line.find(control), std::string::npos) << line.substr(0, 100);
        }
        // U+202E takes several bytes in UTF-8, so it is searched for as a string, apart from the
        // single-byte controls above.
        EXPECT_EQ(line.find("\u202E"), std::string::npos) << line.substr(0, 100);
    }
    EXPECT_THAT(printed, ::testing::Contains(::testing::HasSubstr(
                             "(a\\u{1B}[31m\\u{D}[error] fake.finding (x): injected\\u{7}"
                             "\\u{202E}): ")));
    // Of the 100000 characters, 256 are kept and an ellipsis marks the cut.
    EXPECT_THAT(printed,
                ::testing::Contains(::testing::HasSubstr("(" + std::string(256, 'x') + "\u2026): ")));
}

TEST_F(LintCommandTest, LoadFailuresEndTheRunWithTheirMessage) {
    const ProgramRun outside = kelto({"lint", "-p", "Nothing.kelto"}, folder.path());
    EXPECT_EQ(outside.exitCode, 1);
    EXPECT_EQ(outside.standardError, "Error: No project at " + (folder / "Nothing.kelto").string() +
                                         ". Create one with project_create.\n");
    EXPECT_THAT(outside.standardOutput, IsEmpty());

    // The package exists this time, so the failure comes from parsing its project.json and not
    // from finding it.
    const ProgramRun broken = lint("{not json");
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_THAT(broken.standardOutput, IsEmpty());
    EXPECT_EQ(broken.standardError,
              "Error: project.json is invalid: The given data was not valid JSON.\n");
}

}  // namespace
}  // namespace kelto
