#pragma once

#include <QPalette>
#include <QRectF>
#include <functional>
#include <memory>

#include "KeltoApp/Canvas/SlideImagePainter.hpp"
#include "KeltoApp/Canvas/SlideImageSource.hpp"

class QPainter;

namespace kelto::app {

// One slide picture inside a view that paints many of them (the overview's
// tiles, the looks' thumbnails): a source and its painter, kept together so
// that a key change shows the best picture at once and an arrival fades in.
// `repaint` is asked for whenever what the picture shows changes.
class SlidePicture {
public:
    SlidePicture(ModelBridge& bridge, Runtime& runtime, RenderService& service, ImageMemory& memory,
                 std::function<void()> repaint);
    ~SlidePicture();
    SlidePicture(const SlidePicture&) = delete;
    SlidePicture& operator=(const SlidePicture&) = delete;

    // A request like the one held (the same slide, target, look, fill and
    // scale) changes nothing; the source follows the model by itself.
    void setRequest(SlideImageRequest request);
    SlideImageSource& source() { return *source_; }
    const SlideImagePainter& painter() const { return *painter_; }

    // The picture fitted into `frame`.
    void paint(QPainter& painter, const QRectF& frame, const QPalette& palette) const;

private:
    std::function<void()> repaint_;
    // Declared before the source, which calls into it until it is gone.
    std::unique_ptr<SlideImagePainter> painter_;
    std::unique_ptr<SlideImageSource> source_;
    bool requested_ = false;
};

// The soft shadow under a tile or thumbnail: black at `opacity`, `drop`
// points down, spread over about `radius` points.
void paintTileShadow(QPainter& painter, const QRectF& tile, double corner, double radius,
                     double drop, double opacity);

// The selection's outline drawn inside a tile's rounded edge.
void paintTileOutline(QPainter& painter, const QRectF& tile, double corner, const QColor& color,
                      double width);

}  // namespace kelto::app
