#pragma once

#include <QSlider>

namespace kelto::app {

// A horizontal slider over a range of doubles, in 10 000 steps, so that a
// drag reports values as finely as the design stores them. It reports the
// user's moves while dragging (`doubleValueChanged`); `setDoubleValue` shows
// the model's value and reports nothing. The wheel moves it only while it
// has the keyboard focus; otherwise the wheel scrolls what holds it.
class DoubleSlider final : public QSlider {
    Q_OBJECT

public:
    static constexpr int steps = 10000;

    explicit DoubleSlider(QWidget* parent = nullptr);

    // A range whose ends are not finite, or are equal or reversed, keeps the
    // range before it.
    void setDoubleRange(double minimum, double maximum);
    double doubleMinimum() const { return minimum_; }
    double doubleMaximum() const { return maximum_; }

    double doubleValue() const;
    // Clamped to the range; a value that is not a number changes nothing.
    void setDoubleValue(double value);
    // Shows a value the model holds, unless the user is dragging: a panel
    // refreshed mid-drag must not pull the knob from under the pointer. A
    // value read from a file that is no number shows the lowest.
    void showModelValue(double value);

    // The step nearest to a value, and the value of a step.
    int stepFor(double value) const;
    double valueAt(int step) const;

signals:
    void doubleValueChanged(double value);

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    double minimum_ = 0;
    double maximum_ = 1;
};

}  // namespace kelto::app
