#pragma once

#include <QImage>
#include <QObject>
#include <QSizeF>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "KeltoKit/Model/Project.hpp"
#include "KeltoKit/Model/StoreTarget.hpp"

#include "KeltoApp/Document/RenderKey.hpp"

namespace kelto::app {

class ImageMemory;
struct Board;
class ModelBridge;
class RenderService;
class Runtime;
struct RenderResult;

// A look to render a slide in instead of the one the window shows: the
// project with that look applied, and the look's id (none for the base).
struct SlideLook {
    std::optional<std::string> id;
    std::shared_ptr<const Project> project;
};

// Which picture a slide picture shows.
struct SlideImageRequest {
    // A creative is shown by a slide that bears its id. The slide is taken
    // afresh from the project it is rendered in whenever that changes, so
    // that the picture follows edits; a slide the project lacks is rendered
    // as given, which yields no picture.
    Slide slide;
    // None: the model's target for the slide (a creative's canvas, else the
    // target being edited).
    std::optional<StoreTarget> target;
    // A fraction of the target's pixel size.
    double scale = 1;
    // None: the project and look the window shows.
    std::optional<SlideLook> look;
    // Fill the caller's frame, overflowing it on one axis, instead of fitting
    // inside it.
    bool fill = false;
};

// The asynchronous picture of one slide, without the painting: it keeps the
// render key of its request current as the model changes, asks the rendering
// service for the picture (its cache first) and decides what to show until
// the picture arrives.
//
// The picture shown: the newest result while it pictures the same slide,
// target and locale as the current key (an edit or a new scale keeps the old
// picture until the new one comes); otherwise the image memory's picture of
// the key's content, or none (the placeholder). A result is taken only while
// its key is still the current one, so an older render that ends late never
// replaces a newer picture; a result for a source that is gone is dropped.
//
// A slide that cannot be rendered whole (a picture on it is refused from
// drawing) is pictured by the board's rule instead, as the canvas draws it:
// the rest of its board, clear where its background is missing.
//
// Every result it shows is offered to the image memory, and its report (or
// the board's layout, which names what was refused) is recorded into the
// model when the source shows the window's own look.
// GUI thread only.
class SlideImageSource final : public QObject {
    Q_OBJECT

public:
    // Answers come back through `runtime`; the runtime, service and memory
    // must outlive the source.
    SlideImageSource(ModelBridge& bridge, Runtime& runtime, RenderService& service,
                     ImageMemory& memory, QObject* parent = nullptr);
    // Over the editor's shared rendering service and image memory.
    SlideImageSource(ModelBridge& bridge, Runtime& runtime, QObject* parent = nullptr);
    ~SlideImageSource() override;

    const SlideImageRequest& request() const { return request_; }
    void setRequest(SlideImageRequest request);

    // Takes the key afresh from the model, and loads the picture when the
    // key changed. Called on every change the key depends on.
    void refresh();

    // None while the request's scale is no positive number.
    const std::optional<RenderKey>& key() const { return key_; }
    // The target the picture is rendered for.
    StoreTarget target() const;
    // The target's pixel size: the shape of the picture.
    QSizeF aspect() const;

    // The picture to draw now; null for the placeholder.
    QImage displayed();

signals:
    // The key changed: what to draw may have changed without a render.
    void keyChanged();
    // A result became the shown picture.
    void arrived();

private:
    // The request's slide as it is now in `project`.
    Slide currentSlide(const Project& project) const;
    void load(const RenderKey& key);
    void show(const RenderResult& result, const RenderKey& key);
    void loadBoard(const RenderKey& key, std::shared_ptr<const Project> project,
                   const std::filesystem::path& root);
    void showBoard(const Board& board, const RenderKey& key);
    bool showsModelLook() const;

    ModelBridge& bridge_;
    Runtime& runtime_;
    RenderService& service_;
    ImageMemory& memory_;
    SlideImageRequest request_;
    std::optional<RenderKey> key_;
    QImage result_;
    std::optional<RenderKey> resultKey_;
    // The rendering service drops its answers once the source is gone.
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

}  // namespace kelto::app
