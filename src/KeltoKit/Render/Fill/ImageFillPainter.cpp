#include "KeltoKit/Render/Fill/ImageFillPainter.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <new>

#include "KeltoKit/Cache/ImageCache.hpp"
#include "KeltoKit/Cache/LRUCache.hpp"
#include "KeltoKit/Cache/VideoFrames.hpp"
#include "KeltoKit/Platform/Drawing/Blur.hpp"
#include "KeltoKit/Platform/Format.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Platform/Process/WorkBurst.hpp"
#include "KeltoKit/Platform/SVG/VectorImage.hpp"
#include "KeltoKit/Render/Fill/VectorPainter.hpp"

namespace kelto::ImageFillPainter {
namespace {

// While heavy work runs, room for the drawings and blurred pictures of an
// export's slides, drawn at four pixels a point; at rest, for those of the
// slide a warm editor or server draws next, most likely the last one again.
constexpr ByteBudget derivedBudget{.duringWork = std::int64_t{160} << 20,
                                   .atRest = std::int64_t{32} << 20};
// Vector pictures are rasterised this many pixels per point: sharp on the
// largest store canvases.
constexpr double vectorScale = 4;

// Rasterised vectors and blurred pictures, by key text.
struct DerivedImages {
    std::mutex lock;
    LRUCache<std::string, Image> images{std::numeric_limits<std::int64_t>::max(),
                                        derivedBudget.duringWork};

    std::optional<Image> find(const std::string& key) {
        const std::lock_guard guard(lock);
        return images.value(key);
    }

    void store(const std::string& key, const Image& image) {
        const std::lock_guard guard(lock);
        images.setCostLimit(derivedBudget);
        images.setValue(image, key, image.byteCost());
    }

    void rest() {
        const std::lock_guard guard(lock);
        images.setCostLimit(derivedBudget.atRest, LRUCache<std::string, Image>::LastItem::dropped);
    }

