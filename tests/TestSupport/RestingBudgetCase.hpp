#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "KeltoKit/Platform/Process/WorkBurst.hpp"

namespace kelto::testing {

// A cache with one picture larger than its whole resting budget: how it
// stores that picture, what it keeps, and how it rests.
struct RestingBudgetCase {
    std::string name;
    std::int64_t restingBudget;
    std::function<void()> store;
    std::function<std::int64_t()> keptBytes;
    std::function<void()> rest;
};

// While work runs the picture stays, as the work goes on drawing it; once
// the work ends nothing of it stays, and a store at rest keeps nothing
// either: a picture kept for a next call that may never come would hold the
// process's memory for good.
inline void expectNothingOverTheBudgetAtRest(const RestingBudgetCase& c) {
    SCOPED_TRACE(c.name);
    {
        const WorkBurst burst;
        c.store();
        EXPECT_GT(c.keptBytes(), c.restingBudget);
    }
    c.rest();
    EXPECT_EQ(c.keptBytes(), 0);
    c.store();
    EXPECT_EQ(c.keptBytes(), 0);
}

}  // namespace kelto::testing
