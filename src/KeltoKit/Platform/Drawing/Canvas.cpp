#include "KeltoKit/Platform/Drawing/Canvas.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "KeltoKit/Platform/Drawing/Blur.hpp"
#include "KeltoKit/Platform/Drawing/BoxReduction.hpp"
#include "KeltoKit/Platform/Drawing/CairoPath.hpp"
#include "KeltoKit/Platform/Drawing/CairoSurface.hpp"
#include "KeltoKit/Platform/Drawing/CanvasCairo.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"

namespace kelto {
namespace {

// How far beyond the clip a shadow's source is looked for, at most. Only
// blurs of thousands of pixels reach it, where the cut-off tail is faint.
constexpr double largestShadowReach = 4096;

KeltoError allocationError(int width, int height, CanvasKind kind) {
    return KeltoError::io("Could not allocate a " + std::to_string(width) + "\u00d7" +
                          std::to_string(height) +
                          (kind == CanvasKind::opaque ? " canvas." : " layer."));
}

double unitInterval(double value) {
    return std::isnan(value) ? 0 : std::clamp(value, 0.0, 1.0);
}

void setSourceColor(cairo_t* cairo, Color color, double alpha) {
    cairo_set_source_rgba(cairo, unitInterval(color.r), unitInterval(color.g),
                          unitInterval(color.b), unitInterval(color.a) * alpha);
}

cairo_operator_t cairoOperator(CanvasBlendMode mode) {
    switch (mode) {
        case CanvasBlendMode::normal:
            return CAIRO_OPERATOR_OVER;
        case CanvasBlendMode::multiply:
            return CAIRO_OPERATOR_MULTIPLY;
        case CanvasBlendMode::screen:
            return CAIRO_OPERATOR_SCREEN;
        case CanvasBlendMode::overlay:
            return CAIRO_OPERATOR_OVERLAY;
        case CanvasBlendMode::darken:
            return CAIRO_OPERATOR_DARKEN;
        case CanvasBlendMode::lighten:
            return CAIRO_OPERATOR_LIGHTEN;
        case CanvasBlendMode::colorDodge:
            return CAIRO_OPERATOR_COLOR_DODGE;
        case CanvasBlendMode::colorBurn:
            return CAIRO_OPERATOR_COLOR_BURN;
        case CanvasBlendMode::softLight:
            return CAIRO_OPERATOR_SOFT_LIGHT;
        case CanvasBlendMode::hardLight:
            return CAIRO_OPERATOR_HARD_LIGHT;
        case CanvasBlendMode::difference:
            return CAIRO_OPERATOR_DIFFERENCE;
        case CanvasBlendMode::exclusion:
            return CAIRO_OPERATOR_EXCLUSION;
    }
    return CAIRO_OPERATOR_OVER;
}

cairo_line_cap_t cairoCap(LineCap cap) {
    switch (cap) {
        case LineCap::round:
            return CAIRO_LINE_CAP_ROUND;
        case LineCap::square:
            return CAIRO_LINE_CAP_SQUARE;
        case LineCap::butt:
            break;
    }
    return CAIRO_LINE_CAP_BUTT;
}

cairo_line_join_t cairoJoin(LineJoin join) {
    switch (join) {
        case LineJoin::round:
            return CAIRO_LINE_JOIN_ROUND;
        case LineJoin::bevel:
            return CAIRO_LINE_JOIN_BEVEL;
        case LineJoin::miter:
            break;
    }
    return CAIRO_LINE_JOIN_MITER;
}

// cairo refuses negative lengths and an all-zero pattern by putting the whole
// context into an error state; such a pattern draws a solid line instead.
bool hasDrawableDash(const StrokeStyle& style) {
    if (style.dash.empty() || !std::isfinite(style.dashPhase)) {
        return false;
    }
    bool anyPositive = false;
    for (double length : style.dash) {
        if (!std::isfinite(length) || length < 0) {
            return false;
        }
        anyPositive = anyPositive || length > 0;
    }
    return anyPositive;
}

cairo_matrix_t cairoMatrix(const AffineTransform& transform) {
    cairo_matrix_t matrix;
    cairo_matrix_init(&matrix, transform.a, transform.b, transform.c, transform.d, transform.tx,
                      transform.ty);
    return matrix;
}

bool isFinite(const AffineTransform& t) {
    return std::isfinite(t.a) && std::isfinite(t.b) && std::isfinite(t.c) && std::isfinite(t.d) &&
           std::isfinite(t.tx) && std::isfinite(t.ty);
}

// Whether cairo can work with the transform: finite, and its inverse too.
bool isUsable(const AffineTransform& transform) {
    if (!isFinite(transform)) {
        return false;
    }
    const auto inverse = transform.inverted();
    return inverse && isFinite(*inverse);
}

bool isFinite(const Rect& rect) {
    return std::isfinite(rect.x()) && std::isfinite(rect.y()) && std::isfinite(rect.width()) &&
           std::isfinite(rect.height());
}

// Maps the rect's own upright space, one unit per pixel of an image of
// `size` with row 0 at the top, onto the rect.
AffineTransform uprightPlacement(const Rect& rect, Size size) {
    return AffineTransform::scale(rect.width() / size.width, -rect.height() / size.height)
        .concatenating(AffineTransform::translation(rect.minX(), rect.maxY()));
}

void applyTransform(cairo_t* cairo, const AffineTransform& transform) {
    const cairo_matrix_t matrix = cairoMatrix(transform);
    cairo_transform(cairo, &matrix);
}

// The most pixels of a source, each way, that cairo's good filter averages
// into one it draws; past it, the filter samples the picture.
constexpr double filterReach = 16;

// How many pixels of an image, each way, are averaged into one before cairo
// draws it `pixelsPerPixel` device pixels to one of its own: 1 while cairo's
// filter reaches every pixel a drawn one covers, else enough to leave it
// about eight: blocks that straddle a drawn pixel's edge then weigh little
// in it. At most the image's `side`.
int blockFor(double pixelsPerPixel, int side) {
    const double shrink = 1 / pixelsPerPixel;
    if (!(shrink > filterReach)) {
        return 1;
    }
    return static_cast<int>(std::min(std::floor(shrink / 8), static_cast<double>(side)));
}

// Pattern sources that read an image through a fresh surface, filtered
// well and with edges repeated so that the image's border stays crisp.
CairoPattern uprightImagePattern(const Image& image,
                                 ImageFiltering filtering = ImageFiltering::highQuality) {
    const CairoSurface surface = makeSourceSurface(image);
    CairoPattern pattern(cairo_pattern_create_for_surface(surface.get()));
    cairo_pattern_set_filter(pattern.get(), filtering == ImageFiltering::bilinear
                                                ? CAIRO_FILTER_BILINEAR
                                                : CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_PAD);
    return pattern;
}

struct FontOptionsDelete {
    void operator()(cairo_font_options_t* options) const { cairo_font_options_destroy(options); }
};
using FontOptions = std::unique_ptr<cairo_font_options_t, FontOptionsDelete>;

// cairo's state saved for as long as it lives.
class SavedCairoState {
public:
    explicit SavedCairoState(cairo_t* cairo) : cairo_(cairo) { cairo_save(cairo_); }
    ~SavedCairoState() { cairo_restore(cairo_); }
    SavedCairoState(const SavedCairoState&) = delete;
    SavedCairoState& operator=(const SavedCairoState&) = delete;

private:
    cairo_t* cairo_;
};

struct Shadow {
    Size offset;
    double blur = 0;
    Color color;
};

struct GraphicsState {
    // User space to y-up device pixels.
    AffineTransform transform;
    double alpha = 1;
    CanvasBlendMode blendMode = CanvasBlendMode::normal;
    std::optional<Shadow> shadow;
    // The transform cannot be handed to cairo: nothing is drawn.
    bool singular = false;
};

}  // namespace

int pixelSide(double length, double scale, PixelRounding rounding) {
    const double product = scale * length;
    const double pixels =
        rounding == PixelRounding::nearest ? std::round(product) : std::trunc(product);
    if (!(pixels <= double(INT_MAX))) {
        return INT_MAX;
    }
    return pixels < 1 ? 1 : static_cast<int>(pixels);
}

struct Canvas::Context {
    // Draws one operation with the context's current operator, scaling the
    // operation's opacity by `alpha`.
    using Draw = std::function<void(cairo_t*, double alpha)>;

