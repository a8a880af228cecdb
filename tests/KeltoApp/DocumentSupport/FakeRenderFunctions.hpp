#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "KeltoApp/Document/RenderService.hpp"

namespace kelto::testing {

// Stand-ins for the engine's work behind the rendering service: solid images
// of the size the scale asks for, layouts with one text element per free
// element of the slide plus its headline, and a record of every call. Safe on
// any threads. The functions refer to this object, which must outlive the
// service that calls them.
//
// Calls are named "slide <id> <scale>", "frame <id> <time>", "layout <id>",
// "motion <id> <time>", "layer <contentKey> <scale>" and
// "background <scale>", numbers in their shortest form.
class FakeRenderFunctions {
public:
    app::RenderFunctions functions();

    // Every call so far, in the order they started.
    std::vector<std::string> calls() const;
    // The calls after the first `count`.
    std::vector<std::string> callsAfter(std::size_t count) const;
    std::size_t count(const std::string& call) const;

    // Layers of these content keys throw the engine's error.
    void failLayers(std::set<std::string> contentKeys);
    // Whole renders of these slides throw the engine's error, as for a slide
    // that shows a picture refused from drawing.
    void failSlides(std::set<std::string> slideIDs);
    // Board backgrounds throw the engine's error, as for a background
    // picture refused from drawing.
    void failBackgrounds(bool fail);
    // Changes every layout after it is made (and before the service caches
    // it), so that a test gives elements the frames and content keys it
    // needs; none: the layouts as they are.
    void shapeLayouts(std::function<void(ComposedSlide&)> shape);
    // The motion layout yields nothing, as for an unknown canvas.
    void failMotionLayouts(bool fail);

    // While held, every render and layer waits inside its call (on the
    // pool's thread) until released: renders in flight on real threads.
    void hold();
    void release();
    // Waits until `count` calls have started in all.
    void waitForCalls(std::size_t count) const;

    static Image solid(int width, int height);

private:
    void enter(std::string call, bool mayHold);
    ComposedSlide shaped(ComposedSlide layout) const;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> calls_;
    std::set<std::string> failingLayers_;
    std::set<std::string> failingSlides_;
    bool failMotionLayouts_ = false;
    bool failBackgrounds_ = false;
    std::function<void(ComposedSlide&)> shape_;
    bool held_ = false;
};

}  // namespace kelto::testing
