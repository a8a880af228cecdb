#include <climits>
#include <cmath>

#include "KeltoKit/Platform/Images.hpp"
#include "KeltoKit/Render/LayerRenderer.hpp"

namespace kelto::LayerRenderer {
namespace {

// trunc(scale × length), at least 1; INT_MAX stands for every size that is
// not finite or not an int, so the canvas refuses it with its message.
int boardSide(double length, double scale) {
    const double pixels = std::trunc(scale * length);
    if (!(pixels <= double(INT_MAX))) {
        return INT_MAX;
    }
    return pixels < 1 ? 1 : static_cast<int>(pixels);
}

}  // namespace

void paintBoard(const ComposedSlide& slide, Canvas& canvas) {
    const Size canvasSize = slide.canvas();
    if (slide.spanningBackground) {
        paint(*slide.spanningBackground, canvas,
              Rect(0, 0, slide.boardSize().width, canvasSize.height));
        return;
    }
    for (std::size_t index = 0; index < slide.sliceBackgrounds.size(); ++index) {
        paint(slide.sliceBackgrounds[index], canvas,
              Rect(canvasSize.width * static_cast<double>(index), 0, canvasSize.width,
                   canvasSize.height));
    }
}

Image background(const ComposedSlide& slide, double scale) {
    const double s = clampedScale(scale);
    const Size board = slide.boardSize();
    Canvas canvas = Images::opaqueContext(boardSide(board.width, s), boardSide(board.height, s));
    canvas.scale(s, s);
    paintBoard(slide, canvas);
    return std::move(canvas).finish();
}

}  // namespace kelto::LayerRenderer
