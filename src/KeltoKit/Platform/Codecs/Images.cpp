/*
 * Loads, measures, encodes, shrinks and compares images, leaving the work on each file format to
 * its codec. Reading goes from a path to an opened file, to the format its bytes announce, to that
 * format's pair of functions in a Codec; header stops at the size, while loadReduced decodes. When
 * loading fails on a file that is there, the path is examined again to find the most helpful
 * sentence for the error. No state is kept between calls, so each one sees the file as it is at
 * that moment.
 */
#include "KeltoKit/Platform/Codecs/Images.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <variant>

#include "KeltoKit/Platform/Codecs/DecodedImage.hpp"
#include "KeltoKit/Platform/Codecs/HEIFCodec.hpp"
#include "KeltoKit/Platform/Codecs/ImageFormat.hpp"
#include "KeltoKit/Platform/Codecs/JPEGCodec.hpp"
#include "KeltoKit/Platform/Codecs/PNGCodec.hpp"
#include "KeltoKit/Platform/Codecs/PNGWriter.hpp"
#include "KeltoKit/Platform/Codecs/TIFFCodec.hpp"
#include "KeltoKit/Platform/Codecs/WebPCodec.hpp"
#include "KeltoKit/Platform/Drawing/CairoSurface.hpp"
#include "KeltoKit/Platform/Files/AtomicFile.hpp"
#include "KeltoKit/Platform/Files/FileSystem.hpp"
#include "KeltoKit/Platform/Files/RegularFile.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Platform/Text/EchoedText.hpp"

namespace kelto {

// The separators keep neighbouring numbers apart: without them 1 and 23 would read the same as 12
// and 3.
std::string FileStamp::text() const {
    return std::to_string(modificationTime) + ":" + std::to_string(changeTime) + ":" +
           std::to_string(size) + ":" + std::to_string(inode) + ":" + std::to_string(device);
}

}  // namespace kelto

