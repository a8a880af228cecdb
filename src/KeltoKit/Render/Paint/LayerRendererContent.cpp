#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <system_error>
#include <type_traits>
#include <variant>

#include "KeltoKit/Cache/ImageCache.hpp"
#include "KeltoKit/Platform/Drawing/ContinuousRect.hpp"
#include "KeltoKit/Platform/Drawing/Symbols.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Platform/SVG/SVGPath.hpp"
#include "KeltoKit/Platform/SVG/VectorImage.hpp"
#include "KeltoKit/Render/Fill/CanvasColor.hpp"
#include "KeltoKit/Render/Fill/FillPainter.hpp"
#include "KeltoKit/Render/Fill/VectorPainter.hpp"
#include "KeltoKit/Render/Paint/ComponentPainter.hpp"
#include "KeltoKit/Render/Paint/DeviceRenderer.hpp"
#include "KeltoKit/Render/Paint/LayerRenderer.hpp"
#include "KeltoKit/Render/Text/TextLayout.hpp"

namespace kelto::LayerRenderer {
namespace {

const Color black{0, 0, 0, 1};

// The text at the size layout chose, set at the frame's width, its first
// line at the frame's top. A text that overflowed the box it was fitted to
// has a frame shorter than its lines, and shows the lines that fit in it:
// only as much of it is typeset as reaches past the frame.
void drawText(const TextSpec& spec, const Rect& content, Canvas& canvas,
              const Typesetter& typesetter) {
    const TextLayout::Style style = TextLayout::Style::from(typesetter, spec);
    TextLayout::BoundedText text = TextLayout::typesetWithin(
        typesetter, spec.text, style, Size{content.width(), content.height()});
    const TextLayout::Fitted fitted{
        .attributed = std::move(text.attributed),
        .size = {content.width(), std::min(std::ceil(text.frame.height()), content.height())},
        .fontSize = style.size,
        .overflow = text.cut,
        .lineCount = text.lineCount,
        .style = style};
    TextLayout::draw(typesetter, fitted, canvas, content.minX(), content.maxY());
}

// The capture shown on a device's screen, decoded for the `drawn` device
// pixels it covers there. One that cannot be loaded is absent and the
// screen shows its placeholder: a device without its screenshot is still
// worth drawing.
std::optional<Image> loadedCapture(const std::optional<std::string>& path, Size drawn) {
    if (!path) {
        return std::nullopt;
    }
    try {
        return ImageCache::shared().image(*path, drawn);
    } catch (const KeltoError&) {
        return std::nullopt;
    } catch (const std::system_error&) {
        return std::nullopt;
    }
}

// A rounded rectangle whose corners are circles of half the shorter side.
Path capsule(const Rect& rect) {
    const double radius = std::min(rect.width(), rect.height()) / 2;
    return Path::roundedRect(rect, radius, radius);
}

Path rectangle(const Rect& rect) {
    Path path;
    path.addRect(rect);
    return path;
}

void clipToMask(const ImageSpec& spec, const Rect& content, Canvas& canvas) {
    if (!spec.mask) {
        return;
    }
    switch (*spec.mask) {
        case ShapeKind::rectangle:
        case ShapeKind::arrow:
        case ShapeKind::path:
            canvas.clip(content);
            return;
        case ShapeKind::roundedRectangle:
            canvas.clip(continuousRect(content, std::max(spec.cornerRadius, 0.0)));
            return;
        case ShapeKind::capsule:
            canvas.clip(capsule(content));
            return;
        case ShapeKind::circle:
            canvas.clip(Path::ellipse(content));
            return;
    }
}

// Where the whole vector image goes so that the crop window, measured from
// the image's top-left, fills the content rect. A window without area shows
// the whole image.
Rect vectorPlacement(const std::optional<CropRect>& crop, const Rect& content) {
    CropRect window = crop.value_or(CropRect{0, 0, 1, 1});
    if (!(window.width > 0) || !(window.height > 0)) {
        window = CropRect{0, 0, 1, 1};
    }
    const double width = content.width() / window.width;
    const double height = content.height() / window.height;
    return {content.minX() - window.x * width,
            content.minY() - (1 - window.y - window.height) * height, width, height};
}

// A vector file with its crop window filling the content rect, drawn only
// as far as the crop and mask let it show. False when the file does not
// open as a drawing.
bool drawVector(const ImageSpec& spec, const Rect& content, Canvas& canvas) {
    const SavedCanvasState saved(canvas);
    clipToMask(spec, content, canvas);
    canvas.clip(content);
    return VectorPainter::draw(spec.path, vectorPlacement(spec.crop, content), canvas);
}

// The crop of the bitmap, cut only inside its bounds; a crop that leaves
// nothing keeps the whole image.
Image croppedBitmap(const Image& image, const std::optional<CropRect>& crop) {
    if (!crop) {
        return image;
    }
    const Rect cut(crop->x * image.width(), crop->y * image.height(), crop->width * image.width(),
                   crop->height * image.height());
    return image.cropped(cut).value_or(image);
}

// The device pixels the whole picture would cover for its crop window to
// fill the content rect: a crop that shows a quarter of the picture draws
// the picture four times as large. A window wider than the picture, or one
// without area, draws it no larger than the content.
Size drawnPictureSize(const std::optional<CropRect>& crop, const Rect& content,
                      const Canvas& canvas) {
    const Size shown = canvas.pixelSize(Size{content.width(), content.height()});
    if (!crop || !(crop->width > 0) || !(crop->height > 0)) {
        return shown;
    }
    return {shown.width / std::min(crop->width, 1.0), shown.height / std::min(crop->height, 1.0)};
}

Path shapeOutline(const ShapeSpec& spec, const Rect& rect) {
    switch (spec.kind) {
        case ShapeKind::roundedRectangle:
            return continuousRect(rect, std::max(spec.cornerRadius, 0.0));
        case ShapeKind::capsule:
            return capsule(rect);
        case ShapeKind::circle:
            return Path::ellipse(rect);
        case ShapeKind::rectangle:
        case ShapeKind::arrow:
        case ShapeKind::path:
            break;
    }
    return rectangle(rect);
}

// The stroke's width when there is a stroke to draw, else 0.
double strokeWidth(const ShapeSpec& spec) {
    if (!spec.stroke || !std::isfinite(spec.strokeWidth)) {
        return 0;
    }
    return std::max(spec.strokeWidth, 0.0);
}

void fillAndStroke(const ShapeSpec& spec, const Path& outline, const Rect& rect, Canvas& canvas,
                   const StrokeStyle& style) {
    if (spec.fill) {
        canvas.save();
        canvas.clip(outline);
        FillPainter::paint(*spec.fill, canvas, rect);
        canvas.restore();
    }
    if (spec.stroke && style.width > 0) {
        canvas.stroke(outline, style, canvasColor(*spec.stroke));
    }
}

}  // namespace

void drawContent(const ElementLayout& element, const Rect& content, Canvas& canvas,
                 const Typesetter& typesetter) {
    std::visit(
        [&](const auto& value) {
            using Value = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Value, TextSpec>) {
                drawText(value, content, canvas, typesetter);
            } else if constexpr (std::is_same_v<Value, ElementLayout::DeviceContent>) {
                // A styled shadow is cast by the whole layer instead.
                const DeviceRenderer renderer(value.frame, Finish::named(value.finish));
                renderer.draw(canvas, content,
                              loadedCapture(value.capture, renderer.capturePixels(canvas, content)),
                              element.shadow && !element.shadowStyle);
            } else if constexpr (std::is_same_v<Value, ImageSpec>) {
                drawImage(value, content, canvas);
            } else if constexpr (std::is_same_v<Value, ElementLayout::SymbolContent>) {
                Symbols::draw(canvas, value.name, content, canvasColor(value.color));
            } else if constexpr (std::is_same_v<Value, ShapeSpec>) {
                drawShape(value, content, canvas);
            } else {
                static_assert(std::is_same_v<Value, ComponentDrawing>);
                ComponentPainter::draw(typesetter, value, content, canvas);
            }
        },
        element.content);
}

