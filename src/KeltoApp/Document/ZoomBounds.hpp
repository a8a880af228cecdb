#pragma once

#include <algorithm>
#include <cmath>

#include "KeltoApp/Document/ProjectModel.hpp"

namespace kelto::app {

// How far each view mode may zoom: out to 50 %, or further when fitting the
// content takes it, and in to 4× on a slide or 3× on the wider boards. The
// model holds stored zooms to these bounds and the scroll view holds its live
// pinch to them, so both agree on every scale a user can reach.
struct ZoomBounds {
    double lower = 0;
    double upper = 0;

    static ZoomBounds of(ProjectModel::Mode mode, double fit) {
        constexpr double lowest = 0.5;
        return {.lower = std::min(fit, lowest),
                .upper = mode == ProjectModel::Mode::slide ? 4.0 : 3.0};
    }

    double clamp(double scale) const { return std::min(std::max(scale, lower), upper); }
    bool holds(double scale) const { return scale >= lower && scale <= upper; }
};

// A fit that is not a positive, finite number was never measured properly;
// it counts as not measured (1.0), so no NaN reaches a view.
inline double usableFit(double fit) {
    return std::isfinite(fit) && fit > 0 ? fit : 1.0;
}

}  // namespace kelto::app