namespace kelto::Images {
namespace {

// Plain function pointers, so the lambdas codecFor puts here must capture nothing.
struct Codec {
    std::optional<ImageHeader> (*readHeader)(const RegularFile&);
    std::optional<codecs::DecodedImage> (*decode)(const RegularFile&, int reduction);
};

// The HEIF and TIFF decoders take no reduction, so theirs is dropped and the image is decoded as
// if none had been asked for. A caller of loadReduced must therefore take the size from the image
// it gets, not from reducedSize.
Codec codecFor(codecs::ImageFormat format) {
    switch (format) {
        case codecs::ImageFormat::png:
            return {codecs::readPNGHeader, codecs::decodePNG};
        case codecs::ImageFormat::jpeg:
            return {codecs::readJPEGHeader, codecs::decodeJPEG};
        case codecs::ImageFormat::heif:
            return {codecs::readHEIFHeader,
                    [](const RegularFile& file, int) { return codecs::decodeHEIF(file); }};
        case codecs::ImageFormat::tiff:
            return {codecs::readTIFFHeader,
                    [](const RegularFile& file, int) { return codecs::decodeTIFF(file); }};
        case codecs::ImageFormat::webp:
            return {codecs::readWebPHeader, codecs::decodeWebP};
    }
    return {};
}

// Said instead of "not readable" where the header is whole and only the
// size is past what is decoded, so that the user knows to scale it down.
std::optional<std::string> tooLarge(const std::filesystem::path& path,
                                    const std::optional<ImageHeader>& stored) {
    // Tested before the casts below, since converting a NaN or an infinity to an integer is
    // undefined.
    if (!stored || !std::isfinite(stored->size.width) || !std::isfinite(stored->size.height)) {
        return std::nullopt;
    }
    const auto width = static_cast<std::int64_t>(stored->size.width);
    const auto height = static_cast<std::int64_t>(stored->size.height);
    if (width < 1 || height < 1 || codecs::isDecodableSize(width, height)) {
        return std::nullopt;
    }
    return "The image " + echoed(path.string()) + " is " + std::to_string(width) + " × " +
           std::to_string(height) + " pixels, larger than Kelto can open (at most " +
           std::to_string(largestCanvasSide) + " pixels a side and " +
           std::to_string(codecs::maximumPixelCount) + " pixels in all): scale it down.";
}

// A GIF is well formed more often than not: calling it damaged would send
// the user looking for a fault that is not there.
bool isGIF(const std::filesystem::path& path) {
    // The file is opened anew because only the path reaches this point, and sniffImageFormat has
    // no value for a GIF to report.
    const auto opened = RegularFile::open(path);
    const auto* file = std::get_if<RegularFile>(&opened);
    std::array<std::uint8_t, 6> signature{};
    if (file == nullptr || file->read(0, signature) != signature.size()) {
        return false;
    }
    return std::memcmp(signature.data(), "GIF87a", 6) == 0 ||
           std::memcmp(signature.data(), "GIF89a", 6) == 0;
}

KeltoError notReadable(const std::filesystem::path& path) {
    return KeltoError::invalid(unreadableSentence(path));
}

KeltoError encodingFailed() {
    return KeltoError::io("Image encoding failed.");
}

// A side scaled by `factor` (at most 1), rounded half away from zero and at
// least 1. Never above the original side, so it always fits an int.
int scaledSide(int side, double factor) {
    return std::max(1, static_cast<int>(std::max(0.0, std::round(side * factor))));
}

// Times too far out to fit are held at the nearest limit instead of overflowing. The comparison
// includes equality because 9223372036 whole seconds still fit but could overflow once the
// nanoseconds are added.
std::int64_t nanosecondsSince1970(const timespec& time) {
    constexpr std::int64_t perSecond = 1'000'000'000;
    constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t smallest = std::numeric_limits<std::int64_t>::min();
    if (time.tv_sec >= largest / perSecond) {
        return largest;
    }
    if (time.tv_sec <= smallest / perSecond) {
        return smallest;
    }
    return static_cast<std::int64_t>(time.tv_sec) * perSecond + time.tv_nsec;
}

}  // namespace

Image load(const std::filesystem::path& path, bool /*decode*/) {
    return loadReduced(path, 1);
}

// The last listed reduction whose result still covers the drawn size on both sides wins, so the
// order of the list matters. For 4000 × 3000 drawn at 900 × 700, a reduction of 4 gives 1000 × 750
// and will do, while 8 gives 500 × 375 and will not. A drawn size that is empty or not finite gets
// 1, the full image.
int reductionFor(Size stored, Size drawn) {
    if (!(std::isfinite(drawn.width) && std::isfinite(drawn.height) && drawn.width > 0 &&
          drawn.height > 0)) {
        return 1;
    }
    int chosen = 1;
    for (const int reduction : reductions) {
        const Size reduced = reducedSize(stored, reduction);
        if (reduced.width >= drawn.width && reduced.height >= drawn.height) {
            chosen = reduction;
        }
    }
    return chosen;
}

// Partial pixels round up, so 1001 reduced by 8 is 126 and a side above zero never becomes zero. A
// reduction below 1 counts as 1, which also keeps zero out of the division.
Size reducedSize(Size stored, int reduction) {
    const double by = std::max(reduction, 1);
    return {std::ceil(stored.width / by), std::ceil(stored.height / by)};
}

// A missing file throws notFound; any other failure to open, recognise or decode it throws the
// sentence notReadable picks.
Image loadReduced(const std::filesystem::path& path, int reduction) {
    auto opened = RegularFile::open(path);
    if (const auto* failure = std::get_if<RegularFile::OpenFailure>(&opened)) {
        if (*failure == RegularFile::OpenFailure::missing) {
            throw KeltoError::notFound("Image not found: " + path.string());
        }
        throw notReadable(path);
    }
    const RegularFile& file = std::get<RegularFile>(opened);
    const auto format = codecs::sniffImageFormat(file);
    if (!format) {
        throw notReadable(path);
    }
    // A reduction that is not in the list falls back to full size instead of reaching a codec.
    const bool known =
        std::find(std::begin(reductions), std::end(reductions), reduction) != std::end(reductions);
    const Codec codec = codecFor(*format);
    auto decoded = codec.decode(file, known ? reduction : 1);
    if (!decoded) {
        throw notReadable(path);
    }
    return codecs::finishDecoding(std::move(*decoded));
}

// Absent alike for a file that cannot be opened, a format not recognised and a header the codec
// rejects. Callers that need to tell these apart have to look further, as unreadableSentence does.
std::optional<ImageHeader> header(const std::filesystem::path& path) {
    const auto opened = RegularFile::open(path);
    const auto* file = std::get_if<RegularFile>(&opened);
    if (file == nullptr) {
        return std::nullopt;
    }
    const auto format = codecs::sniffImageFormat(*file);
    if (!format) {
        return std::nullopt;
    }
    return codecFor(*format).readHeader(*file);
}

std::optional<std::string> tooLargeSentence(const std::filesystem::path& path) {
    return tooLarge(path, header(path));
}

// The most specific reason comes first: too large, then a GIF, then the general sentence. Each
// check opens the file again, so this belongs on the failure path.
std::string unreadableSentence(const std::filesystem::path& path) {
    if (auto sentence = tooLargeSentence(path)) {
        return std::move(*sentence);
    }
    if (isGIF(path)) {
        return "The image " + echoed(path.string()) +
               " is a GIF, which Kelto does not read: save it as a PNG.";
    }
    return "Not a readable image: " + echoed(path.string());
}

std::optional<Size> pixelSize(const std::filesystem::path& path) {
    const auto read = header(path);
    if (!read) {
        return std::nullopt;
    }
    return read->size;
}

// As a double, a present-day time in seconds is only exact to about a quarter of a microsecond;
// fileStamp keeps whole nanoseconds for telling changes apart.
std::optional<double> modificationTime(const std::filesystem::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return static_cast<double>(status.st_mtim.tv_sec) +
           static_cast<double>(status.st_mtim.tv_nsec) / 1e9;
}

// Several fields are kept because one alone can miss a change: a program can set the modification
// time back, but doing so updates the change time, and a file renamed into place brings its own
// inode. stat follows symbolic links, so the stamp is that of the target.
std::optional<FileStamp> fileStamp(const std::filesystem::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return FileStamp{.modificationTime = nanosecondsSince1970(status.st_mtim),
                     .changeTime = nanosecondsSince1970(status.st_ctim),
                     .size = static_cast<std::int64_t>(status.st_size),
                     .inode = static_cast<std::uint64_t>(status.st_ino),
                     .device = static_cast<std::uint64_t>(status.st_dev)};
}

std::vector<std::uint8_t> encode(const Image& image, const ImageType& type, double quality) {
    if (type == ImageType::png()) {
        auto bytes = codecs::encodePNG(image);
        if (!bytes) {
            throw encodingFailed();
        }
        return std::move(*bytes);
    }
    if (type == ImageType::jpeg()) {
        // clamp would let a NaN through to the integer cast, so it is refused here; infinities are
        // refused too, not clamped. Finite values outside 0 to 1 are clamped, and 0.9 becomes 90.
        if (!std::isfinite(quality)) {
            throw encodingFailed();
        }
        const int percent = static_cast<int>(std::round(std::clamp(quality, 0.0, 1.0) * 100));
        auto bytes = codecs::encodeJPEG(image, percent);
        if (!bytes) {
            throw encodingFailed();
        }
        return std::move(*bytes);
    }
    throw KeltoError::io("Could not create a " + type.identifier + " encoder.");
}

void write(const Image& image, const std::filesystem::path& path, const ImageType& type) {
    if (path.has_parent_path()) {
        FileSystem::createFolders(path.parent_path(), 0777);
    }
    // Encoding finishes before the target is touched, so an encoder that throws leaves an existing
    // file as it was, though the folders may already have been made. The 0.9 matters only for
    // JPEG.
    const std::vector<std::uint8_t> bytes = encode(image, type, 0.9);
    AtomicFile::write(path,
                      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Never enlarges: an image already within the limit is returned as it is. Otherwise both sides
// share one factor, so 4000 × 3000 with a limit of 1000 becomes 1000 × 750. A limit of zero or
// less gives a single pixel.
Image downscale(const Image& image, int maxDimension) {
    const int longer = std::max(image.width(), image.height());
    if (maxDimension >= longer) {
        return image;
    }
    const double factor = static_cast<double>(maxDimension) / longer;
    const int width = scaledSide(image.width(), factor);
    const int height = scaledSide(image.height(), factor);
    // Through the canvas, whose drawing averages a shrink of any size where
    // cairo's filter alone would sample it past 16×, and which keeps a
    // transparent picture's ground transparent.
    Canvas canvas(width, height, image.isOpaque() ? CanvasKind::opaque : CanvasKind::transparent);
    canvas.drawImage(image, Rect(0, 0, width, height));
    return std::move(canvas).finish();
}

// The share of pixels that visibly differ, from 0 to 1; images of different sizes count as wholly
// different. How far a pixel differs does not matter once it passes the threshold: channel
// differences of 2, 2 and 2 are ignored, 3, 2 and 2 count as one pixel. Alpha is not compared.
double pixelDifference(const Image& a, const Image& b) {
    // Differences up to this sum of the three channels are noise of
    // compositing and filtering, not a visible change.
    constexpr int visibleSum = 6;
    if (a.width() != b.width() || a.height() != b.height()) {
        return 1.0;
    }
    std::int64_t differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const RGBA8 p = a.pixel(x, y);
            const RGBA8 q = b.pixel(x, y);
            const int sum = std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b);
            differing += sum > visibleSum ? 1 : 0;
        }
    }
    return static_cast<double>(differing) /
           (static_cast<double>(a.width()) * static_cast<double>(a.height()));
}

bool hasAlpha(const Image& image) {
    return image.hasAlpha();
}

Canvas opaqueContext(int width, int height) {
    return Canvas(width, height, CanvasKind::opaque);
}

Canvas transparentContext(int width, int height) {
    return Canvas(width, height, CanvasKind::transparent);
}

}  // namespace kelto::Images
