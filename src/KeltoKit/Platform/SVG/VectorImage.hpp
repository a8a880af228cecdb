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

    // The file as a PDF when it says "%PDF-" near its start, else as an SVG.
    // Absent when nothing is at the path, it is not a regular file, it is
    // larger than `maximumFileSize`, or it does not open or has no size.
    // References of an SVG resolve beside the file, as librsvg allows.
    static std::optional<VectorImage> load(const std::filesystem::path& path);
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
    // complex to draw.
    std::optional<Rect> inkBounds() const { return inkBounds_; }

    // Why the SVG is never drawn, as the complete sentence that names its
    // file (shown through `echoed`) and says why: "The SVG <path> is too
    // complex to draw: …" (see `maximumDrawnElements`). Empty when it can be
    // drawn. A refused drawing keeps its size when that is known, else
    // {0, 0}.
    const std::string& refusal() const { return refusal_; }

    // Whether the SVG is refused (see `refusal`).
    bool isTooComplex() const { return !refusal_.empty(); }

    // The other files an SVG draws, as its references name them inside its
    // folder, whether they exist or not: its picture changes when they do.
    // Empty for a PDF.
    const std::vector<std::filesystem::path>& files() const;

    // The image at `scale` pixels per point, each side rounded and at least
    // 1, transparent where nothing is drawn. Absent when the scale is not
    // positive and finite, a side would pass `maximumRasterSide`, the
    // drawing is too complex, or the drawing fails.
    std::optional<Image> rasterize(double scale) const;

    // Draws the image upright into `rect` of the canvas, stretched to fill
    // it, as one drawing operation under the canvas's alpha, blend and shadow.
    // Throws KeltoError::invalid with `refusal` when the drawing is refused.
    void draw(Canvas& canvas, const Rect& rect) const;

    // For Platform/ only: draws the image upright into `rect` of a context
    // whose user space is y-up, stretched to fill it. The context's state is
    // unchanged afterwards; an empty or non-finite rect, or a drawing too
    // complex to draw, draws nothing.
    void render(cairo_t* context, const Rect& rect) const;

private:
    struct Document;

    static std::optional<VectorImage> openedSVG(std::shared_ptr<Document> document);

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
    // Why the drawing is never drawn; empty when it draws.
    std::string refusal_;
};

}  // namespace kelto
