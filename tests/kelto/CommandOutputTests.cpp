/*
 * Checks that results and paths go to standard output, a line each, and warnings to standard
 * error.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport/CapturedStreams.hpp"
#include "kelto/CommandOutput.hpp"

namespace kelto::cli {
namespace {

using testing::CapturedStreams;

TEST(CommandOutputTests, ResultsAreLinesOnStandardOutputAndPathsAreAbsolute) {
    const std::filesystem::path current = std::filesystem::current_path();
    CapturedStreams streams;
    // The test makes none of these files; paths are tidied as text: "./renders/../renders" becomes
    // "renders", and the slash after /srv/out goes.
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
