#pragma once

#include <QPointF>

#include "KeltoKit/Render/Layout/ComposedSlide.hpp"

#include "KeltoApp/Canvas/CanvasInteraction.hpp"

namespace kelto::app::Snapping {

// A translation in canvas points after snapping, with the lines to draw.
struct Snapped {
    QPointF translation;
    CanvasGuides guides;
    bool operator==(const Snapped&) const = default;
};

// Where a move of `element` by `translation` (canvas points) lands when its
// centre is drawn to the board's lines: each slice's centre and 7.5 %
// margins and the seams between slices horizontally, the centre and the 6 %
// top margin vertically, and the centres of the other elements on both axes.
// A line attracts when it is nearer than 6 points on screen at display factor
// `k` (points per board pixel); of equally near lines the first listed wins.
// Without `layout`, or when not `enabled`, the translation stays as it is.
Snapped snap(const ElementLayout& element, QPointF translation, bool enabled,
             const ComposedSlide* layout, double k);

}  // namespace kelto::app::Snapping
