/*
 * Draws a capsule with a play button, a scrubber and a time label, and moves the model's motion
 * time forward while it plays. The model holds both the playing flag and the time: clicks and
 * scrubs write to it, and its fieldChanged signal comes back through showPlaying and showTime to
 * refresh the widgets. showPlaying starts the clock, and each tick arms the next one until the
 * flag goes false. setMotion supplies the motion from which the scrubber's range, the scene marks
 * and the time text are worked out.
 */
#include "KeltoApp/Canvas/MotionBar.hpp"

#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <array>
#include <cmath>
#include <cstdio>

#include "KeltoKit/Model/MotionTiming.hpp"

#include "KeltoApp/Canvas/BoardItem.hpp"
#include "KeltoApp/Document/DisplayNames.hpp"
#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/UIKit/Brand.hpp"
#include "KeltoApp/UIKit/DoubleSlider.hpp"
#include "KeltoApp/UIKit/ModelBridge.hpp"
#include "KeltoApp/UIKit/ViewStyle.hpp"

namespace kelto::app {

namespace {

constexpr int motionSymbolPixels = 13;
constexpr double motionTrackInset = 8;
constexpr double motionMarkWidth = 2;
constexpr double motionMarkHeight = 8;
// From the scrubber's centre line down to the centre of a mark.
constexpr double motionMarkDrop = 9;

// The scene marks over the scrubber, taking no clicks.
class MotionTickMarks final : public QWidget {
public:
    MotionTickMarks(MotionBar& bar, QWidget* parent) : QWidget(parent), bar_(bar) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // The marks hang below the scrubber's centre line, past its bottom.
    void cover(const QRect& scrubber) {
        // Kept apart from height(), which includes the extra drop: a scrubber 20 high gives a
        // widget 29 high, yet the marks are placed from the middle of the 20.
        trackHeight_ = scrubber.height();
        setGeometry(scrubber.adjusted(0, 0, 0, static_cast<int>(motionMarkDrop)));
        raise();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const std::vector<double> ticks = MotionBar::sceneTicks(bar_.motion());
        if (ticks.empty()) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor color = Brand::magenta().resolved(palette());
        color.setAlphaF(0.7f);
        const double loop = MotionBar::loop(bar_.motion());
        const double track = width() - 2 * motionTrackInset;
        for (const double start : ticks) {
            // The inset keeps marks off both ends of the widget: at width 216 the track is 200, so
            // a scene starting at 2.5 s of a 10 s loop lies at 8 + 50 = 58.
            const double x = motionTrackInset + start * track / loop;
            const QRectF mark(x - motionMarkWidth / 2,
                              trackHeight_ / 2.0 + motionMarkDrop - motionMarkHeight / 2,
                              motionMarkWidth, motionMarkHeight);
            painter.fillPath(continuousOutline(mark, motionMarkWidth / 2), color);
        }
    }

private:
    MotionBar& bar_;
    int trackHeight_ = 0;
};

}  // namespace

MotionBar::MotionBar(ModelBridge& bridge, Runtime& runtime, QWidget* parent)
    : QWidget(parent), bridge_(bridge), runtime_(runtime) {
    setObjectName(QStringLiteral("motionBar"));
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(14, 7, 14, 7);
    line->setSpacing(10);
    play_ = new QToolButton(this);
    play_->setObjectName(QStringLiteral("motionPlay"));
    play_->setAutoRaise(true);
    play_->setFixedWidth(18);
    play_->setIconSize(QSize(motionSymbolPixels, motionSymbolPixels));
    connect(play_, &QToolButton::clicked, this, [this] {
        ProjectModel& model = bridge_.model();
        model.setPlayingMotion(!model.isPlayingMotion());
    });
    scrubber_ = new DoubleSlider(this);
    scrubber_->setObjectName(QStringLiteral("motionScrubber"));
    scrubber_->installEventFilter(this);
    // Any change the slider signals during playback pauses it first, so the clock does not pull
    // the time away from where it was dragged.
    connect(scrubber_, &DoubleSlider::doubleValueChanged, this, [this](double value) {
        ProjectModel& model = bridge_.model();
        if (model.isPlayingMotion()) {
            model.setPlayingMotion(false);
        }
        model.setMotionTime(value);
    });
    marks_ = new MotionTickMarks(*this, this);
    time_ = new QLabel(this);
    time_->setObjectName(QStringLiteral("motionTime"));
    // Digits of one width keep the text still while the time runs; Qt 6.4
    // cannot ask the system font for its tabular figures.
    time_->setFont(ViewStyle::pixelFont(QFontDatabase::systemFont(QFontDatabase::FixedFont), 11,
                                        QFont::Medium));
    line->addWidget(play_);
    line->addWidget(scrubber_, 1);
    line->addWidget(time_);
    // Taken once the three widgets are in the layout, as the size hint comes from them. The marks
    // stay outside the layout and are placed by eventFilter.
    setFixedHeight(sizeHint().height());
    connect(&bridge_, &ModelBridge::fieldChanged, this, &MotionBar::fieldChanged);
    // The signal reports only later changes, so the button gets its first icon here.
    showPlaying();
}

MotionBar::~MotionBar() = default;

double MotionBar::length(const Motion& motion) {
    return resolvedDuration(motion);
}

double MotionBar::loop(const Motion& motion) {
    const double resolved = length(motion);
    // A length of 0, a negative one, infinity and NaN all give 0.1, so callers can divide by the
    // result or wrap at it.
    return std::isfinite(resolved) ? std::max(resolved, shortestLoop) : shortestLoop;
}

std::vector<double> MotionBar::sceneTicks(const Motion& motion) {
    if (!motion.scenes || motion.scenes->size() < 2) {
        return {};
    }
    std::vector<double> ticks;
    double start = 0;
    // Each start is the sum of the durations before it: scenes of 2, 3 and 4 s give 0, 2 and 5.
    // The last duration is added but not pushed, so the loop's end gets no mark.
    for (std::size_t index = 0; index < motion.scenes->size(); ++index) {
        ticks.push_back(start);
        start += (*motion.scenes)[index].duration;
    }
    return ticks;
}

QString MotionBar::timeText(double time, double length) {
    // The C library's rounding, as the format promises; the time padded to
    // four characters, so the text does not jump while it plays.
    return QString::fromStdString(secondsText(time, 1)).rightJustified(4) + QStringLiteral(" / ") +
           QString::fromStdString(secondsText(length, 0)) + QStringLiteral(" s");
}

void MotionBar::setMotion(const Motion& motion) {
    motion_ = motion;
    // The range comes before showTime, which sets the slider's value and needs the new loop in
    // place.
    scrubber_->setDoubleRange(0, loop(motion_));
    marks_->update();
    showTime();
}

double MotionBar::shownTime() const {
    const std::optional<double>& time = bridge_.model().motionTime();
    return time ? *time : posterTime(motion_);
}

void MotionBar::fieldChanged(Field field) {
    if (field == Field::motionTime) {
        showTime();
    } else if (field == Field::isPlayingMotion) {
        showPlaying();
    }
}

void MotionBar::showTime() {
    const double time = shownTime();
    scrubber_->setDoubleValue(time);
    // The text shows the motion's own length, not the loop with its lower bound that the scrubber
    // uses.
    time_->setText(timeText(time, length(motion_)));
}

void MotionBar::showPlaying() {
    const bool playing = bridge_.model().isPlayingMotion();
    const QColor ink = palette().color(QPalette::ButtonText);
    play_->setIcon(
        QIcon(ViewStyle::symbol(playing ? "pause.fill" : "play.fill", motionSymbolPixels, ink)));
    play_->setToolTip(playing ? QStringLiteral("Pause") : QStringLiteral("Play the loop"));
    if (!playing) {
        // Clearing the handle also marks the clock as stopped, so the next play takes a fresh loop
        // and start time.
        tick_.reset();
        return;
    }
    // A repeated notice while the clock runs must not reset last_, or the time since the last tick
    // would be lost.
    if (tick_ == nullptr) {
        playingLoop_ = loop(motion_);
        last_ = runtime_.now();
        scheduleTick();
    }
}

void MotionBar::scheduleTick() {
    tick_ = runtime_.after(tickSeconds, [this] { tick(); });
}

void MotionBar::tick() {
    ProjectModel& model = bridge_.model();
    // The flag may have gone false since this call was armed; clearing the handle lets showPlaying
    // start the clock again.
    if (!model.isPlayingMotion()) {
        tick_.reset();
        return;
    }
    const ActivityTime now = runtime_.now();
    const double elapsed = (now - last_).count();
    // Stored before the model is told, so the time its listeners take counts towards the next
    // tick.
    last_ = now;
    // Continues from the model's time rather than a private counter, so a time set elsewhere is
    // kept. Without one, playback starts at the poster time.
    const double from = model.motionTime() ? *model.motionTime() : posterTime(motion_);
    // A clock that steps back or gives no finite difference adds nothing, so the time does not run
    // backwards or turn into NaN.
    const double advanced = from + (std::isfinite(elapsed) ? std::max(elapsed, 0.0) : 0.0);
    // Armed before the model is changed: if a listener stops playback in response, showPlaying
    // clears this new handle. Armed afterwards, it would leave a tick pending on a stopped clock.
    scheduleTick();
    // With a loop of 10 s, 9.98 plus 0.05 wraps to 0.03. The remainder also covers a tick later
    // than a whole loop: 25 gives 5.
    model.setMotionTime(std::fmod(advanced, playingLoop_));
}

bool MotionBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scrubber_ &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        // The marks follow each move or resize of the scrubber. The cast holds because marks_ is
        // only ever set to a MotionTickMarks, in the constructor.
        static_cast<MotionTickMarks*>(marks_)->cover(scrubber_->geometry());
    }
    return QWidget::eventFilter(watched, event);
}

void MotionBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side, so the one-pixel border lies wholly inside the widget.
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor sheet = Brand::sheet().resolved(palette());
    sheet.setAlphaF(0.92f);
    painter.fillPath(continuousOutline(capsule, capsule.height() / 2), sheet);
    painter.setPen(QPen(Brand::rule().resolved(palette()), 1));
    painter.drawPath(continuousOutline(capsule, capsule.height() / 2));
}

}  // namespace kelto::app
