#include "KeltoKit/Render/Compose/SlideRenderer.hpp"

#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <numbers>
#include <optional>
#include <vector>

#include "KeltoKit/Platform/Drawing/Canvas.hpp"
#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Platform/Process/ParallelLoop.hpp"
#include "KeltoKit/Render/Compose/BackgroundCache.hpp"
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

// A painted layer, or the part of it that can show.
struct PaintedLayer {
    Image image;
    // Where `image` lies in the whole layer's pixels, and that whole's size.
    LayerRenderer::PixelWindow part;
    LayerRenderer::PixelWindow whole;
};

// The pixels of the element's layer at `layerScale` to paint for `board`
// (board pixels, y down). A layer no longer a side than twice the board's
// diagonal is painted whole, so that it serves wherever the element moves;
// of a larger one, only what can land on the board, found by taking the
// board's corners back through the placing of `place`, with two pixels to
// spare so that the filtering at the part's edges stays off the board.
LayerRenderer::PixelWindow shownWindow(const ElementLayout& element, double layerScale,
                                       const Rect& board) {
    const LayerRenderer::PixelWindow whole = LayerRenderer::layerPixels(element, layerScale);
    const Rect drawn = element.drawScale != 1
                           ? scaledAbout(element.layerRect(), element.drawScale,
                                         {element.frame.midX(), element.frame.midY()})
                           : element.layerRect();
    const double pixelsPerUnit = whole.width / drawn.width();
    const double longest = 2 * std::hypot(board.width(), board.height()) * pixelsPerUnit;
    if (whole.width <= longest && whole.height <= longest) {
        return whole;
    }
    const double angle = element.rotation * std::numbers::pi / 180;
    const double cosine = std::cos(angle);
    const double sine = std::sin(angle);
    double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
    for (const Point corner :
         {Point{board.minX(), board.minY()}, Point{board.maxX(), board.minY()},
          Point{board.minX(), board.maxY()}, Point{board.maxX(), board.maxY()}}) {
        // Turned back about the frame's centre: clockwise on the board is a
        // positive angle in its y-down space.
        const double dx = corner.x - element.frame.midX();
        const double dy = corner.y - element.frame.midY();
        const double x = (dx * cosine + dy * sine) / drawn.width() + 0.5;
        const double y = (-dx * sine + dy * cosine) / drawn.height() + 0.5;
        left = std::min(left, x * whole.width);
        right = std::max(right, x * whole.width);
        top = std::min(top, y * whole.height);
        bottom = std::max(bottom, y * whole.height);
    }
    if (!(std::isfinite(left) && std::isfinite(top) && std::isfinite(right) &&
          std::isfinite(bottom))) {
        return whole;
    }
    const auto held = [&](double value, int side) {
        return static_cast<int>(std::clamp(value, 0.0, double(side)));
    };
    const int x0 = held(std::floor(left) - 2, whole.width);
    const int y0 = held(std::floor(top) - 2, whole.height);
    const int x1 = held(std::ceil(right) + 2, whole.width);
    const int y1 = held(std::ceil(bottom) + 2, whole.height);
    return {x0, y0, x1 - x0, y1 - y0};
}

// Draws a layer image where the element goes: centred on its frame in the
// y-up canvas, turned clockwise by its rotation, scaled by its draw scale,
// faded and blended. The canvas is already in board units. A part of a
// layer covers its share of the layer rect.
void place(Canvas& canvas, const ElementLayout& element, const PaintedLayer& layer, double H) {
    const Rect drawn = element.drawScale != 1
                           ? scaledAbout(element.layerRect(), element.drawScale,
                                         {element.frame.midX(), element.frame.midY()})
                           : element.layerRect();
    const double unitX = drawn.width() / layer.whole.width;
    const double unitY = drawn.height() / layer.whole.height;
    const Rect where =
        layer.part == layer.whole
            ? Rect(-drawn.width() / 2, -drawn.height() / 2, drawn.width(), drawn.height())
            : Rect(-drawn.width() / 2 + layer.part.x * unitX,
                   drawn.height() / 2 - (layer.part.y + layer.part.height) * unitY,
                   layer.part.width * unitX, layer.part.height * unitY);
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
    canvas.drawImage(layer.image, where);
    canvas.restore();
}

// The part of the element's layer that can show on `board`.
PaintedLayer paintedLayer(const ElementLayout& element, double s, const Rect& board,
                          LayerCache* layers) {
    const double scale = s * element.drawScale;
    const LayerRenderer::PixelWindow whole = LayerRenderer::layerPixels(element, scale);
    const LayerRenderer::PixelWindow part = shownWindow(element, scale, board);
    Image image =
        layers ? layers->layer(element, scale, part) : LayerRenderer::render(element, scale, part);
    return {std::move(image), part, whole};
}

