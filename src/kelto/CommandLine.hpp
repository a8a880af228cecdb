#pragma once

#include <CLI/CLI.hpp>

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

// The thin layer between Kelto's commands and the argument parser: how a
// command is declared, and how the outcome of a run becomes output and an
// exit code.
namespace kelto::cli {

// How the process ends. 64 is EX_USAGE of sysexits(3): the command line
// itself was wrong, as opposed to the work it asked for.
enum class ExitCode : int {
    success = 0,
    failure = 1,
    usage = 64,
};

// Thrown by a command for a bad value or combination of its own arguments,
// with a complete sentence. It is shown like the parser's own errors: with
// the command's usage, and exit code 64.
using ValidationError = CLI::ValidationError;

// Thrown by a command that must fail without a message of its own (it has
// already printed its findings): the process ends with the code it carries.
using ExitCodeError = CLI::RuntimeError;

// A subcommand of `parent`, with the one-line abstract that help lists. Its
// action is the callback the caller sets; commands have the parser's help
// names (-h, --help) and no version of their own.
CLI::App& addCommand(CLI::App& parent, const std::string& name, const std::string& abstract);

// The path an option names, made absolute against the working folder. An
// empty value is an argument error naming the option ("--out").
std::filesystem::path pathArgument(const std::string& value, const std::string& option);

// As pathArgument, for an option that names a file to write: a value that
// names a folder, by its spelling (ending in "/", "/." or "/..") whether or
// not the folder exists, or as a folder that is there (links followed), is
// an argument error saying that a file's name is needed.
std::filesystem::path fileArgument(const std::string& value, const std::string& option);

// The names from the root down to the command, as typed: "kelto render".
std::string commandPath(const CLI::App& command);

// Parses the arguments (the program name excluded) with the root command and
// runs the chosen command. Help and the version go to `out`; any failure goes
// to `err` as "Error: " and its message, followed for an argument error by the
// usage of the command concerned. Returns the process's exit code: 128 plus
// the signal's number for a command that SIGINT or SIGTERM stopped
// (StopRequest.hpp), 130 or 143.
int runCommandLine(CLI::App& root, std::vector<std::string> arguments, std::ostream& out,
                   std::ostream& err);

}  // namespace kelto::cli
