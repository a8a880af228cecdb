#pragma once

#include <QPointF>
#include <functional>
#include <memory>

#include "KeltoApp/Document/Runtime.hpp"

namespace kelto::app {

// Every animation of the editor's views: a value eased from 0 to 1 over
// time, stepped on the runtime's timers, so that tests drive it with virtual
// time, or in instant mode, where it jumps to its end and its completion
// runs at once.
//
// Destroying an animation stops it where it is; its completion then never
// runs. An animation may be destroyed from within its own step or
// completion.
class Anim {
public:
    using Step = std::function<void(double progress)>;

    // How progress follows time.
    struct Curve {
        enum class Kind { spring, easeOut, easeInOut };
        Kind kind = Kind::easeOut;
        // A spring's response, an ease's duration.
        double seconds = 0;

        static Curve spring(double response) { return {Kind::spring, response}; }
        static Curve easeOut(double duration) { return {Kind::easeOut, duration}; }
        static Curve easeInOut(double duration) { return {Kind::easeInOut, duration}; }

        // When the animation ends.
        double duration() const;
        // Progress `elapsed` seconds after the start: 0 at the start, 1 from
        // the end on.
        double progress(double elapsed) const;
    };

    // The critically damped spring of a response r (damping 1):
    // x(t) = 1 − (1 + ωt)·e^(−ωt) with ω = 2π / r. It never overshoots.
    static double spring(double seconds, double response);
    // When the spring counts as settled: at ωt = 9.2 it is within 0.11 % of
    // its end, less than a pixel on any board the editor shows.
    static double springDuration(double response);
    // The standard cubic eases over progress in [0, 1]: ease-out (0, 0, 0.58,
    // 1) and ease-in-out (0.42, 0, 0.58, 1).
    static double easeOut(double progress);
    static double easeInOut(double progress);

    // Instant mode, for tests: every animation started while it is on steps
    // once to its end.
    static void setInstant(bool instant);
    static bool isInstant();

    // Steps `step` with the curve's progress on every frame until the end,
    // which it always steps exactly once at 1 before `done` runs.
    [[nodiscard]] static std::unique_ptr<Anim> run(Runtime& runtime, Curve curve, Step step,
                                                   Runtime::Job done = {});
    // A value from one number or point to another.
    [[nodiscard]] static std::unique_ptr<Anim> fade(Runtime& runtime, Curve curve, double from,
                                                    double to, std::function<void(double)> apply,
                                                    Runtime::Job done = {});
    [[nodiscard]] static std::unique_ptr<Anim> move(Runtime& runtime, Curve curve, QPointF from,
                                                    QPointF to, std::function<void(QPointF)> apply,
                                                    Runtime::Job done = {});

    // Made only through `run`, which starts it: only Anim makes the key.
    class Started {
        Started() = default;
        friend class Anim;
    };
    Anim(Started, Runtime& runtime, Curve curve, Step step, Runtime::Job done);
    ~Anim();
    Anim(const Anim&) = delete;
    Anim& operator=(const Anim&) = delete;

    bool isRunning() const { return timer_ != nullptr; }

    // About 60 frames a second.
    static constexpr double frameSeconds = 1.0 / 60;

private:
    // A value carried from `from` to `to` along the curve.
    template <typename Value>
    static std::unique_ptr<Anim> between(Runtime& runtime, Curve curve, Value from, Value to,
                                         std::function<void(Value)> apply, Runtime::Job done);
    void start();
    void tick();

    Runtime& runtime_;
    Curve curve_;
    Step step_;
    Runtime::Job done_;
    ActivityTime started_;
    PendingCallHandle timer_;
};

}  // namespace kelto::app
