/*
 * Pulls a dragged element's centre onto nearby alignment lines and returns the adjusted move with
 * the guides to draw. Lines are gathered in board pixels, one list for each axis, while the
 * translation arrives and leaves in canvas points, so it is divided by `k` on the way in and
 * multiplied by `k` on the way out. The two axes snap independently, so a move can catch a line on
 * one and stay free on the other. No state is kept between calls.
 */
#include "KeltoApp/Canvas/Snapping.hpp"

#include <cmath>
#include <optional>
#include <vector>

namespace kelto::app::Snapping {

namespace {

// How near a line must be to attract, in points on screen.
constexpr double snapReach = 6;
// Both margins are fractions: the side one of a single slice's width, the top one of the board's
// height.
constexpr double snapSideMargin = 0.075;
constexpr double snapTopMargin = 0.06;

// A value the element's centre may take, and the line drawn when it does.
struct SnapCandidate {
    double centre;
    double line;
};

// The candidate strictly nearer `proposed` than the threshold; of equally
// near ones the first.
std::optional<SnapCandidate> nearestCandidate(const std::vector<SnapCandidate>& candidates,
                                              double proposed, double threshold) {
    std::optional<SnapCandidate> best;
    double bestDistance = 0;
    for (const SnapCandidate& candidate : candidates) {
        const double distance = std::abs(candidate.centre - proposed);
        if (!best || distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    // A distance equal to the threshold does not attract. Written as a negation, the test also
    // turns away a NaN distance.
    if (!best || !(bestDistance < threshold)) {
        return std::nullopt;
    }
    return best;
}

}  // namespace

Snapped snap(const ElementLayout& element, QPointF translation, bool enabled,
             const ComposedSlide* layout, double k) {
    // `k` is a divisor below, so zero, negative, NaN and infinite factors leave here with the
    // translation untouched and no guides.
    if (!enabled || layout == nullptr || !(k > 0) || !std::isfinite(k)) {
        return {.translation = translation};
    }
    const double W = layout->target.width;
    const double H = layout->target.height;
    const double w = element.frame.width();
    const double h = element.frame.height();
    const std::string uid = element.uid();

    std::vector<SnapCandidate> horizontal;
    std::vector<SnapCandidate> vertical;
    const std::size_t slides = layout->slideIDs.size();
    for (std::size_t i = 0; i < slides; ++i) {
        const double left = static_cast<double>(i) * W;
        const double margin = snapSideMargin * W;
        horizontal.push_back({left + W / 2, left + W / 2});
        horizontal.push_back({left + margin + w / 2, left + margin});
        horizontal.push_back({left + W - margin - w / 2, left + W - margin});
        // Seams lie only between slices, so the board's own left edge is not a line.
        if (i >= 1) {
            horizontal.push_back({left, left});
        }
    }
    vertical.push_back({H / 2, H / 2});
    vertical.push_back({snapTopMargin * H + h / 2, snapTopMargin * H});
    for (const ElementLayout& other : layout->elements) {
        // The element's own starting centre must not be a candidate, or small moves would be
        // pulled back to where they began.
        if (other.uid() == uid) {
            continue;
        }
        horizontal.push_back({other.frame.midX(), other.frame.midX()});
        vertical.push_back({other.frame.midY(), other.frame.midY()});
    }

    const double cx0 = element.frame.midX();
    const double cy0 = element.frame.midY();
    double cx = cx0 + translation.x() / k;
    double cy = cy0 + translation.y() / k;
    // Dividing by `k` keeps the reach constant on screen: at `k` = 0.5, 6 points are 12 board
    // pixels. A centre at 400 moved by 48 points proposes 496, snaps to a line at 500 and returns
    // 50 points.
    const double threshold = snapReach / k;
    Snapped snapped;
    if (const auto found = nearestCandidate(horizontal, cx, threshold)) {
        cx = found->centre;
        snapped.guides.x.push_back(found->line);
    }
    if (const auto found = nearestCandidate(vertical, cy, threshold)) {
        cy = found->centre;
        snapped.guides.y.push_back(found->line);
    }
    snapped.translation = QPointF((cx - cx0) * k, (cy - cy0) * k);
    return snapped;
}

}  // namespace kelto::app::Snapping
