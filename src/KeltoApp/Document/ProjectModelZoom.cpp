// The zoom of each view mode: a fixed scale or the mode's fit, the stops of
// Zoom In and Zoom Out, and when zooming applies.
#include <algorithm>
#include <cmath>

#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/Document/ZoomBounds.hpp"

namespace kelto::app {

double ProjectModel::fitScale(Mode mode) const {
    const auto found = zoomFits_.find(mode);
    return found != zoomFits_.end() ? usableFit(found->second) : 1.0;
}

double ProjectModel::zoomScale(Mode mode, double fit) const {
    fit = usableFit(fit);
    const ZoomBounds limits = ZoomBounds::of(mode, fit);
    const auto found = zooms_.find(mode);
    if (found != zooms_.end() && found->second.isFit()) {
        return std::min(limits.upper, fit);
    }
    const double scale = found != zooms_.end() ? *found->second.factor : 1.0;
    return limits.clamp(scale);
}

double ProjectModel::zoomScale() const {
    return zoomScale(mode_, fitScale(mode_));
}

void ProjectModel::setZoom(double scale, std::optional<Mode> mode) {
    if (!std::isfinite(scale)) {
        return;
    }
    const Mode zoomed = mode.value_or(mode_);
    const double fit = fitScale(zoomed);
    const double shown = ZoomBounds::of(zoomed, fit).clamp(scale);
    // Within half a percent of the fit, the user means the fit, which then
    // follows the window's size.
    constexpr double snap = 0.005;
    zooms_[zoomed] = std::abs(shown - fit) < snap ? Zoom::fit() : Zoom::scale(shown);
    announce(Field::zooms);
}

void ProjectModel::zoomToFit() {
    zooms_[mode_] = Zoom::fit();
    announce(Field::zooms);
}

std::optional<double> ProjectModel::zoomStop(int direction) const {
    const double fit = fitScale(mode_);
    const ZoomBounds limits = ZoomBounds::of(mode_, fit);
    const double current = zoomScale();
    std::vector<double> stops = {fit};
    stops.insert(stops.end(), zoomSteps.begin(), zoomSteps.end());
    std::erase_if(stops, [&](double stop) { return !limits.holds(stop); });
    std::ranges::sort(stops);

    // A scale within 1 % of a stop counts as that stop.
    constexpr double tolerance = 1.01;
    if (direction > 0) {
        const auto next =
            std::ranges::find_if(stops, [&](double stop) { return stop > current * tolerance; });
        return next != stops.end() ? std::optional(*next) : std::nullopt;
    }
    const auto previous = std::ranges::find_if(
        stops.rbegin(), stops.rend(), [&](double stop) { return stop < current / tolerance; });
    return previous != stops.rend() ? std::optional(*previous) : std::nullopt;
}

bool ProjectModel::canZoom() const {
    switch (mode_) {
        case Mode::slide:
            return selectedSlide().has_value();
        case Mode::overview:
            return !project_->slides.empty();
        case Mode::looks:
            // Side by side needs a look besides the base.
            return !(variantID_ ? baseProject_ : *project_).variants.empty();
    }
    return false;
}

}  // namespace kelto::app
