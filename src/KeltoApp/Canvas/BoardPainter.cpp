#include "KeltoApp/Canvas/BoardPainter.hpp"

#include <QPainter>
#include <algorithm>
#include <type_traits>
#include <variant>
#include <vector>

#include "KeltoKit/Render/Text/TextLayout.hpp"

#include "KeltoApp/UIKit/Brand.hpp"
#include "KeltoApp/UIKit/ImageBridge.hpp"

namespace kelto::app {

namespace {

// An element without a blend mode counts as normal. The switch has no default, so a compiler can
// warn when a mode is added but not mapped.
QPainter::CompositionMode compositionMode(const std::optional<BlendMode>& blend) {
    switch (blend.value_or(BlendMode::normal)) {
        case BlendMode::normal:
            return QPainter::CompositionMode_SourceOver;
        case BlendMode::multiply:
            return QPainter::CompositionMode_Multiply;
        case BlendMode::screen:
            return QPainter::CompositionMode_Screen;
        case BlendMode::overlay:
            return QPainter::CompositionMode_Overlay;
        case BlendMode::darken:
            return QPainter::CompositionMode_Darken;
        case BlendMode::lighten:
            return QPainter::CompositionMode_Lighten;
        case BlendMode::colorDodge:
            return QPainter::CompositionMode_ColorDodge;
        case BlendMode::colorBurn:
            return QPainter::CompositionMode_ColorBurn;
        case BlendMode::softLight:
            return QPainter::CompositionMode_SoftLight;
        case BlendMode::hardLight:
            return QPainter::CompositionMode_HardLight;
        case BlendMode::difference:
            return QPainter::CompositionMode_Difference;
        case BlendMode::exclusion:
            return QPainter::CompositionMode_Exclusion;
    }
    return QPainter::CompositionMode_SourceOver;
}

// The even mix of a gradient's stops.
RGBColor meanColor(const std::vector<RGBColor>& colors) {
    // Opaque black is both the start of the sums and the answer for an empty list. The stops' own
    // alpha is ignored.
    RGBColor mean(0, 0, 0, 1);
    if (colors.empty()) {
        return mean;
    }
    for (const RGBColor& color : colors) {
        mean.r += color.r;
        mean.g += color.g;
        mean.b += color.b;
    }
    // Two stops with red 1.0 and 0.5 sum to 1.5 and give 0.75.
    const auto count = static_cast<double>(colors.size());
    mean.r /= count;
    mean.g /= count;
    mean.b /= count;
    return mean;
}

}  // namespace

QColor themeStandIn(const Theme& theme, bool inverted) {
    const Fill& background = inverted ? theme.invertedBackground : theme.background;
    const RGBColor text = inverted ? theme.invertedForeground : theme.foreground;
    const RGBColor color = std::visit(
        [&](const auto& fill) -> RGBColor {
            using Kind = std::decay_t<decltype(fill)>;
            if constexpr (std::is_same_v<Kind, Fill::Solid>) {
                return fill.color;
            } else if constexpr (std::is_same_v<Kind, Fill::Image>) {
                // A picture has no single colour of its own, so one is derived from the theme's
                // text colour.
                return TextLayout::onColor(text);
            } else {
                // Any other kind of fill must have `colors`; a new kind without it fails to
                // compile here.
                return meanColor(fill.colors);
            }
        },
        background.value);
    // Opaque: the canvas behind must not show through.
    QColor standIn = qColor(color);
    standIn.setAlpha(255);
    return standIn;
}

// `drawn` places and scales the layers, while `backdrop` only takes the background, so the two may
// differ.
void paintBoard(QPainter& painter, const Board& board, const QRectF& drawn, const QRectF& backdrop,
                const BoardPaint& paint) {
    const Size boardSize = board.composed.boardSize();
    // Written as negated comparisons so that NaN is turned away too, before the width is divided
    // by.
    if (!(boardSize.width > 0) || !(boardSize.height > 0)) {
        return;
    }
    if (board.background) {
        painter.drawImage(backdrop, ImageBridge::qImage(board.background->image));
    } else if (paint.standIn) {
        painter.fillRect(backdrop, *paint.standIn);
    }
    // Taken from the width alone, so `drawn` should have the board's proportions. A board 1000
    // wide drawn 500 wide gives 0.5, and an element centred at 400 lands 200 from the left edge.
    const double factor = drawn.width() / boardSize.width;
    for (const ElementLayout& element : board.composed.elements) {
        const std::string uid = element.uid();
        const auto layer = board.layers.find(uid);
        if (layer == board.layers.end() || paint.hidden == uid) {
            continue;
        }
        const LiveTransform transform = paint.live ? paint.live(uid) : LiveTransform{};
        const Rect layerRect = element.layerRect();
        const double width = layerRect.width() * element.drawScale * factor;
        const double height = layerRect.height() * element.drawScale * factor;
        painter.save();
        painter.setCompositionMode(compositionMode(element.blend));
        // setOpacity() replaces the painter's opacity instead of multiplying it, so a caller
        // cannot fade the whole board by setting its own beforehand.
        painter.setOpacity(std::clamp(element.fade, 0.0, 1.0));
        // The origin moves to the element's centre, so the rotation and scale below turn and grow
        // around it. The live offset is added after the factor: it is in the units of `drawn`, not
        // of the board.
        painter.translate(drawn.left() + element.frame.midX() * factor + transform.offset.x(),
                          drawn.top() + element.frame.midY() * factor + transform.offset.y());
        // A live rotation takes the place of the element's own; it is not added to it.
        painter.rotate(transform.rotation.value_or(element.rotation));
        painter.scale(transform.scale, transform.scale);
        painter.drawImage(QRectF(-width / 2, -height / 2, width, height),
                          ImageBridge::qImage(layer->second.image));
        painter.restore();
    }
}

QImage boardSlicePicture(const Board& board, std::size_t slice, QSize size) {
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the layers would blend with them.
    picture.fill(Qt::transparent);
    const std::size_t slides = std::max<std::size_t>(board.composed.slideIDs.size(), 1);
    // The whole spread is laid out and shifted left until the wanted slide fills the image. For
    // slice 1 of three at a width of 400, `drawn` starts at -400 and is 1200 wide, so the second
    // slide covers 0 to 400.
    const QRectF drawn(-static_cast<double>(slice) * size.width(), 0,
                       static_cast<double>(slides) * size.width(), size.height());
    QPainter painter(&picture);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    paintBoard(painter, board, drawn, drawn);
    return picture;
}

}  // namespace kelto::app
