#include "kelto/CommandLine.hpp"

#include <algorithm>
#include <ostream>
#include <system_error>

#include "KeltoKit/Platform/Files/FileSystem.hpp"
#include "KeltoKit/Platform/Text/EchoedText.hpp"
#include "KeltoKit/Platform/Process/StopRequest.hpp"

namespace kelto::cli {
namespace {

// The command that the arguments reached: the root, or the last subcommand
// the parser entered, also when parsing stopped there with an error.
const CLI::App& chosenCommand(const CLI::App& root) {
    const CLI::App* command = &root;
    for (auto chosen = command->get_subcommands(); !chosen.empty();
         chosen = command->get_subcommands()) {
        command = chosen.front();
    }
    return *command;
}

std::string usage(const CLI::App& command) {
    const std::string path = commandPath(command);
    return CLI::Formatter().make_usage(&command, path) + "See '" + path +
           " --help' for more information.\n";
}

bool isCommand(const CLI::App& root, const std::string& name) {
    return !root.get_subcommands(
                    [&name](const CLI::App* command) { return command->check_name(name); })
                .empty();
}

int exitCode(ExitCode code) {
    return static_cast<int>(code);
}

int runParsed(CLI::App& root, std::vector<std::string> arguments, std::ostream& out,
              std::ostream& err) {
    // `kelto help render` shows what `kelto render --help` shows; a name that
    // is no command is the argument error that `kelto nosuch` is.
    if (!arguments.empty() && arguments.front() == "help") {
        arguments.erase(arguments.begin());
        if (arguments.empty() || isCommand(root, arguments.front())) {
            arguments.emplace_back("--help");
        }
    }
    // The parser takes the arguments last first.
    std::reverse(arguments.begin(), arguments.end());
    try {
        root.parse(std::move(arguments));
        return exitCode(ExitCode::success);
    } catch (const CLI::CallForHelp&) {
        // Help of the command concerned, named by its whole path.
        out << root.help();
        return exitCode(ExitCode::success);
    } catch (const CLI::CallForVersion& version) {
        out << version.what() << '\n';
        return exitCode(ExitCode::success);
    } catch (const ExitCodeError& error) {
        return error.get_exit_code();
    } catch (const CLI::ParseError& error) {
        err << "Error: " << error.what() << '\n' << usage(chosenCommand(root));
        return exitCode(ExitCode::usage);
    } catch (const std::exception& error) {
        // KeltoError carries a complete sentence, std::system_error the
        // system's own text: both are shown as they are.
        err << "Error: " << error.what() << '\n';
        return exitCode(ExitCode::failure);
    }
}

}  // namespace

CLI::App& addCommand(CLI::App& parent, const std::string& name, const std::string& abstract) {
    return *parent.add_subcommand(name, abstract);
}

std::string commandPath(const CLI::App& command) {
    std::string path = command.get_name();
    for (const CLI::App* parent = command.get_parent(); parent != nullptr;
         parent = parent->get_parent()) {
        path = parent->get_name() + " " + path;
    }
    return path;
}

std::filesystem::path pathArgument(const std::string& value, const std::string& option) {
    if (value.empty()) {
        throw ValidationError(option + " needs a path; it is empty.");
    }
    return FileSystem::standardized(value);
}

std::filesystem::path fileArgument(const std::string& value, const std::string& option) {
    std::filesystem::path path = pathArgument(value, option);
    const std::string_view text = value;
    std::error_code error;
    if (text.ends_with("/") || text.ends_with("/.") || text.ends_with("/..") || text == "." ||
        text == ".." || std::filesystem::is_directory(path, error)) {
        throw ValidationError(option + " names a folder (" + echoed(value) +
                              "): give the name of the file to write in it.");
    }
    return path;
}

int runCommandLine(CLI::App& root, std::vector<std::string> arguments, std::ostream& out,
                   std::ostream& err) {
    const int code = runParsed(root, std::move(arguments), out, err);
    // A command that stopped on SIGINT or SIGTERM ends as one the signal
    // killed would, so that a shell or a script sees why, whatever the
    // command managed before it stopped.
    if (const int signal = StopRequest::signal(); signal != 0) {
        return 128 + signal;
    }
    return code;
}

}  // namespace kelto::cli
