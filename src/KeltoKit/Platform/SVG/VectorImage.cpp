#include "KeltoKit/Platform/SVG/VectorImage.hpp"

#include <gio/gio.h>
#include <poppler.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Platform/Drawing/CairoSurface.hpp"
#include "KeltoKit/Platform/Drawing/CanvasCairo.hpp"
#include "KeltoKit/Platform/Files/RegularFile.hpp"
#include "KeltoKit/Platform/GLibHandles.hpp"
#include "KeltoKit/Platform/GLibMessages.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Platform/SVG/RsvgDocument.hpp"
#include "KeltoKit/Platform/SVG/SVGComplexity.hpp"
#include "KeltoKit/Platform/SVG/SVGFindings.hpp"
#include "KeltoKit/Platform/SVG/SVGWorkers.hpp"
#include "KeltoKit/Platform/Text/EchoedText.hpp"

namespace kelto {

struct VectorImage::Document {
    Document(std::vector<std::uint8_t> bytes, std::filesystem::path path, bool inWorker)
        : bytes(std::move(bytes)), path(std::move(path)), inWorker(inWorker) {}

    std::vector<std::uint8_t> bytes;
    // Where an SVG's relative references start.
    std::filesystem::path path;
    // The files an SVG draws.
    std::vector<std::filesystem::path> files;
    // An SVG from a file is read and drawn by a worker; one held in memory is
    // the program's own and drawn here.
    bool inWorker = false;
    // The version of the file whose findings are kept; absent when they are
    // not.
    std::optional<FileStamp> version;
    // How far its filters move what an element draws, in units of its
    // size; absent when that cannot be told. Whether it has filters.
    std::optional<double> reach;
    bool filtered = false;

    // What reading it, and its ink when that was asked for, took of the
    // processor time one picture has: the next request works within what
    // is left of it. Not of the clock, which each request starts anew: its
    // limit is for a worker that waits instead of working, and how long an
    // earlier request waited, on a machine as busy as it was then, says
    // nothing of this one. Carried over, the wait of a measuring on a busy
    // machine would have every later drawing of that version refused as too
    // busy, however quiet the machine had become.
    SVGWorkers::Spent spent() const {
        const std::lock_guard guard(lock);
        return {measuringProcessor, std::chrono::milliseconds(0)};
    }
    void setSpent(SVGWorkers::Spent now) const {
        const std::lock_guard guard(lock);
        measuringProcessor = now.processor;
    }

