#include "TestSupport/TestCompositor.hpp"

#include <algorithm>
#include <vector>

#include "KeltoKit/Platform/Canvas.hpp"
#include "KeltoKit/Platform/Images.hpp"
#include "KeltoKit/Render/Paint/LayerRenderer.hpp"

namespace kelto::testing {

Image composite(const ComposedSlide& slide, double scale, const Typesetter& typesetter) {
    const double s = LayerRenderer::clampedScale(scale);
    const Image background = LayerRenderer::background(slide, s);
    Canvas canvas = Images::opaqueContext(background.width(), background.height());
    const double height = canvas.height();
    canvas.drawImage(background, Rect(0, 0, canvas.width(), height));

    std::vector<const ElementLayout*> order;
    for (const ElementLayout& element : slide.elements) {
        order.push_back(&element);
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const ElementLayout* a, const ElementLayout* b) { return a->z < b->z; });
    for (const ElementLayout* element : order) {
        const Image layer = LayerRenderer::render(*element, s, typesetter);
        // Board rects run y down from the top-left; the canvas is y up, with
        // the board's top at the canvas's top row.
        const Rect place = element->layerRect();
        canvas.drawImage(layer, Rect(place.minX() * s, height - place.maxY() * s, place.width() * s,
                                     place.height() * s));
    }
    return std::move(canvas).finish();
}

}  // namespace kelto::testing
