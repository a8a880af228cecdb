/*
 * Ties a picture source to its painter for views that draw many pictures themselves, and draws the
 * shadow and outline around their tiles. A changed key swaps the picture at once and an arrival
 * fades in; both then call the owner's repaint function, since there is no widget here to update.
 */
#include "KeltoApp/Canvas/SlidePicture.hpp"

#include <QPainter>
#include <algorithm>

#include "KeltoApp/Canvas/BoardItem.hpp"

namespace kelto::app {

namespace {

// Look projects are compared by pointer, not by content, so an equal project in a new object
// counts as a new request.
bool sameRequest(const SlideImageRequest& a, const SlideImageRequest& b) {
    const bool sameLook =
        a.look.has_value() == b.look.has_value() &&
        (!a.look || (a.look->id == b.look->id && a.look->project == b.look->project));
    return a.slide == b.slide && a.target == b.target && a.scale == b.scale && a.fill == b.fill &&
           sameLook;
}

}  // namespace

SlidePicture::SlidePicture(ModelBridge& bridge, Runtime& runtime, RenderService& service,
                           ImageMemory& memory, std::function<void()> repaint)
    : repaint_(std::move(repaint)),
      painter_(std::make_unique<SlideImagePainter>(runtime, repaint_)),
      source_(std::make_unique<SlideImageSource>(bridge, runtime, service, memory)) {
    // The source is its own context object, so the connections end with it.
    QObject::connect(source_.get(), &SlideImageSource::keyChanged, source_.get(), [this] {
        painter_->show(source_->displayed(), false);
        repaint_();
    });
    QObject::connect(source_.get(), &SlideImageSource::arrived, source_.get(), [this] {
        painter_->show(source_->displayed(), true);
        repaint_();
    });
}

SlidePicture::~SlidePicture() = default;

void SlidePicture::setRequest(SlideImageRequest request) {
    // The source starts out with a default request. Without the flag, a first request equal to
    // that default would be skipped and never loaded.
    if (requested_ && sameRequest(request, source_->request())) {
        return;
    }
    requested_ = true;
    source_->setRequest(std::move(request));
    // The source stays silent when its key is unchanged, so the picture is set here too; after a
    // keyChanged() this repeats the same picture and has no effect.
    painter_->show(source_->displayed(), false);
}

void SlidePicture::paint(QPainter& painter, const QRectF& frame, const QPalette& palette) const {
    painter_->paint(painter, frame, source_->aspect(), source_->request().fill, palette);
}

void paintTileShadow(QPainter& painter, const QRectF& tile, double corner, double radius,
                     double drop, double opacity) {
    // Three widening layers stand in for a blur: cheap enough for a row of
    // tiles repainted on every zoom step.
    const auto layer = static_cast<float>(opacity / 3);
    // With radius 10 the layers reach 5, 3 and 1.5 points beyond the tile. All three overlap under
    // the tile and only the widest reaches the rim, which makes the edge soft. Stacked, they come
    // out slightly below `opacity`: 0.3 gives about 0.27. The corner grows with each layer to keep
    // the curves parallel.
    for (const double spread : {radius, radius * 0.6, radius * 0.3}) {
        const QRectF grown =
            tile.adjusted(-spread / 2, drop - spread / 2, spread / 2, drop + spread / 2);
        painter.fillPath(continuousOutline(grown, corner + spread / 2),
                         QColor::fromRgbF(0, 0, 0, layer));
    }
}

void paintTileOutline(QPainter& painter, const QRectF& tile, double corner, const QColor& color,
                      double width) {
    // A pen straddles its path, so the path moves in by half the width. Width 2 and corner 8 give
    // a path 1 point inside with corner 7, and the stroke ends on the tile's edge. The corner
    // stops at zero for wide pens. The painter keeps this pen and brush afterwards.
    const double inset = width / 2;
    painter.setPen(QPen(color, width));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(continuousOutline(tile.adjusted(inset, inset, -inset, -inset),
                                       std::max(0.0, corner - inset)));
}

}  // namespace kelto::app
