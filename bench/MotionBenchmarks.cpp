#include <benchmark/benchmark.h>

#include <string>

#include "KeltoKit/Coding/Decoder.hpp"
#include "KeltoKit/Model/MotionFrame.hpp"
#include "KeltoKit/Model/MotionTiming.hpp"

namespace {

// A busy creative: four scenes, a transition with per-element styles, and
// tracks and waves on several elements and the camera. Video export asks for
// one frame of it 900 times per 15 s loop at 60 fps, on several threads.
kelto::Motion busyMotion() {
    return kelto::decodeJSON<kelto::Motion>(R"({"duration": 15, "fps": 60,
        "scenes": [{"duration": 4, "show": ["headline", "device", "badge"]},
                   {"duration": 4, "show": ["headline", "screen-b"]},
                   {"duration": 4, "show": ["device", "review"]},
                   {"duration": 3, "show": ["badge", "review"]}],
        "transition": {"style": "rise", "duration": 1.1,
                       "elements": {"screen-b": "crossfade", "review": "zoom"}},
        "tracks": {
            "device": [{"t": 0, "y": 0.56}, {"t": 4, "y": 0.52, "ease": "out"},
                       {"t": 8, "y": 0.56}, {"t": 12, "y": 0.5, "rotation": -4},
                       {"t": 15, "y": 0.56, "rotation": 0}],
            "headline": [{"t": 0, "opacity": 0}, {"t": 0.6, "opacity": 1, "ease": "in"}],
            "camera": [{"t": 0, "scale": 1}, {"t": 7.5, "scale": 1.06}, {"t": 15, "scale": 1}]},
        "waves": {"badge": [{"property": "rotation", "amplitude": 3, "cycles": 5},
                            {"property": "scale", "amplitude": 0.04, "cycles": 3}],
                  "review": [{"property": "y", "amplitude": 0.005, "cycles": 2, "phase": 0.25}]}
    })");
}

void motionFrame(benchmark::State& state) {
    const kelto::Motion motion = busyMotion();
    const auto frames = kelto::frameCount(motion);
    std::int64_t index = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(kelto::frame(motion, static_cast<double>(index) / 60));
        index = (index + 1) % frames;
    }
}
BENCHMARK(motionFrame)->ThreadRange(1, 8);

}  // namespace
