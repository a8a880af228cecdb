/*
 * Fills the board through FillPainter, either on a caller's canvas or, by the same routine under a
 * scale, in a new opaque image.
 */
#include <cmath>

#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Render/Fill/FillPainter.hpp"
#include "KeltoKit/Render/Paint/LayerRenderer.hpp"

namespace kelto::LayerRenderer {
void paintBoard(const ComposedSlide& slide, Canvas& canvas) {
    const Size canvasSize = slide.canvas();
    if (slide.spanningBackground) {
        // The spanning fill wins: slice backgrounds are then not painted at all.
        FillPainter::paint(*slide.spanningBackground, canvas,
                           Rect(0, 0, slide.boardSize().width, canvasSize.height));
        return;
    }
    for (std::size_t index = 0; index < slide.sliceBackgrounds.size(); ++index) {
        // With slides 1000 wide, index 2 starts at x = 2000.
        FillPainter::paint(slide.sliceBackgrounds[index], canvas,
                           Rect(canvasSize.width * static_cast<double>(index), 0, canvasSize.width,
                                canvasSize.height));
    }
}

Image background(const ComposedSlide& slide, double scale) {
    const double s = clampedScale(scale);
    const Size board = slide.boardSize();
    Canvas canvas = Images::opaqueContext(pixelSide(board.width, s, PixelRounding::down),
                                          pixelSide(board.height, s, PixelRounding::down));
    // Must precede paintBoard, which works in unscaled board pixels. At s = 0.5 a side of 2001
    // gets 1000 pixels, so the fill overruns the edge by half a pixel.
    canvas.scale(s, s);
    paintBoard(slide, canvas);
    return std::move(canvas).finish();
}

}  // namespace kelto::LayerRenderer
