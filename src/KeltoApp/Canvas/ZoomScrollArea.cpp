#include "KeltoApp/Canvas/ZoomScrollArea.hpp"

#include <QNativeGestureEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <utility>

#include "KeltoApp/Document/ZoomBounds.hpp"
#include "KeltoApp/UIKit/Anim.hpp"
#include "KeltoApp/UIKit/ModelBridge.hpp"

namespace kelto::app {

namespace {

// The fraction of the free space before a board smaller than the viewport.
double share(Qt::Alignment alignment, Qt::AlignmentFlag before, Qt::AlignmentFlag after) {
    if (alignment & before) {
        return 0;
    }
    if (alignment & after) {
        return 1;
    }
    return 0.5;
}

int wholePixels(double length) {
    return static_cast<int>(std::lround(std::max(length, 0.0)));
}

}  // namespace

ZoomScrollArea::ZoomScrollArea(ModelBridge& bridge, Runtime& runtime, ProjectModel::Mode mode,
                               QWidget* parent)
    : QScrollArea(parent), bridge_(bridge), runtime_(runtime), mode_(mode) {
    setWidgetResizable(false);
    setFrameShape(QFrame::NoFrame);
    setAlignment(Qt::AlignCenter);
    // The board lies on the pane's own paper: neither the viewport nor the
    // board fills a background of its own.
    viewport()->setAutoFillBackground(false);
    connect(&bridge_, &ModelBridge::fieldChanged, this, [this](Field field) {
        if (field == Field::zooms) {
            refresh();
        }
    });
}

ZoomScrollArea::~ZoomScrollArea() = default;

void ZoomScrollArea::setContent(ZoomContent* content) {
    content_ = content;
    shownScale_ = 0;
    setWidget(content);
    if (content_ != nullptr) {
        // Taking the board over has just made it fill its background.
        content_->setAutoFillBackground(false);
        content_->installEventFilter(this);
    }
    refresh();
}

void ZoomScrollArea::setUnit(QSizeF unit) {
    unit_ = unit;
    refresh();
}

void ZoomScrollArea::setFixed(ZoomMath::Margins fixed) {
    fixed_ = fixed;
    refresh();
}

void ZoomScrollArea::setContentAlignment(Qt::Alignment alignment) {
    setAlignment(alignment);
    refresh();
}

ZoomMath::Frame ZoomScrollArea::frame() const {
    const Qt::Alignment placed = alignment();
    return {.viewport = {static_cast<double>(viewport()->width()),
                         static_cast<double>(viewport()->height())},
            .unit = {unit_.width(), unit_.height()},
            .fixed = fixed_,
            .alignment = {share(placed, Qt::AlignLeft, Qt::AlignRight),
                          share(placed, Qt::AlignTop, Qt::AlignBottom)}};
}

QPointF ZoomScrollArea::offset() const {
    return {static_cast<double>(horizontalScrollBar()->value()),
            static_cast<double>(verticalScrollBar()->value())};
}

void ZoomScrollArea::refresh() {
    // Sizing the board can show or hide a scroll bar, which resizes the
    // viewport and asks again from within; that pass runs after this one, on
    // the new viewport. A few passes settle any scroll bar's coming and going.
    if (refreshing_) {
        refreshAgain_ = true;
        return;
    }
    refreshing_ = true;
    constexpr int passes = 3;
    for (int pass = 0; pass < passes; ++pass) {
        refreshAgain_ = false;
        layOut();
        if (!refreshAgain_) {
            break;
        }
    }
    refreshing_ = false;
}

void ZoomScrollArea::layOut() {
    // Without a board there is nothing to measure a fit for.
    if (content_ == nullptr) {
        return;
    }
    const ZoomMath::Frame measured = frame();
    ProjectModel& model = bridge_.model();
    fit_ = ZoomMath::fit(measured);
    const auto stored = model.zoomFits().find(mode_);
    if (!fitMeasured_ || stored == model.zoomFits().end() || stored->second != fit_) {
        fitMeasured_ = true;
        model.setZoomFit(mode_, fit_);
    }
    committed_ = model.zoomScale(mode_, fit_);
    const double scale = ZoomMath::displayScale(mode_, fit_, committed_, pinch_);
    content_->setScales(scale, committed_);
    const Size size = ZoomMath::contentSize(measured, scale);
    content_->resize(wholePixels(size.width), wholePixels(size.height));

    const double before = std::exchange(shownScale_, scale);
    const Point anchor = pinchAt_
                             ? Point{pinchAt_->x(), pinchAt_->y()}
                             : Point{measured.viewport.width / 2, measured.viewport.height / 2};
    const QPointF current = offset();
    const Point moved =
        ZoomMath::anchoredOffset(measured, anchor, {current.x(), current.y()}, before, scale);
    scrollTo({moved.x, moved.y});
}

void ZoomScrollArea::scrollTo(QPointF target) {
    horizontalScrollBar()->setValue(static_cast<int>(std::lround(target.x())));
    verticalScrollBar()->setValue(static_cast<int>(std::lround(target.y())));
}

bool ZoomScrollArea::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Resize) {
        const bool handled = QScrollArea::viewportEvent(event);
        refresh();
        return handled;
    }
    if (event->type() == QEvent::NativeGesture || event->type() == QEvent::Wheel) {
        const auto* pointed = static_cast<QSinglePointEvent*>(event);
        if (pinchEvent(event, pointed->position())) {
            return true;
        }
    }
    return QScrollArea::viewportEvent(event);
}

