/*
 * Paints a slide's picture over a placeholder tint and cross-fades when the picture changes. show
 * keeps the outgoing image beside the new one and drives progress_ from 0 to 1, asking for a
 * repaint at each step; paint then blends the two layers by that progress. Both are drawn in the
 * same rectangle, fitted or filled into the frame.
 */
#include "KeltoApp/Canvas/SlideImagePainter.hpp"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <utility>

#include "KeltoApp/UIKit/Brand.hpp"

namespace kelto::app {

SlideImagePainter::SlideImagePainter(Runtime& runtime, std::function<void()> repaint)
    : runtime_(runtime), repaint_(std::move(repaint)) {}

void SlideImagePainter::show(const QImage& image, bool fade) {
    // Equal keys mean the same image data, so showing a picture again neither repaints nor
    // restarts a fade. Two null images match as well.
    if (image.cacheKey() == image_.cacheKey()) {
        return;
    }
    previous_ = std::exchange(image_, image);
    fade_.reset();
    if (!fade) {
        // Without a fade the old picture is dropped at once, and a progress of 1 makes paint skip
        // its layer.
        previous_ = QImage();
        progress_ = 1;
        repaint_();
        return;
    }
    fade_ = Anim::fade(
        runtime_, Anim::Curve::easeOut(fadeSeconds), 0, 1,
        [this](double progress) {
            progress_ = progress;
            repaint_();
        },
        [this] { previous_ = QImage(); });
}

QRectF SlideImagePainter::pictureRect(const QRectF& frame, QSizeF aspect, bool fill) {
    const bool hasArea = aspect.width() > 0 && aspect.height() > 0 &&
                         std::isfinite(aspect.width()) && std::isfinite(aspect.height());
    // A zero, negative or non-finite aspect would spoil the divisions below, so the picture takes
    // the whole frame.
    if (!hasArea) {
        return frame;
    }
    const double across = frame.width() / aspect.width();
    const double down = frame.height() / aspect.height();
    // In a 200 by 100 frame an aspect of 1 by 2 gives scales of 200 and 50: fitting uses 50 for a
    // centred 50 by 100, filling uses 200 for 200 by 400. A filled picture can overrun the frame,
    // and nothing here clips it.
    const double scale = fill ? std::max(across, down) : std::min(across, down);
    const QSizeF size = aspect * scale;
    return {frame.center().x() - size.width() / 2, frame.center().y() - size.height() / 2,
            size.width(), size.height()};
}

void SlideImagePainter::paint(QPainter& painter, const QRectF& frame, QSizeF aspect, bool fill,
                              const QPalette& palette) const {
    const QRectF rect = pictureRect(frame, aspect, fill);
    if (progress_ < 1) {
        paintLayer(painter, previous_, rect, 1 - progress_, palette);
    }
    paintLayer(painter, image_, rect, progress_, palette);
}

void SlideImagePainter::paintLayer(QPainter& painter, const QImage& image, const QRectF& rect,
                                   double opacity, const QPalette& palette) const {
    painter.save();
    // Under a picture too: where it is clear (a background refused from
    // drawing), the placeholder shows through, as the canvas's stand-in does.
    painter.setOpacity(opacity * placeholderOpacity);
    painter.fillRect(rect, Brand::rule().resolved(palette));
    if (!image.isNull()) {
        painter.setOpacity(opacity);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.drawImage(rect, image);
    }
    painter.restore();
}

}  // namespace kelto::app
