#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <sstream>

#include "kelto/CommandOutput.hpp"

namespace kelto::cli {
namespace {

// Catches what the process's standard output and error receive while it lives.
class CapturedStreams {
public:
    CapturedStreams()
        : out_(std::cout.rdbuf(outText_.rdbuf())), err_(std::cerr.rdbuf(errText_.rdbuf())) {}
    ~CapturedStreams() {
        std::cout.rdbuf(out_);
        std::cerr.rdbuf(err_);
    }
    CapturedStreams(const CapturedStreams&) = delete;
    CapturedStreams& operator=(const CapturedStreams&) = delete;

    std::string out() const { return outText_.str(); }
    std::string err() const { return errText_.str(); }

private:
    std::ostringstream outText_;
    std::ostringstream errText_;
    std::streambuf* out_;
    std::streambuf* err_;
};

TEST(CommandOutputTests, ResultsAreLinesOnStandardOutputAndPathsAreAbsolute) {
    const std::filesystem::path current = std::filesystem::current_path();
    CapturedStreams streams;
    printPath("Shop.kelto/./renders/../renders/hero.png");
    printPath("/srv/out/");
    printResult("warning: headline is long");
    printWarning("Recording… 3 s");

    EXPECT_EQ(streams.out(), (current / "Shop.kelto/renders/hero.png").string() +
                                 "\n/srv/out\nwarning: headline is long\n");
    EXPECT_EQ(streams.err(), "Recording… 3 s\n");
}

}  // namespace
}  // namespace kelto::cli
