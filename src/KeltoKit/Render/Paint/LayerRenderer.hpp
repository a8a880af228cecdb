#pragma once

#include "KeltoKit/Model/ElementEnums.hpp"
#include "KeltoKit/Model/Fill.hpp"
#include "KeltoKit/Model/RGBColor.hpp"
#include "KeltoKit/Platform/Drawing/Canvas.hpp"
#include "KeltoKit/Platform/Drawing/Geometry.hpp"
#include "KeltoKit/Platform/Drawing/Image.hpp"
#include "KeltoKit/Platform/Text/PangoTypesetter.hpp"
#include "KeltoKit/Platform/Text/Typesetter.hpp"
#include "KeltoKit/Render/Layout/ComposedSlide.hpp"
#include "KeltoKit/Render/Layout/ElementLayout.hpp"

// Painting of element layers, fills and board backgrounds. Each element
// becomes a transparent image of its layer rect, so that callers can cache
// layers by content key and scale and move, turn, scale, fade and blend them
// without repainting: rotation, `drawScale`, `fade` and `blend` are never
// baked in. Every operation may run on many threads at once and gives the
// same pixels on any of them.
namespace kelto::LayerRenderer {

// Layers and backgrounds are painted at this scale at least and at 1 at
// most, so a preview never allocates more than the full-size layer.
inline constexpr double smallestScale = 0.02;
inline constexpr double largestScale = 1.0;

// The scale held to smallestScale … largestScale; NaN counts as the smallest.
double clampedScale(double scale);

// The Canvas mode a layer of this blend is placed with; the two enumerations
// name the same twelve modes in the same order.
CanvasBlendMode canvasBlendMode(BlendMode mode);

// A rectangle of whole pixels, counted from the top-left of an image.
struct PixelWindow {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const PixelWindow&) const = default;
};

// The size of the element's whole layer image at the clamped scale s:
// max(1, round(s × side)) pixels a side, rounded half away from zero, held
// to the int range. Nothing is painted.
PixelWindow layerPixels(const ElementLayout& element, double scale);

// The element as a transparent image of its layer rect at the clamped
// scale s, `layerPixels` in size; pixel (0, 0) is the layer rect's top-left
// corner. Opacity and the drop shadow are baked in. Text is typeset by
// `typesetter`.
//
// Throws KeltoError::io "Element <uid> is too large to draw: Could not
// allocate a W×H layer." when a side is not finite or above 32767 pixels
// (the numbers held to the int range), and the loader's error when an image
// element's file cannot be read. Every other missing input (a symbol nobody
// knows, a capture that does not load, path data that does not parse) draws
// less instead.
Image render(const ElementLayout& element, double scale,
             const Typesetter& typesetter = PangoTypesetter::shared());

// Only the pixels `window` of the element's whole layer image, the same
// pixels the whole layer has there: content outside the window is drawn
// only as far as its shadow and blur reach in, so a huge element that shows
// a little of itself costs a little. The window is held to the layer; one
// that misses it gives a 1 × 1 transparent image. Throws as `render`.
Image render(const ElementLayout& element, double scale, const PixelWindow& window,
             const Typesetter& typesetter = PangoTypesetter::shared());

// The element's content in `content` (the frame inside the layer, in board
// pixels of the canvas's y-up space), without opacity or shadow.
void drawContent(const ElementLayout& element, const Rect& content, Canvas& canvas,
                 const Typesetter& typesetter);

// An image element: clipped to its mask, a vector file drawn as vectors
// with its crop window filling `content`, a bitmap cropped and stretched to
// it. Throws the loader's error for a bitmap that cannot be read.
void drawImage(const ImageSpec& spec, const Rect& content, Canvas& canvas);
// A rectangle, rounded rectangle, capsule or circle, its stroke inside
// `content`; path and arrow shapes go to their own painters.
void drawShape(const ShapeSpec& spec, const Rect& content, Canvas& canvas);
// SVG path data stretched onto `content` (inset by half the stroke), y
// flipped; data that does not parse, or has no extent, draws nothing.
void drawPath(const ShapeSpec& spec, const Rect& content, Canvas& canvas);
// A hand-drawn arrow rising from the bottom-left to a tip at the top-right,
// stroked only; nothing when the rect is too small for its stroke.
void drawArrow(const ShapeSpec& spec, const Rect& content, Canvas& canvas);

// The layer blurred by a Gaussian of σ = radius × softenSigmaPerRadius
// pixels, nothing seen beyond its edges, at the same size: the layer itself
// when the radius is not positive and finite.
Image softened(const Image& image, double radius);

// The board background in board pixels of the canvas's y-up space: one fill
// per slide, side by side, or the spanning fill across the whole board.
void paintBoard(const ComposedSlide& slide, Canvas& canvas);

// The board background as an opaque image at the clamped scale s:
// max(1, trunc(s × side)) pixels a side (truncated here, unlike `render`).
// Throws KeltoError::io "Could not allocate a W×H canvas." when a side is
// above 32767 pixels.
Image background(const ComposedSlide& slide, double scale);

}  // namespace kelto::LayerRenderer