void drawImage(const ImageSpec& spec, const Rect& content, Canvas& canvas) {
    if (VectorImage::isVectorPath(spec.path) && drawVector(spec, content, canvas)) {
        return;
    }
    // Loaded before any state is saved: its error leaves the canvas as it was.
    const Image bitmap = croppedBitmap(
        ImageCache::shared().image(spec.path, drawnPictureSize(spec.crop, content, canvas)),
        spec.crop);
    canvas.save();
    clipToMask(spec, content, canvas);
    canvas.drawImage(bitmap, content);
    canvas.restore();
}

void drawShape(const ShapeSpec& spec, const Rect& content, Canvas& canvas) {
    if (spec.kind == ShapeKind::path) {
        drawPath(spec, content, canvas);
        return;
    }
    if (spec.kind == ShapeKind::arrow) {
        drawArrow(spec, content, canvas);
        return;
    }
    const double width = strokeWidth(spec);
    const Rect rect = content.insetBy(width / 2, width / 2);
    if (rect.isEmpty()) {
        return;
    }
    fillAndStroke(spec, shapeOutline(spec, rect), rect, canvas, StrokeStyle{.width = width});
}

void drawPath(const ShapeSpec& spec, const Rect& content, Canvas& canvas) {
    if (!spec.pathData) {
        return;
    }
    Path parsed;
    try {
        parsed = SVGPath::parse(*spec.pathData);
    } catch (const KeltoError&) {
        // Layout reports path data that does not parse; the layer shows nothing.
        return;
    }
    const double width = strokeWidth(spec);
    const Rect rect = content.insetBy(width / 2, width / 2);
    const Rect box = parsed.boundingBox();
    if (box.isNull() || rect.isEmpty() || !(box.width() > 0 || box.height() > 0)) {
        return;
    }
    // A box flat in one direction is stretched as if it were 0.0001 deep.
    const auto extent = [](double length) { return length <= 0.0001 ? 0.0001 : length; };
    const AffineTransform mapping =
        AffineTransform::translation(-box.minX(), -box.minY())
            .concatenating(AffineTransform::scale(rect.width() / extent(box.width()),
                                                  -rect.height() / extent(box.height())))
            .concatenating(AffineTransform::translation(rect.minX(), rect.maxY()));
    fillAndStroke(spec, parsed.applying(mapping), rect, canvas,
                  StrokeStyle{.width = width, .cap = LineCap::round, .join = LineJoin::round});
}