    enum class Entry { save, layer, group };
    struct SavedState {
        GraphicsState state;
        Entry entry;
    };

    Context(PixelBuffer&& pixels, CanvasKind kind)
        : buffer(std::move(pixels)),
          kind(kind),
          surface(makeSurface(buffer, kind == CanvasKind::opaque)),
          cairo(cairo_create(surface.get())) {}

    cairo_t* cr() const { return cairo.get(); }

    AffineTransform baseFlip() const { return {1, 0, 0, -1, 0, double(buffer.height())}; }
    // User space to cairo's device space (y down).
    AffineTransform deviceMatrix() const { return state.transform.concatenating(baseFlip()); }

    void setTransform(const AffineTransform& transform) {
        state.transform = transform;
        const AffineTransform matrix = deviceMatrix();
        state.singular = !isUsable(matrix);
        if (!state.singular) {
            const cairo_matrix_t cairoForm = cairoMatrix(matrix);
            cairo_set_matrix(cr(), &cairoForm);
        }
    }

    // One drawing operation under the state's alpha, blend mode and shadow.
    // `bounds` holds everything the operation draws, in user space; absent
    // means it may draw anywhere.
    void perform(const Draw& draw, const std::optional<Rect>& bounds) {
        if (state.singular || state.alpha <= 0) {
            return;
        }
        if (state.shadow) {
            drawShadow(*state.shadow, draw, bounds);
        }
        const SavedCairoState saved(cr());
        cairo_set_operator(cr(), cairoOperator(state.blendMode));
        draw(cr(), state.alpha);
    }