    std::int64_t keptBytes() {
        const std::lock_guard guard(lock);
        return images.totalCost();
    }
};

DerivedImages& derived() {
    // Never destroyed: an export still running as the program ends may end
    // its burst after the statics are gone.
    static DerivedImages* const instance = [] {
        DerivedImages* const made = std::make_unique<DerivedImages>().release();
        WorkBurst::atEnd([made] { made->rest(); });
        return made;
    }();
    return *instance;
}

bool isUsableSize(Size size) {
    return std::isfinite(size.width) && std::isfinite(size.height) && size.width > 0 &&
           size.height > 0;
}

// The nominal size of a vector picture; absent when it is not a drawing or
// has no usable size. Throws KeltoError::invalid with the refusal of a
// drawing that is refused from drawing. An SVG is measured once per version
// (SVGFindings), however many slides place it.
std::optional<Size> vectorSize(const std::string& path) {
    const auto vector = VectorImage::load(path);
    if (!vector) {
        return std::nullopt;
    }
    if (!vector->refusal().empty()) {
        throw KeltoError::invalid(vector->refusal());
    }
    if (!isUsableSize(vector->size())) {
        return std::nullopt;
    }
    return vector->size();
}

// A picture and the version of its file, read before the picture: a file
// that changes meanwhile then never has its new version stand for old pixels.
struct Picture {
    Image image;
    std::optional<FileStamp> version;
};

// At most `VectorImage::maximumRasterSide` pixels a side, so that a drawing
// that claims a huge size still paints instead of being refused. A drawing
// refused from drawing leaves its sentence in `refusal`.
std::optional<Image> rasterizeVector(const std::string& path, std::string& refusal) {
    const auto vector = VectorImage::load(path);
    if (!vector) {
        return std::nullopt;
    }
    if (!vector->refusal().empty()) {
        refusal = vector->refusal();
        return std::nullopt;
    }
    const Size size = vector->size();
    if (!isUsableSize(size)) {
        return std::nullopt;
    }
    const double longer = std::max(size.width, size.height);
    const double scale = std::min(vectorScale, VectorImage::maximumRasterSide / longer);
    return vector->rasterize(scale);
}

// Absent when the picture cannot be had; `refusal` then holds the sentence
// of a drawing refused from drawing, and stays empty for any other reason.
// A bitmap drawn over `drawn` device pixels may come reduced to no fewer
// (ImageCache); a drawing comes at its own scale.
std::optional<Picture> loadPicture(const std::string& path, std::string& refusal,
                                   std::optional<Size> drawn = std::nullopt) {
    const std::optional<FileStamp> version = fileVersion(path);
    if (!VectorImage::isVectorPath(path)) {
        try {
            ImageCache& cache = ImageCache::shared();
            return Picture{drawn ? cache.image(path, *drawn) : cache.image(path), version};
        } catch (const KeltoError&) {
            return std::nullopt;
        }
    }
    if (!version) {
        return std::nullopt;
    }
    const std::string key = "vector|" + path + "|" + version->text();
    if (auto image = derived().find(key)) {
        // Drawn before a drawing of it was refused at another size.
        if (refusal = VectorImage::keptRefusal(path); !refusal.empty()) {
            return std::nullopt;
        }
        return Picture{std::move(*image), version};
    }
    auto image = rasterizeVector(path, refusal);
    if (!image) {
        return std::nullopt;
    }
    derived().store(key, *image);
    return Picture{std::move(*image), version};
}

std::optional<Image> blurredPicture(const Picture& picture, const std::string& path,
                                    double amount) {
    std::optional<std::string> key;
    if (picture.version) {
        // By the picture's size too: a picture decoded reduced for a small
        // drawing blurs into a smaller image than the whole one.
        key = "blur|" + path + "|" + picture.version->text() + "|" + shortest(amount) + "|" +
              std::to_string(picture.image.width()) + "x" + std::to_string(picture.image.height());
        if (auto image = derived().find(*key)) {
            return image;
        }
    }
    const double sigma = blurRadius(picture.image.size(), amount) * softenSigmaPerRadius;
    std::optional<Image> image;
    try {
        image = blurred(picture.image, sigma, BlurEdges::clamped);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    if (key) {
        derived().store(*key, *image);
    }
    return image;
}

// The device pixels the whole bitmap of the fill covers where it is placed
// over `area`, from its stored size; absent when its header tells none (a
// recording's frame, a file that does not decode).
std::optional<Size> drawnPictureSize(const ImageFill& fill, const Canvas& canvas,
                                     const Rect& area) {
    if (RecordingMoment::parse(fill.path)) {
        return std::nullopt;
    }
    const std::optional<Size> stored = Images::pixelSize(fill.path);
    if (!stored) {
        return std::nullopt;
    }
    const Rect placed = fill.placement(*stored, area);
    return canvas.pixelSize(Size{placed.width(), placed.height()});
}

// Draws the picture with `draw` clipped to the area, over black bars when
// it is contained and under the fill's dim; false, with nothing dimmed,
// when `draw` draws nothing.
template <typename Draw>
bool framed(const ImageFill& fill, Canvas& canvas, const Rect& area, Draw draw) {
    const SavedCanvasState saved(canvas);
    canvas.clip(area);
    if (fill.fit == ImageFill::Fit::contain) {
        canvas.fill(area, Color{0, 0, 0, 1});
    }
    if (!draw()) {
        return false;
    }
    if (fill.dim > 0) {
        canvas.fill(area, Color{0, 0, 0, fill.dim});
    }
    return true;
}

}  // namespace

std::optional<FileStamp> fileVersion(const std::string& path) {
    if (const auto moment = RecordingMoment::parse(path)) {
        return Images::fileStamp(moment->file);
    }
    return Images::fileStamp(path);
}

std::optional<Image> load(const std::string& path) {
    std::string refusal;
    auto picture = loadPicture(path, refusal);
    if (!picture) {
        return std::nullopt;
    }
    return std::move(picture->image);
}

std::string unreadableSentence(const std::string& path) {
    return Images::unreadableSentence(path);
}

std::optional<Image> loadForWidth(const std::string& path, int width) {
    if (!VectorImage::isVectorPath(path)) {
        std::string refusal;
        auto picture = loadPicture(path, refusal, Size{static_cast<double>(width), 1});
        if (!picture) {
            return std::nullopt;
        }
        return std::move(picture->image);
    }
    const auto vector = VectorImage::load(path);
    if (!vector || !vector->refusal().empty() || !isUsableSize(vector->size()) || width < 1) {
        return std::nullopt;
    }
    const Size size = vector->size();
    const double longer = std::max(size.width, size.height);
    return vector->rasterize(std::min(width / size.width, VectorImage::maximumRasterSide / longer));
}

double blurRadius(Size pixelSize, double amount) {
    return amount * std::max(pixelSize.width, pixelSize.height) * blurRadiusPerLongerSide;
}

std::optional<Image> blurredImage(const std::string& path, double amount) {
    std::string refusal;
    const auto picture = loadPicture(path, refusal);
    if (!picture) {
        return std::nullopt;
    }
    return blurredPicture(*picture, path, amount);
}

void paint(const ImageFill& fill, Canvas& canvas, const Rect& rect) {
    const Rect area = rect.standardized();
    // Drawn at the size it shows at, only where it shows; a blurred one
    // needs the whole picture, whose edges the blur spreads inward.
    if (fill.blur <= 0 && VectorImage::isVectorPath(fill.path)) {
        const std::optional<Size> size = vectorSize(fill.path);
        const bool drawn = size && framed(fill, canvas, area, [&] {
            return VectorPainter::draw(fill.path, fill.placement(*size, area), canvas);
        });
        if (!drawn) {
            if (fileVersion(fill.path)) {
                throw KeltoError::invalid(unreadableSentence(fill.path));
            }
            canvas.fill(area, placeholderColor);
        }
        return;
    }
    std::string refusal;
    const auto picture = loadPicture(fill.path, refusal, drawnPictureSize(fill, canvas, area));
    // A grey box in place of a refused drawing would pass for a finished
    // slide: the slide fails instead, as an image element that shows it does.
    if (!refusal.empty()) {
        throw KeltoError::invalid(refusal);
    }
    if (!picture) {
        // Only a file that is not there stands in grey, as its finding says;
        // one that is there but gives no picture would pass for a design.
        if (fileVersion(fill.path)) {
            throw KeltoError::invalid(unreadableSentence(fill.path));
        }
        canvas.fill(area, placeholderColor);
        return;
    }
    Image image = picture->image;
    if (fill.blur > 0) {
        if (auto soft = blurredPicture(*picture, fill.path, fill.blur)) {
            image = std::move(*soft);
        }
    }
    framed(fill, canvas, area, [&] {
        canvas.drawImage(image, fill.placement(image.size(), area));
        return true;
    });
}

std::int64_t keptBytes() {
    return derived().keptBytes();
}

}  // namespace kelto::ImageFillPainter
