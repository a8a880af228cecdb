#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "KeltoKit/Platform/Drawing/Geometry.hpp"
#include "KeltoKit/Platform/Drawing/Image.hpp"
#include "KeltoKit/Platform/Drawing/Path.hpp"

namespace kelto {

// A colour as the Canvas takes it: sRGB components and alpha from 0 to 1,
// alpha not multiplied in. Values outside 0 ... 1 are clamped and NaN counts
// as 0 when drawn.
struct Color {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 1;

    bool operator==(const Color&) const = default;
};

// How a drawing operation is combined with what lies under it: the separable
// and non-separable modes of PDF and CoreGraphics, `normal` being source-over.
enum class CanvasBlendMode {
    normal,
    multiply,
    screen,
    overlay,
    darken,
    lighten,
    colorDodge,
    colorBurn,
    softLight,
    hardLight,
    difference,
    exclusion,
};

enum class LineCap { butt, round, square };
// Which points a path that crosses itself covers: those it winds around, or
// those inside an odd number of its outlines (a rect inside a rect is a hole).
enum class FillRule { winding, evenOdd };
enum class LineJoin { miter, round, bevel };

struct StrokeStyle {
    double width = 1;  // in user units at the time of the stroke
    LineCap cap = LineCap::butt;
    LineJoin join = LineJoin::miter;
    double miterLimit = 10;
    // Lengths of drawn and skipped runs in turn, from `dashPhase` into the
    // pattern; empty draws a solid line.
    std::vector<double> dash{};
    double dashPhase = 0;

    bool operator==(const StrokeStyle&) const = default;
};

// A colour of a gradient at a location from 0 (the start) to 1 (the end).
// Colours are interpolated between neighbouring stops in order of location;
// stops at one location keep the order they were given in.
struct GradientStop {
    double location = 0;
    Color color;

    bool operator==(const GradientStop&) const = default;
};

// Whether a gradient goes on with its end colours beyond its start and end;
// where it does not, nothing is painted. Either one extends both ends, which
// is all the painters need: the unextended end is never reached.
struct GradientExtension {
    bool beforeStart = false;
    bool afterEnd = false;

    bool operator==(const GradientExtension&) const = default;
};

// How an image is resampled when it is drawn at another size.
enum class ImageFiltering { highQuality, bilinear };

// What a Canvas draws into.
enum class CanvasKind {
    opaque,       // RGB, starts black; its Image is opaque
    transparent,  // premultiplied RGBA, starts fully transparent
    alphaOnly,    // coverage only (masks), starts at 0
};

// The longest side, in pixels, of any canvas, layer or decoded picture:
// cairo's own limit for image surfaces.
inline constexpr int largestCanvasSide = 32767;

// How a scaled length becomes a whole number of pixels.
enum class PixelRounding {
    nearest,  // halves away from zero: layers and slides
    down,     // toward zero: boards, so that slices never overhang them
};

// The pixels of `length` at `scale`, rounded as asked, at least 1. A result
// that is not finite or beyond what an int holds comes out as INT_MAX, so
// that the canvas refuses it with its allocation message instead of the
// cast overflowing.
int pixelSide(double length, double scale, PixelRounding rounding);

// A bitmap being drawn. User space is y-up with the origin at the
// bottom-left corner and one unit per pixel, so the layout formulas, written
// for such a space, are transcribed as they stand; images are drawn upright.
//
// The graphics state follows CoreGraphics: `save` and `restore` cover the
// transform, the clip, the alpha, the blend mode and the shadow, and alpha,
// blend mode and shadow apply to each drawing operation as a whole.
// A transform that cannot be inverted makes drawing and clipping do nothing
// until the state is restored. A `restore` without its `save`, or an
// `endTransparencyLayer` without its beginning, is ignored; saves left open
// inside a layer end with it.
//
// A Canvas belongs to one thread at a time; many canvases may be drawn on
// different threads at once.
class Canvas {
public:
    // Throws KeltoError::io "Could not allocate a W×H canvas." for an opaque
    // canvas, or "… layer." for the other kinds, when a side is below 1 or
    // above 32767 pixels or the memory cannot be had.
    Canvas(int width, int height, CanvasKind kind);
    Canvas(Canvas&&) noexcept;
    Canvas& operator=(Canvas&&) noexcept;
    ~Canvas();

    int width() const;
    int height() const;
    CanvasKind kind() const;

