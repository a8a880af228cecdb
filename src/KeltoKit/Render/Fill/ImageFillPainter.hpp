#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "KeltoKit/Model/Fill.hpp"
#include "KeltoKit/Platform/Drawing/Canvas.hpp"
#include "KeltoKit/Platform/Drawing/Geometry.hpp"
#include "KeltoKit/Platform/Drawing/Image.hpp"
#include "KeltoKit/Platform/Codecs/Images.hpp"

// Paints image fills, and is the one loader of their pictures, so that the
// image sampler reads the same pixels that are painted. Rasterised vectors
// and blurred pictures are costly to make; they are kept in a cache of their
// own, by file version (and blur amount). Every operation may run on any
// thread at the same time. A picture that cannot be had is absent; only
// `paint` throws, for a file that is there but cannot be read and for a
// drawing that is refused from drawing (see VectorImage::refusal).
namespace kelto::ImageFillPainter {

// A picture is blurred by this fraction of its longer side, times the
// fill's `blur`: at 1, by 3% of the longer side.
inline constexpr double blurRadiusPerLongerSide = 0.03;

// What a fill's picture is painted in its place when it cannot be had.
inline constexpr Color placeholderColor{0.5, 0.5, 0.52, 1};

// The version of the file behind a fill path (resolved against the package
// folder): for a moment of a recording ("demo.mov@t=2.5"), the recording's.
// Absent when the file's attributes cannot be read.
std::optional<FileStamp> fileVersion(const std::string& path);

// The picture of a fill path: an SVG or PDF (by the extension, in any case)
// rasterised at 4 pixels per point, or fewer when its longer side would
// pass 16384 pixels; any other path through ImageCache::shared(), so a
// recording or a moment of one gives its frame. Absent when the file is
// missing or cannot be read, decoded, played or rasterised, or is refused
// from drawing.
std::optional<Image> load(const std::string& path);

// The picture of a fill path for a view `width` pixels wide, such as a
// thumbnail: an SVG or PDF drawn that wide (or fewer pixels, when its longer
// side would pass 16384), any other picture as `load` gives it, or reduced
// while it decodes to no fewer than `width` pixels wide. Absent as `load`
// is.
std::optional<Image> loadForWidth(const std::string& path, int width);

// The radius, in pixels, by which a picture of `pixelSize` is blurred for a
// fill's `blur` amount.
double blurRadius(Size pixelSize, double amount);

// The fill path's picture blurred by `amount`, as `paint` draws it, with its
// edges kept; made once per file version and amount. Absent when the picture
// cannot be had or blurred.
std::optional<Image> blurredImage(const std::string& path, double amount);

// The sentence naming a picture file that is there but gives no picture,
// the one the loader throws: Images::unreadableSentence.
std::string unreadableSentence(const std::string& path);

// Paints the fill into `rect` of the canvas: the picture (blurred first when
// `blur` > 0) scaled to cover the rect or to fit inside it over black bars,
// centred and clipped to the rect, then darkened by `dim`. An SVG or PDF
// that is not blurred is drawn through VectorPainter, only as far as it
// shows and at the size it shows at. A file that is not there paints the
// rect in `placeholderColor`, without dim. Throws KeltoError::invalid,
// before painting anything, with the drawing's refusal when the picture is
// an SVG that is refused from drawing, and with `unreadableSentence` when
// the file is there but gives no picture. A bitmap drawn far smaller than
// it is comes decoded reduced to no fewer pixels than it covers
// (ImageCache).
void paint(const ImageFill& fill, Canvas& canvas, const Rect& rect);

// The bytes of the drawings and blurred pictures kept now.
std::int64_t keptBytes();

}  // namespace kelto::ImageFillPainter
