#include "KeltoApp/Canvas/BoardLoader.hpp"

#include <utility>
#include <vector>

#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/UIKit/Anim.hpp"

namespace kelto::app {

// One render key's load: what it read from the model when it started, and
// for a swap the layers collected so far.
struct BoardLoader::Load {
    std::uint64_t generation = 0;
    RenderKey key;
    std::int64_t filesGeneration = 0;
    std::optional<ComposedSlide> layout;
    std::optional<LayerImage> background;
    std::map<std::string, LayerImage> layers;
    std::size_t waiting = 0;
};

BoardLoader::BoardLoader(ProjectModel& model, RenderService& service, Runtime& runtime)
    : model_(model), service_(service), runtime_(runtime) {}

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

std::optional<Board> BoardLoader::board() const {
    if (!composed_) {
        return std::nullopt;
    }
    return Board{*composed_, layers_, background_};
}

void BoardLoader::load(const RenderKey& key) {
    if (key_ == key) {
        return;
    }
    key_ = key;
    auto load = std::make_shared<Load>();
    load->generation = ++generation_;
    load->key = key;
    load->filesGeneration = model_.filesGeneration();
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

void BoardLoader::decide(std::shared_ptr<Load> load, std::optional<LayerImage> background) {
    if (!isCurrent(*load)) {
        return;
    }
    load->background = std::move(background);
    const ComposedSlide& layout = *load->layout;
    const bool sameBoard = composed_ && composed_->slideIDs == layout.slideIDs &&
                           composed_->target.id == layout.target.id &&
                           composed_->locale == layout.locale;
    const bool agentChange = model_.agentRevision() != seenAgentRevision_;
    seenAgentRevision_ = model_.agentRevision();
    if (sameBoard && !agentChange) {
        update(std::move(load));
    } else {
        swap(std::move(load), agentChange);
    }
}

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
    std::erase_if(layers_,
                  [this](const auto& entry) { return composed_->element(entry.first) == nullptr; });
    if (committed) {
        committed();
    }
    notify();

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
                           if (--load->waiting == 0 && isCurrent(*load)) {
                               model_.record(*composed_);
                           }
                       });
    }
}

void BoardLoader::swap(std::shared_ptr<Load> load, bool agentChange) {
    const std::vector<ElementLayout>& elements = load->layout->elements;
    load->waiting = elements.size();
    if (elements.empty()) {
        commitSwap(*load, agentChange);
        return;
    }
    for (const ElementLayout& element : elements) {
        service_.layer(
            element, load->key.scale, load->filesGeneration, caller(),
            [this, load, agentChange, uid = element.uid()](std::optional<LayerImage> image) {
                if (image) {
                    load->layers.insert_or_assign(uid, std::move(*image));
                }
                if (--load->waiting == 0) {
                    commitSwap(*load, agentChange);
                }
            });
    }
}

void BoardLoader::commitSwap(Load& load, bool agentChange) {
    // A newer key took over while the layers were on their way.
    if (!isCurrent(load)) {
        return;
    }
    if (agentChange) {
        outgoing_ = board();
        incoming_ = 0;
    }
    background_ = std::move(load.background);
    layers_ = std::move(load.layers);
    composed_ = std::move(load.layout);
    scale_ = load.key.scale;
    filesGeneration_ = load.filesGeneration;
    if (committed) {
        committed();
    }
    if (agentChange) {
        startDissolve();
    }
    notify();
    model_.record(*composed_);
}

void BoardLoader::startDissolve() {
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
        dissolves_[token] = std::move(animation);
    }
}

}  // namespace kelto::app