    void save();
    void restore();

    // Each changes user space for what is drawn next: the new step applies
    // to points first. Positive angles turn counter-clockwise.
    void translate(double tx, double ty);
    void scale(double sx, double sy);
    void rotate(double radians);
    void concatenate(const AffineTransform& transform);
    // The transform from user space to device pixels, both y-up: identity on
    // a new canvas. Its scale is the number of pixels per user unit.
    AffineTransform deviceTransform() const;
    // The device pixels a user-space size spans along each of its own
    // sides, whatever the rotation: what a picture drawn at that size
    // needs to show every pixel it covers.
    Size pixelSize(Size size) const;

    // Multiplies the opacity of what is drawn next; clamped to 0 ... 1.
    void setAlpha(double alpha);
    void setBlendMode(CanvasBlendMode mode);
    // A shadow under everything drawn next. Offset (y up) and blur are in
    // device pixels, whatever the transform; the blur spreads like a Gaussian
    // of σ = blur × shadowSigmaPerBlur. A non-finite value, or a colour
    // without alpha, draws no shadow.
    void setShadow(Size offset, double blur, Color color);

    // Everything drawn until the matching end goes into a layer of its own,
    // drawn with alpha 1, normal blending and no shadow; the layer is then
    // drawn as one operation with the alpha, blend mode and shadow in force
    // when it began (so a group casts one shadow). The state is as it was
    // at the beginning afterwards.
    void beginTransparencyLayer();
    void endTransparencyLayer();

    // Narrows the clip to the path's inside (non-zero winding rule).
    void clip(const Path& path);
    void clip(const Rect& rect);
    // The bounding box of the clip in user space; null when nothing can be
    // drawn.
    Rect clipBoundingBox() const;
    // Draws what `draw` draws on this canvas through a mask: the mask's alpha
    // (an alpha-only image's coverage) stretched upright over `rect`, its
    // row 0 at the rect's top; nothing shows outside the rect. `draw` works
    // in a layer of its own with the state in force (its blend modes act
    // within that layer), and the layer is composited normally.
    void withMask(const Image& mask, const Rect& rect, const std::function<void()>& draw);
    // Paints `color` wherever `draw` draws, as much as it covers: the shape
    // of what `draw` draws, in one colour. The result is one operation under
    // the alpha, blend mode and shadow in force.
    void tint(const std::function<void()>& draw, Color color);

    // Fills by the non-zero winding rule.
    void fill(const Path& path, Color color, FillRule rule = FillRule::winding);
    void fill(const Rect& rect, Color color);
    void stroke(const Path& path, const StrokeStyle& style, Color color);

    // Paint the whole clip with a gradient: along the line from `start` to
    // `end`, or between the circle at `startCentre` and the one at
    // `endCentre`.
    void drawLinearGradient(const std::vector<GradientStop>& stops, Point start, Point end,
                            GradientExtension extension = {});
    void drawRadialGradient(const std::vector<GradientStop>& stops, Point startCentre,
                            double startRadius, Point endCentre, double endRadius,
                            GradientExtension extension = {});

    // Draws the image stretched over the rect, upright (its top row along the
    // rect's top edge), with crisp edges and high-quality filtering, or plain
    // bilinear filtering where the image has no detail to keep (a shadow
    // enlarged many times over, which the high-quality filter takes far
    // longer to enlarge).
    void drawImage(const Image& image, const Rect& rect,
                   ImageFiltering filtering = ImageFiltering::highQuality);

    // The drawing as an Image, taking the pixels without a copy. The canvas
    // is used up; layers still open are dropped. Throws the allocation error
    // of the constructor when cairo ran out of memory while drawing.
    Image finish() &&;

private:
    friend struct CanvasCairoAccess;
    struct Context;

    std::unique_ptr<Context> context_;
};

// Saves a canvas's graphics state and restores it however the scope ends,
// so that a drawing step that throws leaves no transform or clip behind.
class SavedCanvasState {
public:
    explicit SavedCanvasState(Canvas& canvas) : canvas_(canvas) { canvas_.save(); }
    ~SavedCanvasState() { canvas_.restore(); }
    SavedCanvasState(const SavedCanvasState&) = delete;
    SavedCanvasState& operator=(const SavedCanvasState&) = delete;

private:
    Canvas& canvas_;
};

}  // namespace kelto
