/*
 * Picks the place that covers the least area of the other elements.
 */
#include "KeltoApp/Canvas/ChromePlace.hpp"

namespace kelto::app {

namespace {

double coveredArea(const QRectF& place, const std::vector<QRectF>& others) {
    double area = 0;
    for (const QRectF& other : others) {
        const QRectF covered = place.intersected(other);
        area += covered.width() * covered.height();
    }
    return area;
}

}  // namespace

std::size_t chromePlace(const std::vector<QRectF>& places, const std::vector<QRectF>& others) {
    std::size_t chosen = 0;
    double least = places.empty() ? 0 : coveredArea(places.front(), others);
    // Stops once a place covers nothing. The strict comparison keeps the earliest of equals: areas
    // 40, 10, 10 give index 1. Empty `places` gives 0, which is not a valid index.
    for (std::size_t index = 1; index < places.size() && least > 0; ++index) {
        if (const double covered = coveredArea(places[index], others); covered < least) {
            chosen = index;
            least = covered;
        }
    }
    return chosen;
}

}  // namespace kelto::app
