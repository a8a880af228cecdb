#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "KeltoKit/Model/Theme.hpp"

#include "KeltoApp/Canvas/BoardLoader.hpp"
#include "KeltoApp/Canvas/CanvasInteraction.hpp"

class QPainter;

namespace kelto::app {

// What a board is drawn with beyond its pictures.
struct BoardPaint {
    // The gestures' transforms by uid; none for a still board.
    std::function<LiveTransform(const std::string& uid)> live;
    // An element left out (the one open in the inline editor).
    std::optional<std::string> hidden;
    // Fills the backdrop where the board has no background; none leaves it
    // clear.
    std::optional<QColor> standIn;
};

// The colour that stands in for a board's background where it cannot be
// drawn (a picture refused from drawing): the background of the slide's
// theme, on which the theme's text colours read; a theme whose background is
// a picture too gives the plain colour farthest from its text.
QColor themeStandIn(const Theme& theme, bool inverted);

// The one rule by which a board is drawn, on the canvas and in slide pictures
// alike: its background stretched over `backdrop`, then each element that has
// a layer image, in the layout's order, centred on its frame with its draw
// scale, rotation, fade and blend mode, the whole board filling `drawn`. An
// element without an image (not rendered yet, or refused from drawing) is
// left out, so that the rest of the board still shows.
void paintBoard(QPainter& painter, const Board& board, const QRectF& drawn, const QRectF& backdrop,
                const BoardPaint& paint = {});

// The picture of one slide of a still board, `size` pixels: the slice of the
// board at `slice` (0 for a lone slide), clear where there is no background.
QImage boardSlicePicture(const Board& board, std::size_t slice, QSize size);

}  // namespace kelto::app
