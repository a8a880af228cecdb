/*
 * Draws a device, with a capture on its screen, into a body rect, either from an overlay image or
 * from measured shapes. For shapes, all lengths are first worked out for an upright body, then
 * painted from back to front: shadow, buttons, body, glass, screen and cameras. A turned device is
 * painted upright on a rotated canvas, and only its capture is turned back. With an overlay the
 * screen comes first and the frame image goes over it. Shadows are rendered small and enlarged
 * where the canvas allows it, and drawn directly otherwise.
 */
#include "KeltoKit/Render/Paint/DeviceRenderer.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "KeltoKit/Cache/ImageCache.hpp"
#include "KeltoKit/Devices/DeviceGeometry.hpp"
#include "KeltoKit/Devices/ScreenShape.hpp"
#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Platform/Drawing/ContinuousRect.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Render/Fill/CanvasColor.hpp"

namespace kelto {
namespace {

using HingeSide = FrameSpec::Hinge::Side;

// Kept as a model colour because it is mixed with finish colours or given an opacity before use;
// the constants below go to the canvas as they are.
const RGBColor white{1, 1, 1, 1};
const Color glassColor{0.02, 0.02, 0.025, 1};
const Color foldMarkColor{0.03, 0.03, 0.04, 0.85};
const Color cameraColor{0, 0, 0, 1};
const Color cameraRingColor{0.24, 0.25, 0.28, 1};
const Color lensColor{0.09, 0.11, 0.16, 1};
const Color glintColor{0.55, 0.62, 0.75, 0.55};

// A whole number of pixels for a bitmap side, or absent when the value is
// not finite or outside what a bitmap can have: casting such a value to int
// would be undefined.
std::optional<int> bitmapSide(double pixels) {
    // A value of 0.5 is refused rather than cut to 0, and 199.7 becomes 199, so callers round
    // first when they want the nearest pixel.
    if (!std::isfinite(pixels) || pixels < 1 || pixels > largestCanvasSide) {
        return std::nullopt;
    }
    return static_cast<int>(pixels);
}

// Pixels per user unit of a transform.
double deviceScale(const AffineTransform& transform) {
    // The length of the transformed x unit, so a rotation does not change it. It stands for both
    // axes only when the scale is uniform.
    return std::hypot(transform.a, transform.b);
}

bool isFinite(const Rect& rect) {
    return std::isfinite(rect.x()) && std::isfinite(rect.y()) && std::isfinite(rect.width()) &&
           std::isfinite(rect.height());
}

// A continuous-corner outline whose corners on the hinge's side (when there
// is a hinge) have their own radius.
Path sidedOutline(const Rect& rect, const std::optional<HingeSide>& hingeSide, double hingeRadius,
                  double radius) {
    if (!hingeSide) {
        return ScreenShape::continuousRect(rect, std::max(radius, 0.0));
    }
    // The two-radius form takes the left side's radius before the right side's.
    return *hingeSide == HingeSide::left ? ScreenShape::continuousRect(rect, hingeRadius, radius)
                                         : ScreenShape::continuousRect(rect, radius, hingeRadius);
}

StrokeStyle lineOf(double width) {
    StrokeStyle style;
    style.width = width;
    return style;
}

// Rotation by a quarter turn about a point, the way a turned device lies.
AffineTransform quarterTurn(Point centre, double radians) {
    // Moves the centre to the origin, turns, and moves it back. A quarter turn of +90 degrees
    // about (10, 20) takes (15, 20) to (10, 25).
    return AffineTransform::translation(-centre.x, -centre.y)
        .concatenating(AffineTransform::rotation(radians))
        .concatenating(AffineTransform::translation(centre.x, centre.y));
}

// Where a cross stands along one axis, in device pixels, for a body from
// `from` to `to`: its two sides and, `reach` inside them, where the corners
// end, each rounded inward and one pixel further, clear of any antialiased
// edge. Absent when the corners leave nothing between them.
std::optional<std::array<double, 4>> crossLines(double from, double to, double reach) {
    // From 10.2 to 110.6 with a reach of 20 the lines are 12, 32, 89 and 109: outer, inner, inner,
    // outer.
    const std::array<double, 4> lines{std::ceil(from) + 1, std::ceil(from + reach) + 1,
                                      std::floor(to - reach) - 1, std::floor(to) - 1};
    // Written as a negation so that NaN is refused too.
    if (!(lines[1] < lines[2])) {
        return std::nullopt;
    }
    return lines;
}

// All of `area` but the cross that a body's corners leave whole: the part
// of `body` inside the area less a square of `cornerReach` at each corner,
// shrunk to whole device pixels. The cross is traced the other way round
// from the area, so that it has no winding. Just the area when the corners
// leave no cross. `device` maps user space to device pixels by a scale and
// a shift, without a turn.
Path outsideOfCross(const Rect& area, const Rect& body, double cornerReach,
                    const AffineTransform& device) {
    Path path;
    path.addRect(area);
    const Rect inside = body.intersection(area);
    const std::optional<AffineTransform> toUser = device.inverted();
    // Falling back to the whole area is correct as well: more of the shadow is painted, and the
    // body covers it afterwards.
    if (inside.isNull() || !toUser) {
        return path;
    }
    const Rect pixels = device.apply(inside);
    const double reach = cornerReach * deviceScale(device);
    const auto across = crossLines(pixels.minX(), pixels.maxX(), reach);
    const auto up = crossLines(pixels.minY(), pixels.maxY(), reach);
    if (!across || !up) {
        return path;
    }
    std::array<double, 4> x{}, y{};
    for (std::size_t i = 0; i < 4; ++i) {
        // One point carries an x line and a y line at once. This works because the transform has
        // no turn, so each result depends on its own axis alone.
        const Point point = toUser->apply(Point{(*across)[i], (*up)[i]});
        x[i] = point.x;
        y[i] = point.y;
    }
    // A flipped transform reverses the order.
    std::sort(x.begin(), x.end());
    std::sort(y.begin(), y.end());
    // Twelve corners follow, starting at the left end of the top arm and going clockwise when y
    // points up. Reordering them must keep that direction, or the cross would no longer cancel the
    // area's winding.
    path.moveTo({x[1], y[3]});
    for (const auto& [px, py] : {std::pair{x[2], y[3]},
                                 {x[2], y[2]},
                                 {x[3], y[2]},
                                 {x[3], y[1]},
                                 {x[2], y[1]},
                                 {x[2], y[0]},
                                 {x[1], y[0]},
                                 {x[1], y[1]},
                                 {x[0], y[1]},
                                 {x[0], y[2]},
                                 {x[1], y[2]}}) {
        path.lineTo({px, py});
    }
    path.close();
    return path;
}

// The rect with the same centre and its sides exchanged.
Rect exchangedSides(const Rect& rect) {
    // A rect at (0, 0) of 100 by 200 becomes one at (-50, 50) of 200 by 100. Applying it twice
    // gives the first rect back.
    return Rect(rect.midX() - rect.height() / 2, rect.midY() - rect.width() / 2, rect.height(),
                rect.width());
}

}  // namespace

// Every length in the caller's units for a body drawn upright in `body`.
struct DeviceRenderer::Geometry {
    Rect body;
    // What is left of the body inside band, bezel and hinge; this is where the capture goes.
    Rect screen;
    // Device pixels of the frame to caller units.
    double unitsPerPixel = 0;
    // From the screen outward come the bezel, on one side the hinge, and the band at the body's
    // edge. The hinge is 0 when the frame has none.
    double bezel = 0;
    double band = 0;
    double hinge = 0;
    double screenRadius = 0;
    // Equal to the plain screen radius when there is no hinge.
    double hingeScreenRadius = 0;
    double glassRadius = 0;
    double bodyRadius = 0;
    // The body's corner radius on the hinge's side; it is used for outlines only when that side is
    // set.
    double hingeSideRadius = 0;
    // Absent when the frame has no hinge, in which case outlines have one radius all round.
    std::optional<HingeSide> hingeSide;
    Path bodyOutline;
    Path glassOutline;

