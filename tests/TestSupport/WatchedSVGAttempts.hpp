#pragma once

#include <mutex>
#include <vector>

#include "KeltoKit/Platform/SVG/SVGWorkers.hpp"

namespace kelto::testing {

// Every attempt a pool of SVG workers makes while this lives. The watcher
// is taken back on every way out of the test, a failed assertion or an
// exception too: one left behind would write into what the test has
// destroyed at the next drawing of any test after it.
class WatchedSVGAttempts {
public:
    explicit WatchedSVGAttempts(SVGWorkers& workers = SVGWorkers::shared()) : workers_(workers) {
        workers_.watchAttempts([this](const SVGWorkers::Attempt& attempt) {
            const std::lock_guard guard(lock_);
            attempts_.push_back(attempt);
        });
    }
    ~WatchedSVGAttempts() { workers_.watchAttempts(nullptr); }
    WatchedSVGAttempts(const WatchedSVGAttempts&) = delete;
    WatchedSVGAttempts& operator=(const WatchedSVGAttempts&) = delete;

    std::vector<SVGWorkers::Attempt> all() const {
        const std::lock_guard guard(lock_);
        return attempts_;
    }

    // Those of drawings that the worker answered.
    std::vector<SVGWorkers::Attempt> drawings() const {
        std::vector<SVGWorkers::Attempt> drawn;
        for (const SVGWorkers::Attempt& attempt : all()) {
            if (attempt.drawn) {
                drawn.push_back(attempt);
            }
        }
        return drawn;
    }

private:
    SVGWorkers& workers_;
    mutable std::mutex lock_;
    std::vector<SVGWorkers::Attempt> attempts_;
};

}  // namespace kelto::testing
