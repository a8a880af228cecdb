#include "KeltoApp/Shell/Bootstrap/SlidePreview.hpp"

#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <memory>

#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/Shell/ModelBridge.hpp"
#include "KeltoApp/UIKit/ImageBridge.hpp"
#include "KeltoKit/Render/Compose/SlideRenderer.hpp"

namespace kelto::app {
namespace {

// Room left around the slide, in pixels.
constexpr double margin = 24;

const SlideRenderer& renderer() {
    static const SlideRenderer shared(DeviceCatalog::shared());
    return shared;
}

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
    const double fit = std::min((width() - 2 * margin) / target.width,
                                (height() - 2 * margin) / target.height);
    if (!slide || !(fit > 0)) {
        wanted_.reset();
        picture_ = QImage();
        update();
        return;
    }
    const double scale = fit * ratio;
    RenderKey key = model.renderKey(*slide, std::nullopt, std::nullopt, scale);
    if (wanted_ == key) {
        return;
    }
    wanted_ = key;
    // The job works on values of its own: the model may change meanwhile.
    auto rendered = std::make_shared<std::optional<Image>>();
    runtime_.background(
        [rendered, project = model.projectSnapshot(), root = model.store().root(), slide = *slide,
         target, locale = model.locale(), scale] {
            try {
                *rendered = renderer().render(*project, root, slide, target, locale, scale).image;
            } catch (const std::exception&) {
                // No picture (a canvas that cannot be allocated): the last one stays.
            }
        },
        [self = QPointer<SlidePreview>(this), key = std::move(key), rendered, ratio] {
            if (!self || self->wanted_ != key || !*rendered) {
                return;
            }
            self->picture_ = ImageBridge::qImage(**rendered);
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
