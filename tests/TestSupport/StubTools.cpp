/*
 * Builds shell scripts that stand in for real programs, and reads back how they were called. Rules
 * and replies are turned into shell text, with the output kept in fixture files beside the script,
 * and `writeScript` puts the logging line in front of that text. At run time the script logs its
 * arguments, finds a matching rule, advances that rule's counter file and exits with the chosen
 * reply. `calls` later parses the same log, so the format written by the script and the parser
 * must change together.
 */
#include "TestSupport/StubTools.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace kelto::testing {
namespace {

std::string logName(const std::string& name) {
    return name + ".calls";
}

}  // namespace

void writeWholeFile(const std::filesystem::path& path, const std::string& contents, unsigned mode) {
    // The umask cuts this mode, and a file that already exists keeps its old one, so the mode is
    // set again on the descriptor before the close.
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (descriptor < 0) {
        throw std::system_error(errno, std::generic_category(), path.string());
    }
    std::size_t written = 0;
    while (written < contents.size()) {
        // One write may take only part of the bytes; the loop goes on from where it stopped, and
        // an interrupted call is simply tried again.
        const ssize_t count =
            ::write(descriptor, contents.data() + written, contents.size() - written);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            // Kept because the close may overwrite errno.
            const int error = errno;
            ::close(descriptor);
            throw std::system_error(error, std::generic_category(), path.string());
        }
        written += static_cast<std::size_t>(count);
    }
    ::fchmod(descriptor, static_cast<mode_t>(mode));
    if (::close(descriptor) != 0) {
        throw std::system_error(errno, std::generic_category(), path.string());
    }
}

StubTools::StubTools(std::filesystem::path folder) : folder_(std::move(folder)) {}

std::string StubTools::quoted(const std::string& text) {
    std::string result = "'";
    for (const char character : text) {
        if (character == '\'') {
            // A single quote cannot stand inside single quotes: this closes the word, adds an
            // escaped quote and opens it again, so it's becomes 'it'\''s'.
            result += "'\\''";
        } else {
            result += character;
        }
    }
    return result + "'";
}

std::filesystem::path StubTools::write(const std::string& name, const std::vector<StubRule>& rules,
                                       const StubReply& otherwise) {
    int fixture = 0;
    // Output goes through fixture files, so any bytes (NULs, invalid UTF-8)
    // reach the caller exactly.
    const auto answer = [&](const StubReply& reply) {
        // Each answer ends in an exit, so no later rule runs after it. The reply's own shell
        // commands come first and can delay the output, or end the script before it.
        std::string text;
        if (!reply.shell.empty()) {
            text += reply.shell + "\n";
        }
        const auto emit = [&](const std::string& contents, const char* redirect) {
            if (contents.empty()) {
                return;
            }
            // The number is shared by all replies of this stub, so no two of them use the same
            // file; empty output gets no file and no cat.
            const auto file = folder_ / (name + "-" + std::to_string(fixture++) + ".fixture");
            writeWholeFile(file, contents);
            text += "cat " + quoted(file.string()) + redirect + "\n";
        };
        emit(reply.standardOutput, "");
        emit(reply.standardError, " >&2");
        return text + "exit " + std::to_string(reply.exitCode) + "\n";
    };

    std::string body;
    for (std::size_t ruleIndex = 0; ruleIndex < rules.size(); ++ruleIndex) {
        const StubRule& rule = rules[ruleIndex];
        // The count is compared first, so a rule matches only calls of exactly its length. The
        // braces below are needed from the tenth argument on, as the shell reads $10 as $1
        // followed by 0.
        body += "if [ \"$#\" -eq " + std::to_string(rule.arguments.size()) + " ]";
        for (std::size_t index = 0; index < rule.arguments.size(); ++index) {
            if (rule.arguments[index] != anyArgument) {
                body += " && [ \"${" + std::to_string(index + 1) +
                        "}\" = " + quoted(rule.arguments[index]) + " ]";
            }
        }
        body += "; then\n";
        const auto counter =
            quoted((folder_ / (name + "-rule" + std::to_string(ruleIndex) + ".count")).string());
        // No counter file yet means 0. The file gets the next number while n keeps the present
        // one, which picks the reply.
        body += "n=$(cat " + counter + " 2>/dev/null || echo 0)\n";
        body += "echo $((n + 1)) > " + counter + "\n";
        body += "case $n in\n";
        for (std::size_t index = 0; index < rule.replies.size(); ++index) {
            const bool last = index + 1 == rule.replies.size();
            // The last reply takes the pattern *, so it also answers all later calls: three
            // replies give the cases 0, 1 and *. With a single reply, * is the only case.
            body += (last ? std::string("*") : std::to_string(index)) + ")\n" +
                    answer(rule.replies[index]) + ";;\n";
        }
        body += "esac\n";
        body += "fi\n";
    }
    body += answer(otherwise);
    return writeScript(name, body);
}

std::filesystem::path StubTools::writeScript(const std::string& name, const std::string& body) {
    const auto script = folder_ / name;
    // Logs the number of arguments and then each one, all ended by NUL, so spaces, newlines and
    // empty arguments survive. The call `list --json` adds 2, list and --json.
    const std::string text = "#!/bin/sh\nprintf '%s\\0' \"$#\" \"$@\" >> " +
                             quoted((folder_ / logName(name)).string()) + "\n" + body;
    writeWholeFile(script, text, 0755);
    return script;
}

std::filesystem::path StubTools::writeRecordingXcrun(const std::string& listing,
                                                     const std::string& recorder,
                                                     const std::string& otherwise) {
    const auto listingFile = folder_ / "xcrun-listing.json";
    writeWholeFile(listingFile, listing);
    // The second and fourth arguments tell the calls apart: `simctl list devices --json` gives
    // 'list --json'. The empty `for out` loop runs over all the arguments and leaves the last one,
    // the recording's path, in `out`.
    return writeScript("xcrun",
                       "case \"$2 $4\" in\n"
                       "'list --json') cat " +
                           quoted(listingFile.string()) +
                           " ;;\n"
                           "'io enumerate') ;;\n"
                           "'io recordVideo') for out; do :; done\n" +
                           recorder + "\n;;\n*) " + otherwise + " ;;\nesac\n");
}

StubTools::Calls StubTools::calls(const std::string& name) const {
    // A stub that was never called has no log; the read then gives an empty text and so no calls.
    std::ifstream file(folder_ / logName(name), std::ios::binary);
    const std::string log((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t index = 0; index < log.size(); ++index) {
        if (log[index] == '\0') {
            fields.push_back(log.substr(start, index - start));
            start = index + 1;
        }
    }
    Calls calls;
    for (std::size_t index = 0; index < fields.size();) {
        // The count says how many of the next fields belong to this call, so an argument that is
        // itself a number is not taken for the start of another.
        const std::size_t count = std::stoul(fields[index++]);
        if (index + count > fields.size()) {
            throw std::runtime_error("truncated stub log of " + name);
        }
        calls.emplace_back(fields.begin() + static_cast<std::ptrdiff_t>(index),
                           fields.begin() + static_cast<std::ptrdiff_t>(index + count));
        index += count;
    }
    return calls;
}

}  // namespace kelto::testing
