#pragma once

#include <cstring>
#include <filesystem>
#include <string>

#include "KeltoKit/Platform/Drawing/Canvas.hpp"
#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Render/Layout/ElementLayout.hpp"

// Elements and pictures shared by the layer tests.
namespace kelto::testing {

// An element of the content's kind at `frame`, grown by `bleed` for its
// layer.
inline ElementLayout layerElement(const Rect& frame, ElementLayout::Content content,
                                  double bleed = 0) {
    ElementLayout element;
    element.id = "element";
    element.kind = static_cast<ElementLayout::Kind>(content.index());
    element.frame = frame;
    element.content = std::move(content);
    element.bleed = bleed;
    return element;
}

// A filled rectangle without stroke.
inline ShapeSpec filledRectangle(const RGBColor& color) {
    return ShapeSpec{.kind = ShapeKind::rectangle, .fill = Fill{Fill::Solid{color}}};
}

// A PNG of `width` × `height` whose four quarters are red (top-left), green
// (top-right), blue (bottom-left) and white (bottom-right).
inline std::filesystem::path writeQuarters(const std::filesystem::path& path, int width = 40,
                                           int height = 40) {
    Canvas canvas(width, height, CanvasKind::opaque);
    const double w = width / 2.0;
    const double h = height / 2.0;
    canvas.fill(Rect(0, h, w, h), Color{1, 0, 0, 1});
    canvas.fill(Rect(w, h, w, h), Color{0, 1, 0, 1});
    canvas.fill(Rect(0, 0, w, h), Color{0, 0, 1, 1});
    canvas.fill(Rect(w, 0, w, h), Color{1, 1, 1, 1});
    Images::write(std::move(canvas).finish(), path, ImageType::png());
    return path;
}

// Whether the two images hold the same pixels, byte for byte.
inline bool sameBytes(const Image& a, const Image& b) {
    if (a.size() != b.size() || a.format() != b.format()) {
        return false;
    }
    const std::size_t rowBytes =
        static_cast<std::size_t>(a.width()) * PixelBuffer::bytesPerPixel(a.format());
    for (int y = 0; y < a.height(); ++y) {
        if (std::memcmp(a.row(y), b.row(y), rowBytes) != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace kelto::testing
