#pragma once

#include <QGraphicsView>
#include <QPointer>
#include <QSizeF>
#include <memory>
#include <optional>
#include <string>

#include "KeltoApp/Canvas/BoardLoader.hpp"
#include "KeltoApp/Canvas/CanvasInteraction.hpp"
#include "KeltoApp/Document/ModelObserver.hpp"

class QGraphicsScene;

namespace kelto::app {

class BoardItem;
class DemoDragRun;
class EditLayers;
class InlineTextEditor;
class ModelBridge;
class RenderService;
class Runtime;

// The interactive canvas of slide mode: one slide, a spread's whole board or
// a creative, at the size and render scale the stage gives it, built from
// the board's background and one layer per element (`BoardItem`), so that a
// gesture moves an element's picture without a new render.
//
// The scene's coordinates are the canvas's own: points, with the origin at
// the board's top-left corner. The view reaches `margin` beyond the board on
// every side, so that the board's shadows are not cut off.
//
// Keys are the canvas's only while it has the focus: Escape deselects,
// Delete and Backspace delete the selected element, the arrows nudge it.
// A click on the empty board deselects; elements are edited by hand through
// their hit regions and the selection chrome (`EditLayers`), and by the
// demo driver's scripted drags (`DemoDragRun`).
class EditorCanvas final : public QGraphicsView {
    Q_OBJECT

public:
    // Room around the board for its shadows, in points.
    static constexpr double margin = 72;

    EditorCanvas(ModelBridge& bridge, Runtime& runtime, RenderService& service,
                 QWidget* parent = nullptr);
    ~EditorCanvas() override;

    // What the stage shows: a slide's or creative's id and the slides on its
    // board. The same canvas is handed another slide when the selection
    // changes.
    void setSlide(const std::string& slideID, int slices);
    const std::string& slideID() const { return slideID_; }
    // The board's size in points; the view is larger by `margin` all round.
    void setCanvasSize(QSizeF size);
    QSizeF canvasSize() const { return size_; }
    // The fraction of the target's pixel size to render at.
    void setRenderScale(double scale);
    double renderScale() const { return scale_; }

    // The state the gestures, the selection chrome and the inline editor
    // share.
    const std::optional<CanvasInteraction>& interaction() const { return interaction_; }
    void setInteraction(std::optional<CanvasInteraction> interaction);
    const std::optional<CanvasInteraction>& pending() const { return pending_; }
    void setPending(std::optional<CanvasInteraction> pending);
    const std::optional<std::string>& hovered() const { return hovered_; }
    void setHovered(std::optional<std::string> uid);
    const std::optional<std::string>& dropTarget() const { return dropTarget_; }
    void setDropTarget(std::optional<std::string> uid);
    // Hover tracking is off in demo mode, where no pointer is meant to show.
    bool hoverEnabled() const { return hoverEnabled_; }
    void setHoverEnabled(bool enabled);
    const std::optional<std::string>& editing() const { return editing_; }
    void setEditing(std::optional<std::string> uid);
    // The transform of an element beyond its layout, from the gesture in
    // progress, else the one whose edit is on its way.
    LiveTransform live(const std::string& uid) const;

    // Canvas points per board pixel; 0 for a target without a width.
    double displayFactor() const;
    // The shown board's corner radius.
    double corner() const;
    // Whether the canvas has the aspect of the board shown: false while the
    // stage already gives the frame of another target or board shape.
    bool fits() const;
    QSizeF shownSize() const { return shownSize_; }

    ModelBridge& bridge() const { return bridge_; }
    const BoardLoader& loader() const { return *loader_; }
    const EditLayers& editLayers() const { return *editLayers_; }
    BoardItem& liveBoard() const { return *live_; }
    BoardItem& outgoingBoard() const { return *outgoing_; }
    BoardItem& heldBoard() const { return *held_; }
    // The layers the canvas fills in as it gains gestures, bottom to top.
    QGraphicsItem& seams() const { return *seams_; }
    QGraphicsItem& safeAreaGuide() const { return *safeArea_; }
    QGraphicsItem& hitRegions() const { return *hitRegions_; }
    QGraphicsItem& selectionChrome() const { return *selection_; }
    QGraphicsItem& inlineEditor() const { return *inlineEditor_; }
    QGraphicsItem& guides() const { return *guides_; }
    // The open inline text editor; none while no element of the board is
    // edited.
    InlineTextEditor* inlineTextEditor() const;

    // A press on an element or a handle of the shown board, until its
    // release: the user's gesture, which following the agent waits for.
    void beginGesture();
    void endGesture();
    bool isGesturing() const { return gesturing_; }
    // Drops the gesture in progress, a hand's or a scripted one, without an
    // edit: its board is going (another slide, target, language or look, a
    // new shape, playback), or its element left it.
    void cutGesture();

    // Moves the selected element by an arrow key; true when it did.
    bool nudge(const QKeyEvent& event);
    // A click on the empty board at `at`, in canvas points.
    void tapBackground(QPointF at);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void fieldChanged(Field field);
    void requestLoad();
    void arrange();
    void committed();
    void startDemoDrag();
    void showInlineEditor();
    void closeInlineEditor();

    ModelBridge& bridge_;
    Runtime& runtime_;
    QGraphicsScene* scene_;
    std::unique_ptr<BoardLoader> loader_;
    std::string slideID_;
    int slices_ = 1;
    QSizeF size_;
    double scale_ = 1;
    QSizeF shownSize_;

    std::optional<CanvasInteraction> interaction_;
    std::optional<CanvasInteraction> pending_;
    std::optional<std::string> hovered_;
    std::optional<std::string> dropTarget_;
    std::optional<std::string> editing_;
    bool hoverEnabled_ = true;
    bool gesturing_ = false;
    // A scripted drag asked for before the first board arrived.
    bool demoWaiting_ = false;

    // Owned by the scene.
    BoardItem* outgoing_;
    BoardItem* live_;
    BoardItem* held_;
    QGraphicsItem* seams_;
    QGraphicsItem* safeArea_;
    QGraphicsItem* hitRegions_;
    QGraphicsItem* selection_;
    QGraphicsItem* inlineEditor_;
    QGraphicsItem* guides_;
    std::unique_ptr<EditLayers> editLayers_;
    std::unique_ptr<DemoDragRun> demoRun_;
    QPointer<InlineTextEditor> textEditor_;
};

}  // namespace kelto::app
