#pragma once

#include <QRectF>
#include <vector>

namespace kelto::app {

// Whether the selection's label goes under its element rather than above
// it: only when the place above covers some of the other elements and the
// place below covers less of them, so that a headline's label leaves the
// eyebrow above it readable. `above` and `below` are the label's two places
// and `others` the frames of the board's other elements, all in canvas
// points.
bool chromeLabelGoesBelow(const QRectF& above, const QRectF& below,
                          const std::vector<QRectF>& others);

}  // namespace kelto::app
