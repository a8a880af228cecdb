#include "KeltoKit/Platform/SVG/VectorImage.hpp"

#include <gio/gio.h>
#include <librsvg/rsvg.h>
#include <poppler.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "KeltoKit/Platform/Drawing/CairoSurface.hpp"
#include "KeltoKit/Platform/Drawing/CanvasCairo.hpp"
#include "KeltoKit/Platform/GLibMessages.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Platform/Files/RegularFile.hpp"
#include "KeltoKit/Platform/SVG/SVGComplexity.hpp"

namespace kelto {

struct VectorImage::Document {
    std::vector<std::uint8_t> bytes;
    // Where an SVG's relative references start.
    std::filesystem::path path;
    // The files an SVG draws.
    std::vector<std::filesystem::path> files;
};

namespace {

struct UnrefObject {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GObjectHandle = std::unique_ptr<T, UnrefObject>;

struct UnrefBytes {
    void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};

// Owns the error a GLib call may leave, freeing it unread: the callers turn
// every failure into "absent".
class GLibError {
public:
    GLibError() = default;
    GLibError(const GLibError&) = delete;
    GLibError& operator=(const GLibError&) = delete;
    ~GLibError() { g_clear_error(&error_); }
    GError** out() { return &error_; }

private:
    GError* error_ = nullptr;
};

// PDF readers accept the header anywhere in the first kilobyte.
bool looksLikePDF(const std::vector<std::uint8_t>& bytes) {
    const std::string_view start(reinterpret_cast<const char*>(bytes.data()),
                                 std::min<std::size_t>(bytes.size(), 1024));
    return start.find("%PDF-") != std::string_view::npos;
}

GObjectHandle<RsvgHandle> openSVG(const std::vector<std::uint8_t>& bytes,
                                  const std::filesystem::path& path) {
    silenceGLibMessages();
    GObjectHandle<RsvgHandle> handle(rsvg_handle_new_with_flags(RSVG_HANDLE_FLAGS_NONE));
    if (!path.empty()) {
        const GObjectHandle<GFile> base(g_file_new_for_path(path.c_str()));
        rsvg_handle_set_base_gfile(handle.get(), base.get());
    }
    rsvg_handle_set_dpi(handle.get(), 72);
    const GObjectHandle<GInputStream> stream(g_memory_input_stream_new_from_data(
        bytes.data(), static_cast<gssize>(bytes.size()), nullptr));
    GLibError error;
    if (!rsvg_handle_read_stream_sync(handle.get(), stream.get(), nullptr, error.out())) {
        return nullptr;
    }
    return handle;
}

// A poppler page keeps its document alive.
GObjectHandle<PopplerPage> openFirstPage(const std::vector<std::uint8_t>& bytes) {
    silenceGLibMessages();
    const std::unique_ptr<GBytes, UnrefBytes> data(g_bytes_new_static(bytes.data(), bytes.size()));
    GLibError error;
    const GObjectHandle<PopplerDocument> pdf(
        poppler_document_new_from_bytes(data.get(), nullptr, error.out()));
    if (!pdf || poppler_document_get_n_pages(pdf.get()) < 1) {
        return nullptr;
    }
    return GObjectHandle<PopplerPage>(poppler_document_get_page(pdf.get(), 0));
}

bool isUsableSize(double width, double height) {
    return std::isfinite(width) && std::isfinite(height) && width > 0 && height > 0;
}

std::optional<Size> svgSize(RsvgHandle* handle) {
    double width = 0;
    double height = 0;
    if (rsvg_handle_get_intrinsic_size_in_pixels(handle, &width, &height) &&
        isUsableSize(width, height)) {
        return Size{width, height};
    }
    gboolean hasWidth = FALSE;
    gboolean hasHeight = FALSE;
    gboolean hasViewBox = FALSE;
    RsvgLength widthLength{};
    RsvgLength heightLength{};
    RsvgRectangle viewBox{};
    rsvg_handle_get_intrinsic_dimensions(handle, &hasWidth, &widthLength, &hasHeight, &heightLength,
                                         &hasViewBox, &viewBox);
    if (hasViewBox && isUsableSize(viewBox.width, viewBox.height)) {
        return Size{viewBox.width, viewBox.height};
    }
    return std::nullopt;
}

// librsvg measures downward from the top; the engine's y grows upward.
std::optional<Rect> svgInkBounds(RsvgHandle* handle, Size size) {
    const RsvgRectangle viewport{0, 0, size.width, size.height};
    RsvgRectangle ink{};
    RsvgRectangle logical{};
    GLibError error;
    if (!rsvg_handle_get_geometry_for_layer(handle, nullptr, &viewport, &ink, &logical,
                                            error.out()) ||
        !isUsableSize(ink.width, ink.height) || !std::isfinite(ink.x) || !std::isfinite(ink.y)) {
        return std::nullopt;
    }
    return Rect(ink.x, size.height - ink.y - ink.height, ink.width, ink.height);
}

}  // namespace

bool VectorImage::isVectorPath(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return extension == ".svg" || extension == ".pdf";
}

std::optional<VectorImage> VectorImage::load(const std::filesystem::path& path) {
    const auto opened = RegularFile::open(path);
    const auto* file = std::get_if<RegularFile>(&opened);
    if (file == nullptr) {
        return std::nullopt;
    }
    auto bytes = file->readAll(maximumFileSize);
    if (!bytes) {
        return std::nullopt;
    }
    const Kind kind = looksLikePDF(*bytes) ? Kind::pdf : Kind::svg;
    auto document = std::make_shared<Document>(Document{std::move(*bytes), path, {}});

    if (kind == Kind::pdf) {
        const auto page = openFirstPage(document->bytes);
        if (!page) {
            return std::nullopt;
        }
        double width = 0;
        double height = 0;
        poppler_page_get_size(page.get(), &width, &height);
        if (!isUsableSize(width, height)) {
            return std::nullopt;
        }
        return VectorImage(std::move(document), kind, Size{width, height}, std::nullopt);
    }

    return openedSVG(std::move(document));
}

std::optional<VectorImage> VectorImage::svg(std::vector<std::uint8_t> bytes) {
    return openedSVG(std::make_shared<Document>(Document{std::move(bytes), {}, {}}));
}

std::optional<VectorImage> VectorImage::openedSVG(std::shared_ptr<Document> document) {
    // Assessed before librsvg reads the drawing: some parts end the process
    // as it reads them, others take minutes as it walks the drawing, as
    // measuring its ink would.
    SVGComplexity::Assessment assessment =
        SVGComplexity::assess(document->bytes, document->path.parent_path(), maximumDrawnElements,
                              document->path);
    document->files = std::move(assessment.files);
    std::string refusal;
    if (assessment.hazard) {
        refusal = *assessment.hazard;
    } else if (assessment.cost > maximumDrawnElements) {
        refusal = "it draws more than " + std::to_string(maximumDrawnElements) +
                  " elements, counting text, path data and filter effects by their work.";
    }
    // Only the root element, for the size, reaches librsvg from a drawing
    // it must not read.
    const std::vector<std::uint8_t> rootAlone(assessment.rootAlone.begin(),
                                              assessment.rootAlone.end());
    const auto handle = openSVG(assessment.hazard ? rootAlone : document->bytes, document->path);
    if (!handle) {
        return std::nullopt;
    }
    const auto size = svgSize(handle.get());
    if (!size) {
        return std::nullopt;
    }
    if (!refusal.empty()) {
        return VectorImage(std::move(document), Kind::svg, *size, std::nullopt,
                           std::move(refusal));
    }
    const auto ink = svgInkBounds(handle.get(), *size);
    return VectorImage(std::move(document), Kind::svg, *size, ink);
}

void VectorImage::render(cairo_t* context, const Rect& rect) const {
    const Rect target = rect.standardized();
    const double scaleX = target.width() / size_.width;
    const double scaleY = target.height() / size_.height;
    // A degenerate matrix would put the caller's context into a lasting
    // error state.
    if (!refusal_.empty() || target.isEmpty() || !std::isfinite(target.minX()) ||
        !std::isfinite(target.maxY()) || !std::isfinite(scaleX) || !std::isfinite(scaleY) ||
        scaleX == 0 || scaleY == 0) {
        return;
    }
    cairo_save(context);
    // The files are drawn y-down from their top-left: flip locally so the
    // top lands at the rect's maxY.
    cairo_translate(context, target.minX(), target.maxY());
    cairo_scale(context, scaleX, -scaleY);
    cairo_rectangle(context, 0, 0, size_.width, size_.height);
    cairo_clip(context);
    if (kind_ == Kind::svg) {
        if (const auto handle = openSVG(document_->bytes, document_->path)) {
            const RsvgRectangle viewport{0, 0, size_.width, size_.height};
            GLibError error;
            rsvg_handle_render_document(handle.get(), context, &viewport, error.out());
        }
    } else if (const auto page = openFirstPage(document_->bytes)) {
        poppler_page_render(page.get(), context);
    }
    cairo_restore(context);
}

std::optional<Image> VectorImage::rasterize(double scale) const {
    if (!refusal_.empty() || !std::isfinite(scale) || scale <= 0) {
        return std::nullopt;
    }
    const double width = std::max(1.0, std::round(size_.width * scale));
    const double height = std::max(1.0, std::round(size_.height * scale));
    if (!(width <= maximumRasterSide && height <= maximumRasterSide)) {
        return std::nullopt;
    }
    PixelBuffer pixels(static_cast<int>(width), static_cast<int>(height), PixelFormat::argb32);
    {
        const CairoSurface surface = makeSurface(pixels, false);
        const CairoContext context(cairo_create(surface.get()));
        // y-up with the origin at the bottom-left, as on every canvas.
        cairo_matrix_t flip;
        cairo_matrix_init(&flip, 1, 0, 0, -1, 0, height);
        cairo_set_matrix(context.get(), &flip);
        render(context.get(), Rect(0, 0, width, height));
        cairo_surface_flush(surface.get());
        if (cairo_status(context.get()) != CAIRO_STATUS_SUCCESS) {
            return std::nullopt;
        }
    }
    return Image(std::move(pixels), false);
}

const std::vector<std::filesystem::path>& VectorImage::files() const {
    return document_->files;
}

void VectorImage::draw(Canvas& canvas, const Rect& rect) const {
    if (!refusal_.empty()) {
        throw KeltoError::invalid("The SVG " + document_->path.string() +
                                  " is too complex to draw: " + refusal_);
    }
    drawWithCairo(canvas, [&](cairo_t* context) { render(context, rect); });
}

}  // namespace kelto
