/*
 * Loads a board in stages (layout, then background, then element layers) and either patches the
 * result into the board shown or replaces that board whole. load() starts a chain of service
 * callbacks through laidOut() and decide(), which ends in update() or in swap() and commitSwap().
 * The stages hand on one shared Load record, whose generation is checked against the loader's
 * before a commit. collectLayers() and fetchBoard() need no loader; swap() builds on the first.
 */
#include "KeltoApp/Canvas/BoardLoader.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/UIKit/Anim.hpp"

namespace kelto::app {

// One render key's load: what it read from the model when it started, and
// for a swap the layers collected so far.
struct BoardLoader::Load {
    // Compared with generation_ by isCurrent(): once a later load() has raised that counter, this
    // load may no longer commit.
    std::uint64_t generation = 0;
    RenderKey key;
    // Read once at the start, so the layers are requested and later keyed under the same number
    // even if the model's has moved on.
    std::int64_t filesGeneration = 0;
    std::optional<std::string> look;
    std::optional<ComposedSlide> layout;
    std::optional<LayerImage> background;
    std::map<std::string, LayerImage> layers;
    // The layers of an update still on their way.
    std::size_t waiting = 0;
};

void collectLayers(RenderService& service, const ComposedSlide& layout, double scale,
                   std::int64_t generation, const RenderCaller& caller,
                   std::function<void(std::map<std::string, LayerImage>)> done) {
    struct Collected {
        std::map<std::string, LayerImage> layers;
        std::size_t waiting = 0;
        std::function<void(std::map<std::string, LayerImage>)> done;
    };
    auto collected = std::make_shared<Collected>();
    // The full count is set before the first request, so an early answer cannot bring it to zero
    // while others are still to be asked for.
    collected->waiting = layout.elements.size();
    collected->done = std::move(done);
    // Without elements no callback would ever count down to zero, so `done` has to be called here.
    if (layout.elements.empty()) {
        collected->done({});
        return;
    }
    for (const ElementLayout& element : layout.elements) {
        service.layer(element, scale, generation, caller,
                      [collected, uid = element.uid()](std::optional<LayerImage> image) {
                          if (image) {
                              collected->layers.insert_or_assign(uid, std::move(*image));
                          }
                          // A failed layer counts as an answer too, or `done` would never run.
                          // With three elements the count goes 2, 1, 0, and the third answer hands
                          // over the map, even if it holds only two images.
                          if (--collected->waiting == 0) {
                              collected->done(std::move(collected->layers));
                          }
                      });
    }
}

// The steps run one after the other because the background and the layers are both drawn from the
// layout. `service` is captured by reference, so it must outlive the pending callbacks.
void fetchBoard(RenderService& service, const RenderKey& key,
                std::shared_ptr<const Project> project, std::filesystem::path root,
                std::int64_t generation, const RenderCaller& caller,
                std::function<void(std::optional<Board>)> done) {
    service.layout(
        key, std::move(project), std::move(root), caller,
        [&service, key, generation, caller,
         done = std::move(done)](std::optional<ComposedSlide> layout) mutable {
            if (!layout) {
                done(std::nullopt);
                return;
            }
            // Shared, because the nested callbacks fill in one and the same board and the requests
            // below are given references into it.
            auto board = std::make_shared<Board>(Board{.composed = std::move(*layout)});
            service.background(
                board->composed, key.scale, caller,
                [&service, key, generation, caller, board,
                 done = std::move(done)](std::optional<LayerImage> background) mutable {
                    board->background = std::move(background);
                    collectLayers(
                        service, board->composed, key.scale, generation, caller,
                        [board, done = std::move(done)](std::map<std::string, LayerImage> layers) {
                            board->layers = std::move(layers);
                            done(std::move(*board));
                        });
                });
        });
}

BoardLoader::BoardLoader(ProjectModel& model, RenderService& service, Runtime& runtime)
    : model_(model), service_(service), runtime_(runtime) {}

// Defined here, where Anim is a complete type: destroying the unique_ptr values in dissolves_
// needs it, and the header only declares the class.
BoardLoader::~BoardLoader() = default;

bool BoardLoader::isCurrent(const Load& load) const {
    return load.generation == generation_;
}

RenderCaller BoardLoader::caller() const {
    return RenderCaller{.runtime = &runtime_, .token = alive_};
}

void BoardLoader::notify() const {
    if (changed) {
        changed();
    }
}

// Copies the committed state, so later commits do not reach into the result. None until the first
// layout is committed.
std::optional<Board> BoardLoader::board() const {
    if (!composed_) {
        return std::nullopt;
    }
    return Board{*composed_, layers_, background_};
}

// The look is compared with the model's present one, not with anything in the key. Scale is left
// out, so zooming does not count as leaving the board.
bool BoardLoader::showsBoardOf(const RenderKey& key) const {
    // A slide of the spread shown is on the board shown.
    return composed_ &&
           std::ranges::find(composed_->slideIDs, key.slideID) != composed_->slideIDs.end() &&
           composed_->target.id == key.target && composed_->locale == key.locale &&
           look_ == model_.variantID();
}

void BoardLoader::load(const RenderKey& key) {
    if (key_ == key) {
        return;
    }
    key_ = key;
    auto load = std::make_shared<Load>();
    // From here on the answers of earlier loads fail isCurrent().
    load->generation = ++generation_;
    load->key = key;
    load->filesGeneration = model_.filesGeneration();
    load->look = model_.variantID();
    // Before the first commit nothing is shown, so nothing can be replaced.
    const bool replacing = composed_.has_value() && !showsBoardOf(key);
    // The exchange stores the new value and yields the old one, so listeners hear only of a flip.
    // Going from A to B and back before B has arrived clears the flag at once, since A is still
    // shown.
    if (std::exchange(replacing_, replacing) != replacing) {
        notify();
    }
    // The service's answers run only while the loader lives (the caller's
    // token), so `this` is safe inside them.
    service_.layout(
        key, model_.projectSnapshot(), model_.store().root(), caller(),
        [this, load](std::optional<ComposedSlide> layout) { laidOut(load, std::move(layout)); });
}

void BoardLoader::laidOut(std::shared_ptr<Load> load, std::optional<ComposedSlide> layout) {
    // Without a layout the canvas keeps what it shows.
    if (!isCurrent(*load) || !layout) {
        return;
    }
    load->layout = std::move(layout);
    service_.background(*load->layout, load->key.scale, caller(),
                        [this, load](std::optional<LayerImage> background) {
                            decide(load, std::move(background));
                        });
}

// A superseded load returns before it touches seenAgentRevision_, so an agent's change it would
// have shown stays unseen and is left for the next current load to dissolve in.
void BoardLoader::decide(std::shared_ptr<Load> load, std::optional<LayerImage> background) {
    if (!isCurrent(*load)) {
        return;
    }
    load->background = std::move(background);
    const ComposedSlide& layout = *load->layout;
    // The slide lists must match exactly, unlike in showsBoardOf(), where being one of the slides
    // is enough. The look is not compared, so a new look on the same slides is updated in place.
    const bool sameBoard = composed_ && composed_->slideIDs == layout.slideIDs &&
                           composed_->target.id == layout.target.id &&
                           composed_->locale == layout.locale;
    // With revision 4 seen and the model at 5 this load becomes a swap; the next one finds 5 on
    // both sides and may update in place.
    const bool agentChange = model_.agentRevision() != seenAgentRevision_;
    seenAgentRevision_ = model_.agentRevision();
    if (sameBoard && !agentChange) {
        update(std::move(load));
    } else {
        swap(std::move(load), agentChange);
    }
}

// Works from the committed layout, scale and files generation, so these must be set before layers
// are compared. For an element no longer on the board there is no key, and a late layer finds
// nothing to match.
std::optional<std::string> BoardLoader::wantedLayerKey(const std::string& uid) const {
    const ElementLayout* element = composed_ ? composed_->element(uid) : nullptr;
    if (element == nullptr) {
        return std::nullopt;
    }
    return RenderService::layerKey(element->contentKey, scale_, filesGeneration_);
}

void BoardLoader::update(std::shared_ptr<Load> load) {
    background_ = std::move(load->background);
    composed_ = std::move(load->layout);
    scale_ = load->key.scale;
    filesGeneration_ = load->filesGeneration;
    look_ = load->look;
    replacing_ = false;
    // Only layers of removed elements go. The others stay even when outdated, so the board has no
    // gaps until their successors arrive.
    std::erase_if(layers_,
                  [this](const auto& entry) { return composed_->element(entry.first) == nullptr; });
    if (committed) {
        committed();
    }
    notify();

    // Holds copies, so the request loop below does not walk composed_ while callbacks may run.
    std::vector<ElementLayout> stale;
    for (const ElementLayout& element : composed_->elements) {
        const auto shown = layers_.find(element.uid());
        if (shown == layers_.end() || shown->second.key != wantedLayerKey(element.uid())) {
            stale.push_back(element);
        }
    }
    load->waiting = stale.size();
    if (stale.empty()) {
        model_.record(*composed_);
        return;
    }
    for (const ElementLayout& element : stale) {
        service_.layer(element, scale_, filesGeneration_, caller(),
                       [this, load, uid = element.uid()](std::optional<LayerImage> image) {
                           // A layer of a superseded layout is stored only
                           // while it is still the one the board wants.
                           if (image && image->key == wantedLayerKey(uid)) {
                               layers_.insert_or_assign(uid, std::move(*image));
                               notify();
                           }
                           // Failed and outdated answers count as well. The layout is recorded
                           // once the last one is in, unless a newer load has begun.
                           if (--load->waiting == 0 && isCurrent(*load)) {
                               model_.record(*composed_);
                           }
                       });
    }
}

// Nothing shown is touched here; the old board stays complete until commitSwap().
void BoardLoader::swap(std::shared_ptr<Load> load, bool agentChange) {
    collectLayers(service_, *load->layout, load->key.scale, load->filesGeneration, caller(),
                  [this, load, agentChange](std::map<std::string, LayerImage> layers) {
                      load->layers = std::move(layers);
                      commitSwap(*load, agentChange);
                  });
}

void BoardLoader::commitSwap(Load& load, bool agentChange) {
    // A newer key took over while the layers were on their way.
    if (!isCurrent(load)) {
        return;
    }
    // The old board must be copied before the members below are overwritten. At opacity 0 the new
    // one stays invisible until the dissolve's first step.
    if (agentChange) {
        outgoing_ = board();
        incoming_ = 0;
    }
    background_ = std::move(load.background);
    layers_ = std::move(load.layers);
    composed_ = std::move(load.layout);
    scale_ = load.key.scale;
    filesGeneration_ = load.filesGeneration;
    look_ = load.look;
    replacing_ = false;
    if (committed) {
        committed();
    }
    // Comes after the commit because in instant mode the dissolve ends within this call, and its
    // end clears outgoing_.
    if (agentChange) {
        startDissolve();
    }
    notify();
    model_.record(*composed_);
}

void BoardLoader::startDissolve() {
    // The token tells dissolves apart. If number 2 starts while 1 still runs, the steps of 1 no
    // longer match dissolve_ and change nothing, and its end leaves outgoing_, now owned by 2,
    // alone and erases only its own entry.
    const int token = ++dissolve_;
    std::unique_ptr<Anim> animation = Anim::run(
        runtime_, Anim::Curve::spring(dissolveResponse),
        [this, token](double progress) {
            if (dissolve_ == token) {
                incoming_ = progress;
                notify();
            }
        },
        [this, token] {
            if (dissolve_ == token) {
                outgoing_.reset();
                incoming_ = 1;
                notify();
            }
            dissolves_.erase(token);
        });
    // In instant mode it has already ended.
    if (animation->isRunning()) {
        // An ended animation is not stored, as the completion that would erase its entry has
        // already run.
        dissolves_[token] = std::move(animation);
    }
}

}  // namespace kelto::app
