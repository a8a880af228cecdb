#pragma once

#include <chrono>
#include <filesystem>
#include <string_view>

// How commands print: results on standard output, one per line, so that a
// script can read them; anything that is not a result (progress, warnings) on
// standard error.
namespace kelto::cli {

void printResult(std::string_view line);

// A file or folder the command wrote, as an absolute path whatever form the
// user gave it in.
void printPath(const std::filesystem::path& path);

void printWarning(std::string_view line);

// Progress on standard error, without a line break, so that a report can
// overwrite the one before it ("\r").
void printProgress(std::string_view text);

// One line of progress reports on standard error, each overwriting the one
// before it. The line is ended once, by `end` or when it goes, so that an
// error printed while work unwinds starts on a line of its own.
class ProgressLine {
public:
    ProgressLine() = default;
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;
    ~ProgressLine() { end(); }

    void show(std::string_view text);
    // A line break when anything was shown since the last one.
    void end();

private:
    bool open_ = false;
};

// "Done in <seconds>s", the time since `start` to a tenth of a second.
void printDoneIn(std::chrono::steady_clock::time_point start);

}  // namespace kelto::cli
