/*
 * Wraps a SlideImageSource and a SlideImagePainter in a widget. The source's signals choose the
 * picture and whether it fades, the painter asks for update() as needed, and paintEvent() draws
 * with the source's current shape.
 */
#include "KeltoApp/Canvas/SlideImageView.hpp"

#include <QPainter>
#include <cmath>

#include "KeltoApp/Canvas/ImageMemory.hpp"
#include "KeltoApp/Document/RenderService.hpp"

namespace kelto::app {

SlideImageView::SlideImageView(ModelBridge& bridge, Runtime& runtime, RenderService& service,
                               ImageMemory& memory, QWidget* parent)
    : QWidget(parent),
      source_(new SlideImageSource(bridge, runtime, service, memory, this)),
      painter_(runtime, [this] { update(); }) {
    // What the memory has is drawn at once; a render fades in.
    connect(source_, &SlideImageSource::keyChanged, this,
            [this] { painter_.show(source_->displayed(), false); });
    connect(source_, &SlideImageSource::arrived, this,
            [this] { painter_.show(source_->displayed(), true); });
}

SlideImageView::SlideImageView(ModelBridge& bridge, Runtime& runtime, QWidget* parent)
    : SlideImageView(bridge, runtime, RenderService::shared(), ImageMemory::shared(), parent) {}

// Rounds up so that the picture is not cut short: a 300 by 400 target at width 100 needs 133.3 and
// gets 134. A target without area gives a square, which also avoids dividing by zero.
int SlideImageView::heightForWidth(int width) const {
    const QSizeF aspect = source_->aspect();
    if (!(aspect.width() > 0 && aspect.height() > 0)) {
        return width;
    }
    return static_cast<int>(std::ceil(width * aspect.height() / aspect.width()));
}

// Only a starting size; the height follows from the same rule the layout uses.
QSize SlideImageView::sizeHint() const {
    constexpr int hintWidth = 120;
    return {hintWidth, heightForWidth(hintWidth)};
}

void SlideImageView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter_.paint(painter, rect(), source_->aspect(), source_->request().fill, palette());
}

}  // namespace kelto::app
