#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Stand-ins for outside programs (xcrun, adb, emulator, claude) that the
// engine starts by full path. Each stub is a /bin/sh script of mode 0755 in
// the kit's folder, written whole and closed before any child starts (an exec
// of a file still open for writing fails with ETXTBSY). Everything a stub
// needs, its log and its fixture files, is named in the script itself, so
// nothing depends on the environment.
//
// Every call appends its arguments to the stub's log; `calls` reads them
// back. A call is answered by the first rule whose arguments match it; each
// rule counts its calls in a file of its own, so that it answers its replies
// in turn and then repeats the last (A, then B, then B).
//
//   StubTools stubs(folder.path());
//   const auto xcrun = stubs.write("xcrun", {{{"simctl", "list", "devices", "--json"},
//                                             {{.standardOutput = listing}}}});
//   ... Simctl{.xcrun = xcrun.string()}.devices() ...
//   EXPECT_EQ(stubs.calls("xcrun"), (StubTools::Calls{{"simctl", "list", "devices", "--json"}}));
namespace kelto::testing {

struct StubReply {
    std::string standardOutput;
    std::string standardError;
    int exitCode = 0;
    // Shell commands run before the output is written, with the call's
    // arguments in "$@" (copy a fixture to "$7", sleep, set a trap).
    std::string shell;
};

struct StubRule {
    // The call's whole argument list; `StubTools::anyArgument` matches any
    // one argument.
    std::vector<std::string> arguments;
    // Answered in turn; the last one repeats.
    std::vector<StubReply> replies;
};

class StubTools {
public:
    using Calls = std::vector<std::vector<std::string>>;

    static inline const std::string anyArgument = "\x1F*";

    // A call that no rule matches: a failure the test's assertions then show.
    static StubReply unexpectedCall() {
        return {.standardError = "unexpected call", .exitCode = 64};
    }

    explicit StubTools(std::filesystem::path folder);

    // Writes the stub `name` and returns its path.
    std::filesystem::path write(const std::string& name, const std::vector<StubRule>& rules,
                                const StubReply& otherwise = unexpectedCall());

    // Writes the stub `name` whose script, after logging the call, is `body`
    // as it stands: for programs with behaviour of their own (a recorder that
    // waits for its interrupt).
    std::filesystem::path writeScript(const std::string& name, const std::string& body);

    // An xcrun whose `simctl list devices --json` prints `listing`, whose
    // `simctl io <udid> enumerate` lists no display, and whose screen
    // recorder runs the shell commands `recorder` with the recording's path
    // in "$out"; any other call runs `otherwise`.
    std::filesystem::path writeRecordingXcrun(const std::string& listing,
                                              const std::string& recorder,
                                              const std::string& otherwise = "exit 64");

    // The argument lists of the stub's calls so far, in order.
    Calls calls(const std::string& name) const;

    // The path of a file in the kit's folder.
    std::filesystem::path path(const std::string& fileName) const { return folder_ / fileName; }

    // The text as one single-quoted shell word.
    static std::string quoted(const std::string& text);

private:
    std::filesystem::path folder_;
};

// Writes the file whole with the mode, through a descriptor that no child
// inherits.
void writeWholeFile(const std::filesystem::path& path, const std::string& contents,
                    unsigned mode = 0644);

}  // namespace kelto::testing
