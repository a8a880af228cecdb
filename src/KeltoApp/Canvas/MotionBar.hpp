#pragma once

#include <QWidget>
#include <optional>
#include <vector>

#include "KeltoKit/Model/Motion.hpp"

#include "KeltoApp/Document/ModelObserver.hpp"
#include "KeltoApp/Document/Runtime.hpp"

class QLabel;
class QToolButton;

namespace kelto::app {

class DoubleSlider;
class ModelBridge;

// The transport of a moving creative under the stage: play and pause, a
// scrubber over the loop with a mark at every scene start, and the time.
//
// It owns the playback clock: while the model plays, a runtime tick of
// about 33 ms adds the time that really passed since the last one (a late
// tick catches up) and wraps at the loop's end. Neither playing nor
// scrubbing is an undoable edit.
class MotionBar final : public QWidget {
    Q_OBJECT

public:
    static constexpr double tickSeconds = 0.033;
    // The shortest loop the scrubber and the wrap use, so that a motion of
    // no length never divides by zero.
    static constexpr double shortestLoop = 0.1;

    MotionBar(ModelBridge& bridge, Runtime& runtime, QWidget* parent = nullptr);
    ~MotionBar() override;

    void setMotion(const Motion& motion);
    const Motion& motion() const { return motion_; }

    // The loop's length as the motion gives it (10 s without a duration or
    // scenes), and the range the scrubber and the wrap use.
    static double length(const Motion& motion);
    static double loop(const Motion& motion);
    // The scene starts, in seconds: none for fewer than two scenes.
    static std::vector<double> sceneTicks(const Motion& motion);
    static QString timeText(double time, double length);

    // The time shown: the model's, else the poster time.
    double shownTime() const;
    bool isTicking() const { return tick_ != nullptr; }

    QToolButton& playButton() const { return *play_; }
    DoubleSlider& scrubber() const { return *scrubber_; }
    QLabel& timeLabel() const { return *time_; }
    QWidget& tickMarks() const { return *marks_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fieldChanged(Field field);
    void showTime();
    void showPlaying();
    void scheduleTick();
    void tick();

    ModelBridge& bridge_;
    Runtime& runtime_;
    Motion motion_;
    QToolButton* play_;
    DoubleSlider* scrubber_;
    QWidget* marks_;
    QLabel* time_;
    // Playback keeps the loop it started with, as the motion may change
    // while it plays.
    double playingLoop_ = shortestLoop;
    ActivityTime last_;
    PendingCallHandle tick_;
};

}  // namespace kelto::app
