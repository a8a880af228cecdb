/*
 * Stands in for the rendering engine with a set of closures that all work on one object. Each
 * closure first records its call through `enter`, where renders and layers may be held, then looks
 * at any failure switch it has, and only then builds a solid image or a simple layout. One mutex
 * guards the record, the switches and the hold flag, and one condition variable announces both new
 * calls and a release. Tests set the switches, start work, and read the record back.
 */
#include "KeltoApp/DocumentSupport/FakeRenderFunctions.hpp"

#include <algorithm>
#include <cmath>

#include "KeltoKit/Platform/Format.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"

namespace kelto::testing {

namespace {

// Rounds to the nearest pixel and never goes below 1: 100 at scale 0.25 gives 25, while 50 at
// 0.001 rounds to 0 and becomes 1, so no image has an empty side.
int side(double pixels, double scale) {
    return std::max(1, static_cast<int>(std::lround(pixels * scale)));
}

// Puts "headline" first, then the slide's elements in their order, all with the same 100 by 50
// frame. The content key joins slide and element, as in "s1/headline", so equal element ids on two
// slides stay distinct. It depends on the ids alone: an edit to an element's content keeps its key
// unless a test's shape function changes it.
ComposedSlide fakeLayout(const Slide& slide, const StoreTarget& target, const std::string& locale) {
    ComposedSlide composed{.slideID = slide.id,
                           .target = target,
                           .locale = locale,
                           .slideIDs = {slide.id},
                           .sliceBackgrounds = {slide.background.value_or(Fill{})}};
    std::vector<std::string> ids = {"headline"};
    for (const SlideElement& element : slide.elements) {
        ids.push_back(element.id);
    }
    for (const std::string& id : ids) {
        ElementLayout element{.id = id,
                              .owner = ElementOwner::slide(slide.id),
                              .frame = Rect{0, 0, 100, 50},
                              .contentKey = slide.id + "/" + id};
        composed.elements.push_back(std::move(element));
    }
    return composed;
}

}  // namespace

Image FakeRenderFunctions::solid(int width, int height) {
    PixelBuffer buffer(width, height, PixelFormat::argb32);
    for (int y = 0; y < height; ++y) {
        // Four bytes a pixel, all 0xff, make opaque white. Each row is looked up by itself, so
        // nothing is assumed about how rows follow one another in memory.
        std::fill_n(buffer.row(y), static_cast<std::size_t>(width) * 4, std::uint8_t{0xff});
    }
    return Image(std::move(buffer), true);
}

app::RenderFunctions FakeRenderFunctions::functions() {
    return app::RenderFunctions{
        .slide =
            [this](const Project&, const std::filesystem::path&, const Slide& slide,
                   const StoreTarget& target, const std::string& locale, double scale) {
                // Recording comes before the failure check, so a refused render still counts as a
                // call. As a held call waits in here, a slide added to the failing set before the
                // release still fails.
                enter("slide " + slide.id + " " + shortest(scale), true);
                {
                    std::lock_guard lock(mutex_);
                    if (failingSlides_.contains(slide.id)) {
                        throw KeltoError::invalid("A picture of the slide is refused.");
                    }
                }
                return app::RenderResult{
                    solid(side(target.width, scale), side(target.height, scale)),
                    RenderReport{.slide = slide.id, .target = target.id, .locale = locale}};
            },
        .motionFrame =
            [this](const Project&, const std::filesystem::path&, const Creative& creative,
                   const std::string& locale, double time, double scale) {
                enter("frame " + creative.slide.id + " " + shortest(time), true);
                // A canvas that yields no target falls back to the 6.9 inch iPhone's, so a frame
                // is still drawn.
                const StoreTarget canvas =
                    StoreTarget::canvas(creative.canvas).value_or(StoreTarget::iphone69());
                return app::RenderResult{
                    solid(side(canvas.width, scale), side(canvas.height, scale)),
                    RenderReport{
                        .slide = creative.slide.id, .target = canvas.id, .locale = locale}};
            },
        .layout =
            [this](const Project&, const std::filesystem::path&, const Slide& slide,
                   const StoreTarget& target, const std::string& locale) {
                enter("layout " + slide.id, false);
                return shaped(fakeLayout(slide, target, locale));
            },
        .motionLayout = [this](const Project&, const std::filesystem::path&,
                               const Creative& creative, const std::string& locale,
                               double time) -> std::optional<ComposedSlide> {
            // Recorded even when the switch below makes it return nothing. Layouts pass false and
            // so run on while renders are held.
            enter("motion " + creative.slide.id + " " + shortest(time), false);
            {
                std::lock_guard lock(mutex_);
                if (failMotionLayouts_) {
                    return std::nullopt;
                }
            }
            const StoreTarget canvas =
                StoreTarget::canvas(creative.canvas).value_or(StoreTarget::iphone69());
            return shaped(fakeLayout(creative.slide, canvas, locale));
        },
        .layer =
            [this](const ElementLayout& element, double scale) {
                // Named by content key, not element id, which is also what the failing set is
                // matched against.
                enter("layer " + element.contentKey + " " + shortest(scale), true);
                {
                    std::lock_guard lock(mutex_);
                    if (failingLayers_.contains(element.contentKey)) {
                        throw KeltoError::io("Layer render failed.");
                    }
                }
                return solid(side(element.frame.width(), scale),
                             side(element.frame.height(), scale));
            },
        .background =
            [this](const ComposedSlide& slide, double scale) {
                enter("background " + shortest(scale), false);
                {
                    std::lock_guard lock(mutex_);
                    if (failBackgrounds_) {
                        throw KeltoError::invalid("The background picture was refused.");
                    }
                }
                // Sized by the whole board of the layout it is given, not by a single target.
                return solid(side(slide.boardSize().width, scale),
                             side(slide.boardSize().height, scale));
            },
    };
}

void FakeRenderFunctions::failBackgrounds(bool fail) {
    std::lock_guard lock(mutex_);
    failBackgrounds_ = fail;
}

void FakeRenderFunctions::shapeLayouts(std::function<void(ComposedSlide&)> shape) {
    std::lock_guard lock(mutex_);
    shape_ = std::move(shape);
}

ComposedSlide FakeRenderFunctions::shaped(ComposedSlide layout) const {
    std::function<void(ComposedSlide&)> shape;
    {
        std::lock_guard lock(mutex_);
        // Copied under the lock but called outside it, so the shape function may itself use this
        // object, for example to read `calls`, without locking the mutex twice.
        shape = shape_;
    }
    if (shape) {
        shape(layout);
    }
    return layout;
}

// Adds the call and wakes waiters before it holds, so `waitForCalls` can return while the call is
// still stuck here. The wait gives up the mutex, which lets other calls enter and `release` get
// in.
void FakeRenderFunctions::enter(std::string call, bool mayHold) {
    std::unique_lock lock(mutex_);
    calls_.push_back(std::move(call));
    // Wakes all, because threads waiting for a count and threads waiting for release share this
    // condition.
    changed_.notify_all();
    if (mayHold) {
        changed_.wait(lock, [this] { return !held_; });
    }
}

std::vector<std::string> FakeRenderFunctions::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<std::string> FakeRenderFunctions::callsAfter(std::size_t count) const {
    std::lock_guard lock(mutex_);
    // The clamp makes a count past the end give an empty list: 5 with 3 calls made starts at the
    // end. The parentheses matter, as braces would make a vector of the two iterators.
    return std::vector(calls_.begin() + static_cast<std::ptrdiff_t>(std::min(count, calls_.size())),
                       calls_.end());
}

std::size_t FakeRenderFunctions::count(const std::string& call) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::ranges::count(calls_, call));
}

void FakeRenderFunctions::failLayers(std::set<std::string> contentKeys) {
    std::lock_guard lock(mutex_);
    failingLayers_ = std::move(contentKeys);
}

void FakeRenderFunctions::failSlides(std::set<std::string> slideIDs) {
    std::lock_guard lock(mutex_);
    failingSlides_ = std::move(slideIDs);
}

void FakeRenderFunctions::failMotionLayouts(bool fail) {
    std::lock_guard lock(mutex_);
    failMotionLayouts_ = fail;
}

// Affects calls that reach the wait in `enter` from now on; those already past it finish normally.
void FakeRenderFunctions::hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
}

void FakeRenderFunctions::release() {
    {
        std::lock_guard lock(mutex_);
        held_ = false;
    }
    changed_.notify_all();
}

void FakeRenderFunctions::waitForCalls(std::size_t count) const {
    std::unique_lock lock(mutex_);
    // Counts every kind of call since construction, layouts included, so a test that has already
    // seen 4 calls waits for 5 to catch the next one.
    changed_.wait(lock, [&] { return calls_.size() >= count; });
}

}  // namespace kelto::testing
