#pragma once

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "KeltoKit/Devices/DeviceFrame.hpp"
#include "KeltoKit/Model/RGBColor.hpp"
#include "KeltoKit/Platform/Drawing/Canvas.hpp"
#include "KeltoKit/Platform/Drawing/Geometry.hpp"
#include "KeltoKit/Platform/Drawing/Image.hpp"

namespace kelto {

// Draws one device around a captured screenshot: its drop shadow, side
// buttons, body and rim, the glass around the screen, a foldable's hinge and
// fold marks, the screen with the capture clipped to its shape, and the
// cameras. Bodies are drawn from their FrameSpec, never from artwork; a
// custom frame is its own image laid over the screen.
//
// Everything happens in the caller's y-up user space. A renderer is an
// immutable value; any number of threads may draw with one at once.
class DeviceRenderer {
public:
    struct Result {
        // Where the screen lies in the caller's space, the turn applied.
        Rect screenRect;
        // How far the capture's aspect ratio is from the screen's, relative
        // to the screen's; present only when a capture was drawn and the
        // difference exceeds 0.005.
        std::optional<double> captureAspectMismatch;

        bool operator==(const Result&) const = default;
    };

    // Without a finish, the frame's default finish is used, or "black"
    // when the table does not know that one.
    explicit DeviceRenderer(DeviceFrame frame, std::optional<Finish> finish = std::nullopt);

    const DeviceFrame& frame() const { return frame_; }
    const Finish& finish() const { return finish_; }

    // Draws the device filling `body` (a rectangle of
    // DeviceGeometry::bodyAspect) with
    // `capture` on its screen, or a dark placeholder without one. Never
    // fails, and leaves the canvas's graphics state as it found it. A large
    // shadow is left out where the opaque body will cover it, which is only
    // invisible when the canvas draws at full alpha in normal mode: the
    // layer painter draws devices so and applies opacity to the whole layer.
    // An empty
    // or infinite body, or a frame without a positive size, draws nothing
    // and reports a null screen.
    Result draw(Canvas& canvas, const Rect& body, const std::optional<Image>& capture,
                bool shadow) const;

    // The device pixels the whole capture covers where `draw` would put it
    // on this canvas, its frame's crop drawing it larger: the size to decode
    // it at (ImageCache::image(path, drawn)). A size without area when
    // `draw` would draw nothing.
    Size capturePixels(const Canvas& canvas, const Rect& body) const;

    // How one pass of a large shadow is drawn at reduced size: into a
    // bitmap of `reducedWidth` × `reducedHeight` pixels that is then
    // enlarged to `width` × `height` device pixels over `area`, the part of
    // the shadow inside the clip snapped to device pixels. Apart for the
    // tests.
    struct ShadowReduction {
        Rect area;
        int width = 0;
        int height = 0;
        int reducedWidth = 0;
        int reducedHeight = 0;

        bool operator==(const ShadowReduction&) const = default;
    };
    // The reduction of a pass of `blur` and `drop` (user units) under `body`,
    // for a canvas with that device transform and clip bounding box. Absent
    // when the pass is drawn directly: the transform rotates, skews or
    // scales unevenly, the blur is under 12 device pixels, nothing of the
    // shadow is inside the clip, or a bitmap side would not be a whole
    // number of 1 … 32767 pixels.
    static std::optional<ShadowReduction> shadowReduction(const AffineTransform& device,
                                                          const Rect& clip, const Rect& body,
                                                          double blur, double drop);

    // The colour at `t` along stops of (t, colour) in ascending t: the first
    // stop's colour up to it, a linear mix between neighbouring stops, the
    // last stop's colour beyond it; clear without stops.
    static RGBColor sample(const std::vector<std::pair<double, RGBColor>>& stops, double t);

    bool operator==(const DeviceRenderer&) const = default;

private:
    // How one pass of a drop shadow looks, in the caller's units.
    struct ShadowPass {
        double blur = 0;
        double opacity = 0;
        double drop = 0;
    };
    // Lengths of the body in the caller's units, for a body rectangle B.
    struct Geometry;

    Geometry geometry(const Rect& upright) const;
    Result drawProcedural(Canvas& canvas, const Rect& body, const std::optional<Image>& capture,
                          bool shadow) const;
    Result drawOverlay(Canvas& canvas, const Rect& body, const std::optional<Image>& capture,
                       bool shadow) const;

    // Draws `shape` casting one pass of shadow, shrunk and enlarged again
    // when the blur is large and the transform allows it. `body` bounds the
    // shape in the caller's space. With `cornerReach`, the shape paints all
    // of `body` over opaquely but a square of that side at each corner, and
    // the enlarged shadow is not drawn where it would never be seen.
    void drawWithShadow(Canvas& canvas, const Rect& body, std::optional<double> cornerReach,
                        const ShadowPass& pass, const std::function<void(Canvas&)>& shape) const;
    // The reduced-size form; false when it cannot be used, having drawn
    // nothing.
    bool drawReducedShadow(Canvas& canvas, const Rect& body, std::optional<double> cornerReach,
                           const ShadowPass& pass, const std::function<void(Canvas&)>& shape) const;

    void drawPolishedBody(Canvas& canvas, const Geometry& geometry) const;
    void drawButtons(Canvas& canvas, const Rect& body, double depth) const;
    void drawRoundedRim(Canvas& canvas, const Rect& body, double band, double radius) const;
    void drawFlatEdge(Canvas& canvas, const Rect& body, double band, double radius) const;
    std::optional<double> drawScreen(Canvas& canvas, const Rect& screen, double radius,
                                     std::optional<double> hingeRadius,
                                     const std::optional<Image>& capture, double pixelScale,
                                     std::optional<DeviceTurn> turn) const;
    void drawCameras(Canvas& canvas, const Rect& screen, double pointsToUnits) const;

    DeviceFrame frame_;
    Finish finish_;
};

}  // namespace kelto
