#pragma once

#include "KeltoKit/Platform/Drawing/Image.hpp"

// A Gaussian blur of premultiplied pixels, ours so that shadows, softened
// layers and blurred image fills look the same on every machine.
namespace kelto {

// How the sizes the painters speak of become the standard deviation σ of the
// Gaussian, in pixels. There are no reference renders to calibrate against;
// these follow the usual readings of the two sizes.
//
// A shadow's blur b (device pixels) spreads like a Gaussian of σ = b ÷ 2.
inline constexpr double shadowSigmaPerBlur = 0.5;
// A softened layer's radius r (pixels) is the Gaussian's σ itself.
inline constexpr double softenSigmaPerRadius = 1.0;

// What the blur sees beyond the image's edges.
enum class BlurEdges {
    clamped,      // the edge pixels repeat: a blurred photograph keeps its edges
    transparent,  // nothing: content fades out toward the edges
};

// Blurs the pixels in place (either format). The size never changes. A σ
// that is not positive and finite leaves the pixels as they are. Rows and
// columns are worked on in parallel; the result does not depend on how the
// work is split.
void gaussianBlur(PixelBuffer& pixels, double sigma, BlurEdges edges);

// A blurred copy of the image, of the same size and format; the image itself
// when σ is not positive and finite. Clamped edges keep an opaque image
// opaque.
Image blurred(const Image& image, double sigma, BlurEdges edges);

}  // namespace kelto
