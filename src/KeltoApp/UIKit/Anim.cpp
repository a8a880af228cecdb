#include "KeltoApp/UIKit/Anim.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

namespace kelto::app {

namespace {

bool instantMode = false;

// Where a spring counts as settled, in units of ωt.
constexpr double springSettledAt = 9.2;

double angularFrequency(double response) {
    return 2 * std::numbers::pi / response;
}

// The y of the cubic Bézier from (0, 0) to (1, 1) through the control points
// (x1, y1) and (x2, y2) at the x `progress`. With both x1 and x2 in [0, 1] x
// rises with the curve parameter, so halving finds it.
double cubicEase(double x1, double y1, double x2, double y2, double progress) {
    const auto bezier = [](double first, double second, double t) {
        const double u = 1 - t;
        return 3 * u * u * t * first + 3 * u * t * t * second + t * t * t;
    };
    double low = 0;
    double high = 1;
    for (int halving = 0; halving < 40; ++halving) {
        const double middle = (low + high) / 2;
        (bezier(x1, x2, middle) < progress ? low : high) = middle;
    }
    return bezier(y1, y2, (low + high) / 2);
}

// Progress held to [0, 1]; a progress that is no number counts as done.
double clampedProgress(double progress) {
    return std::isnan(progress) ? 1.0 : std::clamp(progress, 0.0, 1.0);
}

}  // namespace

double Anim::spring(double seconds, double response) {
    if (!(response > 0) || !std::isfinite(response)) {
        return 1;
    }
    const double phase = angularFrequency(response) * std::max(seconds, 0.0);
    return 1 - (1 + phase) * std::exp(-phase);
}

double Anim::springDuration(double response) {
    if (!(response > 0) || !std::isfinite(response)) {
        return 0;
    }
    return springSettledAt / angularFrequency(response);
}

double Anim::easeOut(double progress) {
    progress = clampedProgress(progress);
    return cubicEase(0, 0, 0.58, 1, progress);
}

double Anim::easeInOut(double progress) {
    progress = clampedProgress(progress);
    return cubicEase(0.42, 0, 0.58, 1, progress);
}

double Anim::Curve::duration() const {
    if (kind == Kind::spring) {
        return springDuration(seconds);
    }
    return std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
}

double Anim::Curve::progress(double elapsed) const {
    const double end = duration();
    if (!(elapsed < end)) {
        return 1;
    }
    switch (kind) {
        case Kind::spring:
            return Anim::spring(elapsed, seconds);
        case Kind::easeOut:
            return Anim::easeOut(elapsed / end);
        case Kind::easeInOut:
            return Anim::easeInOut(elapsed / end);
    }
    return 1;
}

void Anim::setInstant(bool instant) {
    instantMode = instant;
}

bool Anim::isInstant() {
    return instantMode;
}

Anim::Anim(Started, Runtime& runtime, Curve curve, Step step, Runtime::Job done)
    : runtime_(runtime),
      curve_(curve),
      step_(std::move(step)),
      done_(std::move(done)),
      started_(runtime.now()) {}

Anim::~Anim() = default;

std::unique_ptr<Anim> Anim::run(Runtime& runtime, Curve curve, Step step, Runtime::Job done) {
    auto animation =
        std::make_unique<Anim>(Started{}, runtime, curve, std::move(step), std::move(done));
    animation->start();
    return animation;
}

void Anim::start() {
    if (instantMode || !(curve_.duration() > 0)) {
        // The callbacks are moved out first: they may drop this animation.
        const Step step = step_;
        const Runtime::Job done = done_;
        step(1);
        if (done) {
            done();
        }
        return;
    }
    step_(0);
    timer_ = runtime_.after(frameSeconds, [this] { tick(); });
}

void Anim::tick() {
    const double elapsed = std::chrono::duration<double>(runtime_.now() - started_).count();
    const double progress = curve_.progress(elapsed);
    if (progress < 1) {
        timer_ = runtime_.after(frameSeconds, [this] { tick(); });
        step_(progress);
        return;
    }
    // Finished: the timer that called us is released first, and nothing of
    // this object is touched after the callbacks, which may destroy it.
    timer_.reset();
    const Step step = step_;
    const Runtime::Job done = done_;
    step(1);
    if (done) {
        done();
    }
}

template <typename Value>
std::unique_ptr<Anim> Anim::between(Runtime& runtime, Curve curve, Value from, Value to,
                                    std::function<void(Value)> apply, Runtime::Job done) {
    return run(
        runtime, curve,
        [from, to, apply = std::move(apply)](double progress) {
            apply(from + (to - from) * progress);
        },
        std::move(done));
}

std::unique_ptr<Anim> Anim::fade(Runtime& runtime, Curve curve, double from, double to,
                                 std::function<void(double)> apply, Runtime::Job done) {
    return between(runtime, curve, from, to, std::move(apply), std::move(done));
}

std::unique_ptr<Anim> Anim::move(Runtime& runtime, Curve curve, QPointF from, QPointF to,
                                 std::function<void(QPointF)> apply, Runtime::Job done) {
    return between(runtime, curve, from, to, std::move(apply), std::move(done));
}

}  // namespace kelto::app