void drawArrow(const ShapeSpec& spec, const Rect& content, Canvas& canvas) {
    const double width = std::isfinite(spec.strokeWidth) ? std::max(spec.strokeWidth, 0.0) : 0.0;
    const Rect area = content.insetBy(1.2 * width, 1.2 * width);
    if (area.isEmpty()) {
        return;
    }
    const Point start{area.minX(), area.minY() + 0.08 * area.height()};
    const Point tip{area.maxX() - 0.04 * area.width(), area.maxY() - 0.1 * area.height()};
    const Point control{area.minX() + 0.12 * area.width(), area.maxY() + 0.05 * area.height()};
    Path arrow;
    arrow.moveTo(start);
    arrow.quadTo(control, tip);
    // The head's two strokes leave the tip backward along the shaft's last
    // direction, a fifth of a half turn to either side.
    const double direction = std::atan2(tip.y - control.y, tip.x - control.x);
    const double length = std::max(0.22 * std::min(area.width(), area.height()), 3.2 * width);
    for (const double side : {1.0, -1.0}) {
        const double angle = direction + std::numbers::pi + side * std::numbers::pi / 5;
        arrow.moveTo(tip);
        arrow.lineTo({tip.x + length * std::cos(angle), tip.y + length * std::sin(angle)});
    }
    const StrokeStyle style{.width = width, .cap = LineCap::round, .join = LineJoin::round};
    canvas.stroke(arrow, style, spec.stroke ? canvasColor(*spec.stroke) : black);
}

}  // namespace kelto::LayerRenderer
