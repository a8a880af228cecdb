/*
 * Keeps one slide's picture in step with the model. A new request or a change to one of the
 * watched model fields leads to refresh(), which works out the render key and stops there if it is
 * unchanged. A changed key is announced first; then load() tries the service's cache, a fresh
 * render and at last the slide's board, in that order. Both show() and showBoard() store the
 * result with its key before they emit arrived(), because listeners read the picture back through
 * displayed().
 */
#include "KeltoApp/Canvas/SlideImageSource.hpp"

#include <QPointer>
#include <algorithm>
#include <cmath>

#include "KeltoApp/Canvas/BoardLoader.hpp"
#include "KeltoApp/Canvas/BoardPainter.hpp"
#include "KeltoApp/Canvas/ImageMemory.hpp"
#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/Document/RenderService.hpp"
#include "KeltoApp/UIKit/ImageBridge.hpp"
#include "KeltoApp/UIKit/ModelBridge.hpp"

namespace kelto::app {

namespace {

// Whether two keys picture the same slide on the same target in the same
// locale: only the content, the scale or the time differ.
bool sameSlidePicture(const RenderKey& shown, const RenderKey& wanted) {
    return shown.slideID == wanted.slideID && shown.target == wanted.target &&
           shown.locale == wanted.locale;
}

}  // namespace

SlideImageSource::SlideImageSource(ModelBridge& bridge, Runtime& runtime, RenderService& service,
                                   ImageMemory& memory, QObject* parent)
    : QObject(parent), bridge_(bridge), runtime_(runtime), service_(service), memory_(memory) {
    // These fields can alter the key. Extra calls cost little, since refresh() loads nothing when
    // the key comes out the same.
    connect(&bridge_, &ModelBridge::fieldChanged, this, [this](Field field) {
        if (field == Field::project || field == Field::variantID ||
            field == Field::filesGeneration || field == Field::locale || field == Field::targetID) {
            refresh();
        }
    });
}

SlideImageSource::SlideImageSource(ModelBridge& bridge, Runtime& runtime, QObject* parent)
    : SlideImageSource(bridge, runtime, RenderService::shared(), ImageMemory::shared(), parent) {}

SlideImageSource::~SlideImageSource() = default;

// Signals only if the new request leads to another key. A change of `fill` alone does not, because
// the key is built without it.
void SlideImageSource::setRequest(SlideImageRequest request) {
    request_ = std::move(request);
    refresh();
}

StoreTarget SlideImageSource::target() const {
    return request_.target ? *request_.target : bridge_.model().target(request_.slide.id);
}

QSizeF SlideImageSource::aspect() const {
    const StoreTarget shown = target();
    return {static_cast<double>(shown.width), static_cast<double>(shown.height)};
}

void SlideImageSource::refresh() {
    std::optional<RenderKey> key;
    // A scale of zero, below zero, infinite or NaN leaves the key empty, so nothing is loaded and
    // displayed() returns a null image.
    if (std::isfinite(request_.scale) && request_.scale > 0) {
        const ProjectModel& model = bridge_.model();
        const SlideLook* look = request_.look ? &*request_.look : nullptr;
        const Project* in = look != nullptr && look->project ? look->project.get() : nullptr;
        // With a look that brings its own project, both the slide and the key come from that
        // project; otherwise both come from the model's.
        key = model.renderKey(currentSlide(in != nullptr ? *in : model.project()),
                              request_.target ? std::optional(request_.target->id) : std::nullopt,
                              std::nullopt, request_.scale, in,
                              look != nullptr ? look->id : std::nullopt);
    }
    if (key == key_) {
        return;
    }
    key_ = std::move(key);
    // Announced before loading, so that a listener can put up the best picture at hand while the
    // render is still to come.
    emit keyChanged();
    if (key_) {
        load(*key_);
    }
}

Slide SlideImageSource::currentSlide(const Project& project) const {
    const std::string& id = request_.slide.id;
    if (std::optional<Slide> slide = project.slide(id)) {
        return *std::move(slide);
    }
    // A creative's id is not found among the slides, so the creatives are searched next and the
    // slide inside the match is used.
    if (std::optional<Creative> creative = project.creative(id)) {
        return std::move(creative->slide);
    }
    return request_.slide;
}

QImage SlideImageSource::displayed() {
    if (!key_) {
        return {};
    }
    // The last result is not cleared when the key changes. Going from slide A to B and back to A
    // before B arrives finds A's picture still here, and a step from scale 0.5 to 1 keeps showing
    // the 0.5 picture meanwhile.
    if (resultKey_ && sameSlidePicture(*resultKey_, *key_)) {
        return result_;
    }
    return memory_.best(*key_).value_or(QImage());
}

void SlideImageSource::load(const RenderKey& key) {
    const ProjectModel& model = bridge_.model();
    // The project is held by shared pointer from here on, so the render and the board draw from
    // the snapshot taken now, even if the model moves on to another one before the cache answers.
    std::shared_ptr<const Project> project =
        request_.look && request_.look->project ? request_.look->project : model.projectSnapshot();
    const RenderCaller caller{.runtime = &runtime_, .token = alive_};
    // The callbacks hold their own copy of the key. `key` refers to key_ itself, which a later
    // refresh() overwrites, and without the copy the comparison with key_ could not tell an old
    // answer from a current one.
    const QPointer<SlideImageSource> self(this);
    service_.cached(key, caller,
                    [self, key, caller, project = std::move(project),
                     root = model.store().root()](std::optional<RenderResult> cached) {
                        if (!self || self->key_ != key) {
                            return;
                        }
                        if (cached) {
                            self->show(*cached, key);
                            return;
                        }
                        self->service_.render(
                            key, project, root, caller,
                            [self, key, project, root](std::optional<RenderResult> rendered) {
                                if (!self || self->key_ != key) {
                                    return;
                                }
                                if (rendered) {
                                    self->show(*rendered, key);
                                } else {
                                    self->loadBoard(key, project, root);
                                }
                            });
                    });
}

void SlideImageSource::loadBoard(const RenderKey& key, std::shared_ptr<const Project> project,
                                 const std::filesystem::path& root) {
    // A slide that cannot be rendered whole (a picture on it refused from
    // drawing) is pictured as the canvas shows it: the rest of its board.
    const RenderCaller caller{.runtime = &runtime_, .token = alive_};
    const QPointer<SlideImageSource> self(this);
    // If no board comes either, nothing is emitted and the view keeps what it was showing.
    fetchBoard(service_, key, std::move(project), root, bridge_.model().filesGeneration(), caller,
               [self, key](std::optional<Board> board) {
                   if (!self || self->key_ != key || !board) {
                       return;
                   }
                   self->showBoard(*board, key);
               });
}

void SlideImageSource::showBoard(const Board& board, const RenderKey& key) {
    const Size boardSize = board.composed.boardSize();
    // The board's slides share its width equally. A board of 3 slides, 3000 by 2000, at scale 0.25
    // gives a picture of 250 by 500. Counting at least one slide avoids a division by zero, and
    // each side is at least one pixel.
    const std::size_t slides = std::max<std::size_t>(board.composed.slideIDs.size(), 1);
    const QSize size(
        static_cast<int>(std::max(1L, std::lround(boardSize.width / slides * key.scale))),
        static_cast<int>(std::max(1L, std::lround(boardSize.height * key.scale))));
    result_ = boardSlicePicture(board, static_cast<std::size_t>(board.composed.focusIndex()), size);
    resultKey_ = key;
    memory_.remember(result_, key);
    if (showsModelLook()) {
        bridge_.model().record(board.composed);
    }
    emit arrived();
}

// A look without an id stands for the base, so it matches when the model has no variant chosen
// either. Reports of other looks stay out of the model.
bool SlideImageSource::showsModelLook() const {
    return !request_.look || request_.look->id == bridge_.model().variantID();
}

void SlideImageSource::show(const RenderResult& result, const RenderKey& key) {
    result_ = ImageBridge::qImage(result.image);
    resultKey_ = key;
    memory_.remember(result_, key);
    if (showsModelLook()) {
        bridge_.model().record(result.report);
    }
    emit arrived();
}

}  // namespace kelto::app
