/*
 * Compares how much of the other elements each of the label's two places would cover.
 */
#include "KeltoApp/Canvas/ChromeLabelPlace.hpp"

namespace kelto::app {

namespace {

double coveredArea(const QRectF& label, const std::vector<QRectF>& others) {
    double area = 0;
    for (const QRectF& other : others) {
        const QRectF covered = label.intersected(other);
        area += covered.width() * covered.height();
    }
    return area;
}

}  // namespace

bool chromeLabelGoesBelow(const QRectF& above, const QRectF& below,
                          const std::vector<QRectF>& others) {
    // Ties stay above: 40 above and 40 below gives false, 40 and 10 gives true.
    const double coveredAbove = coveredArea(above, others);
    return coveredAbove > 0 && coveredArea(below, others) < coveredAbove;
}

}  // namespace kelto::app
