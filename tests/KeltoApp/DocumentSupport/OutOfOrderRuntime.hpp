#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "KeltoApp/DocumentSupport/FakeRuntime.hpp"

namespace kelto::testing {

// Virtual time whose background jobs wait until the test finishes them, one
// at a time and in any order, so that a test can deliver an older result
// after a newer one.
class OutOfOrderRuntime : public FakeRuntime {
public:
    void background(Job job, Job done) override {
        jobs.emplace_back(std::move(job), std::move(done));
    }
    // Runs the index-th job started, then its completion.
    void finish(std::size_t index) {
        jobs.at(index).first();
        jobs.at(index).second();
    }

    std::vector<std::pair<Job, Job>> jobs;
};

}  // namespace kelto::testing
