#pragma once

#include <QPointF>
#include <QScrollArea>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

#include "KeltoApp/Canvas/ZoomMath.hpp"
#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/Document/Runtime.hpp"

namespace kelto::app {

class Anim;
class ModelBridge;

// A board that the zoomable scroll view hosts. The view sizes the widget to
// the board at the display scale plus the fixed margins; the board draws
// itself inside that, with the margins around it.
class ZoomContent : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;

    // `display` is the scale to lay out at, which follows a pinch live;
    // `committed` is the zoom the model keeps, unchanged until a pinch ends,
    // which is the one to render at.
    virtual void setScales(double display, double committed) = 0;
    // Where the item `id` lies, in the widget's coordinates; none when the
    // board has no such item.
    virtual std::optional<QRectF> rectForId(const QString& id) const = 0;
};

// The editor's zoomable, two-way scrolling view of one board: the slide
// stage, the whole set, the looks side by side. It measures the scale at
// which the board fits, shows the zoom the model keeps for its mode, zooms
// with a pinch around the pinch's start, keeps the board point under the
// viewport's centre still when the zoom changes elsewhere (menus, fit), and
// scrolls a followed item to the centre.
//
// A pinch is a touchpad's native zoom gesture (delivered on Wayland) or a
// burst of Ctrl+wheel events anchored at the cursor, which ends 0.2 s after
// its last event. While it runs only the display scale changes; its result is
// committed to the model when it ends, within the mode's bounds, and the
// model stores "fit" for a result next to the fit.
//
// Timers and the follow animation run on the runtime. GUI thread only.
class ZoomScrollArea final : public QScrollArea {
    Q_OBJECT

public:
    // A Ctrl+wheel pinch ends this long after its last wheel event.
    static constexpr double wheelPause = 0.2;
    // How much one wheel notch (120 eighths of a degree) magnifies.
    static constexpr double wheelNotchMagnification = 1.2;
    // The spring response of the follow animation.
    static constexpr double followResponse = 0.4;

    ZoomScrollArea(ModelBridge& bridge, Runtime& runtime, ProjectModel::Mode mode,
                   QWidget* parent = nullptr);
    ~ZoomScrollArea() override;

    // Takes the board over; it replaces any earlier one.
    void setContent(ZoomContent* content);
    ZoomContent* content() const { return content_; }

    // The board at scale 1 without its margins, in points.
    void setUnit(QSizeF unit);
    // Margins around the board that do not scale.
    void setFixed(ZoomMath::Margins fixed);
    // Where a board smaller than the viewport sits.
    void setContentAlignment(Qt::Alignment alignment);

    // Scrolls the item to the centre with a spring; none follows nothing and
    // leaves the position where it is. The item already followed is not
    // scrolled to again.
    void setFollow(std::optional<QString> id);
    const std::optional<QString>& follow() const { return follow_; }

    // Measures the fit, reads the mode's zoom and lays the board out.
    void refresh();

    double fit() const { return fit_; }
    double displayScale() const { return shownScale_; }
    double committedZoom() const { return committed_; }
    bool isPinching() const { return pinchAt_.has_value(); }
    // The viewport's top-left corner in the board widget's coordinates.
    QPointF offset() const;

protected:
    bool viewportEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    ZoomMath::Frame frame() const;
    void layOut();
    // Handles a pinch event at `at` (viewport coordinates); false for any
    // other event.
    bool pinchEvent(QEvent* event, QPointF at);
    void beginPinch(QPointF at);
    void magnify(double factor);
    void endPinch();
    void scrollTo(QPointF offset);
    void scrollToFollowed(bool animated);

    ModelBridge& bridge_;
    Runtime& runtime_;
    ProjectModel::Mode mode_;
    ZoomContent* content_ = nullptr;
    QSizeF unit_;
    ZoomMath::Margins fixed_;
    std::optional<QString> follow_;

    double fit_ = 1;
    double committed_ = 1;
    // The display scale the board was last laid out at; 0 before the first.
    double shownScale_ = 0;
    bool fitMeasured_ = false;
    bool refreshing_ = false;
    bool refreshAgain_ = false;

    // The pinch in progress: its magnification since its start, and its
    // start in viewport coordinates.
    double pinch_ = 1;
    std::optional<QPointF> pinchAt_;
    PendingCallHandle wheelEnd_;
    std::unique_ptr<Anim> followAnimation_;
};

}  // namespace kelto::app
