/*
 * Paints a composed slide into one opaque image in two ways, both through LayerRenderer.
 * `composite` lays separately rendered layers over a rendered background, lowest z first, placing
 * each by its layer rectangle. `fullFrameComposite` paints the board straight onto the canvas for
 * one slice and applies draw scale, blend, fade and rotation to each layer itself, in the order
 * the slide lists the elements.
 */
#include "TestSupport/TestCompositor.hpp"

#include <algorithm>
#include <numbers>
#include <vector>

#include "KeltoKit/Platform/Drawing/Canvas.hpp"
#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Render/Paint/LayerRenderer.hpp"

namespace kelto::testing {

Image composite(const ComposedSlide& slide, double scale, const Typesetter& typesetter) {
    // The same clamped scale must serve the background, the layers and their places, or they would
    // not line up.
    const double s = LayerRenderer::clampedScale(scale);
    const Image background = LayerRenderer::background(slide, s);
    Canvas canvas = Images::opaqueContext(background.width(), background.height());
    const double height = canvas.height();
    canvas.drawImage(background, Rect(0, 0, canvas.width(), height));

    std::vector<const ElementLayout*> order;
    for (const ElementLayout& element : slide.elements) {
        order.push_back(&element);
    }
    // Stable, so elements of equal z keep the slide's order.
    std::stable_sort(order.begin(), order.end(),
                     [](const ElementLayout* a, const ElementLayout* b) { return a->z < b->z; });
    for (const ElementLayout* element : order) {
        const Image layer = LayerRenderer::render(*element, s, typesetter);
        // Board rects run y down from the top-left; the canvas is y up, with
        // the board's top at the canvas's top row.
        const Rect place = element->layerRect();
        // The rectangle's bottom edge on the board becomes its lower y here: with a height of 200,
        // a scale of 2 and maxY 30, it is 200 - 60 = 140.
        canvas.drawImage(layer, Rect(place.minX() * s, height - place.maxY() * s, place.width() * s,
                                     place.height() * s));
    }
    return std::move(canvas).finish();
}

Image fullFrameComposite(const ComposedSlide& slide, int slice, double scale) {
    const double s = LayerRenderer::clampedScale(scale);
    const double W = slide.target.width;
    const double H = slide.target.height;
    Canvas canvas = Images::opaqueContext(pixelSide(W, s, PixelRounding::nearest),
                                          pixelSide(H, s, PixelRounding::nearest));
    canvas.scale(s, s);
    // In board units, as the scale is already set: slice 1 of a board 1000 wide moves everything
    // left by 1000 units, or 500 pixels at a scale of 0.5.
    canvas.translate(-slice * W, 0);
    LayerRenderer::paintBoard(slide, canvas);
    for (const ElementLayout& element : slide.elements) {
        if (!element.rotatedBounds().intersects({slice * W, 0, W, H})) {
            continue;
        }
        // Rendered at the size it is drawn at, so the enlargement adds no blur.
        const Image layer = LayerRenderer::render(element, s * element.drawScale);
        const Point centre{element.frame.midX(), element.frame.midY()};
        const Rect drawn = scaledAbout(element.layerRect(), element.drawScale, centre);
        // Keeps this element's blend mode, alpha and transform from reaching the next one.
        canvas.save();
        if (element.blend) {
            canvas.setBlendMode(LayerRenderer::canvasBlendMode(*element.blend));
        }
        canvas.setAlpha(std::clamp(element.fade, 0.0, 1.0));
        canvas.translate(centre.x, H - centre.y);
        // Negated because the canvas is y up, where a positive angle turns the other way than on
        // the y-down board.
        canvas.rotate(-element.rotation * std::numbers::pi / 180);
        canvas.drawImage(layer,
                         {-drawn.width() / 2, -drawn.height() / 2, drawn.width(), drawn.height()});
        canvas.restore();
    }
    return std::move(canvas).finish();
}

}  // namespace kelto::testing
