#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KeltoKit/Platform/Drawing/Geometry.hpp"
#include "KeltoKit/Platform/Drawing/Image.hpp"

// cairo's own declaration, so that this header does not pull cairo into the
// engine outside Platform/.
typedef struct _cairo cairo_t;

namespace kelto {

class Canvas;

// An SVG drawing or the first page of a PDF, kept as its file's bytes and
// drawn as vectors at any size. Copies share the bytes. librsvg handles and
// poppler documents are not thread-safe, so each drawing opens its own:
// a VectorImage may be used from any thread at the same time.
//
// An SVG file is measured and drawn by librsvg in a worker process
// (SVGWorkers), never in this one: librsvg ends the process it runs in on
// some documents, and takes minutes on others. A worker that ends or runs
// past its time limit refuses that one drawing. The SVG documents held in
// memory are the program's own symbols, drawn here.
class VectorImage {
public:
    enum class Kind { svg, pdf };

    // Files larger than this are not read.
    static constexpr std::uint64_t maximumFileSize = std::uint64_t{64} << 20;
    // `rasterize` refuses a longer side than this.
    static constexpr int maximumRasterSide = 16384;
    // An SVG that draws more elements than this, its references followed
    // and its text, paths and filters counted by their work (see
    // SVGComplexity), is refused: a few kilobytes of nested `use` elements,
    // a long text or a filter of a thousand noise octaves would otherwise
    // take minutes to draw. So is one that librsvg cannot draw without
    // ending the process.
    static constexpr std::uint64_t maximumDrawnElements = 100000;

    // Whether the path names a drawing by its extension, ".svg" or ".pdf" in
    // any ASCII case (never by the locale's case rules): such files are drawn
    // as vectors, any other picture as a bitmap.
    static bool isVectorPath(const std::filesystem::path& path);

    // The file as a PDF when its name ends in ".pdf" (any ASCII case) and it
    // starts with "%PDF-", else as an SVG. Absent when nothing is at the
    // path, it is not a regular file, it is larger than `maximumFileSize`,
    // or it does not open or has no size. References of an SVG resolve
    // beside the file, as librsvg allows. An SVG refused before it is drawn
    // (too complex, or the worker stopped or ran out of time on reading it)
    // is a refused image (see `refusal`). An SVG file is counted and
    // measured once per version of it and of the files it draws, and one
    // refused, also while it was drawn, stays refused at once until one of
    // them changes (see SVGFindings).
    static std::optional<VectorImage> load(const std::filesystem::path& path);

    // What `load` gives of the drawing at `path`: its kind, size and
    // refusal. An SVG whose version is measured already is not read again,
    // so that whoever asks for a size or a refusal each time sees the one
    // kept finding, also a refusal met while it was drawn.
    struct Measured {
        Kind kind;
        Size size;
        std::string refusal;
    };
    static std::optional<Measured> measured(const std::filesystem::path& path);
    // The refusal kept for the current version of the SVG at `path`, as
    // `refusal` gives it; empty when none is kept. Reads and measures
    // nothing: for pixels drawn before, which a refusal met since, at
    // another size, takes back.
    static std::string keptRefusal(const std::filesystem::path& path);
    // For tests only: `load` without the count of SVGComplexity in front, so
    // that a test can hand the worker what the count would refuse.
    static std::optional<VectorImage> loadUncounted(const std::filesystem::path& path);
    // An SVG document held in memory, such as one built into the program; it
    // has no folder, so its relative references resolve to nothing. Absent
    // when it does not parse or has no size.
    static std::optional<VectorImage> svg(std::vector<std::uint8_t> bytes);

    Kind kind() const { return kind_; }

    // The nominal size in points. An SVG's width and height in absolute units
    // convert at 72 per inch, unitless values count as points, and without an
    // absolute width and height the viewBox gives the size. A PDF's is its
    // first page's crop box.
    Size size() const { return size_; }

    // Where an SVG puts ink, in points of `size` with the origin at the
    // bottom-left; absent for a PDF, an SVG that draws nothing and one too
    // complex to draw. An SVG file's is found by its worker when first
    // asked for, within the picture's limits, as it walks all that the
    // drawing draws; absent also when that fails.
    std::optional<Rect> inkBounds() const;

    // Why the SVG is never drawn, as a whole sentence naming the file (its
    // path through `echoed`): "The SVG <path> is too complex to draw: …"
    // (see `maximumDrawnElements`), "The SVG <path> could not be drawn: the
    // drawing library stopped on it." or "…: it took longer than 10 s to
    // draw."; empty when it can be drawn. A refused SVG keeps its size when
    // it is known, else its size is 0 × 0.
    const std::string& refusal() const { return refusal_; }
    bool isTooComplex() const { return !refusal_.empty(); }

    // The other files an SVG draws, as its references name them inside its
    // folder, whether they exist or not: its picture changes when they do.
    // Empty for a PDF.
    const std::vector<std::filesystem::path>& files() const;

    // The image at `scale` pixels per point, each side rounded and at least
    // 1, transparent where nothing is drawn. Absent when the scale is not
    // positive and finite, a side would pass `maximumRasterSide`, the
    // drawing is refused, or the drawing fails. Throws KeltoError::invalid
    // with the sentence of `refusal` when the worker stops or runs out of
    // time while drawing it.
    std::optional<Image> rasterize(double scale) const;

    // Draws the image upright into `rect` of the canvas, stretched to fill
    // it, as one drawing operation under the canvas's alpha, blend and shadow.
    // Throws KeltoError::invalid with the sentence of `refusal` when the
    // drawing is refused, or when the worker stops or runs out of time while
    // drawing it.
    void draw(Canvas& canvas, const Rect& rect) const;

    // For Platform/ only: draws the image upright into `rect` of a context
    // whose user space is y-up, stretched to fill it. The context's state is
    // unchanged afterwards; an empty or non-finite rect, or a refused
    // drawing, draws nothing.
    void render(cairo_t* context, const Rect& rect) const;

private:
    struct Document;
    struct Drawn;

    static std::optional<VectorImage> loaded(const std::filesystem::path& path, bool counted);
    static std::optional<VectorImage> openedSVG(std::shared_ptr<Document> document, bool counted);

    // Draws as `render` does; the refusal's sentence when the worker stopped
    // or ran out of time, else empty. `drawn` keeps the worker's last pixels
    // for a second pass through the same device transform.
    std::string paint(cairo_t* context, const Rect& rect, Drawn* drawn) const;

    VectorImage(std::shared_ptr<const Document> document, Kind kind, Size size,
                std::optional<Rect> inkBounds, std::string refusal = {})
        : document_(std::move(document)),
          kind_(kind),
          size_(size),
          inkBounds_(inkBounds),
          refusal_(std::move(refusal)) {}

    std::shared_ptr<const Document> document_;
    Kind kind_;
    Size size_;
    std::optional<Rect> inkBounds_;
    // Why the drawing is never drawn, as a sentence; empty when it draws.
    std::string refusal_;
};

}  // namespace kelto
