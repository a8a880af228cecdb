/*
 * Checks how the command line turns arguments and failures into an exit code, output and messages.
 * runProbe() adds a subcommand to the real root command, runs the arguments through
 * runCommandLine() with string streams, and returns what came out and whether the subcommand's
 * callback was reached. That last point separates errors found while parsing, which exit with 64
 * before the callback, from failures thrown inside it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <sstream>
#include <system_error>

#include "KeltoKit/Platform/KeltoError.hpp"

#include "kelto/CommandLine.hpp"
#include "kelto/KeltoCommand.hpp"
#include "kelto/ProjectOption.hpp"

namespace kelto::cli {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// What a subcommand of the real root saw and printed in one run.
struct ProbeRun {
    int exitCode = 0;
    std::string out;
    std::string err;
    // Empty when the callback was not reached: a parsing error or a request for help.
    std::optional<ProjectOption> ranWith;
};

// Runs the root with one extra subcommand, "probe", that carries the project
// option and a number, and fails in the way `--fail` names.
ProbeRun runProbe(std::vector<std::string> arguments) {
    struct Probe {
        ProjectOption projectOption;
        double time = 0;
        std::string fail;
    };
    // The parser writes into the fields of this object, so it must live as long as the command
    // does; the callback holds a share of it for that.
    auto probe = std::make_shared<Probe>();
    ProbeRun run;
    auto root = makeKeltoCommand();
    CLI::App& command = addCommand(*root, "probe", "Probe the command line.");
    probe->projectOption.addTo(command);
    command.add_option("--time", probe->time, "A moment.");
    command.add_option("--fail", probe->fail, "How to fail.");
    command.callback([probe, &run] {
        // Stored before the throws below, so a run that fails on purpose still shows that the
        // command ran.
        run.ranWith = probe->projectOption;
        if (probe->fail == "validation") {
            throw ValidationError("No such slide or creative.");
        }
        if (probe->fail == "engine") {
            throw KeltoError::notFound("No project at /nowhere. Create one with project_create.");
        }
        if (probe->fail == "system") {
            // The standard library appends the category's message, so the text reads
            // "/nowhere/project.json: " and then the system's words for ENOENT.
            throw std::system_error(ENOENT, std::generic_category(), "/nowhere/project.json");
        }
        if (probe->fail == "exit-code") {
            throw ExitCodeError(1);
        }
    });
    std::ostringstream out;
    std::ostringstream err;
    run.exitCode = runCommandLine(*root, std::move(arguments), out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
}

const std::string probeUsage =
    "Usage: kelto probe [OPTIONS]\nSee 'kelto probe --help' for more information.\n";

TEST(CommandLineTests, FailuresOfACommandMapToTheirExitCodesAndMessages) {
    struct Case {
        std::string fail;
        int exitCode;
        std::string err;
    };
    // The usage follows a validation error alone: an engine or system error is not about how the
    // command was typed. An ExitCodeError sets the code without a message, and an empty --fail
    // matches no branch, which is the run that succeeds.
    const std::vector<Case> cases = {
        {"validation", 64, "Error: No such slide or creative.\n" + probeUsage},
        {"engine", 1, "Error: No project at /nowhere. Create one with project_create.\n"},
        {"system", 1,
         "Error: /nowhere/project.json: " + std::generic_category().message(ENOENT) + "\n"},
        {"exit-code", 1, ""},
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fail);
        const ProbeRun run = runProbe({"probe", "--fail", c.fail});
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.err, c.err);
        EXPECT_THAT(run.out, IsEmpty());
        EXPECT_TRUE(run.ranWith.has_value());
    }
}

TEST(CommandLineTests, ArgumentErrorsShowTheUsageOfTheCommandConcernedAndExit64) {
    const std::vector<std::vector<std::string>> cases = {
        {"probe", "--version"},       // the version belongs to the root alone
        {"probe", "--time", "soon"},  // not a number
        {"probe", "-p"},              // missing value
        {"probe", "--unknown"},       // unknown option
        {"probe", "extra"},           // unexpected positional
    };
    for (const auto& arguments : cases) {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        const ProbeRun run = runProbe(arguments);
        EXPECT_EQ(run.exitCode, 64);
        // The usage has to be the one of probe, not of the root.
        EXPECT_THAT(run.err, AllOf(StartsWith("Error: "), HasSubstr("\n" + probeUsage)));
        EXPECT_THAT(run.out, IsEmpty());
        EXPECT_FALSE(run.ranWith.has_value()) << "the command ran despite the error";
    }
}

TEST(CommandLineTests, HelpOfASubcommandNamesItsWholePathAndItsOptions) {
    // The first list is spelled out as a vector so that the braces after it can take its type. In
    // the last one the request for help wins over the unknown option.
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"probe", "--help"},
                                                      {"probe", "-h"},
                                                      {"help", "probe"},
                                                      {"probe", "--unknown", "--help"}}) {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        const ProbeRun run = runProbe(arguments);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_THAT(run.out, AllOf(StartsWith("Probe the command line.\n"),
                                   HasSubstr("Usage: kelto probe [OPTIONS]"),
                                   HasSubstr("-p,--project <project>"),
                                   HasSubstr("Path to the .kelto package.")));
        EXPECT_THAT(run.err, IsEmpty());
        EXPECT_FALSE(run.ranWith.has_value());
    }
}

TEST(CommandLineTests, TheRootListsItsSubcommandsAndRunsTheChosenOneWithoutHelp) {
    // No subcommand at all is treated as a request for help, not as an error.
    const ProbeRun help = runProbe({});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_THAT(help.out, HasSubstr("probe"));
    EXPECT_THAT(help.out, HasSubstr("Probe the command line."));
    EXPECT_FALSE(help.ranWith.has_value());

    const ProbeRun chosen = runProbe({"probe"});
    EXPECT_EQ(chosen.exitCode, 0);
    EXPECT_THAT(chosen.out, IsEmpty());
    ASSERT_TRUE(chosen.ranWith.has_value());
    // Without the option the project is the current folder.
    EXPECT_EQ(chosen.ranWith->project, ".");

    const ProbeRun given = runProbe({"probe", "--project", "../Shop.kelto"});
    ASSERT_TRUE(given.ranWith.has_value());
    EXPECT_EQ(given.ranWith->project, "../Shop.kelto");

    const ProbeRun repeated = runProbe({"probe", "-p", "A.kelto", "--project=B.kelto"});
    ASSERT_TRUE(repeated.ranWith.has_value());
    EXPECT_EQ(repeated.ranWith->project, "B.kelto") << "the last value wins";
}

TEST(CommandLineTests, OneRunRunsOneCommand) {
    auto root = makeKeltoCommand();
    int runs = 0;
    addCommand(*root, "first", "The first.").callback([&runs] { ++runs; });
    addCommand(*root, "second", "The second.").callback([&runs] { ++runs; });
    std::ostringstream out;
    std::ostringstream err;

    // Once first is chosen, second counts as an argument it does not take: the message names
    // second and the usage is that of first.
    EXPECT_EQ(runCommandLine(*root, {"first", "second"}, out, err), 64);
    EXPECT_THAT(err.str(),
                AllOf(StartsWith("Error: "), HasSubstr("second"), HasSubstr("Usage: kelto first")));
    // Both callbacks share this counter; zero means the whole line was parsed before a command
    // could run.
    EXPECT_EQ(runs, 0);
}

}  // namespace
}  // namespace kelto::cli