    // The body's outline construction on another rect, same radii.
    Path bodyOutlineOn(const Rect& rect) const {
        return sidedOutline(rect, hingeSide, hingeSideRadius, bodyRadius);
    }
};

DeviceRenderer::DeviceRenderer(DeviceFrame frame, std::optional<Finish> finish)
    : frame_(std::move(frame)) {
    if (finish) {
        finish_ = std::move(*finish);
        return;
    }
    const auto& table = Finish::all();
    // Reads the member, since the parameter has already been moved from. An unknown default finish
    // falls back to the entry named "black", which the table must therefore hold.
    const auto found = table.find(frame_.spec.defaultFinish);
    finish_ = found != table.end() ? found->second : table.at("black");
}

DeviceRenderer::Result DeviceRenderer::draw(Canvas& canvas, const Rect& body,
                                            const std::optional<Image>& capture,
                                            bool shadow) const {
    const Rect area = body.standardized();
    const Size native = DeviceGeometry::nativeBodySize(frame_);
    // Nothing can be scaled from an empty or non-finite rect or a frame without size, so the null
    // rect is returned and the canvas stays untouched.
    if (area.isEmpty() || !isFinite(area) || !(native.width > 0 && native.height > 0) ||
        !std::isfinite(native.width) || !std::isfinite(native.height)) {
        return {Rect::null(), std::nullopt};
    }
    // Undoes the turn that the procedural drawing leaves on the canvas.
    const SavedCanvasState saved(canvas);
    return frame_.overlay ? drawOverlay(canvas, area, capture, shadow)
                          : drawProcedural(canvas, area, capture, shadow);
}

// Tells how many pixels a capture needs to fill the screen at the canvas's resolution. It must
// follow the same screen geometry as the drawing does, or captures come out too coarse or
// needlessly large.
Size DeviceRenderer::capturePixels(const Canvas& canvas, const Rect& body) const {
    const Rect area = body.standardized();
    const Size native = DeviceGeometry::nativeBodySize(frame_);
    if (area.isEmpty() || !isFinite(area) || !(native.width > 0 && native.height > 0) ||
        !std::isfinite(native.width) || !std::isfinite(native.height)) {
        return {};
    }
    // The capture stands upright on the screen in the caller's space, which
    // is the drawn screen with its sides exchanged when the device is turned.
    Size screen;
    if (frame_.overlay) {
        const double f = area.width() / frame_.overlay->imageWidth;
        // It runs two image pixels under the frame's edge.
        screen = {f * (frame_.screenWidth + 4), f * (frame_.screenHeight + 4)};
    } else {
        // The geometry is worked out for an upright body, so a turned one has its sides exchanged
        // first and the screen's sides exchanged back after.
        const Rect drawn = geometry(frame_.turn ? exchangedSides(area) : area).screen;
        screen =
            frame_.turn ? Size{drawn.height(), drawn.width()} : Size{drawn.width(), drawn.height()};
    }
    Size pixels = canvas.pixelSize(screen);
    if (frame_.crop && frame_.crop->width > 0 && frame_.crop->height > 0) {
        // The crop shows just a part of the capture, so the whole needs more pixels: 600 pixels of
        // screen with a crop of half the width ask for 1200. A crop wider than 1 counts as 1 and
        // does not lower the number.
        pixels.width /= std::min(frame_.crop->width, 1.0);
        pixels.height /= std::min(frame_.crop->height, 1.0);
    }
    return pixels;
}

RGBColor DeviceRenderer::sample(const std::vector<std::pair<double, RGBColor>>& stops, double t) {
    if (stops.empty()) {
        return RGBColor(0, 0, 0, 0);
    }
    // Finds the first stop at or after t, which requires stops in ascending order. Values before
    // the first stop get its colour, and values past the last get the last one's.
    const auto upper =
        std::find_if(stops.begin(), stops.end(), [t](const auto& stop) { return stop.first >= t; });
    if (upper == stops.begin()) {
        return upper->second;
    }
    if (upper == stops.end()) {
        return stops.back().second;
    }
    const auto& [t1, c1] = *upper;
    const auto& [t0, c0] = *std::prev(upper);
    // Between stops at 0.18 and 0.4, t = 0.29 gives 0.11 / 0.22 = 0.5, an even mix of the two
    // colours.
    const double fraction = std::clamp((t - t0) / std::max(t1 - t0, 0.0001), 0.0, 1.0);
    return c0.mixed(c1, fraction);
}

DeviceRenderer::Geometry DeviceRenderer::geometry(const Rect& upright) const {
    const FrameSpec& spec = frame_.spec;
    const double scale = frame_.scale;
    Geometry g;
    g.body = upright;
    // Frame lengths times the frame's scale are device pixels; times k they become the caller's
    // units. A screen 1200 wide at scale 3 with bezel 6 and band 4 makes 1260; drawn 630 wide, k
    // is 0.5, the bezel 9 and the band 6.
    const double nativeWidth = frame_.screenWidth + 2 * scale * (spec.bezel + spec.band) +
                               (spec.hinge ? scale * spec.hinge->thickness : 0);
    // The width alone sets the scale. A body of another aspect keeps its band and bezel, and its
    // screen takes up the difference in height.
    const double k = upright.width() / nativeWidth;
    g.unitsPerPixel = k;
    g.bezel = scale * spec.bezel * k;
    g.band = scale * spec.band * k;
    g.hinge = spec.hinge ? scale * spec.hinge->thickness * k : 0;
    g.screenRadius = frame_.screenCornerRadius * k;
    g.hingeScreenRadius = spec.hinge ? scale * spec.hinge->screenRadius * k : g.screenRadius;
    // Each outline's radius is that of the one inside it plus the gap between them, so the corners
    // share a centre and the rim keeps an even width. A body radius given by the frame replaces
    // this sum.
    g.glassRadius = g.bezel + g.screenRadius;
    g.bodyRadius =
        spec.bodyRadius ? scale * *spec.bodyRadius * k : g.band + g.bezel + g.screenRadius;
    g.hingeSideRadius = g.hinge + g.band + g.bezel + g.hingeScreenRadius;
    if (spec.hinge) {
        g.hingeSide = spec.hinge->side;
    }

    const double inset = g.bezel + g.band;
    Rect screen(upright.minX() + inset, upright.minY() + inset, upright.width() - 2 * inset,
                upright.height() - 2 * inset);
    if (g.hingeSide) {
        // A hinge on the left pushes the screen to the right as well as narrowing it; one on the
        // right just narrows it.
        screen = Rect(screen.minX() + (*g.hingeSide == HingeSide::left ? g.hinge : 0),
                      screen.minY(), screen.width() - g.hinge, screen.height());
    }
    g.screen = screen;
    g.bodyOutline = g.bodyOutlineOn(upright);
    // The glass is the screen grown by the bezel on all sides.
    g.glassOutline = sidedOutline(screen.insetBy(-g.bezel, -g.bezel), g.hingeSide,
                                  g.bezel + g.hingeScreenRadius, g.glassRadius);
    return g;
}

DeviceRenderer::Result DeviceRenderer::drawProcedural(Canvas& canvas, const Rect& body,
                                                      const std::optional<Image>& capture,
                                                      bool shadow) const {
    const FrameSpec& spec = frame_.spec;
    const double pixelScale = deviceScale(canvas.deviceTransform());

    AffineTransform turn;
    Rect upright = body;
    if (frame_.turn) {
        // With y pointing up, a clockwise turn is a negative angle.
        const double angle = *frame_.turn == DeviceTurn::clockwise ? -M_PI / 2 : M_PI / 2;
        turn = quarterTurn({body.midX(), body.midY()}, angle);
        // The upright body shares the centre of the given one, so the turn lays it exactly onto
        // the caller's rect.
        upright = exchangedSides(body);
    }
    const Geometry g = geometry(upright);

    if (shadow) {
        // Drawn in the caller's space, so that it falls downward however the
        // device is turned.
        const Path outline = g.bodyOutline.applying(turn);
        const double side = std::min(body.width(), body.height());
        const Color dark = canvasColor(finish_.dark);
        // Each corner's curve keeps within (1 + smoothing) × its radius of
        // the corner; an opaque fill covers the rest of the body.
        const std::optional<double> cornerReach =
            dark.a >= 1 ? std::optional((1 + continuousCornerSmoothing) *
                                        std::max({g.bodyRadius, g.hingeSideRadius, 0.0}))
                        : std::nullopt;
        // Both passes fill the outline in the dark colour as well as casting a shadow; that fill
        // is the ground for the body painted next.
        for (const ShadowPass& pass : {ShadowPass{0.09 * side, 0.22, 0.05 * side},
                                       ShadowPass{0.025 * side, 0.25, 0.01 * side}}) {
            drawWithShadow(canvas, body, cornerReach, pass,
                           [&](Canvas& target) { target.fill(outline, dark); });
        }
    }

    // From here on drawing happens in the upright body's space, so returned rects go through the
    // turn to reach the caller's space.
    canvas.concatenate(turn);
    const Rect& B = g.body;
    std::optional<double> mismatch;
    // A frame with neither bezel nor band is a bare screen with an optional outline; it gets no
    // buttons, body or cameras.
    if (spec.bezel == 0 && spec.band == 0) {
        mismatch = drawScreen(canvas, g.screen, g.screenRadius, g.hingeScreenRadius, capture,
                              pixelScale, frame_.turn);
        if (frame_.outline) {
            // For a screen whose shorter side is 400 the line is 14 wide. Its path runs 7 outside
            // the screen with the radius enlarged by 7, so the inner edge of the line meets the
            // screen's edge.
            const double width =
                std::max(0.035 * std::min(g.screen.width(), g.screen.height()), 2.0);
            canvas.stroke(ScreenShape::continuousRect(g.screen.insetBy(-width / 2, -width / 2),
                                                      std::max(g.screenRadius + width / 2, 0.0)),
                          lineOf(width), canvasColor(*frame_.outline));
        }
        return {turn.apply(g.screen), mismatch};
    }

    // Painted before the body, which then hides their inner parts.
    drawButtons(canvas, B, 0.9 * frame_.scale * g.unitsPerPixel);

    const bool flat = finish_.isFlat();
    // A flat finish is one colour over the whole body, without glass, edge shading or hinge line.
    // Light ones also get a faint dark line, since they have no shading to mark the edge.
    if (flat) {
        canvas.fill(g.bodyOutline, canvasColor(finish_.light));
        if (finish_.light.luminance() > 0.5) {
            canvas.stroke(g.bodyOutlineOn(B.insetBy(0.25, 0.25)),
                          lineOf(std::max(0.08 * g.band, 0.5)), Color{0, 0, 0, 0.12});
        }
    } else {
        switch (spec.edge.value_or(FrameSpec::Edge::polished)) {
            case FrameSpec::Edge::polished:
                drawPolishedBody(canvas, g);
                break;
            case FrameSpec::Edge::rounded:
                drawRoundedRim(canvas, B, g.band, g.bodyRadius);
                break;
            case FrameSpec::Edge::flat:
                drawFlatEdge(canvas, B, g.band, g.bodyRadius);
                break;
        }
        if (g.hinge > 0) {
            const double x = *g.hingeSide == HingeSide::left ? B.minX() + g.band + 0.55 * g.hinge
                                                             : B.maxX() - g.band - 0.55 * g.hinge;
            // Stops the hinge line short of the rounded corners, by at most a fifth of the body's
            // height at either end.
            const double end = std::min(0.75 * g.hingeSideRadius, 0.2 * B.height());
            Path line;
            line.moveTo({x, B.minY() + end});
            line.lineTo({x, B.maxY() - end});
            canvas.stroke(line, lineOf(std::max(0.08 * g.hinge, 0.5)), Color{0, 0, 0, 0.22});
        }
        // Covers the middle of the body, so the shading painted so far stays visible only in the
        // band and the hinge.
        canvas.fill(g.glassOutline, glassColor);
    }

    if (spec.fold) {
        // The fold is a fraction of the height counted from the top, so 0.5 marks the middle. The
        // marks cross the band and a quarter of the bezel on both sides.
        const double y = B.maxY() - *spec.fold * B.height();
        const double thickness = std::max(0.004 * B.height(), 0.75);
        const double width = g.band + 0.25 * g.bezel;
        canvas.fill(Rect(B.minX(), y - thickness / 2, width, thickness), foldMarkColor);
        canvas.fill(Rect(B.maxX() - width, y - thickness / 2, width, thickness), foldMarkColor);
    }

    mismatch = drawScreen(canvas, g.screen, g.screenRadius, g.hingeScreenRadius, capture,
                          pixelScale, frame_.turn);
    // Comes after the screen, because the cameras lie over the capture. They turn with the device
    // while the capture stays upright.
    drawCameras(canvas, g.screen, frame_.scale * g.unitsPerPixel);
    return {turn.apply(g.screen), mismatch};
}

void DeviceRenderer::drawPolishedBody(Canvas& canvas, const Geometry& g) const {
    const Rect& B = g.body;
    const SavedCanvasState saved(canvas);
    canvas.clip(g.bodyOutline);
    const Color light = canvasColor(finish_.light);
    const Color dark = canvasColor(finish_.dark);
    // Runs from the top-left corner to the bottom-right, alternating light and dark like a
    // reflection on metal.
    canvas.drawLinearGradient({{0, light}, {0.35, dark}, {0.7, light}, {1, dark}},
                              {B.minX(), B.maxY()}, {B.maxX(), B.minY()}, {true, true});
    const double inset = std::max(0.22 * g.band, 0.5);
    const double radius = std::max(g.band + g.screenRadius, 0.0);
    const Rect highlight = B.insetBy(inset, inset);
    // The hinge side's radius shrinks by as much as the body's does. With body radius 55 and
    // highlight radius 46 the difference is 9, so a hinge side of 25 becomes 16.
    const Path outline = sidedOutline(
        highlight, g.hingeSide, std::max(g.hingeSideRadius - (g.bodyRadius - radius), 0.0), radius);
    canvas.stroke(outline, lineOf(std::max(0.18 * g.band, 0.5)), canvasColor(white, 0.28));
}

void DeviceRenderer::drawButtons(Canvas& canvas, const Rect& body, double depth) const {
    // Of 2.2 depths, one stands out and 1.2 lie under the body. With the body's right edge at 100
    // and a depth of 2 the button spans 97.6 to 102.
    const double thickness = 2.2 * depth;
    const Color color = canvasColor(finish_.dark);
    for (const FrameSpec::Button& button : frame_.spec.buttons) {
        Rect rect;
        switch (button.side) {
            case FrameSpec::Button::Side::left:
            case FrameSpec::Button::Side::right: {
                const double height = button.length * body.height();
                // The start counts down from the top: for a body from 0 to 500, start 0.2 and
                // length 0.1 give a button from 350 to 400.
                const double top = body.maxY() - button.start * body.height();
                const double x = button.side == FrameSpec::Button::Side::left
                                     ? body.minX() - depth
                                     : body.maxX() + depth - thickness;
                rect = Rect(x, top - height, thickness, height);
                break;
            }
            case FrameSpec::Button::Side::top:
                rect =
                    Rect(body.minX() + button.start * body.width(), body.maxY() + depth - thickness,
                         button.length * body.width(), thickness);
                break;
        }
        canvas.fill(Path::roundedRect(rect, thickness / 2, thickness / 2), color);
    }
}

void DeviceRenderer::drawRoundedRim(Canvas& canvas, const Rect& body, double band,
                                    double radius) const {
    const RGBColor& light = finish_.light;
    const RGBColor& dark = finish_.dark;
    // Colours across the band, from its outer edge at 0 to the glass at 1: brightest at 0.4 and
    // dark at both ends, which makes the rim look round.
    const std::vector<std::pair<double, RGBColor>> stops = {
        {0.0, dark},   {0.18, dark.mixed(light, 0.55)}, {0.4, light.mixed(white, 0.35)},
        {0.62, light}, {0.85, dark.mixed(light, 0.35)}, {1.0, dark},
    };
    const SavedCanvasState saved(canvas);
    const Path outline = ScreenShape::continuousRect(body, std::max(radius, 0.0));
    canvas.clip(outline);
    // A dark ground first, so that no background shows between or inside the rings.
    canvas.fill(outline, canvasColor(dark));
    constexpr int rings = 14;
    for (int i = 0; i < rings; ++i) {
        const double t = double(i) / (rings - 1);
        const double inset = band * t;
        // The rings lie band / 13 apart and are wider than that, so they overlap into a smooth
        // blend: a band of 13 has a spacing of 1 and lines of about 1.49. The clip cuts off what
        // the first ring paints outside the body.
        canvas.stroke(
            ScreenShape::continuousRect(body.insetBy(inset, inset), std::max(radius - inset, 0.0)),
            lineOf(band / rings * 1.6), canvasColor(sample(stops, t)));
    }
}

void DeviceRenderer::drawFlatEdge(Canvas& canvas, const Rect& body, double band,
                                  double radius) const {
    const RGBColor& light = finish_.light;
    const RGBColor& dark = finish_.dark;
    {
        // The inner scope ends the clip before the rings are stroked.
        const SavedCanvasState saved(canvas);
        canvas.clip(ScreenShape::continuousRect(body, std::max(radius, 0.0)));
        canvas.drawLinearGradient({{0, canvasColor(light)},
                                   {0.55, canvasColor(light.mixed(dark, 0.35))},
                                   {1, canvasColor(light.mixed(dark, 0.15))}},
                                  {body.midX(), body.maxY()}, {body.midX(), body.minY()},
                                  {true, true});
    }
    const auto ring = [&](double inset, double width, Color color) {
        canvas.stroke(
            ScreenShape::continuousRect(body.insetBy(inset, inset), std::max(radius - inset, 0.0)),
            lineOf(width), color);
    };
    // For a band of 10 this line is 1.2 wide and centred 0.6 in, so it fills the outermost 1.2.
    // The white line after it lies near the glass, centred 8.6 in.
    ring(0.06 * band, std::max(0.12 * band, 0.5), canvasColor(dark, 0.9));
    ring(0.86 * band, std::max(0.1 * band, 0.5), canvasColor(white, 0.55));
}

std::optional<double> DeviceRenderer::drawScreen(Canvas& canvas, const Rect& screen, double radius,
                                                 std::optional<double> hingeRadius,
                                                 const std::optional<Image>& capture,
                                                 double pixelScale,
                                                 std::optional<DeviceTurn> turn) const {
    std::optional<Image> shown = capture;
    if (shown && frame_.crop) {
        const CropRect& crop = *frame_.crop;
        const double width = shown->width();
        const double height = shown->height();
        // The crop is given in fractions of the capture. If it yields no image, the screen is
        // painted as if there were no capture.
        shown = shown->cropped(
            Rect(crop.x * width, crop.y * height, crop.width * width, crop.height * height));
    }

    std::optional<double> mismatch;
    // Sets the mismatch by reference, so the value may be read only after this has run, through
    // the mask or the clip.
    const auto paint = [&] {
        Rect area = screen;
        if (turn) {
            // The capture stands upright in the turned device.
            canvas.concatenate(quarterTurn({screen.midX(), screen.midY()},
                                           *turn == DeviceTurn::clockwise ? M_PI / 2 : -M_PI / 2));
            area = exchangedSides(screen);
        }
        // A body rect far from the body's aspect leaves no screen at all.
        if (!(area.width() > 0 && area.height() > 0)) {
            return;
        }
        if (!shown) {
            canvas.drawLinearGradient({{0, canvasColor(*RGBColor::fromHex("#2A2F3A"))},
                                       {1, canvasColor(*RGBColor::fromHex("#12151B"))}},
                                      {area.midX(), area.maxY()}, {area.midX(), area.minY()},
                                      {true, true});
            return;
        }
        const double captureWidth = shown->width();
        const double captureHeight = shown->height();
        const double screenAspect = area.width() / area.height();
        // The difference relative to the screen's aspect: a capture of 1000 by 2000 on a screen of
        // 100 by 210 gives 0.5 against 0.476, so 0.05. Differences up to half a percent are not
        // reported.
        const double difference =
            std::abs(captureWidth / captureHeight - screenAspect) / screenAspect;
        if (difference > 0.005) {
            mismatch = difference;
        }
        // The capture fills the width and hangs from the top edge. A taller one runs past the
        // bottom, where the mask or clip cuts it off.
        const double height = area.width() * captureHeight / captureWidth;
        canvas.drawImage(*shown, Rect(area.minX(), area.maxY() - height, area.width(), height));
        if (height < area.height()) {
            // The last rows fill the rest, so a short capture leaves no gap.
            const std::optional<Image> strip =
                shown->cropped(Rect(0, captureHeight - 2, captureWidth, 2));
            if (strip) {
                // In that example the capture is 200 high and leaves 10 free, so two rows are
                // stretched over 11; the extra unit overlaps the capture and hides the seam.
                canvas.drawImage(*strip, Rect(area.minX(), area.minY(), area.width(),
                                              area.height() - height + 1));
            }
        }
    };

    const SavedCanvasState saved(canvas);
    if (frame_.maskPDFPath) {
        // At least one pixel for a tiny screen; sides too large for a bitmap come back absent and
        // lead to the outline below.
        const auto width = bitmapSide(std::max(std::round(pixelScale * screen.width()), 1.0));
        const auto height = bitmapSide(std::max(std::round(pixelScale * screen.height()), 1.0));
        if (width && height) {
            if (const auto mask = ScreenShape::renderMask(*frame_.maskPDFPath, *width, *height)) {
                canvas.withMask(*mask, screen, paint);
                return mismatch;
            }
        }
    }
    const std::optional<HingeSide> hingeSide =
        frame_.spec.hinge ? std::optional(frame_.spec.hinge->side) : std::nullopt;
    // Used when there is no mask or it could not be made. The overlay passes no hinge radius, in
    // which case the plain radius serves for both sides.
    canvas.clip(sidedOutline(screen, hingeSide, hingeRadius.value_or(radius), radius));
    paint();
    return mismatch;
}

void DeviceRenderer::drawCameras(Canvas& canvas, const Rect& screen, double pointsToUnits) const {
    const FrameSpec& spec = frame_.spec;
    const auto px = [pointsToUnits](double points) { return points * pointsToUnits; };
    if (spec.island) {
        const double width = px(spec.island->width);
        const double height = px(spec.island->height);
        // The island is centred across the screen, and its top distance counts down from the
        // screen's upper edge.
        const Rect island(screen.midX() - width / 2, screen.maxY() - px(spec.island->top) - height,
                          width, height);
        canvas.fill(Path::roundedRect(island, height / 2, height / 2), cameraColor);
    }
    if (spec.punchHole) {
        const double diameter = px(spec.punchHole->diameter);
        // The given x is the hole's centre measured from the screen's left edge; without one the
        // hole is centred.
        const double centreX =
            spec.punchHole->x ? screen.minX() + px(*spec.punchHole->x) : screen.midX();
        const Rect hole(centreX - diameter / 2, screen.maxY() - px(spec.punchHole->top) - diameter,
                        diameter, diameter);
        canvas.fill(Path::ellipse(hole), cameraColor);
        // Half the ring's line width, so the ring stays within the hole and ends at its edge.
        const double ringInset = 0.035 * diameter;
        canvas.stroke(Path::ellipse(hole.insetBy(ringInset, ringInset)), lineOf(0.07 * diameter),
                      cameraRingColor);
        const Rect lens = hole.insetBy(0.27 * diameter, 0.27 * diameter);
        canvas.fill(Path::ellipse(lens), lensColor);
        // A glint in the lens's upper left: on a lens 100 wide it covers 22 to 44 from the left
        // and 20 to 42 from the top.
        canvas.fill(Path::ellipse(Rect(lens.minX() + 0.22 * lens.width(),
                                       lens.maxY() - 0.42 * lens.height(), 0.22 * lens.width(),
                                       0.22 * lens.height())),
                    glintColor);
    }
}

DeviceRenderer::Result DeviceRenderer::drawOverlay(Canvas& canvas, const Rect& body,
                                                   const std::optional<Image>& capture,
                                                   bool shadow) const {
    const DeviceFrame::Overlay& overlay = *frame_.overlay;
    const double pixelScale = deviceScale(canvas.deviceTransform());
    // Caller units per image pixel, taken from the width alone.
    const double f = body.width() / overlay.imageWidth;
    // The image counts y from its top, the canvas from the bottom. With f 0.5, the body's top at
    // 1000, screenY 40 and a screen height of 1800, the lower edge is 1000 - 0.5 * 1840 = 80.
    const Rect screen(body.minX() + f * overlay.screenX,
                      body.maxY() - f * (overlay.screenY + frame_.screenHeight),
                      f * frame_.screenWidth, f * frame_.screenHeight);
    // The capture runs two image pixels under the frame's edge.
    const std::optional<double> mismatch =
        drawScreen(canvas, screen.insetBy(-2 * f, -2 * f), frame_.screenCornerRadius * f + 2 * f,
                   std::nullopt, capture, pixelScale, std::nullopt);
    // Reports the visible screen, not the slightly larger area the capture was painted into.
    const Result result{screen, mismatch};

    std::optional<Image> image;
    try {
        image = ImageCache::shared().image(overlay.path,
                                           canvas.pixelSize(Size{body.width(), body.height()}));
    } catch (const KeltoError&) {
        // The frame is decoration: without its image the screen stands alone.
        return result;
    }
    const auto drawFrame = [&](Canvas& target) { target.drawImage(*image, body); };
    if (shadow) {
        // The frame's image may be clear anywhere: nothing of it is known
        // to cover its shadow.
        drawWithShadow(canvas, body, std::nullopt, {0.07 * body.width(), 0.25, 0.03 * body.width()},
                       drawFrame);
    } else {
        drawFrame(canvas);
    }
    return result;
}

std::optional<DeviceRenderer::ShadowReduction> DeviceRenderer::shadowReduction(
    const AffineTransform& device, const Rect& clip, const Rect& body, double blur, double drop) {
    // Only an unrotated, unskewed, uniform scale (flipped or not) keeps a
    // shadow drawn small the same shape when enlarged.
    if (!(device.a > 0 && device.b == 0 && device.c == 0 &&
          std::abs(std::abs(device.d) - device.a) < device.a * 0.000001)) {
        return std::nullopt;
    }
    if (!std::isfinite(blur) || !std::isfinite(drop)) {
        return std::nullopt;
    }
    const double scale = deviceScale(device);
    // Aims at one small pixel for eight device pixels of blur, at most 6 times smaller. A blur of
    // 40 pixels gives 5; below 12 the factor falls under 1.5 and the shadow is drawn directly.
    const double factor = std::min(blur * scale * 0.125, 6.0);
    if (!(factor >= 1.5)) {
        return std::nullopt;
    }
    const double reach = 1.5 * blur;
    // Covers the body and its dropped copy, both grown by the blur's reach, but no more than the
    // clip lets through.
    const Rect shadowArea = body.insetBy(-reach, -reach)
                                .unionWith(body.offsetBy(0, -drop).insetBy(-reach, -reach))
                                .intersection(clip);
    if (shadowArea.isEmpty() || !isFinite(shadowArea)) {
        return std::nullopt;
    }
    // Widened outward to whole multiples of a device pixel, so the bitmap's size is a whole
    // number.
    const double x0 = std::floor(scale * shadowArea.minX());
    const double y0 = std::floor(scale * shadowArea.minY());
    const double x1 = std::ceil(scale * shadowArea.maxX());
    const double y1 = std::ceil(scale * shadowArea.maxY());
    const Rect area(x0 / scale, y0 / scale, (x1 - x0) / scale, (y1 - y0) / scale);
    // Rounded because dividing and multiplying by the scale can leave 199.9999, which the cast
    // alone would cut to 199.
    const auto width = bitmapSide(std::round(scale * area.width()));
    const auto height = bitmapSide(std::round(scale * area.height()));
    if (!width || !height) {
        return std::nullopt;
    }
    // Rounded up, so with a factor of 5 a width of 1001 gives 201. The two axes can thus shrink by
    // slightly different amounts.
    const auto reducedWidth = bitmapSide(std::max(std::ceil(*width / factor), 1.0));
    const auto reducedHeight = bitmapSide(std::max(std::ceil(*height / factor), 1.0));
    if (!reducedWidth || !reducedHeight) {
        return std::nullopt;
    }
    return ShadowReduction{area, *width, *height, *reducedWidth, *reducedHeight};
}

// Paints the shape with its shadow by one of two routes. A false result from the reduced route
// means the canvas is still untouched, so the direct route can start afresh.
void DeviceRenderer::drawWithShadow(Canvas& canvas, const Rect& body,
                                    std::optional<double> cornerReach, const ShadowPass& pass,
                                    const std::function<void(Canvas&)>& shape) const {
    if (drawReducedShadow(canvas, body, cornerReach, pass, shape)) {
        return;
    }
    const double scale = deviceScale(canvas.deviceTransform());
    const SavedCanvasState saved(canvas);
    // Shadow offset and blur are set in pixels and do not follow the transform, so they are scaled
    // here: a drop of 10 at scale 2 becomes -20, downward with y up.
    canvas.setShadow({0, -pass.drop * scale}, pass.blur * scale, Color{0, 0, 0, pass.opacity});
    shape(canvas);
}

bool DeviceRenderer::drawReducedShadow(Canvas& canvas, const Rect& body,
                                       std::optional<double> cornerReach, const ShadowPass& pass,
                                       const std::function<void(Canvas&)>& shape) const {
    const std::optional<ShadowReduction> reduction = shadowReduction(
        canvas.deviceTransform(), canvas.clipBoundingBox(), body, pass.blur, pass.drop);
    if (!reduction) {
        return false;
    }
    const Rect& area = reduction->area;
    std::optional<Image> shadowImage;
    try {
        Canvas small =
            Images::transparentContext(reduction->reducedWidth, reduction->reducedHeight);
        // Small pixels per caller unit. The height has a factor of its own, so the bitmap maps
        // exactly onto the area.
        const double unit = reduction->reducedWidth / area.width();
        small.scale(unit, reduction->reducedHeight / area.height());
        small.translate(-area.minX(), -area.minY());
        // The shape itself lands outside the bitmap; only its shadow falls in.
        const double shift = area.width() + body.width();
        small.translate(-shift, 0);
        // The offset brings the shadow back by the distance the shape was moved: an area 300 wide
        // and a body 200 wide give a shift of 500, or 250 pixels at unit 0.5. Drop and blur shrink
        // by the same unit.
        small.setShadow({unit * shift, -unit * pass.drop}, unit * pass.blur,
                        Color{0, 0, 0, pass.opacity});
        shape(small);
        shadowImage = std::move(small).finish();
    } catch (const KeltoError&) {
        // Out of memory for the bitmap: the direct shadow needs none.
        return false;
    }
    // Enlarged straight into place: a blurred shadow has no detail that a
    // full-size intermediate bitmap or a finer filter would keep. Most of it
    // lies under the shape, which covers it again at once, so the enlarging,
    // the costliest step of a device, skips what the shape covers.
    {
        // The clip must end before the shape is painted, or the shape would lose its middle.
        const SavedCanvasState saved(canvas);
        if (cornerReach) {
            canvas.clip(outsideOfCross(area, body, *cornerReach, canvas.deviceTransform()));
        }
        canvas.drawImage(*shadowImage, area, ImageFiltering::bilinear);
    }
    // The shape itself is painted at full resolution over the enlarged shadow.
    shape(canvas);
    return true;
}

}  // namespace kelto