bool ZoomScrollArea::eventFilter(QObject* watched, QEvent* event) {
    // The board sees gestures first; a pinch over it is still the view's.
    if (watched == content_ && content_ != nullptr && event->type() == QEvent::NativeGesture) {
        const auto* pointed = static_cast<QSinglePointEvent*>(event);
        return pinchEvent(event, content_->mapTo(viewport(), pointed->position()));
    }
    return QScrollArea::eventFilter(watched, event);
}

bool ZoomScrollArea::pinchEvent(QEvent* event, QPointF at) {
    if (event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (!(wheel->modifiers() & Qt::ControlModifier)) {
            return false;
        }
        constexpr double notch = 120;
        if (!isPinching()) {
            beginPinch(at);
        }
        magnify(std::pow(wheelNotchMagnification, wheel->angleDelta().y() / notch));
        wheelEnd_ = runtime_.after(wheelPause, [this] { endPinch(); });
        wheel->accept();
        return true;
    }
    if (event->type() != QEvent::NativeGesture) {
        return false;
    }
    auto* gesture = static_cast<QNativeGestureEvent*>(event);
    switch (gesture->gestureType()) {
        case Qt::BeginNativeGesture:
            beginPinch(at);
            break;
        case Qt::ZoomNativeGesture:
            if (!isPinching()) {
                beginPinch(at);
            }
            // The value is an increment: the magnification grows by 1 + value.
            magnify(1 + gesture->value());
            break;
        case Qt::EndNativeGesture:
            endPinch();
            break;
        default:
            return false;
    }
    gesture->accept();
    return true;
}

void ZoomScrollArea::beginPinch(QPointF at) {
    followAnimation_.reset();
    pinch_ = 1;
    pinchAt_ = at;
}

void ZoomScrollArea::magnify(double factor) {
    if (!std::isfinite(factor) || !(factor > 0)) {
        return;
    }
    // Held to what the bounds can show, so that pinching past a bound and
    // back responds at once instead of unwinding an excess first.
    const ZoomBounds bounds = ZoomBounds::of(mode_, fit_);
    pinch_ = std::clamp(pinch_ * factor, bounds.lower / committed_, bounds.upper / committed_);
    refresh();
}

void ZoomScrollArea::endPinch() {
    if (!isPinching()) {
        return;
    }
    const double result = ZoomMath::displayScale(mode_, fit_, committed_, pinch_);
    pinch_ = 1;
    pinchAt_.reset();
    wheelEnd_.reset();
    // The model announces the new zoom, which lays the board out again; the
    // step from the result to a snapped fit is kept around the centre.
    bridge_.model().setZoom(result, mode_);
    refresh();
}

void ZoomScrollArea::setFollow(std::optional<QString> id) {
    if (id == follow_) {
        return;
    }
    follow_ = std::move(id);
    if (follow_) {
        scrollToFollowed(isVisible());
    }
}

void ZoomScrollArea::scrollToFollowed(bool animated) {
    if (!follow_ || content_ == nullptr) {
        return;
    }
    const std::optional<QRectF> rect = content_->rectForId(*follow_);
    if (!rect) {
        return;
    }
    const Point target =
        ZoomMath::centringOffset(frame(), shownScale_, {rect->center().x(), rect->center().y()});
    if (!animated) {
        followAnimation_.reset();
        scrollTo({target.x, target.y});
        return;
    }
    followAnimation_ = Anim::move(runtime_, Anim::Curve::spring(followResponse), offset(),
                                  {target.x, target.y}, [this](QPointF at) { scrollTo(at); });
}

void ZoomScrollArea::showEvent(QShowEvent* event) {
    QScrollArea::showEvent(event);
    refresh();
    scrollToFollowed(false);
}

}  // namespace kelto::app