    // The operation's alpha, blurred, in the shadow's colour at its offset.
    // The operation is drawn into a temporary of its own, not clipped: a
    // shape outside the clip, or outside the canvas, still casts its shadow
    // inside.
    void drawShadow(const Shadow& shadow, const Draw& draw, const std::optional<Rect>& bounds) {
        const double sigma = shadow.blur * shadowSigmaPerBlur;
        const double reach = std::min(3 * sigma, largestShadowReach) + 1;
        // cairo's device space has y down.
        const double dx = shadow.offset.width;
        const double dy = -shadow.offset.height;

        double left, top, right, bottom;
        cairo_save(cr());
        cairo_identity_matrix(cr());
        cairo_clip_extents(cr(), &left, &top, &right, &bottom);
        cairo_restore(cr());
        if (!(right > left && bottom > top)) {
            return;
        }
        // Where sources of the visible part of the shadow can lie.
        Rect area = Rect(left - dx, top - dy, right - left, bottom - top).insetBy(-reach, -reach);
        if (bounds) {
            const Rect content = deviceMatrix().apply(*bounds).insetBy(-reach, -reach);
            area = isFinite(content) ? area.intersection(content) : Rect::null();
        }
        if (area.isEmpty() || !isFinite(area)) {
            return;
        }
        area = area.integral();
        const int x = static_cast<int>(area.minX());
        const int y = static_cast<int>(area.minY());
        const int width = static_cast<int>(std::min<double>(area.width(), largestCanvasSide));
        const int height = static_cast<int>(std::min<double>(area.height(), largestCanvasSide));

        PixelBuffer coverage(width, height, PixelFormat::a8);
        {
            const CairoSurface target = makeSurface(coverage, false);
            cairo_surface_set_device_offset(target.get(), -x, -y);
            const CairoContext temporary(cairo_create(target.get()));
            const cairo_matrix_t matrix = cairoMatrix(deviceMatrix());
            cairo_set_matrix(temporary.get(), &matrix);
            // Text casts the shadow of the glyphs it draws.
            const FontOptions options(cairo_font_options_create());
            cairo_get_font_options(cr(), options.get());
            cairo_set_font_options(temporary.get(), options.get());
            draw(temporary.get(), 1);
            cairo_surface_flush(target.get());
        }
        gaussianBlur(coverage, sigma, BlurEdges::transparent);

        const CairoSurface blurred = makeSurface(coverage, false);
        cairo_save(cr());
        cairo_identity_matrix(cr());
        cairo_set_operator(cr(), cairoOperator(state.blendMode));
        setSourceColor(cr(), shadow.color, state.alpha);
        cairo_mask_surface(cr(), blurred.get(), x + dx, y + dy);
        cairo_restore(cr());
    }

