/*
 * Runs the kelto program as a user would and checks its exit code and both output streams: help,
 * version, argument errors, the MCP server at the end of its input, and output that can't be
 * written. Most tests go through the kelto() helper and compare a whole ProgramRun or parts of it.
 * Here testing:: without leading colons means kelto's own helpers, and ::testing means GoogleTest.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport/ProgramRun.hpp"
#include "TestSupport/TestPaths.hpp"
#include "kelto/KeltoRun.hpp"

namespace kelto {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::ProgramRun;
using testing::runProgram;
using ::testing::StartsWith;

using testing::kelto;

TEST(KeltoProgramTests, HelpGoesToStandardOutputWithExitCodeZero) {
    const ProgramRun bare = kelto({});
    EXPECT_EQ(bare.exitCode, 0);
    EXPECT_THAT(bare.standardOutput, AllOf(StartsWith("Store screenshots your agent can drive.\n"),
                                           HasSubstr("Usage: kelto"), HasSubstr("--version")));
    EXPECT_THAT(bare.standardError, IsEmpty());

    // The first list spells out its type because the loop deduces the element type from it; the
    // shorter ones convert to it.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--help"}, {"-h"}, {"help"}}) {
        SCOPED_TRACE(arguments.front());
        EXPECT_EQ(kelto(arguments), bare);
    }
}

// Help lists the commands in the order of a day's work.
TEST(KeltoProgramTests, HelpListsTheCommandsInTheirOrder) {
    const std::string help = kelto({"--help"}).standardOutput;
    std::size_t previous = 0;
    for (const std::string name : {"mcp", "setup", "devices", "render", "video", "overview",
                                   "export", "variant-import", "lint", "capture"}) {
        // The line break, the indent and the space after the name match a command's own row, not
        // the same word inside a description.
        const std::size_t position = help.find("\n  " + name + " ");
        // Has to stop the test: npos is the largest size_t, so it would pass the order check and
        // then fail every later name.
        ASSERT_NE(position, std::string::npos) << name << " in\n" << help;
        EXPECT_GT(position, previous) << name;
        previous = position;
    }
}

TEST(KeltoProgramTests, VersionPrintsTheEngineVersionAlone) {
    // Standard error isn't named, so it stays empty in the expected run and any output there fails
    // too.
    EXPECT_EQ(kelto({"--version"}), (ProgramRun{.exitCode = 0, .standardOutput = "1.5.0\n"}));
}

TEST(KeltoProgramTests, ArgumentErrorsExit64WithTheUsageOnStandardError) {
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"--bogus"}, "--bogus"},
        {{"no-such-command"}, "no-such-command"},
        // Help of a command that does not exist is no help.
        {{"help", "nosuch"}, "nosuch"},
        {{"-V"}, "-V"},
        // The project option belongs to the commands that carry it.
        {{"-p", "Shop.kelto"}, "-p"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        const ProgramRun run = kelto(c.arguments);
        EXPECT_EQ(run.exitCode, 64);
        EXPECT_THAT(run.standardOutput, IsEmpty());
        // The leading line break makes the usage start a line of its own, after the error message.
        EXPECT_THAT(run.standardError,
                    AllOf(StartsWith("Error: "), HasSubstr(c.message),
                          HasSubstr("\nUsage: kelto [OPTIONS] [SUBCOMMAND]\n"
                                    "See 'kelto --help' for more information.\n")));
    }
}

TEST(KeltoProgramTests, TheMCPServerEndsWithItsInput) {
    EXPECT_EQ(kelto({"mcp"}), (ProgramRun{.exitCode = 0}));
    const ProgramRun help = kelto({"--help"});
    EXPECT_THAT(help.standardOutput, HasSubstr("mcp"));
    EXPECT_LT(help.standardOutput.find("mcp"), help.standardOutput.find("render"));
}

// Opening /dev/full on Linux works, but writing to it fails for lack of space. Text as short as
// the version can sit in a buffer until it is flushed, so the program has to check the flush too
// before it reports success.
TEST(KeltoProgramTests, AResultThatCannotBeWrittenIsAFailure) {
    const ProgramRun run =
        runProgram(testing::keltoProgram(), {"--version"}, {.standardOutputFile = "/dev/full"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.standardError, "Error: The results could not be written to standard output.\n");
}

}  // namespace
}  // namespace kelto
