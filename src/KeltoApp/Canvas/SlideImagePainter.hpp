#pragma once

#include <QImage>
#include <QPalette>
#include <QRectF>
#include <QSizeF>
#include <functional>
#include <memory>

#include "KeltoApp/UIKit/Anim.hpp"

class QPainter;

namespace kelto::app {

class Runtime;

// Draws what a slide picture shows: the picture in the target's shape, fitted
// into or filling its frame, over a placeholder of the brand's rule colour
// that shows alone while there is no picture. A picture that arrives cross-fades with what was
// there over 0.22 s; a picture shown without fading (the image memory's, in a view's first frame)
// simply replaces it.
class SlideImagePainter {
public:
    static constexpr double fadeSeconds = 0.22;
    static constexpr double placeholderOpacity = 0.35;

    // `repaint` is asked for on every step of a fade.
    SlideImagePainter(Runtime& runtime, std::function<void()> repaint);

    // Null shows the placeholder. Showing the picture already shown changes
    // nothing.
    void show(const QImage& image, bool fade);
    const QImage& image() const { return image_; }
    bool isFading() const { return fade_ && fade_->isRunning(); }

    // The picture's rect: the target's shape centred in `frame`, as large as
    // fits inside it, or with `fill` as small as covers it. A shape with no
    // area takes the frame.
    static QRectF pictureRect(const QRectF& frame, QSizeF aspect, bool fill);

    void paint(QPainter& painter, const QRectF& frame, QSizeF aspect, bool fill,
               const QPalette& palette) const;

private:
    void paintLayer(QPainter& painter, const QImage& image, const QRectF& rect, double opacity,
                    const QPalette& palette) const;

    Runtime& runtime_;
    std::function<void()> repaint_;
    QImage image_;
    QImage previous_;
    // How far the picture has faded in; the previous one fades out with it.
    double progress_ = 1;
    std::unique_ptr<Anim> fade_;
};

}  // namespace kelto::app
