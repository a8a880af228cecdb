#include "KeltoKit/Render/Compose/SlideRenderer.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "KeltoKit/Platform/Canvas.hpp"
#include "KeltoKit/Platform/Images.hpp"
#include "KeltoKit/Render/Layout/SlideLayoutEngine.hpp"
#include "KeltoKit/Render/Paint/LayerRenderer.hpp"

namespace kelto {
namespace {

struct SliceGeometry {
    double s;
    double sliceWidth;
    double sliceHeight;
    int pixelWidth;
    int pixelHeight;
};

SliceGeometry sliceGeometry(const ComposedSlide& slide, double scale, double slices = 1) {
    const double s = LayerRenderer::clampedScale(scale);
    const double W = slide.target.width;
    const double H = slide.target.height;
    return {s, W, H, pixelSide(W * slices, s, PixelRounding::nearest),
            pixelSide(H, s, PixelRounding::nearest)};
}

// Whether any of the element's drawn layer, turned at any angle, reaches
// into the slice.
bool reaches(const ElementLayout& element, const Rect& slice) {
    return element.rotatedBounds().intersects(slice);
}

// Draws a layer image where the element goes: centred on its frame in the
// y-up canvas, turned clockwise by its rotation, scaled by its draw scale,
// faded and blended. The canvas is already in board units.
void place(Canvas& canvas, const ElementLayout& element, const Image& layer, double H) {
    const Rect drawn = element.drawScale != 1
                           ? scaledAbout(element.layerRect(), element.drawScale,
                                         {element.frame.midX(), element.frame.midY()})
                           : element.layerRect();
    canvas.save();
    if (element.blend) {
        canvas.setBlendMode(LayerRenderer::canvasBlendMode(*element.blend));
    }
    if (element.fade < 1) {
        canvas.setAlpha(std::max(element.fade, 0.0));
    }
    canvas.translate(element.frame.midX(), H - element.frame.midY());
    if (element.rotation != 0) {
        canvas.rotate(-element.rotation * std::numbers::pi / 180);
    }
    canvas.drawImage(layer,
                     {-drawn.width() / 2, -drawn.height() / 2, drawn.width(), drawn.height()});
    canvas.restore();
}

Image paintedLayer(const ElementLayout& element, double s, LayerCache* layers) {
    const double scale = s * element.drawScale;
    return layers ? layers->layer(element, scale) : LayerRenderer::render(element, scale);
}

std::optional<NormalizedRect> normalizedFrame(const ComposedSlide& slide, std::string_view id) {
    const ElementLayout* element = slide.element(id, std::nullopt);
    if (!element) {
        return std::nullopt;
    }
    const double W = slide.target.width;
    const double H = slide.target.height;
    const Rect frame = element->frame;
    return NormalizedRect{(frame.minX() - slide.focusIndex() * W) / W, frame.minY() / H,
                          frame.width() / W, frame.height() / H};
}

}  // namespace

SlideRenderer::SlideRenderer(DeviceCatalog catalog) : catalog_(std::move(catalog)) {}

RenderOutput SlideRenderer::render(const Project& project, const std::filesystem::path& root,
                                   const Slide& slide, const StoreTarget& target,
                                   const std::string& locale, double scale,
                                   LayerCache* layers) const {
    const ComposedSlide composed =
        SlideLayoutEngine(catalog_).layout(project, root, slide, target, locale);
    Image image = composite(composed, composed.focusIndex(), scale, layers);
    RenderReport report = SlideRenderer::report(composed, image);
    return {std::move(image), std::move(report)};
}

Image SlideRenderer::composite(const ComposedSlide& slide, double scale, LayerCache* layers) const {
    return composite(slide, slide.focusIndex(), scale, layers);
}

Image SlideRenderer::composite(const ComposedSlide& slide, int slice, double scale,
                               LayerCache* layers) const {
    const SliceGeometry g = sliceGeometry(slide, scale);
    Canvas canvas = Images::opaqueContext(g.pixelWidth, g.pixelHeight);
    canvas.scale(g.s, g.s);
    canvas.translate(-slice * g.sliceWidth, 0);
    LayerRenderer::paintBoard(slide, canvas);
    const Rect sliceRect{slice * g.sliceWidth, 0, g.sliceWidth, g.sliceHeight};
    for (const ElementLayout& element : slide.elements) {
        if (reaches(element, sliceRect)) {
            place(canvas, element, paintedLayer(element, g.s, layers), g.sliceHeight);
        }
    }
    return std::move(canvas).finish();
}

Image SlideRenderer::compositeBoard(const ComposedSlide& slide, double scale) const {
    const SliceGeometry g = sliceGeometry(
        slide, scale, static_cast<double>(std::max<size_t>(slide.slideIDs.size(), 1)));
    Canvas canvas = Images::opaqueContext(g.pixelWidth, g.pixelHeight);
    canvas.scale(g.s, g.s);
    LayerRenderer::paintBoard(slide, canvas);
    for (const ElementLayout& element : slide.elements) {
        place(canvas, element, paintedLayer(element, g.s, nullptr), g.sliceHeight);
    }
    return std::move(canvas).finish();
}

RenderReport SlideRenderer::report(const ComposedSlide& slide, const Image& image) {
    return {.slide = slide.slideID,
            .target = slide.target.id,
            .locale = slide.locale,
            .width = image.width(),
            .height = image.height(),
            .frame = slide.frameID,
            .headlineFontSize = slide.headlineFontSize,
            .deviceRect = normalizedFrame(slide, "device"),
            .textRect = normalizedFrame(slide, "headline"),
            .issues = slide.issues};
}

std::vector<SliceLayer> SlideRenderer::layers(const ComposedSlide& slide, int slice,
                                              double scale) const {
    const SliceGeometry g = sliceGeometry(slide, scale);
    std::vector<SliceLayer> result;
    {
        Canvas background = Images::opaqueContext(g.pixelWidth, g.pixelHeight);
        background.scale(g.s, g.s);
        background.translate(-slice * g.sliceWidth, 0);
        LayerRenderer::paintBoard(slide, background);
        result.push_back({"background", "Background", std::move(background).finish()});
    }
    const Rect sliceRect{slice * g.sliceWidth, 0, g.sliceWidth, g.sliceHeight};
    for (const ElementLayout& element : slide.elements) {
        if (!reaches(element, sliceRect)) {
            continue;
        }
        Canvas canvas = Images::transparentContext(g.pixelWidth, g.pixelHeight);
        canvas.scale(g.s, g.s);
        canvas.translate(-slice * g.sliceWidth, 0);
        place(canvas, element, paintedLayer(element, g.s, nullptr), g.sliceHeight);
        result.push_back({element.uid(), element.label, std::move(canvas).finish()});
    }
    return result;
}

}  // namespace kelto
