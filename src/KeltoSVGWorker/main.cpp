// kelto-svg-worker: draws the SVG files of packages for kelto and
// kelto-editor, one request after another on its standard input and output.
// librsvg ends the process on some documents (a panic, a stack overflow) and
// takes minutes on others; in a process of its own, under a limit of memory
// and time, such a document costs one picture instead of the program.

#include <cairo.h>
#include <glib.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KeltoKit/Platform/SVG/RsvgDocument.hpp"
#include "KeltoKit/Platform/SVG/SVGOpacityFolding.hpp"
#include "KeltoKit/Platform/SVG/SVGWorkerProtocol.hpp"

namespace {

using namespace kelto;
using SVGWorkerProtocol::Reply;
using SVGWorkerProtocol::Request;
using SVGWorkerProtocol::Status;
using SVGWorkerProtocol::Task;

bool readExactly(void* data, std::size_t size) {
    auto* bytes = static_cast<std::uint8_t*>(data);
    while (size > 0) {
        const ssize_t got = read(STDIN_FILENO, bytes, size);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

bool writeExactly(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        const ssize_t put = write(STDOUT_FILENO, bytes, size);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return false;
        }
        bytes += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

bool parseNumber(std::string_view text, std::uint64_t& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

void discardMessage(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

struct SurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextDeleter {
    void operator()(cairo_t* context) const { cairo_destroy(context); }
};

bool measure(const Request& request, const std::vector<std::uint8_t>& document,
             const std::string& path) {
    Reply reply;
    const RsvgDocument::Handle handle = RsvgDocument::open(document, path);
    const auto size = handle ? RsvgDocument::size(handle.get()) : std::nullopt;
    if (!size) {
        reply.status = Status::unreadable;
        return writeExactly(&reply, sizeof reply);
    }
    reply.width = size->width;
    reply.height = size->height;
    if (request.task != Task::ink) {
        return writeExactly(&reply, sizeof reply);
    }
    if (const auto ink = RsvgDocument::inkBounds(handle.get(), size->width, size->height)) {
        reply.hasInk = 1;
        reply.inkX = ink->x;
        reply.inkY = ink->y;
        reply.inkWidth = ink->width;
        reply.inkHeight = ink->height;
    }
    return writeExactly(&reply, sizeof reply);
}

// Device pixels that filter effects working on pixels reach beyond the
// units they are given in: a convolution kernel (20 × 20 at most, larger
// ones are refused), the normals of lighting, and the rounding of a blur
// into boxes.
constexpr double filterPixels = 24;

// The part of the viewport that the pixels show, in its own units, a pixel
// wider on each side so that the part's edge never crosses a pixel, and
// wider by what filters spread into it (`reach`, and `filterPixels` for a
// document with filters), its edges a whole number of pixels from the
// viewport's origin; absent when the matrix turns or the part is all of the
// viewport.
std::optional<RsvgDocument::Box> shownPart(const Request& request, bool filtered) {
    const double* matrix = request.matrix;
    if (matrix[1] != 0 || matrix[2] != 0 || matrix[0] == 0 || matrix[3] == 0) {
        return std::nullopt;
    }
    const double reach = std::max(0.0, request.reach);
    const auto across = [&](double scale, double offset, int pixels, double length) {
        const double margin = 1 + (filtered ? filterPixels : 0) + reach * std::fabs(scale);
        const double a = (-margin - offset) / scale;
        const double b = (pixels + margin - offset) / scale;
        // Whole pixels from the viewport's origin: librsvg lays its layers
        // from the outermost viewport's corner, and one that started between
        // pixels would be resampled onto them as it is painted, softening
        // every edge in it.
        const double pixel = 1 / std::fabs(scale);
        return std::pair{std::max(0.0, std::floor(std::min(a, b) / pixel) * pixel),
                         std::min(length, std::ceil(std::max(a, b) / pixel) * pixel)};
    };
    const auto [left, right] =
        across(matrix[0], matrix[4], request.pixelWidth, request.viewportWidth);
    const auto [top, bottom] =
        across(matrix[3], matrix[5], request.pixelHeight, request.viewportHeight);
    if (!(right > left && bottom > top) ||
        (left == 0 && top == 0 && right == request.viewportWidth &&
         bottom == request.viewportHeight)) {
        return std::nullopt;
    }
    return RsvgDocument::Box{left, top, right - left, bottom - top};
}

bool draw(const Request& request, const std::vector<std::uint8_t>& given, const std::string& path) {
    Reply reply;
    const auto folded = SVGOpacityFolding::inPaint(given);
    const std::vector<std::uint8_t>& document = folded ? *folded : given;
    RsvgDocument::Box viewport{0, 0, request.viewportWidth, request.viewportHeight};
    RsvgDocument::Handle handle;
    // Drawn in part only where the engine's reading found that every
    // construct of the document draws the same there, and how far its
    // filters reach from beyond it: without that, the layers cover the whole
    // viewport, which is exact.
    const auto part = request.reach >= 0 ? shownPart(request, request.filtered != 0) : std::nullopt;
    if (part) {
        if (const auto nested = RsvgDocument::nestedIn(document, *part, request.viewportWidth,
                                                       request.viewportHeight)) {
            handle = RsvgDocument::open(*nested, path);
            viewport = *part;
        }
    }
    if (!handle) {
        viewport = RsvgDocument::Box{0, 0, request.viewportWidth, request.viewportHeight};
        handle = RsvgDocument::open(document, path);
    }
    if (!handle) {
        reply.status = Status::unreadable;
        return writeExactly(&reply, sizeof reply);
    }
    const std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, request.pixelWidth, request.pixelHeight));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS ||
        cairo_image_surface_get_stride(surface.get()) != 4 * request.pixelWidth) {
        reply.status = Status::outOfMemory;
        return writeExactly(&reply, sizeof reply);
    }
    {
        const std::unique_ptr<cairo_t, ContextDeleter> context(cairo_create(surface.get()));
        cairo_matrix_t matrix;
        cairo_matrix_init(&matrix, request.matrix[0], request.matrix[1], request.matrix[2],
                          request.matrix[3], request.matrix[4], request.matrix[5]);
        cairo_set_matrix(context.get(), &matrix);
        cairo_rectangle(context.get(), 0, 0, request.viewportWidth, request.viewportHeight);
        cairo_clip(context.get());
        RsvgDocument::render(handle.get(), context.get(), viewport);
        if (cairo_status(context.get()) == CAIRO_STATUS_NO_MEMORY) {
            reply.status = Status::outOfMemory;
            return writeExactly(&reply, sizeof reply);
        }
    }
    cairo_surface_flush(surface.get());
    reply.partX = viewport.x;
    reply.partY = viewport.y;
    reply.partWidth = viewport.width;
    reply.partHeight = viewport.height;
    reply.pixelBytes = std::uint64_t(request.pixelWidth) * 4 * std::uint64_t(request.pixelHeight);
    return writeExactly(&reply, sizeof reply) &&
           writeExactly(cairo_image_surface_get_data(surface.get()), reply.pixelBytes);
}

}  // namespace

int main(int argc, char** argv) {
    std::uint64_t addressSpace = 0;
    std::uint64_t seconds = 0;
    if (argc != 4 || std::string_view(argv[1]) != "--serve" ||
        !parseNumber(argv[2], addressSpace) || !parseNumber(argv[3], seconds) || seconds == 0) {
        std::fputs(
            "kelto-svg-worker draws SVG files for kelto and kelto-editor, which start it; "
            "it is not run by hand.\n",
            stderr);
        return 64;
    }
    // Whatever the starting program left open without close-on-exec.
    close_range(3, ~0U, 0);
    // A crash is expected here and tells nothing a core file would.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    // Each malloc arena reserves 64 MB of address space for nothing.
    mallopt(M_ARENA_MAX, 2);
    // librsvg makes a layer the size of the drawing for each element with
    // an opacity, a mask or a filter, and frees it at once: memory mapped
    // for each and given back after it would be faulted in and cleared by
    // the system a page at a time, hundreds of times for one drawing, which
    // took most of its time. Kept instead until the request is answered.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
#ifndef __SANITIZE_ADDRESS__
    const rlimit memory{addressSpace, addressSpace};
    setrlimit(RLIMIT_AS, &memory);
#else
    // AddressSanitizer has already reserved terabytes of shadow address
    // space: under any limit the next allocation would fail. The time limit
    // still holds in such a build.
    (void)addressSpace;
#endif
    g_log_set_default_handler(discardMessage, nullptr);

    for (;;) {
        Request request;
        if (!readExactly(&request, sizeof request)) {
            return 0;
        }
        if (request.magic != SVGWorkerProtocol::magic ||
            request.pathBytes > SVGWorkerProtocol::maximumPathBytes ||
            request.documentBytes > (std::uint64_t{1} << 32) || request.pixelWidth < 0 ||
            request.pixelHeight < 0) {
            return 65;
        }
        std::string path(request.pathBytes, '\0');
        std::vector<std::uint8_t> document(request.documentBytes);
        if (!readExactly(path.data(), path.size()) ||
            !readExactly(document.data(), document.size())) {
            return 0;
        }
        // Ends a drawing that outlives the engine's limit on the clock
        // (given as `seconds`), should the engine be gone before it ends
        // this process.
        alarm(static_cast<unsigned>(seconds) + 5);
        const bool answered = request.task == Task::draw ? draw(request, document, path)
                                                         : measure(request, document, path);
        alarm(0);
        malloc_trim(0);
        if (!answered) {
            return 0;
        }
    }
}
