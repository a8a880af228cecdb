/*
 * Turns field changes and resizes into render requests and paints the last answer. Both routes end
 * in request(), which works out the scale, builds a key and keeps it in wanted_ before calling the
 * rendering service. The answer comes back through a callback that compares its own key with
 * wanted_, then stores picture_ and repaints; until then the older picture stays up.
 */
#include "KeltoApp/Shell/Bootstrap/SlidePreview.hpp"

#include <QPainter>
#include <QPointer>
#include <algorithm>

#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/Document/RenderService.hpp"
#include "KeltoApp/Shell/ModelBridge.hpp"
#include "KeltoApp/UIKit/ImageBridge.hpp"

namespace kelto::app {
namespace {

// Room left around the slide, in pixels.
constexpr double margin = 24;

}  // namespace

SlidePreview::SlidePreview(ModelBridge& bridge, Runtime& runtime, QWidget* parent)
    : QWidget(parent), bridge_(bridge), runtime_(runtime) {
    setObjectName(QStringLiteral("slidePreview"));
    connect(&bridge_, &ModelBridge::fieldChanged, this, [this](Field field) {
        if (field == Field::project || field == Field::targetID || field == Field::locale ||
            field == Field::selection) {
            request();
        }
    });
}

void SlidePreview::request() {
    const ProjectModel& model = bridge_.model();
    const std::optional<Slide> slide = model.selectedSlide();
    const StoreTarget target = model.target();
    const double ratio = devicePixelRatioF();
    // The tighter side decides. A pane of 448 by 648 and a target of 1000 by 2000 give
    // min(400/1000, 600/2000) = 0.3; at a pixel ratio of 2 the scale is then 0.6.
    const double fit = target.width > 0 && target.height > 0
                           ? std::min((width() - 2 * margin) / target.width,
                                      (height() - 2 * margin) / target.height)
                           : 0;
    // A pane no larger than its margins makes fit zero or negative. Clearing wanted_ also drops an
    // answer still under way.
    if (!slide || !(fit > 0)) {
        wanted_.reset();
        picture_ = QImage();
        update();
        return;
    }
    const double scale = fit * ratio;
    // The prewarm lays out and records the slides at this scale, which is
    // how the model learns the elements a script names.
    bridge_.model().setCanvasScale(scale);
    const RenderKey key = model.renderKey(*slide, std::nullopt, std::nullopt, scale);
    if (wanted_ == key) {
        return;
    }
    wanted_ = key;
    RenderService::shared().render(
        key, model.projectSnapshot(), model.store().root(),
        RenderCaller{.runtime = &runtime_, .token = alive_},
        [self = QPointer<SlidePreview>(this), key, ratio](std::optional<RenderResult> result) {
            if (!self || self->wanted_ != key || !result) {
                return;
            }
            self->picture_ = ImageBridge::qImage(result->image);
            // At ratio 2, 600 pixels count as 300 in widget units, the size paintEvent() centres
            // by.
            self->picture_.setDevicePixelRatio(ratio);
            self->update();
            emit self->pictureChanged();
        });
}

void SlidePreview::paintEvent(QPaintEvent*) {
    if (picture_.isNull()) {
        return;
    }
    const QSizeF size = picture_.deviceIndependentSize();
    const QPointF origin((width() - size.width()) / 2, (height() - size.height()) / 2);
    QPainter painter(this);
    painter.drawImage(origin, picture_);
}

void SlidePreview::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    request();
}

}  // namespace kelto::app
