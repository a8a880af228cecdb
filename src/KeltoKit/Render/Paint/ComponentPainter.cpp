/*
 * Paints a laid-out component part by part, in list order, so a later part covers an earlier one.
 * The entry point sets up a y-down space with its origin at the drawing's top-left corner, scaled
 * to the target rect, and hands each part to the helper for its type. Helpers for text, symbols
 * and pictures turn y upward again for their own content and restore the canvas afterwards. A
 * picture that is absent is skipped; one that is present but unreadable or refused throws, and the
 * exception leaves the painter.
 */
#include "KeltoKit/Render/Paint/ComponentPainter.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "KeltoKit/Cache/ImageCache.hpp"
#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Platform/Drawing/ContinuousRect.hpp"
#include "KeltoKit/Platform/Drawing/Symbols.hpp"
#include "KeltoKit/Platform/Format.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Platform/SVG/VectorImage.hpp"
#include "KeltoKit/Render/Fill/CanvasColor.hpp"
#include "KeltoKit/Render/Fill/FillPainter.hpp"
#include "KeltoKit/Render/Fill/ImageFillPainter.hpp"
#include "KeltoKit/Render/Layout/ComponentLayout.hpp"
#include "KeltoKit/Render/Text/TextLayout.hpp"

namespace kelto {
namespace {

constexpr double pi = std::numbers::pi;

// Turns y upward again inside `rect` of the drawing's y-down space, the rect
// mapped onto itself: text, symbols and images draw upright in it.
void flipInside(Canvas& canvas, const Rect& rect) {
    // Together the two steps send y to minY + maxY - y: in a rect from 10 to 30, 10 becomes 30 and
    // 30 becomes 10. The change stays on the canvas, so callers save before and restore after.
    canvas.translate(0, rect.maxY() + rect.minY());
    canvas.scale(1, -1);
}

void drawCard(Canvas& canvas, const ComponentDrawing::Card& card) {
    // A negative radius counts as 0, which gives square corners.
    canvas.fill(continuousRect(card.rect, std::max(card.radius, 0.0)), canvasColor(card.color));
}

void drawText(const Typesetter& typesetter, Canvas& canvas, const ComponentDrawing::Text& text) {
    const Rect& rect = text.rect;
    canvas.save();
    flipInside(canvas, rect);
    // Laid out as it was measured; not clipped to its rect.
    const TextLayout::Fitted fitted = ComponentLayout::fitted(typesetter, text.spec, rect.width());
    // After the flip, maxY is the edge that lies uppermost on the page.
    TextLayout::draw(typesetter, fitted, canvas, rect.minX(), rect.maxY());
    canvas.restore();
}

void drawStars(Canvas& canvas, const ComponentDrawing::Stars& stars) {
    const Rect& rect = stars.rect;
    const double cellSide = rect.height();
    // Five square cells as high as the rect share the leftover width as four gaps. A rect 120 wide
    // and 20 high leaves gaps of 5, so cells start at 0, 25, 50, 75 and 100 and the last ends at
    // 120.
    const double step = cellSide + (rect.width() - 5 * cellSide) / 4;
    // A value that is not a number fills nothing.
    const double value = std::isnan(stars.value) ? 0 : stars.value;
    for (int index = 0; index < 5; ++index) {
        const Rect cell(rect.minX() + index * step, rect.minY(), cellSide, cellSide);
        const Path outline = ComponentPainter::star(cell);
        // The share of this star that is filled: a value of 3.5 gives 1 for the first three stars,
        // 0.5 for the fourth and 0 for the fifth.
        const double filled = std::clamp(value - index, 0.0, 1.0);
        // A full star skips the empty colour, so none of it shows through at the edges.
        if (filled < 1) {
            canvas.fill(outline, canvasColor(stars.empty));
        }
        if (filled > 0) {
            canvas.save();
            // The coloured star is the same outline cut off at the filled share of the cell,
            // counted from the left, and it lies over the empty one.
            canvas.clip(Rect(cell.minX(), cell.minY(), filled * cellSide, cellSide));
            canvas.fill(outline, canvasColor(stars.color));
            canvas.restore();
        }
    }
}

void drawSymbol(Canvas& canvas, const ComponentDrawing::Symbol& symbol) {
    canvas.save();
    flipInside(canvas, symbol.rect);
    Symbols::draw(canvas, symbol.name, symbol.rect, canvasColor(symbol.color));
    canvas.restore();
}

// A picture that is not there leaves its place empty, as its finding says;
// one that is there but cannot be read fails the component, naming its file,
// rather than pass for a finished design. A moment of a recording is there
// when the recording is.
void failWhenPresent(const std::string& path) {
    if (ImageFillPainter::fileVersion(path)) {
        throw KeltoError::invalid(ImageFillPainter::unreadableSentence(path));
    }
}

// A drawing refused from drawing fails the component, naming its file, as an
// image element that shows it does; any other drawing draws as vectors.
void drawVectorImage(Canvas& canvas, const ComponentDrawing::Image& part) {
    const std::optional<VectorImage> vector = VectorImage::load(part.path);
    if (!vector) {
        failWhenPresent(part.path);
        return;
    }
    // Checked before the canvas state is saved, so a refusal leaves nothing to restore.
    if (!vector->refusal().empty()) {
        throw KeltoError::invalid(vector->refusal());
    }
    canvas.save();
    canvas.clip(continuousRect(part.rect, std::max(part.radius, 0.0)));
    // The flip maps the rect onto itself, so the clip set before it still fits the picture.
    flipInside(canvas, part.rect);
    vector->draw(canvas, part.rect);
    canvas.restore();
}

void drawImage(Canvas& canvas, const ComponentDrawing::Image& part) {
    // Vector files branch off here and do not go through the image cache.
    if (VectorImage::isVectorPath(part.path)) {
        drawVectorImage(canvas, part);
        return;
    }
    std::optional<Image> image;
    try {
        // Stretched to the rect, so the rect's device pixels are all it shows.
        image = ImageCache::shared().image(
            part.path, canvas.pixelSize(Size{part.rect.width(), part.rect.height()}));
    } catch (const std::exception&) {
        // Any load error ends up here. It becomes an error naming the file when the file exists;
        // otherwise the part is skipped.
        failWhenPresent(part.path);
        return;
    }
    canvas.save();
    canvas.clip(continuousRect(part.rect, std::max(part.radius, 0.0)));
    flipInside(canvas, part.rect);
    canvas.drawImage(*image, part.rect);
    canvas.restore();
}

void drawCheck(Canvas& canvas, const ComponentDrawing::Check& check) {
    const Rect& rect = check.rect;
    const double w = rect.width();
    const double h = rect.height();
    canvas.fill(Path::ellipse(rect), canvasColor(check.fill));
    Path mark;
    mark.moveTo({rect.minX() + 0.28 * w, rect.minY() + 0.52 * h});
    mark.lineTo({rect.minX() + 0.44 * w, rect.minY() + 0.67 * h});
    mark.lineTo({rect.minX() + 0.73 * w, rect.minY() + 0.36 * h});
    canvas.stroke(mark,
                  StrokeStyle{.width = 0.11 * w, .cap = LineCap::round, .join = LineJoin::round},
                  canvasColor(check.mark));
}

void drawLaurelPart(Canvas& canvas, const ComponentDrawing::Laurel& laurel) {
    canvas.save();
    if (laurel.mirrored) {
        // Mirrored about the rect's vertical centre line.
        canvas.translate(2 * laurel.rect.midX(), 0);
        canvas.scale(-1, 1);
    }
    ComponentPainter::drawLaurel(canvas, laurel.rect, laurel.color);
    canvas.restore();
}

void drawTail(Canvas& canvas, const ComponentDrawing::Tail& tail) {
    const Rect& rect = tail.rect;
    const double w = rect.width();
    const double h = rect.height();
    Path path;
    // The top edge spans the full width; the right side curves in to a tip 12% along the bottom
    // edge, and closing the path runs straight back to the top left.
    path.moveTo({rect.minX(), rect.minY()});
    path.lineTo({rect.maxX(), rect.minY()});
    path.quadTo({rect.minX() + 0.45 * w, rect.minY() + 0.5 * h},
                {rect.minX() + 0.12 * w, rect.maxY()});
    path.close();
    canvas.fill(path, canvasColor(tail.color));
}

// A leaf of length `length` along the x axis from the origin.
Path leaf(double length) {
    Path path;
    path.moveTo({0, 0});
    // A quadratic curve reaches half its control point's offset, so the leaf bulges 0.18 of its
    // length to either side of the axis.
    path.quadTo({0.45 * length, -0.36 * length}, {length, 0});
    path.quadTo({0.45 * length, 0.36 * length}, {0, 0});
    path.close();
    return path;
}

void fillLeaf(Canvas& canvas, Point at, double angle, double length, const Color& color) {
    canvas.save();
    // Moving first and turning second pins the leaf's base at the point; the other order would
    // swing that point around the canvas origin.
    canvas.translate(at.x, at.y);
    canvas.rotate(angle);
    canvas.fill(leaf(length), color);
    canvas.restore();
}

}  // namespace

Path ComponentPainter::star(const Rect& cell) {
    const Point centre{cell.midX(), cell.midY() + 0.04 * cell.height()};
    // Both radii come from the width, so the cell is expected to be square.
    const double outer = cell.width() / 2;
    const double inner = 0.45 * outer;
    Path path;
    for (int j = 0; j < 10; ++j) {
        // Starts at -90 degrees, which points up when y grows downward, and steps by 36 degrees
        // between outer tips and inner notches. A cell 20 wide has radii 10 and 4.5, its centre at
        // y 10.8 and its top tip at 0.8.
        const double angle = -pi / 2 + j * pi / 5;
        const double radius = j % 2 == 0 ? outer : inner;
        const Point point{centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)};
        if (j == 0) {
            path.moveTo(point);
        } else {
            path.lineTo(point);
        }
    }
    path.close();
    return path;
}

