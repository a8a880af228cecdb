// Laying out and rendering the slides ahead of need, so that the canvas
// finds them in the rendering service's caches.
#include <algorithm>
#include <cstdlib>

#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/Document/RenderService.hpp"

namespace kelto::app {

namespace {

constexpr double prewarmDelay = 0.3;

}  // namespace

// One walk over the slides. A newer schedule raises the model's prewarm
// generation, and the walk ends at its next step; a request already on its
// way still completes and is cached by the service.
struct ProjectModel::PrewarmRun {
    std::uint64_t generation = 0;
    std::int64_t filesGeneration = 0;
    std::vector<Slide> slides;  // in the order they are prewarmed
    std::size_t slide = 0;
    std::vector<ElementLayout> elements;  // of the slide laid out last
    std::size_t element = 0;
};

RenderService& ProjectModel::renderService() const {
    return options_.renderService != nullptr ? *options_.renderService : RenderService::shared();
}

RenderCaller ProjectModel::renderCaller() const {
    return RenderCaller{.runtime = &runtime_, .token = alive_};
}

void ProjectModel::schedulePrewarm() {
    ++prewarmGeneration_;
    prewarmTask_.reset();
    if (!(canvasScale_ > 0)) {
        return;
    }
    // The timer belongs to the model: a window closed during the wait takes
    // it along, and nothing runs.
    prewarmTask_ = runtime_.after(prewarmDelay, [this] { startPrewarm(); });
}

void ProjectModel::startPrewarm() {
    auto run = std::make_shared<PrewarmRun>();
    run->generation = prewarmGeneration_;
    run->filesGeneration = filesGeneration_;
    const std::vector<Slide>& slides = project_->slides;
    const auto selected =
        std::ranges::find_if(slides, [this](const Slide& slide) { return slide.id == selection_; });
    // A creative, or nothing, selected: from the first slide.
    const std::ptrdiff_t start = selected != slides.end() ? selected - slides.begin() : 0;
    std::vector<std::ptrdiff_t> order(slides.size());
    for (std::size_t index = 0; index < order.size(); ++index) {
        order[index] = static_cast<std::ptrdiff_t>(index);
    }
    // Outward from the selected slide; of two at one distance the earlier.
    std::ranges::stable_sort(order, {},
                             [start](std::ptrdiff_t index) { return std::abs(index - start); });
    for (const std::ptrdiff_t index : order) {
        run->slides.push_back(slides[static_cast<std::size_t>(index)]);
    }
    prewarmSlide(std::move(run));
}

void ProjectModel::prewarmSlide(std::shared_ptr<PrewarmRun> run) {
    if (run->generation != prewarmGeneration_ || run->slide >= run->slides.size()) {
        return;
    }
    const Slide& slide = run->slides[run->slide];
    const RenderKey key = renderKey(slide, std::nullopt, std::nullopt, canvasScale_);
    renderService().layout(key, project_, store_.root(), renderCaller(),
                           [this, run](std::optional<ComposedSlide> layout) {
                               ++run->slide;
                               if (!layout) {
                                   prewarmSlide(run);
                                   return;
                               }
                               run->elements = layout->elements;
                               run->element = 0;
                               record(std::move(*layout));
                               prewarmLayer(run);
                           });
}

void ProjectModel::prewarmLayer(std::shared_ptr<PrewarmRun> run) {
    if (run->generation != prewarmGeneration_) {
        return;
    }
    if (run->element >= run->elements.size()) {
        prewarmSlide(std::move(run));
        return;
    }
    const ElementLayout& element = run->elements[run->element];
    renderService().layer(element, canvasScale_, run->filesGeneration, renderCaller(),
                          [this, run](const std::optional<LayerImage>&) {
                              // The layer stays in the service's cache; a
                              // failed one is skipped.
                              ++run->element;
                              prewarmLayer(run);
                          });
}

}  // namespace kelto::app
