#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "KeltoKit/Render/Layout/ComposedSlide.hpp"

#include "KeltoApp/Document/RenderKey.hpp"
#include "KeltoApp/Document/RenderService.hpp"
#include "KeltoApp/Document/Runtime.hpp"

namespace kelto::app {

class Anim;
class ProjectModel;

// One board's pictures: its layout, one layer image per element uid, and
// its background. What a dissolve keeps of the board it replaces.
struct Board {
    ComposedSlide composed;
    std::map<std::string, LayerImage> layers;
    std::optional<LayerImage> background;
};

// Every layer of `layout` at `scale`, handed to `done` by uid once all have
// answered; a layer that failed (a picture refused from drawing) is left
// out. `done` runs as the last layer answers (at once for a layout without
// elements), and never once the caller's token is gone.
void collectLayers(RenderService& service, const ComposedSlide& layout, double scale,
                   std::int64_t generation, const RenderCaller& caller,
                   std::function<void(std::map<std::string, LayerImage>)> done);

// The whole board of `key` as a board swap shows it: the layout, its
// background when there is one, and every layer that could be drawn. None
// when there is no layout.
void fetchBoard(RenderService& service, const RenderKey& key,
                std::shared_ptr<const Project> project, std::filesystem::path root,
                std::int64_t generation, const RenderCaller& caller,
                std::function<void(std::optional<Board>)> done);

// Fetches the layout, background and element layers of the canvas's render
// key and decides how they replace what the canvas shows.
//
// A board of the same slides, target and locale is updated in place: the
// layout shows at once, unchanged layers keep their images, and changed ones
// follow as they arrive. Anything else, and every change the agent made, is
// a swap: the old board stays until every layer of the new one is in, and an
// agent's board then dissolves in over the old one.
//
// While a key of another board (another slide, target, locale or look) is
// on its way, the board still shown is `replacing`: its elements are not the
// ones the window now edits, so it must take no edits.
//
// Each key starts a new generation; answers of an older generation are
// dropped when they arrive, so a slow load never overwrites a newer one. The
// service's answers die with the loader.
class BoardLoader {
public:
    BoardLoader(ProjectModel& model, RenderService& service, Runtime& runtime);
    ~BoardLoader();
    BoardLoader(const BoardLoader&) = delete;
    BoardLoader& operator=(const BoardLoader&) = delete;

    // The dissolve's spring response.
    static constexpr double dissolveResponse = 0.32;

    // Called after anything shown changed (a commit, an arriving layer, a
    // step of the dissolve).
    std::function<void()> changed;
    // Called when a load commits a layout, before `changed`.
    std::function<void()> committed;

    // Starts loading `key` at its scale; the key being loaded or shown
    // already starts nothing.
    void load(const RenderKey& key);
    const std::optional<RenderKey>& key() const { return key_; }
    // Whether the board shown is one the window has left: a key of another
    // slide, target, locale or look was asked for and its board is not
    // shown yet. An edit, a new scale or time, new files or an agent's
    // change keep the board, whose elements still are the ones edited.
    bool replacing() const { return replacing_; }

    const std::optional<ComposedSlide>& composed() const { return composed_; }
    const std::map<std::string, LayerImage>& layers() const { return layers_; }
    const std::optional<LayerImage>& background() const { return background_; }
    // The board shown so far, drawn under the new one while it dissolves in.
    const std::optional<Board>& outgoing() const { return outgoing_; }
    // The opacity of the live board: below 1 only while dissolving.
    double incoming() const { return incoming_; }
    int dissolve() const { return dissolve_; }
    std::int64_t seenAgentRevision() const { return seenAgentRevision_; }
    // The current board as a value, for a still copy.
    std::optional<Board> board() const;

private:
    struct Load;

    RenderCaller caller() const;
    void laidOut(std::shared_ptr<Load> load, std::optional<ComposedSlide> layout);
    void decide(std::shared_ptr<Load> load, std::optional<LayerImage> background);
    void update(std::shared_ptr<Load> load);
    void swap(std::shared_ptr<Load> load, bool agentChange);
    void commitSwap(Load& load, bool agentChange);
    void startDissolve();
    bool isCurrent(const Load& load) const;
    // The key a layer of `uid` must have to be shown on the committed board.
    std::optional<std::string> wantedLayerKey(const std::string& uid) const;
    // Whether `key` names the board shown, in the look the model shows now.
    bool showsBoardOf(const RenderKey& key) const;
    void notify() const;

    ProjectModel& model_;
    RenderService& service_;
    Runtime& runtime_;
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);

    std::optional<RenderKey> key_;
    std::uint64_t generation_ = 0;
    std::optional<ComposedSlide> composed_;
    std::map<std::string, LayerImage> layers_;
    std::optional<LayerImage> background_;
    // The look the committed board shows; none for the base.
    std::optional<std::string> look_;
    bool replacing_ = false;
    // The scale and files generation the committed layout's layers are for.
    double scale_ = 1;
    std::int64_t filesGeneration_ = 0;
    std::int64_t seenAgentRevision_ = 0;

    std::optional<Board> outgoing_;
    double incoming_ = 1;
    int dissolve_ = 0;
    // Each dissolve runs to its own end, so that its completion can see
    // whether a newer one took over.
    std::map<int, std::unique_ptr<Anim>> dissolves_;
};

}  // namespace kelto::app
