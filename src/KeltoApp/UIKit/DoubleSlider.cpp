#include "KeltoApp/UIKit/DoubleSlider.hpp"

#include <QSignalBlocker>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace kelto::app {

DoubleSlider::DoubleSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    setRange(0, steps);
    setSingleStep(steps / 100);
    setPageStep(steps / 10);
    // A wheel turned to scroll a form passes over sliders: neither the focus
    // nor the value may follow it.
    setFocusPolicy(Qt::StrongFocus);
    // Only the user moves the slider's own value: `setDoubleValue` blocks
    // its signals.
    connect(this, &QSlider::valueChanged, this,
            [this](int step) { emit doubleValueChanged(valueAt(step)); });
}

void DoubleSlider::setDoubleRange(double minimum, double maximum) {
    if (!std::isfinite(minimum) || !std::isfinite(maximum) || !(minimum < maximum)) {
        return;
    }
    const double shown = doubleValue();
    minimum_ = minimum;
    maximum_ = maximum;
    setDoubleValue(shown);
}

void DoubleSlider::showModelValue(double value) {
    if (isSliderDown()) {
        return;
    }
    setDoubleValue(std::isfinite(value) ? value : minimum_);
}

void DoubleSlider::wheelEvent(QWheelEvent* event) {
    if (!hasFocus()) {
        event->ignore();  // to the scroll area below
        return;
    }
    QSlider::wheelEvent(event);
}

double DoubleSlider::doubleValue() const {
    return valueAt(value());
}

void DoubleSlider::setDoubleValue(double value) {
    if (std::isnan(value)) {
        return;
    }
    const QSignalBlocker quiet(this);
    setValue(stepFor(value));
}

int DoubleSlider::stepFor(double value) const {
    if (std::isnan(value)) {
        return 0;
    }
    const double fraction = std::clamp((value - minimum_) / (maximum_ - minimum_), 0.0, 1.0);
    return static_cast<int>(std::round(fraction * steps));
}

double DoubleSlider::valueAt(int step) const {
    const int clamped = std::clamp(step, 0, steps);
    if (clamped == steps) {
        return maximum_;  // exactly, not a sum that misses it by a bit
    }
    return minimum_ + (maximum_ - minimum_) * (static_cast<double>(clamped) / steps);
}

}  // namespace kelto::app
