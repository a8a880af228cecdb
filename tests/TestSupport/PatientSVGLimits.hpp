#pragma once

#include <chrono>
#include <optional>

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

// The engine's pool of SVG workers with the given limit of its processor
// time, and of the clock when one is given, while it lives: those before
// are put back however the test ends.
class ScopedSVGLimits {
public:
    explicit ScopedSVGLimits(std::chrono::milliseconds processor,
                             std::optional<std::chrono::milliseconds> clock = std::nullopt)
        : limitBefore_(SVGWorkers::shared().limit()),
          clockBefore_(SVGWorkers::shared().stallLimit()) {
        SVGWorkers::shared().setLimit(processor);
        if (clock) {
            SVGWorkers::shared().setStallLimit(*clock);
        }
    }
    ~ScopedSVGLimits() {
        SVGWorkers::shared().setLimit(limitBefore_);
        SVGWorkers::shared().setStallLimit(clockBefore_);
    }
    ScopedSVGLimits(const ScopedSVGLimits&) = delete;
    ScopedSVGLimits& operator=(const ScopedSVGLimits&) = delete;

private:
    std::chrono::milliseconds limitBefore_;
    std::chrono::milliseconds clockBefore_;
};

// Limits no load of the machine reaches, of the processor time and of the
// clock: for a test that draws heavy drawings and is not about the limits,
// whose verdict must not depend on how busy the machine is. How much of the
// real limits such drawings take is measured by bench/WallpaperCovers.
class PatientSVGLimits : public ScopedSVGLimits {
public:
    PatientSVGLimits() : ScopedSVGLimits(processorNoLoadReaches, clockNoLoadReaches) {}
};

}  // namespace kelto::testing