void ComponentPainter::drawLaurel(Canvas& canvas, const Rect& rect, const RGBColor& color) {
    const double w = rect.width();
    const double h = rect.height();
    const Color ink = canvasColor(color);
    const double radius = 0.56 * h;
    // Puts the stem's leftmost point at 42% of the width: for w 50 and h 100 the radius is 56, the
    // centre is at x 77 and the stem reaches x 21.
    const Point centre{rect.minX() + 0.42 * w + radius, rect.midY()};
    constexpr double start = 0.66 * pi;
    constexpr double end = 1.3 * pi;
    const auto onStem = [&](double angle) {
        return Point{centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)};
    };

    // The angle grows from start to end through π, the leftmost point, so
    // the branch bows to the left.
    Path stem;
    stem.addArc(centre, radius, start, end, false);
    canvas.stroke(stem, StrokeStyle{.width = 0.022 * h, .cap = LineCap::round}, ink);

    for (int pair = 0; pair < 6; ++pair) {
        // Runs from about 0.06 to 0.89, which keeps the leaf pairs clear of both stem ends.
        const double t = (pair + 0.35) / 6;
        const double angle = start + t * (end - start);
        const double length = h * (0.25 - 0.06 * t);
        // Angle plus a quarter turn is the stem's direction of growth. Subtracting 0.62 tilts this
        // leaf outward, and adding 0.5 tilts its shorter partner inward.
        fillLeaf(canvas, onStem(angle), angle + pi / 2 - 0.62, length, ink);
        fillLeaf(canvas, onStem(angle), angle + pi / 2 + 0.5, 0.82 * length, ink);
    }
    fillLeaf(canvas, onStem(end), end + pi / 2 - 0.1, 0.18 * h, ink);
}