    // Runs `draw` into a group of its own and returns the group as a
    // pattern for the current user space. With `fresh`, the group starts
    // with alpha 1, normal blending and no shadow. Whatever `draw` leaves
    // open is closed here, so the state stack stays in step with cairo's,
    // also when `draw` throws.
    CairoPattern recordGroup(const std::function<void()>& draw, bool fresh) {
        stack.push_back({state, Entry::group});
        cairo_push_group(cr());
        if (fresh) {
            state.alpha = 1;
            state.blendMode = CanvasBlendMode::normal;
            state.shadow.reset();
        }
        try {
            draw();
        } catch (...) {
            closeGroup();
            throw;
        }
        return closeGroup();
    }

    CairoPattern closeGroup() {
        while (stack.back().entry != Entry::group) {
            if (stack.back().entry == Entry::save) {
                cairo_restore(cr());
            } else {
                cairo_pattern_destroy(cairo_pop_group(cr()));
            }
            stack.pop_back();
        }
        state = stack.back().state;
        stack.pop_back();
        return CairoPattern(cairo_pop_group(cr()));
    }

    PixelBuffer buffer;
    CanvasKind kind;
    CairoSurface surface;
    CairoContext cairo;
    GraphicsState state;
    std::vector<SavedState> stack;
};

Canvas::Canvas(int width, int height, CanvasKind kind) {
    if (width < 1 || height < 1 || width > largestCanvasSide || height > largestCanvasSide) {
        throw allocationError(width, height, kind);
    }
    const PixelFormat format =
        kind == CanvasKind::alphaOnly ? PixelFormat::a8 : PixelFormat::argb32;
    std::optional<PixelBuffer> pixels;
    try {
        pixels.emplace(width, height, format);
    } catch (const std::bad_alloc&) {
        throw allocationError(width, height, kind);
    }
    context_ = std::make_unique<Context>(std::move(*pixels), kind);
    if (cairo_surface_status(context_->surface.get()) != CAIRO_STATUS_SUCCESS ||
        cairo_status(context_->cr()) != CAIRO_STATUS_SUCCESS) {
        throw allocationError(width, height, kind);
    }
    // Grey antialiasing, no hinting: glyphs keep their outlines' shapes and
    // advances at every scale, as with font smoothing off.
    const FontOptions options(cairo_font_options_create());
    cairo_font_options_set_antialias(options.get(), CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(context_->cr(), options.get());
    context_->setTransform(AffineTransform::identity());
}

Canvas::Canvas(Canvas&&) noexcept = default;
Canvas& Canvas::operator=(Canvas&&) noexcept = default;
Canvas::~Canvas() = default;

int Canvas::width() const {
    return context_->buffer.width();
}
int Canvas::height() const {
    return context_->buffer.height();
}
CanvasKind Canvas::kind() const {
    return context_->kind;
}

void Canvas::save() {
    context_->stack.push_back({context_->state, Context::Entry::save});
    cairo_save(context_->cr());
}

void Canvas::restore() {
    auto& stack = context_->stack;
    if (stack.empty() || stack.back().entry != Context::Entry::save) {
        return;
    }
    cairo_restore(context_->cr());
    context_->state = stack.back().state;
    stack.pop_back();
}

void Canvas::translate(double tx, double ty) {
    context_->setTransform(context_->state.transform.translatedBy(tx, ty));
}

void Canvas::scale(double sx, double sy) {
    context_->setTransform(context_->state.transform.scaledBy(sx, sy));
}

void Canvas::rotate(double radians) {
    context_->setTransform(context_->state.transform.rotatedBy(radians));
}

void Canvas::concatenate(const AffineTransform& transform) {
    context_->setTransform(transform.concatenating(context_->state.transform));
}

AffineTransform Canvas::deviceTransform() const {
    return context_->state.transform;
}

Size Canvas::pixelSize(Size size) const {
    const AffineTransform& transform = context_->state.transform;
    return {std::abs(size.width) * std::hypot(transform.a, transform.b),
            std::abs(size.height) * std::hypot(transform.c, transform.d)};
}

void Canvas::setAlpha(double alpha) {
    context_->state.alpha = unitInterval(alpha);
}

void Canvas::setBlendMode(CanvasBlendMode mode) {
    context_->state.blendMode = mode;
}

void Canvas::setShadow(Size offset, double blur, Color color) {
    auto& shadow = context_->state.shadow;
    if (!std::isfinite(offset.width) || !std::isfinite(offset.height) || !std::isfinite(blur) ||
        unitInterval(color.a) == 0) {
        shadow.reset();
        return;
    }
    shadow = Shadow{offset, std::max(blur, 0.0), color};
}

void Canvas::beginTransparencyLayer() {
    Context& context = *context_;
    context.stack.push_back({context.state, Context::Entry::layer});
    cairo_push_group(context.cr());
    context.state.alpha = 1;
    context.state.blendMode = CanvasBlendMode::normal;
    context.state.shadow.reset();
}

void Canvas::endTransparencyLayer() {
    Context& context = *context_;
    auto& stack = context.stack;
    // Saves left open inside the layer end with it.
    auto layerEntry = stack.rbegin();
    while (layerEntry != stack.rend() && layerEntry->entry == Context::Entry::save) {
        ++layerEntry;
    }
    if (layerEntry == stack.rend() || layerEntry->entry != Context::Entry::layer) {
        return;
    }
    while (stack.back().entry == Context::Entry::save) {
        cairo_restore(context.cr());
        stack.pop_back();
    }
    const CairoPattern layer(cairo_pop_group(context.cr()));
    context.state = context.stack.back().state;
    context.stack.pop_back();
    context.perform(
        [&](cairo_t* cairo, double alpha) {
            cairo_set_source(cairo, layer.get());
            cairo_paint_with_alpha(cairo, alpha);
        },
        std::nullopt);
}

void Canvas::clip(const Path& path) {
    if (context_->state.singular) {
        return;
    }
    cairo_t* cairo = context_->cr();
    cairo_new_path(cairo);
    // A path cairo cannot take leaves nothing inside the clip.
    if (path.isFinite()) {
        appendToCairo(cairo, path);
    }
    cairo_set_fill_rule(cairo, CAIRO_FILL_RULE_WINDING);
    cairo_clip(cairo);
}

void Canvas::clip(const Rect& rect) {
    Path path;
    path.addRect(rect);
    clip(path);
}

Rect Canvas::clipBoundingBox() const {
    if (context_->state.singular) {
        return Rect::null();
    }
    double left, bottom, right, top;
    cairo_clip_extents(context_->cr(), &left, &bottom, &right, &top);
    if (!(right > left && top > bottom)) {
        return Rect::null();
    }
    return Rect(left, bottom, right - left, top - bottom);
}

void Canvas::withMask(const Image& mask, const Rect& rect, const std::function<void()>& draw) {
    Context& context = *context_;
    const Rect area = rect.standardized();
    if (context.state.singular || area.isEmpty() || !isFinite(area)) {
        return;
    }
    const AffineTransform placement = uprightPlacement(area, mask.size());
    if (!isUsable(placement.concatenating(context.deviceMatrix()))) {
        return;
    }
    cairo_t* cairo = context.cr();
    const SavedCairoState saved(cairo);
    cairo_rectangle(cairo, area.minX(), area.minY(), area.width(), area.height());
    cairo_clip(cairo);
    const CairoPattern content = context.recordGroup(draw, false);
    // The content stays where it was drawn: a source keeps the user space
    // of the moment it is set.
    cairo_set_source(cairo, content.get());
    applyTransform(cairo, placement);
    const CairoPattern coverage = uprightImagePattern(mask);
    cairo_set_operator(cairo, CAIRO_OPERATOR_OVER);
    cairo_mask(cairo, coverage.get());
}

void Canvas::tint(const std::function<void()>& draw, Color color) {
    Context& context = *context_;
    if (context.state.singular) {
        return;
    }
    const CairoPattern shape = context.recordGroup(draw, true);
    context.perform(
        [&](cairo_t* cairo, double alpha) {
            setSourceColor(cairo, color, alpha);
            cairo_mask(cairo, shape.get());
        },
        std::nullopt);
}

void Canvas::fill(const Path& path, Color color, FillRule rule) {
    if (path.isEmpty() || !path.isFinite()) {
        return;
    }
    context_->perform(
        [&](cairo_t* cairo, double alpha) {
            cairo_new_path(cairo);
            appendToCairo(cairo, path);
            cairo_set_fill_rule(cairo, rule == FillRule::evenOdd ? CAIRO_FILL_RULE_EVEN_ODD
                                                                 : CAIRO_FILL_RULE_WINDING);
            setSourceColor(cairo, color, alpha);
            cairo_fill(cairo);
        },
        path.controlBox());
}

void Canvas::fill(const Rect& rect, Color color) {
    Path path;
    path.addRect(rect);
    fill(path, color);
}

void Canvas::stroke(const Path& path, const StrokeStyle& style, Color color) {
    if (path.isEmpty() || !path.isFinite() || !std::isfinite(style.width) || style.width <= 0 ||
        !std::isfinite(style.miterLimit)) {
        return;
    }
    // How far the stroke can reach beyond the path's points.
    double reach = style.width / 2;
    if (style.join == LineJoin::miter) {
        reach *= std::max(style.miterLimit, 1.0);
    }
    if (style.cap == LineCap::square) {
        reach = std::max(reach, style.width / 2 * std::sqrt(2.0));
    }
    context_->perform(
        [&](cairo_t* cairo, double alpha) {
            cairo_new_path(cairo);
            appendToCairo(cairo, path);
            cairo_set_line_width(cairo, style.width);
            cairo_set_line_cap(cairo, cairoCap(style.cap));
            cairo_set_line_join(cairo, cairoJoin(style.join));
            cairo_set_miter_limit(cairo, style.miterLimit);
            if (hasDrawableDash(style)) {
                cairo_set_dash(cairo, style.dash.data(), static_cast<int>(style.dash.size()),
                               style.dashPhase);
            }
            setSourceColor(cairo, color, alpha);
            cairo_stroke(cairo);
        },
        path.controlBox().insetBy(-reach, -reach));
}

namespace {

void addStops(cairo_pattern_t* pattern, const std::vector<GradientStop>& stops,
              GradientExtension extension) {
    for (const GradientStop& stop : stops) {
        cairo_pattern_add_color_stop_rgba(pattern, unitInterval(stop.location),
                                          unitInterval(stop.color.r), unitInterval(stop.color.g),
                                          unitInterval(stop.color.b), unitInterval(stop.color.a));
    }
    cairo_pattern_set_extend(pattern, extension.beforeStart || extension.afterEnd
                                          ? CAIRO_EXTEND_PAD
                                          : CAIRO_EXTEND_NONE);
}

bool isFinite(Point point) {
    return std::isfinite(point.x) && std::isfinite(point.y);
}

}  // namespace

void Canvas::drawLinearGradient(const std::vector<GradientStop>& stops, Point start, Point end,
                                GradientExtension extension) {
    if (stops.empty() || !isFinite(start) || !isFinite(end)) {
        return;
    }
    context_->perform(
        [&](cairo_t* cairo, double alpha) {
            const CairoPattern pattern(cairo_pattern_create_linear(start.x, start.y, end.x, end.y));
            addStops(pattern.get(), stops, extension);
            cairo_set_source(cairo, pattern.get());
            cairo_paint_with_alpha(cairo, alpha);
        },
        std::nullopt);
}

void Canvas::drawRadialGradient(const std::vector<GradientStop>& stops, Point startCentre,
                                double startRadius, Point endCentre, double endRadius,
                                GradientExtension extension) {
    if (stops.empty() || !isFinite(startCentre) || !isFinite(endCentre) ||
        !std::isfinite(startRadius) || !std::isfinite(endRadius) || startRadius < 0 ||
        endRadius < 0) {
        return;
    }
    context_->perform(
        [&](cairo_t* cairo, double alpha) {
            const CairoPattern pattern(cairo_pattern_create_radial(
                startCentre.x, startCentre.y, startRadius, endCentre.x, endCentre.y, endRadius));
            addStops(pattern.get(), stops, extension);
            cairo_set_source(cairo, pattern.get());
            cairo_paint_with_alpha(cairo, alpha);
        },
        std::nullopt);
}

void Canvas::drawImage(const Image& image, const Rect& rect, ImageFiltering filtering) {
    const Rect area = rect.standardized();
    if (area.isEmpty() || !isFinite(area)) {
        return;
    }
    const AffineTransform toDevice =
        uprightPlacement(area, image.size()).concatenating(context_->deviceMatrix());
    if (!isUsable(toDevice)) {
        return;
    }
    // Along the image's own rows and columns, which a turn may exchange on
    // the canvas.
    const int across = filtering == ImageFiltering::highQuality
                           ? blockFor(std::hypot(toDevice.a, toDevice.b), image.width())
                           : 1;
    const int down = filtering == ImageFiltering::highQuality
                         ? blockFor(std::hypot(toDevice.c, toDevice.d), image.height())
                         : 1;
    const Image shown = across > 1 || down > 1 ? boxReduced(image, across, down) : image;
    // Each reduced pixel stands for a whole block: the image enlarged to
    // whole blocks, from its top-left corner, keeps every pixel where it
    // was, and the clip cuts what the last partial blocks add.
    const double wider = static_cast<double>(shown.width()) * across / image.width();
    const double taller = static_cast<double>(shown.height()) * down / image.height();
    const AffineTransform placement =
        uprightPlacement(Rect(area.minX(), area.maxY() - area.height() * taller,
                              area.width() * wider, area.height() * taller),
                         shown.size());
    context_->perform(
        [&](cairo_t* cairo, double alpha) {
            cairo_rectangle(cairo, area.minX(), area.minY(), area.width(), area.height());
            cairo_clip(cairo);
            applyTransform(cairo, placement);
            const CairoPattern pattern = uprightImagePattern(shown, filtering);
            cairo_set_source(cairo, pattern.get());
            cairo_paint_with_alpha(cairo, alpha);
        },
        area);
}

Image Canvas::finish() && {
    const std::unique_ptr<Context> context = std::move(context_);
    const bool failed = cairo_status(context->cr()) != CAIRO_STATUS_SUCCESS;
    context->cairo.reset();
    cairo_surface_flush(context->surface.get());
    context->surface.reset();
    PixelBuffer& pixels = context->buffer;
    if (failed) {
        throw allocationError(pixels.width(), pixels.height(), context->kind);
    }
    const bool opaque = context->kind == CanvasKind::opaque;
    if (opaque) {
        // cairo leaves the fourth byte of RGB pixels undefined; an opaque
        // Image says 255 there, so it can be read either way.
        for (int y = 0; y < pixels.height(); ++y) {
            std::uint8_t* row = pixels.row(y);
            for (int x = 0; x < pixels.width(); ++x) {
                std::uint32_t word;
                std::memcpy(&word, row + static_cast<std::size_t>(x) * 4, 4);
                word |= 0xFF000000u;
                std::memcpy(row + static_cast<std::size_t>(x) * 4, &word, 4);
            }
        }
    }
    return Image(std::move(pixels), opaque);
}

void CanvasCairoAccess::draw(Canvas& canvas, const std::function<void(cairo_t*)>& draw) {
    canvas.context_->perform(
        [&](cairo_t* cairo, double alpha) {
            if (alpha >= 1 && cairo_get_operator(cairo) == CAIRO_OPERATOR_OVER) {
                const SavedCairoState saved(cairo);
                draw(cairo);
                return;
            }
            // Alpha and blend mode act on the drawing as a whole.
            cairo_push_group(cairo);
            try {
                const SavedCairoState saved(cairo);
                cairo_set_operator(cairo, CAIRO_OPERATOR_OVER);
                draw(cairo);
            } catch (...) {
                cairo_pattern_destroy(cairo_pop_group(cairo));
                throw;
            }
            cairo_pop_group_to_source(cairo);
            cairo_paint_with_alpha(cairo, alpha);
        },
        std::nullopt);
}

}  // namespace kelto
