#pragma once

#include <chrono>

#include "KeltoKit/Platform/SVG/SVGWorkers.hpp"

namespace kelto::testing {

// A clock's limit that no load of the machine reaches before a worker has
// used the time limit of its processor time, however short.
inline constexpr std::chrono::milliseconds clockNoLoadReaches = std::chrono::minutes(10);

// The engine's pool of SVG workers with that clock's limit while it lives,
// for a test that draws heavy drawings under the real time limit: what works
// too long is still refused for it, and the test's verdict does not depend on
// how busy the machine is.
class PatientSVGClock {
public:
    PatientSVGClock() : before_(SVGWorkers::shared().stallLimit()) {
        SVGWorkers::shared().setStallLimit(clockNoLoadReaches);
    }
    ~PatientSVGClock() { SVGWorkers::shared().setStallLimit(before_); }
    PatientSVGClock(const PatientSVGClock&) = delete;
    PatientSVGClock& operator=(const PatientSVGClock&) = delete;

private:
    std::chrono::milliseconds before_;
};

}  // namespace kelto::testing