// Runs every step at once and then rethrows the error of the first step
// that failed, in step order, so that which error a caller sees does not
// depend on timing. Isolated: a thread that waits for the steps takes no
// outer work, such as another render of an export, that would hold this
// one up.
void runAtOnce(std::size_t count, const std::function<void(std::size_t)>& step) {
    std::vector<std::exception_ptr> errors(count);
    tbb::this_task_arena::isolate([&] {
        forEachInParallel(count, [&](std::size_t index) {
            try {
                step(index);
            } catch (...) {
                errors[index] = std::current_exception();
            }
        });
    });
    for (const std::exception_ptr& error : errors) {
        if (error) {
            std::rethrow_exception(error);
        }
    }
}

// Paints the slice's board background into a fresh canvas of its size,
// from the process's cache of backgrounds when it can.
void paintBackground(const ComposedSlide& slide, int slice, const SliceGeometry& g,
                     Canvas& canvas) {
    if (const std::optional<Image> cached =
            BackgroundCache::shared().slice(slide, slice, g.s, g.pixelWidth, g.pixelHeight)) {
        canvas.drawImage(*cached, {0, 0, double(g.pixelWidth), double(g.pixelHeight)});
        return;
    }
    const SavedCanvasState saved(canvas);
    canvas.scale(g.s, g.s);
    canvas.translate(-slice * g.sliceWidth, 0);
    LayerRenderer::paintBoard(slide, canvas);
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
    const Rect sliceRect{slice * g.sliceWidth, 0, g.sliceWidth, g.sliceHeight};
    std::vector<const ElementLayout*> shown;
    for (const ElementLayout& element : slide.elements) {
        if (reaches(element, sliceRect)) {
            shown.push_back(&element);
        }
    }
    // The background and the layers do not depend on each other: they are
    // painted at once, on as many cores as are free, and only the placing,
    // which must keep the paint order, is done in turn.
    std::vector<std::optional<PaintedLayer>> painted(shown.size());
    runAtOnce(shown.size() + 1, [&](std::size_t step) {
        if (step == 0) {
            paintBackground(slide, slice, g, canvas);
        } else {
            painted[step - 1] = paintedLayer(*shown[step - 1], g.s, sliceRect, layers);
        }
    });
    canvas.scale(g.s, g.s);
    canvas.translate(-slice * g.sliceWidth, 0);
    for (std::size_t index = 0; index < shown.size(); ++index) {
        place(canvas, *shown[index], *painted[index], g.sliceHeight);
        painted[index].reset();
    }
    return std::move(canvas).finish();
}

Image SlideRenderer::compositeBoard(const ComposedSlide& slide, double scale) const {
    const SliceGeometry g = sliceGeometry(
        slide, scale, static_cast<double>(std::max<size_t>(slide.slideIDs.size(), 1)));
    Canvas canvas = Images::opaqueContext(g.pixelWidth, g.pixelHeight);
    canvas.scale(g.s, g.s);
    LayerRenderer::paintBoard(slide, canvas);
    const Rect boardRect{0, 0, g.sliceWidth * std::max<size_t>(slide.slideIDs.size(), 1),
                         g.sliceHeight};
    for (const ElementLayout& element : slide.elements) {
        place(canvas, element, paintedLayer(element, g.s, boardRect, nullptr), g.sliceHeight);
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

std::vector<std::string> SlideRenderer::layerIDs(const ComposedSlide& slide, int slice) {
    const SliceGeometry g = sliceGeometry(slide, 1);
    const Rect sliceRect{slice * g.sliceWidth, 0, g.sliceWidth, g.sliceHeight};
    std::vector<std::string> ids = {"background"};
    for (const ElementLayout& element : slide.elements) {
        if (reaches(element, sliceRect)) {
            ids.push_back(element.uid());
        }
    }
    return ids;
}

std::vector<SliceLayer> SlideRenderer::layers(const ComposedSlide& slide, int slice,
                                              double scale) const {
    const SliceGeometry g = sliceGeometry(slide, scale);
    std::vector<SliceLayer> result;
    {
        std::optional<Image> background =
            BackgroundCache::shared().slice(slide, slice, g.s, g.pixelWidth, g.pixelHeight);
        if (!background) {
            Canvas canvas = Images::opaqueContext(g.pixelWidth, g.pixelHeight);
            paintBackground(slide, slice, g, canvas);
            background = std::move(canvas).finish();
        }
        result.push_back({"background", "Background", *std::move(background)});
    }
    const Rect sliceRect{slice * g.sliceWidth, 0, g.sliceWidth, g.sliceHeight};
    for (const ElementLayout& element : slide.elements) {
        if (!reaches(element, sliceRect)) {
            continue;
        }
        Canvas canvas = Images::transparentContext(g.pixelWidth, g.pixelHeight);
        canvas.scale(g.s, g.s);
        canvas.translate(-slice * g.sliceWidth, 0);
        place(canvas, element, paintedLayer(element, g.s, sliceRect, nullptr), g.sliceHeight);
        result.push_back({element.uid(), element.label, std::move(canvas).finish()});
    }
    return result;
}

}  // namespace kelto
