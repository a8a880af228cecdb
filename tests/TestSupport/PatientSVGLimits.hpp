#pragma once

#include <chrono>

#include "KeltoKit/Platform/SVG/SVGWorkers.hpp"

namespace kelto::testing {

// A clock's limit that no load of the machine reaches before a worker has
// used the time limit of its processor time, however short.
inline constexpr std::chrono::milliseconds clockNoLoadReaches = std::chrono::minutes(10);
// A limit of the worker's processor time that no load of the machine takes
// a drawing of a test to: contention slows the worker's own code too, so a
// drawing well inside the real limit on a quiet machine may pass it on a
// busy one.
inline constexpr std::chrono::milliseconds processorNoLoadReaches = std::chrono::minutes(10);

// The engine's pool of SVG workers with limits no load of the machine
// reaches, of its processor time and of the clock, while it lives: for a
// test that draws heavy drawings and is not about the limits, whose verdict
// must not depend on how busy the machine is. How much of the real limits
// such drawings take is measured by bench/WallpaperCovers.
class PatientSVGLimits {
public:
    PatientSVGLimits()
        : limitBefore_(SVGWorkers::shared().limit()),
          clockBefore_(SVGWorkers::shared().stallLimit()) {
        SVGWorkers::shared().setLimit(processorNoLoadReaches);
        SVGWorkers::shared().setStallLimit(clockNoLoadReaches);
    }
    ~PatientSVGLimits() {
        SVGWorkers::shared().setLimit(limitBefore_);
        SVGWorkers::shared().setStallLimit(clockBefore_);
    }
    PatientSVGLimits(const PatientSVGLimits&) = delete;
    PatientSVGLimits& operator=(const PatientSVGLimits&) = delete;

private:
    std::chrono::milliseconds limitBefore_;
    std::chrono::milliseconds clockBefore_;
};

}  // namespace kelto::testing
