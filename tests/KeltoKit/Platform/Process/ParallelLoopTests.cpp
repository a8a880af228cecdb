#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include "KeltoKit/Platform/Process/ParallelLoop.hpp"

namespace kelto {
namespace {

TEST(ParallelLoop, EveryBodyRunsToItsEndAndOneOfTheErrorsIsThrownAfterwards) {
    constexpr std::size_t count = 64;
    std::vector<std::atomic<int>> runs(count);
    try {
        forEachInParallel(count, [&](std::size_t index) {
            runs[index] += 1;
            if (index % 8 == 3) {
                throw std::runtime_error("body " + std::to_string(index));
            }
        });
        ADD_FAILURE() << "no error was thrown";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()).substr(0, 5), "body ");
    }
    for (std::size_t index = 0; index < count; ++index) {
        EXPECT_EQ(runs[index].load(), 1) << index;
    }
}

TEST(ParallelLoop, NothingToDoReturnsAtOnce) {
    bool ran = false;
    forEachInParallel(0, [&](std::size_t) { ran = true; });
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace kelto