void ComponentPainter::draw(const Typesetter& typesetter, const ComponentDrawing& drawing,
                            const Rect& rect, Canvas& canvas) {
    const double k = rect.width() / std::max(drawing.size.width, 1.0);
    // Returns before the canvas is touched when the scale or the origin is not a finite number.
    if (!std::isfinite(k) || !std::isfinite(rect.minX()) || !std::isfinite(rect.maxY())) {
        return;
    }
    canvas.save();
    // The drawing's top-left at the rect's top-left, its y growing downward.
    canvas.translate(rect.minX(), rect.maxY());
    canvas.scale(k, -k);
    for (const ComponentDrawing::Part& part : drawing.parts) {
        std::visit(
            [&](const auto& payload) {
                using Payload = std::decay_t<decltype(payload)>;
                if constexpr (std::is_same_v<Payload, ComponentDrawing::Card>) {
                    drawCard(canvas, payload);
                } else if constexpr (std::is_same_v<Payload, ComponentDrawing::Text>) {
                    drawText(typesetter, canvas, payload);
                } else if constexpr (std::is_same_v<Payload, ComponentDrawing::Stars>) {
                    drawStars(canvas, payload);
                } else if constexpr (std::is_same_v<Payload, ComponentDrawing::Symbol>) {
                    drawSymbol(canvas, payload);
                } else if constexpr (std::is_same_v<Payload, ComponentDrawing::Image>) {
                    drawImage(canvas, payload);
                } else if constexpr (std::is_same_v<Payload, ComponentDrawing::Check>) {
                    drawCheck(canvas, payload);
                } else if constexpr (std::is_same_v<Payload, ComponentDrawing::Laurel>) {
                    drawLaurelPart(canvas, payload);
                } else {
                    // Takes whatever no branch above matched, so a new part type needs its own
                    // branch; without one it compiles only if it converts to Tail.
                    drawTail(canvas, payload);
                }
            },
            part);
    }
    canvas.restore();
}

}  // namespace kelto
