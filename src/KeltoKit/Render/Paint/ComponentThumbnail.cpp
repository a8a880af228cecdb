/*
 * Renders one component as a small standalone picture. The pixel size is checked first, then the
 * background is painted over an opaque canvas, the component is laid out in the theme's colours,
 * and its drawing is scaled and centred inside a margin. Errors from layout or painting pass on to
 * the caller.
 */
#include "KeltoKit/Render/Paint/ComponentThumbnail.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <variant>

#include "KeltoKit/Platform/Format.hpp"
#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Render/Fill/FillPainter.hpp"
#include "KeltoKit/Render/Layout/ComponentLayout.hpp"
#include "KeltoKit/Render/Paint/ComponentPainter.hpp"

namespace kelto {
namespace {

// Decides whether the thumbnail gets a shadow.
bool hasCard(const ComponentDrawing& drawing) {
    return std::any_of(drawing.parts.begin(), drawing.parts.end(), [](const auto& part) {
        return std::holds_alternative<ComponentDrawing::Card>(part);
    });
}

// The thumbnail's pixel sides, checked before they become integers: the
// callers' size and scale are not bounded.
std::pair<int, int> thumbnailSides(double width, double height) {
    // NaN must be caught here, because it would fail all the range comparisons below and slip
    // through.
    if (!std::isfinite(width) || !std::isfinite(height)) {
        throw KeltoError::io("Thumbnail render failed.");
    }
    if (width < 1 || width > largestCanvasSide || height < 1 || height > largestCanvasSide) {
        // Adding 0 turns a truncated -0.5 into 0 rather than "-0".
        throw KeltoError::io("Could not allocate a " + shortest(width + 0.0) + "\u00d7" +
                             shortest(height + 0.0) + " canvas.");
    }
    return {static_cast<int>(width), static_cast<int>(height)};
}

}  // namespace

Image ComponentThumbnail::image(const Typesetter& typesetter, const ComponentSpec& spec,
                                const Theme& theme, bool inverted, std::string_view locale,
                                const std::filesystem::path& root, Size size, double scale) {
    // Truncated once and used for both canvas and placement: 133.4 at scale 1.5 gives 200 pixels.
    const double width = std::trunc(size.width * scale);
    const double height = std::trunc(size.height * scale);
    const auto [pixelWidth, pixelHeight] = thumbnailSides(width, height);
    Canvas canvas = Images::opaqueContext(pixelWidth, pixelHeight);

    const Fill& background = inverted ? theme.invertedBackground : theme.background;
    FillPainter::paint(background.resolved(root), canvas, Rect(0, 0, width, height));

    const RGBColor fg = inverted ? theme.invertedForeground : theme.foreground;
    // On the inverted background the muted colour is the foreground at 72% opacity, whatever
    // opacity the foreground has.
    const RGBColor muted = inverted ? RGBColor{fg.r, fg.g, fg.b, 0.72} : theme.muted;
    const ComponentDrawing drawing =
        ComponentLayout::make(typesetter, spec, theme, fg, muted, locale, root);

    const double margin = 0.1 * width;
    // For 400 by 300 the margin is 40 and the room 320 by 220; a 200 by 100 drawing gets k = 1.6
    // and lands at (40, 70), 320 by 160.
    const double k = std::min((width - 2 * margin) / drawing.size.width,
                              (height - 2 * margin) / drawing.size.height);
    // A drawing without any size, or a thumbnail too flat for its margins, leaves just the
    // background: 400 by 60 has 60 - 80 = -20 of room.
    if (std::isfinite(k) && k > 0) {
        const Size drawn{drawing.size.width * k, drawing.size.height * k};
        const Rect target((width - drawn.width) / 2, (height - drawn.height) / 2, drawn.width,
                          drawn.height);
        if (hasCard(drawing)) {
            // The component casts one shadow as a whole, set in pixels.
            canvas.setShadow(Size{0, -0.012 * drawn.width}, 0.04 * drawn.width,
                             Color{0, 0, 0, 0.18});
            // Without the layer, each part would cast a shadow of its own, text onto its card
            // included.
            canvas.beginTransparencyLayer();
            ComponentPainter::draw(typesetter, drawing, target, canvas);
            canvas.endTransparencyLayer();
        } else {
            ComponentPainter::draw(typesetter, drawing, target, canvas);
        }
    }
    return std::move(canvas).finish();
}

}  // namespace kelto