    // The ink of an SVG drawn by a worker: nothing that draws it needs it,
    // and finding it walks the whole drawing, so it is measured only when
    // first asked for.
    mutable std::once_flag inkMeasured;
    mutable std::optional<Rect> ink;

private:
    mutable std::mutex lock;
    mutable std::chrono::milliseconds measuringProcessor{0};
};

// The worker's pixels for one device transform, kept through the passes of
// one drawing (a shadow draws it again).
struct VectorImage::Drawn {
    std::array<double, 6> matrix{};
    int width = 0;
    int height = 0;
    SVGWorkers::Pixels pixels;
};

namespace {

struct UnrefBytes {
    void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};

// A PDF file starts with its header; PDF readers also find one further in,
// but so would they in an SVG that mentions it in a comment, and a file
// drawn in this process must be one beyond doubt.
bool startsAsPDF(const std::vector<std::uint8_t>& bytes) {
    constexpr std::string_view header = "%PDF-";
    return bytes.size() >= header.size() && std::equal(header.begin(), header.end(), bytes.begin(),
                                                       [](char expected, std::uint8_t byte) {
                                                           return std::uint8_t(expected) == byte;
                                                       });
}

bool hasPDFExtension(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return extension == ".pdf";
}

// A poppler page keeps its document alive.
GObjectPtr<PopplerPage> openFirstPage(const std::vector<std::uint8_t>& bytes) {
    silenceGLibMessages();
    const std::unique_ptr<GBytes, UnrefBytes> data(g_bytes_new_static(bytes.data(), bytes.size()));
    GLibError error;
    const GObjectPtr<PopplerDocument> pdf(
        poppler_document_new_from_bytes(data.get(), nullptr, error.out()));
    if (!pdf || poppler_document_get_n_pages(pdf.get()) < 1) {
        return nullptr;
    }
    return GObjectPtr<PopplerPage>(poppler_document_get_page(pdf.get(), 0));
}

bool isUsableSize(double width, double height) {
    return std::isfinite(width) && std::isfinite(height) && width > 0 && height > 0;
}

// librsvg measures downward from the top; the engine's y grows upward.
Rect flipped(const Rect& ink, Size size) {
    return Rect(ink.minX(), size.height - ink.minY() - ink.height(), ink.width(), ink.height());
}

std::string seconds(std::chrono::milliseconds limit) {
    const long long count = limit.count();
    std::string text = std::to_string(count / 1000);
    if (count % 1000 != 0) {
        std::string fraction = std::to_string(1000 + count % 1000).substr(1);
        while (fraction.back() == '0') {
            fraction.pop_back();
        }
        text += "." + fraction;
    }
    return text;
}

std::string refusalOf(SVGWorkers::Failure failure, const std::filesystem::path& path) {
    const std::string start = "The SVG " + echoed(path.string()) + " could not be drawn: ";
    switch (failure) {
        case SVGWorkers::Failure::timedOut:
            return start + "it took longer than " + seconds(SVGWorkers::shared().limit()) +
                   " s to draw.";
        case SVGWorkers::Failure::starved:
            return start + "the computer was too busy to draw it within " +
                   seconds(SVGWorkers::shared().stallLimit()) +
                   " s. Try again when it is less busy.";
        case SVGWorkers::Failure::blocked:
            return start + "its drawing stood still for " +
                   seconds(SVGWorkers::shared().stallLimit()) +
                   " s, waiting for something other than the processor, such as a file it "
                   "refers to that does not answer.";
        case SVGWorkers::Failure::unavailable:
            return start + "the program that draws SVG files, " +
                   echoed(SVGWorkers::program().string()) + ", could not be started.";
        case SVGWorkers::Failure::stopped:
        case SVGWorkers::Failure::unreadable:
            break;
    }
    return start + "the drawing library stopped on it.";
}

// Whether a refusal holds for as long as the file (and those it draws) is
// unchanged: a program that could not start, or a machine too busy to give
// the worker its time, says nothing of the drawing, which the next try may
// draw. A worker that stood still is held by what the drawing reads, most
// likely, and each try would stand still as long again, slide after slide of
// an export.
bool lasts(SVGWorkers::Failure failure) {
    return failure != SVGWorkers::Failure::unavailable && failure != SVGWorkers::Failure::starved;
}

// What the file at `path` is when it is there and is not a regular file.
std::optional<std::string> irregularKind(const std::filesystem::path& path) {
    std::error_code error;
    switch (std::filesystem::status(path, error).type()) {
        case std::filesystem::file_type::regular:
        case std::filesystem::file_type::not_found:
        case std::filesystem::file_type::none:
            return std::nullopt;
        case std::filesystem::file_type::fifo:
            return "a named pipe";
        case std::filesystem::file_type::socket:
            return "a socket";
        case std::filesystem::file_type::character:
        case std::filesystem::file_type::block:
            return "a device";
        case std::filesystem::file_type::directory:
            return "a folder";
        default:
            return error ? std::nullopt : std::optional<std::string>("an unknown kind of file");
    }
}

// The refusal of a drawing that refers to something other than a regular
// file: librsvg would wait on a named pipe or a device for as long as it is
// let, or read one without end. Empty when there is none.
std::string irregularFileRefusal(const std::vector<std::filesystem::path>& files,
                                 const std::filesystem::path& path) {
    for (const std::filesystem::path& file : files) {
        if (const auto kind = irregularKind(file)) {
            return "The SVG " + echoed(path.string()) + " could not be drawn: it refers to " +
                   echoed(file.string()) + ", which is " + *kind +
                   ", not a regular file. Put the picture itself there.";
        }
    }
    return {};
}

// Pixels a cairo surface reads, alive for as long as the surface is (a
// recording surface may keep it past the paint).
cairo_surface_t* surfaceOver(const SVGWorkers::Pixels& pixels) {
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        pixels.data.get(), CAIRO_FORMAT_ARGB32, pixels.width, pixels.height, 4 * pixels.width);
    static cairo_user_data_key_t owner;
    auto held = std::make_unique<std::shared_ptr<std::uint8_t[]>>(pixels.data);
    if (cairo_surface_set_user_data(surface, &owner, held.get(), [](void* data) {
            std::unique_ptr<std::shared_ptr<std::uint8_t[]>>(
                static_cast<std::shared_ptr<std::uint8_t[]>*>(data));
        }) == CAIRO_STATUS_SUCCESS) {
        held.release();
    }
    return surface;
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
    return loaded(path, true);
}

std::optional<VectorImage> VectorImage::loadUncounted(const std::filesystem::path& path) {
    return loaded(path, false);
}

std::optional<VectorImage> VectorImage::loaded(const std::filesystem::path& path, bool counted) {
    // Before the bytes, so that a file changed while it is read is measured
    // again next time.
    const std::optional<FileStamp> version = Images::fileStamp(path);
    const auto opened = RegularFile::open(path);
    const auto* file = std::get_if<RegularFile>(&opened);
    if (file == nullptr) {
        return std::nullopt;
    }
    auto bytes = file->readAll(maximumFileSize);
    if (!bytes) {
        return std::nullopt;
    }
    // poppler runs in this process: it reads only a file that is named a
    // PDF and starts as one. Anything else goes to a worker as an SVG,
    // where a PDF is simply not one.
    const Kind kind = hasPDFExtension(path) && startsAsPDF(*bytes) ? Kind::pdf : Kind::svg;
    auto document = std::make_shared<Document>(std::move(*bytes), path, true);
    if (kind == Kind::svg && counted) {
        document->version = version;
    }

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

    return openedSVG(std::move(document), counted);
}

std::optional<VectorImage> VectorImage::svg(std::vector<std::uint8_t> bytes) {
    return openedSVG(std::make_shared<Document>(std::move(bytes), std::filesystem::path(), false),
                     true);
}

namespace {

struct Assessed {
    // The refusal's sentence; empty when it may be drawn.
    std::string refusal;
    // No picture at all: librsvg reads no document from it.
    bool unreadable = false;
    // What librsvg may read of it: the whole document, or the root element
    // alone when it must not read the drawing.
    std::string rootAlone;
    std::vector<std::filesystem::path> files;
    // How far its filters reach, in the root's user units, and what those
    // are stretched onto (see SVGComplexity::Assessment).
    std::optional<double> filterReach;
    bool filtered = false;
    std::optional<std::pair<double, double>> viewBox;
};

// Assessed before librsvg reads the drawing: some parts end the process as
// it reads them, others take minutes as it walks the drawing, as measuring
// its ink would.
Assessed assessed(std::span<const std::uint8_t> bytes, const std::filesystem::path& path) {
    SVGComplexity::Assessment assessment =
        SVGComplexity::assess(bytes, path.parent_path(), VectorImage::maximumDrawnElements, path);
    Assessed result{{},
                    assessment.unreadable,
                    std::move(assessment.rootAlone),
                    std::move(assessment.files),
                    assessment.filterReach,
                    assessment.filtered,
                    assessment.viewBox};
    std::string reason;
    if (assessment.hazard) {
        reason = *assessment.hazard;
    } else if (assessment.cost > VectorImage::maximumDrawnElements) {
        reason = "it draws more than " + std::to_string(VectorImage::maximumDrawnElements) +
                 " elements, counting text, path data and filter effects by their work.";
    }
    if (!reason.empty()) {
        result.refusal = "The SVG " + echoed(path.string()) + " is too complex to draw: " + reason;
    }
    return result;
}

std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Counted (unless `counted` is false) and measured in a worker.
SVGFindings::Found measuredInWorker(std::span<const std::uint8_t> bytes,
                                    const std::filesystem::path& path, bool counted) {
    SVGFindings::Finding finding;
    std::string rootAlone;
    std::optional<double> reach;
    std::optional<std::pair<double, double>> viewBox;
    if (counted) {
        Assessed assessment = assessed(bytes, path);
        if (assessment.unreadable) {
            return std::nullopt;
        }
        finding.refusal = std::move(assessment.refusal);
        finding.files = std::move(assessment.files);
        rootAlone = std::move(assessment.rootAlone);
        reach = assessment.filterReach;
        finding.filtered = assessment.filtered;
        viewBox = assessment.viewBox;
        if (finding.refusal.empty()) {
            finding.refusal = irregularFileRefusal(finding.files, path);
        }
    }
    finding.fileStamps = SVGFindings::stampsOf(finding.files);
    const auto found =
        SVGWorkers::shared().measure(finding.refusal.empty() ? bytes : bytesOf(rootAlone), path);
    if (const auto* failure = std::get_if<SVGWorkers::Failure>(&found)) {
        if (finding.refusal.empty() && *failure == SVGWorkers::Failure::unreadable) {
            return std::nullopt;
        }
        if (finding.refusal.empty()) {
            finding.refusal = refusalOf(*failure, path);
        }
        finding.lasting = lasts(*failure);
        return finding;
    }
    const auto& measurement = std::get<SVGWorkers::Measured>(found);
    finding.size = measurement.size;
    finding.measuring = measurement.took;
    // The root's user units are stretched onto its size by its viewBox; with
    // none they are its size's units.
    if (reach && viewBox) {
        const double stretch = std::max(measurement.size.width / viewBox->first,
                                        measurement.size.height / viewBox->second);
        reach =
            std::isfinite(stretch) && stretch > 0 ? std::optional(*reach * stretch) : std::nullopt;
    }
    if (reach && std::isfinite(*reach)) {
        finding.reach = reach;
    }
    return finding;
}

}  // namespace

std::optional<VectorImage::Measured> VectorImage::measured(const std::filesystem::path& path) {
    if (hasPDFExtension(path)) {
        const auto drawing = load(path);
        if (!drawing) {
            return std::nullopt;
        }
        return Measured{drawing->kind(), drawing->size(), drawing->refusal()};
    }
    const std::optional<FileStamp> version = Images::fileStamp(path);
    if (!version) {
        return std::nullopt;
    }
    const SVGFindings::Found finding =
        SVGFindings::shared().find(path.string(), *version, [&]() -> SVGFindings::Found {
            const auto opened = RegularFile::open(path);
            const auto* file = std::get_if<RegularFile>(&opened);
            const auto bytes = file != nullptr ? file->readAll(maximumFileSize) : std::nullopt;
            if (!bytes) {
                return std::nullopt;
            }
            return measuredInWorker(*bytes, path, true);
        });
    if (!finding) {
        return std::nullopt;
    }
    return Measured{Kind::svg, finding->size, finding->refusal};
}

std::string VectorImage::keptRefusal(const std::filesystem::path& path) {
    const std::optional<FileStamp> version = Images::fileStamp(path);
    return version ? SVGFindings::shared().refusal(path.string(), *version) : std::string();
}

std::optional<VectorImage> VectorImage::openedSVG(std::shared_ptr<Document> document,
                                                  bool counted) {
    if (!document->inWorker) {
        Assessed assessment = assessed(document->bytes, document->path);
        if (assessment.unreadable) {
            return std::nullopt;
        }
        document->files = std::move(assessment.files);
        std::string refusal = std::move(assessment.refusal);
        silenceGLibMessages();
        const auto handle =
            RsvgDocument::open(refusal.empty() ? std::span<const std::uint8_t>(document->bytes)
                                               : bytesOf(assessment.rootAlone),
                               document->path);
        const auto box = handle ? RsvgDocument::size(handle.get()) : std::nullopt;
        // A refused drawing is still one: its sentence has to reach whoever
        // shows it, also when its size cannot be had.
        if (!box && !refusal.empty()) {
            return VectorImage(std::move(document), Kind::svg, Size{0, 0}, std::nullopt,
                               std::move(refusal));
        }
        if (!box) {
            return std::nullopt;
        }
        const Size size{box->width, box->height};
        if (!refusal.empty()) {
            return VectorImage(std::move(document), Kind::svg, size, std::nullopt,
                               std::move(refusal));
        }
        std::optional<Rect> ink;
        if (const auto inkBox = RsvgDocument::inkBounds(handle.get(), size.width, size.height)) {
            ink = flipped(Rect(inkBox->x, inkBox->y, inkBox->width, inkBox->height), size);
        }
        return VectorImage(std::move(document), Kind::svg, size, ink);
    }

    const auto measure = [&] { return measuredInWorker(document->bytes, document->path, counted); };
    const SVGFindings::Found finding =
        document->version
            ? SVGFindings::shared().find(document->path.string(), *document->version, measure)
            : measure();
    if (!finding) {
        return std::nullopt;
    }
    document->files = finding->files;
    document->setSpent(finding->measuring);
    document->reach = finding->reach;
    document->filtered = finding->filtered;
    return VectorImage(std::move(document), Kind::svg, finding->size, std::nullopt,
                       finding->refusal);
}

std::optional<Rect> VectorImage::inkBounds() const {
    if (kind_ != Kind::svg || !document_->inWorker || !refusal_.empty()) {
        return inkBounds_;
    }
    std::call_once(document_->inkMeasured, [&] {
        const auto found = SVGWorkers::shared().measure(
            document_->bytes, document_->path, SVGWorkers::Extent::ink, document_->spent());
        if (const auto* measurement = std::get_if<SVGWorkers::Measured>(&found)) {
            document_->setSpent(measurement->took);
            if (measurement->ink) {
                document_->ink = flipped(*measurement->ink, size_);
            }
        }
    });
    return document_->ink;
}

std::string VectorImage::paint(cairo_t* context, const Rect& rect, Drawn* drawn) const {
    if (!refusal_.empty()) {
        return refusal_;
    }
    const Rect target = rect.standardized();
    const double scaleX = target.width() / size_.width;
    const double scaleY = target.height() / size_.height;
    // A degenerate matrix would put the caller's context into a lasting
    // error state.
    if (target.isEmpty() || !std::isfinite(target.minX()) || !std::isfinite(target.maxY()) ||
        !std::isfinite(scaleX) || !std::isfinite(scaleY) || scaleX == 0 || scaleY == 0) {
        return {};
    }
    std::string failure;
    cairo_save(context);
    // The files are drawn y-down from their top-left: flip locally so the
    // top lands at the rect's maxY.
    cairo_translate(context, target.minX(), target.maxY());
    cairo_scale(context, scaleX, -scaleY);
    if (kind_ != Kind::svg || !document_->inWorker) {
        cairo_rectangle(context, 0, 0, size_.width, size_.height);
        cairo_clip(context);
    }
    if (kind_ == Kind::svg && !document_->inWorker) {
        silenceGLibMessages();
        if (const auto handle = RsvgDocument::open(document_->bytes, document_->path)) {
            RsvgDocument::render(handle.get(), context, size_.width, size_.height);
        }
    } else if (kind_ == Kind::svg) {
        // The worker draws the pixels the clip leaves of the drawing, through
        // the context's whole transform, and they are painted 1:1 onto the
        // device: the same pixels as drawing here, whatever the scale or turn.
        // The worker clips to the drawing's box itself: a second clip here
        // would take half of a half-covered edge pixel again. What filters
        // spread into those pixels from beyond them the worker draws too, as
        // far as their reach says.
        cairo_matrix_t toDevice;
        cairo_get_matrix(context, &toDevice);
        double left = 0;
        double top = 0;
        double right = 0;
        double bottom = 0;
        cairo_save(context);
        cairo_rectangle(context, 0, 0, size_.width, size_.height);
        cairo_identity_matrix(context);
        cairo_clip(context);
        cairo_clip_extents(context, &left, &top, &right, &bottom);
        cairo_restore(context);
        const double x = std::floor(left);
        const double y = std::floor(top);
        const double width = std::ceil(right) - x;
        const double height = std::ceil(bottom) - y;
        if (width >= 1 && height >= 1 && width <= maximumRasterSide &&
            height <= maximumRasterSide) {
            const std::array<double, 6> matrix{toDevice.xx, toDevice.yx,     toDevice.xy,
                                               toDevice.yy, toDevice.x0 - x, toDevice.y0 - y};
            const int pixelWidth = static_cast<int>(width);
            const int pixelHeight = static_cast<int>(height);
            SVGWorkers::Pixels pixels;
            if (drawn != nullptr && drawn->pixels.data && drawn->matrix == matrix &&
                drawn->width == pixelWidth && drawn->height == pixelHeight) {
                pixels = drawn->pixels;
            } else {
                auto outcome = SVGWorkers::shared().draw(
                    document_->bytes, document_->path, size_, matrix, pixelWidth, pixelHeight,
                    document_->spent(), document_->reach, document_->filtered);
                if (auto* found = std::get_if<SVGWorkers::Pixels>(&outcome)) {
                    pixels = std::move(*found);
                    if (drawn != nullptr) {
                        *drawn = Drawn{matrix, pixelWidth, pixelHeight, pixels};
                    }
                } else if (const auto reason = std::get<SVGWorkers::Failure>(outcome);
                           reason != SVGWorkers::Failure::unreadable) {
                    failure = refusalOf(reason, document_->path);
                    // Refused at any size from now on: the next drawing
                    // would only spend the limit again.
                    if (document_->version && lasts(reason)) {
                        SVGFindings::shared().refuse(document_->path.string(), *document_->version,
                                                     failure);
                    }
                }
            }
            if (pixels.data) {
                cairo_surface_t* surface = surfaceOver(pixels);
                cairo_identity_matrix(context);
                cairo_set_source_surface(context, surface, x, y);
                cairo_pattern_set_filter(cairo_get_source(context), CAIRO_FILTER_NEAREST);
                cairo_paint(context);
                cairo_surface_destroy(surface);
            }
        }
    } else if (const auto page = openFirstPage(document_->bytes)) {
        poppler_page_render(page.get(), context);
    }
    cairo_restore(context);
    return failure;
}

void VectorImage::render(cairo_t* context, const Rect& rect) const {
    paint(context, rect, nullptr);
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
        const std::string failure = paint(context.get(), Rect(0, 0, width, height), nullptr);
        if (!failure.empty()) {
            throw KeltoError::invalid(failure);
        }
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
        throw KeltoError::invalid(refusal_);
    }
    std::string failure;
    Drawn drawn;
    drawWithCairo(canvas, [&](cairo_t* context) {
        if (failure.empty()) {
            failure = paint(context, rect, &drawn);
        }
    });
    if (!failure.empty()) {
        throw KeltoError::invalid(failure);
    }
}

}  // namespace kelto
