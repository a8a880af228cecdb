#include "KeltoApp/Canvas/EditorCanvas.hpp"

#include <QGraphicsScene>
#include <QKeyEvent>
#include <QMouseEvent>
#include <utility>

#include "KeltoApp/Canvas/BoardItem.hpp"
#include "KeltoApp/Canvas/BoardPainter.hpp"
#include "KeltoApp/Canvas/CanvasGestures.hpp"
#include "KeltoApp/Canvas/DemoDragRun.hpp"
#include "KeltoApp/Canvas/EditLayers.hpp"
#include "KeltoApp/Canvas/InlineTextEditor.hpp"
#include "KeltoApp/Canvas/SafeAreaGuide.hpp"
#include "KeltoApp/Canvas/StageGeometry.hpp"
#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/UIKit/ModelBridge.hpp"

namespace kelto::app {

namespace {

// An empty layer of the canvas that later gestures fill with items of their
// own; it draws nothing and takes no clicks itself.
class CanvasSlot final : public QGraphicsItem {
public:
    CanvasSlot() {
        setFlag(ItemHasNoContents);
        setAcceptedMouseButtons(Qt::NoButton);
    }
    QRectF boundingRect() const override { return {}; }
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}
};

template <typename Item>
Item* added(QGraphicsScene& scene, Item* item, double z) {
    item->setZValue(z);
    scene.addItem(item);
    return item;
}

}  // namespace

EditorCanvas::EditorCanvas(ModelBridge& bridge, Runtime& runtime, RenderService& service,
                           QWidget* parent)
    : QGraphicsView(parent),
      bridge_(bridge),
      runtime_(runtime),
      scene_(new QGraphicsScene(this)),
      loader_(std::make_unique<BoardLoader>(bridge.model(), service, runtime)) {
    setObjectName(QStringLiteral("editorCanvas"));
    setScene(scene_);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setFocusPolicy(Qt::StrongFocus);
    setBackgroundBrush(Qt::NoBrush);
    // The stage's paper shows through. Not by a style sheet, which would
    // keep the canvas and everything on it in the palette it was made with.
    setAttribute(Qt::WA_NoSystemBackground);
    viewport()->setAutoFillBackground(false);

    outgoing_ = added(*scene_, new BoardItem, 0);
    outgoing_->setShadows(false);
    live_ = added(*scene_, new BoardItem, 1);
    live_->setLive([this](const std::string& uid) { return live(uid); });
    held_ = added(*scene_, new BoardItem, 2);
    seams_ = added(*scene_, new CanvasSlot, 3);
    safeArea_ = added(*scene_, new SafeAreaGuide, 4);
    hitRegions_ = added(*scene_, new CanvasSlot, 5);
    selection_ = added(*scene_, new CanvasSlot, 6);
    inlineEditor_ = added(*scene_, new CanvasSlot, 7);
    guides_ = added(*scene_, new CanvasSlot, 8);
    editLayers_ = std::make_unique<EditLayers>(*this);

    loader_->committed = [this] { committed(); };
    loader_->changed = [this] { arrange(); };
    connect(&bridge_, &ModelBridge::fieldChanged, this, &EditorCanvas::fieldChanged);
    arrange();
}

EditorCanvas::~EditorCanvas() {
    // The scene and its items outlive this body: an editor losing its focus
    // as it goes must not call back into a canvas being torn down.
    if (textEditor_) {
        textEditor_->done = nullptr;
        bridge_.model().setUserEdit(ProjectModel::UserEdit::boardText, false);
    }
    if (gesturing_) {
        bridge_.model().setUserEdit(ProjectModel::UserEdit::gesture, false);
    }
}

void EditorCanvas::setSlide(const std::string& slideID, int slices) {
    slideID_ = slideID;
    slices_ = std::max(slices, 1);
    requestLoad();
    arrange();
}

void EditorCanvas::setCanvasSize(QSizeF size) {
    if (size == size_) {
        return;
    }
    size_ = size;
    if (fits()) {
        shownSize_ = size_;
    }
    setSceneRect(-margin, -margin, size_.width() + 2 * margin, size_.height() + 2 * margin);
    setFixedSize(static_cast<int>(std::ceil(size_.width() + 2 * margin)),
                 static_cast<int>(std::ceil(size_.height() + 2 * margin)));
    arrange();
}

void EditorCanvas::setRenderScale(double scale) {
    if (scale == scale_) {
        return;
    }
    scale_ = scale;
    requestLoad();
}

void EditorCanvas::setInteraction(std::optional<CanvasInteraction> interaction) {
    interaction_ = std::move(interaction);
    live_->update();
    editLayers_->refresh();
}

void EditorCanvas::setPending(std::optional<CanvasInteraction> pending) {
    pending_ = std::move(pending);
    live_->update();
    editLayers_->refresh();
}

void EditorCanvas::setHovered(std::optional<std::string> uid) {
    hovered_ = std::move(uid);
    editLayers_->refresh();
}

void EditorCanvas::setDropTarget(std::optional<std::string> uid) {
    dropTarget_ = std::move(uid);
    editLayers_->refresh();
}

void EditorCanvas::setHoverEnabled(bool enabled) {
    hoverEnabled_ = enabled;
    if (!enabled) {
        hovered_.reset();
    }
    editLayers_->refresh();
}

void EditorCanvas::setEditing(std::optional<std::string> uid) {
    editing_ = std::move(uid);
    live_->setEditing(editing_);
    editLayers_->sync();
    showInlineEditor();
}

void EditorCanvas::beginGesture() {
    gesturing_ = true;
    bridge_.model().setUserEdit(ProjectModel::UserEdit::gesture, true);
}

void EditorCanvas::endGesture() {
    if (std::exchange(gesturing_, false)) {
        bridge_.model().setUserEdit(ProjectModel::UserEdit::gesture, false);
    }
}

// Dropped rather than committed: the board's elements are no longer the
// ones the window edits, so the edit would be measured at the target and
// scale shown now and land in the slide, language or look the window went
// to; and the user never let go. The board then draws what is stored.
void EditorCanvas::cutGesture() {
    demoRun_.reset();
    if (interaction_) {
        setInteraction(std::nullopt);
    }
    endGesture();
}

LiveTransform EditorCanvas::live(const std::string& uid) const {
    return LiveTransform::of(uid, interaction_, pending_);
}

double EditorCanvas::displayFactor() const {
    const StoreTarget target = bridge_.model().target(slideID_);
    return StageGeometry::displayFactor(size_.width(), slices_, target.width);
}

double EditorCanvas::corner() const {
    const StageGeometry::Board board{
        .slices = slices_, .isCreative = bridge_.model().project().creative(slideID_).has_value()};
    return StageGeometry::corner(board, size_.width());
}

bool EditorCanvas::fits() const {
    const std::optional<ComposedSlide>& composed = loader_->composed();
    if (!composed) {
        return true;
    }
    return StageGeometry::fits(composed->boardSize(), {size_.width(), size_.height()});
}

void EditorCanvas::fieldChanged(Field field) {
    switch (field) {
        case Field::project:
        case Field::variantID:
        case Field::selection:
        case Field::targetID:
        case Field::locale:
        case Field::filesGeneration:
        case Field::motionTime:
            requestLoad();
            arrange();
            break;
        case Field::isPlayingMotion:
            arrange();
            break;
        case Field::selectedElement:
            editLayers_->sync();
            break;
        case Field::demoDrag:
            startDemoDrag();
            break;
        case Field::inlineEditRequest:
            if (const auto& request = bridge_.model().inlineEditRequest()) {
                setEditing(request->element);
            }
            break;
        default:
            break;
    }
}

void EditorCanvas::requestLoad() {
    const ProjectModel& model = bridge_.model();
    const std::optional<Slide> slide = model.project().board(slideID_);
    if (!slide) {
        return;
    }
    const std::optional<double> time =
        model.selectedMotion() ? model.motionTime() : std::optional<double>();
    loader_->load(
        model.renderKey(*slide, std::nullopt, std::nullopt, scale_, nullptr, std::nullopt, time));
}

void EditorCanvas::committed() {
    pending_.reset();
    shownSize_ = size_;
    if (std::exchange(demoWaiting_, false)) {
        startDemoDrag();
    }
}

void EditorCanvas::startDemoDrag() {
    const std::optional<ProjectModel::DemoDrag>& request = bridge_.model().demoDrag();
    if (!request) {
        return;
    }
    // A script that asks as soon as the window is up must not find the
    // request dropped because the first board is still rendering; one that
    // asks while another slide, language, target or look is coming waits
    // for it, as a hand's drag would: the board shown is on its way out.
    if (!loader_->composed() || loader_->replacing()) {
        demoWaiting_ = true;
        return;
    }
    // The run in progress lands where its last frame left it before the new
    // one takes the canvas's interaction.
    if (demoRun_) {
        std::unique_ptr<DemoDragRun> previous = std::move(demoRun_);
        previous->finish();
    }
    auto run = std::make_unique<DemoDragRun>(*this, runtime_, *request);
    if (run->start()) {
        demoRun_ = std::move(run);
    }
}

void EditorCanvas::arrange() {
    const ProjectModel& model = bridge_.model();
    const QRectF board(QPointF(), size_);
    const bool fitting = fits();
    const std::optional<ComposedSlide>& composed = loader_->composed();

    outgoing_->setRect(board);
    outgoing_->setCorner(corner());
    outgoing_->setBoard(loader_->outgoing());
    outgoing_->setVisible(fitting && loader_->outgoing().has_value());

    live_->setRect(board);
    live_->setCorner(corner());
    live_->setBoard(loader_->board());
    const std::optional<Slide> design = model.project().board(slideID_);
    live_->setStandIn(themeStandIn(model.project().theme, design && design->inverted));
    live_->setContentOpacity(loader_->incoming());
    live_->setVisible(fitting);

    const bool holding = !fitting && composed.has_value();
    held_->setVisible(holding);
    if (holding) {
        // The last board stays at the size it was shown at, in the middle
        // of the new frame, until a layout of the new shape arrives.
        QRectF held(QPointF(), shownSize_);
        held.moveCenter(board.center());
        held_->setRect(held);
        held_->setCorner(shownSize_.width() / std::max<std::size_t>(composed->slideIDs.size(), 1) *
                         StageGeometry::slideCorner);
        held_->setBoard(loader_->board());
    } else {
        held_->setBoard(std::nullopt);
    }

    seams_->setVisible(slices_ >= 2 && fitting);
    const std::optional<Creative> creative = model.project().creative(slideID_);
    const std::optional<Rect> safeArea = creative ? creative->unitSafeArea() : std::nullopt;
    safeArea_->setVisible(fitting && safeArea.has_value());
    if (safeArea) {
        static_cast<SafeAreaGuide*>(safeArea_)->setRect(
            QRectF(safeArea->x() * size_.width(), safeArea->y() * size_.height(),
                   safeArea->width() * size_.width(), safeArea->height() * size_.height()));
    }
    const bool interactive =
        composed.has_value() && fitting && !model.isPlayingMotion() && !loader_->replacing();
    hitRegions_->setVisible(interactive);
    selection_->setVisible(interactive);
    inlineEditor_->setVisible(interactive);
    // A board that takes no edits while its replacement loads says so
    // under the pointer, where a press now does nothing.
    if (loader_->replacing()) {
        viewport()->setCursor(Qt::BusyCursor);
    } else {
        viewport()->unsetCursor();
    }
    guides_->setVisible(fitting);
    // Hiding the regions took the pointer's grab from a hand's gesture; a
    // scripted one has no grab to lose, and goes with its board.
    if (loader_->replacing() && (interaction_ || demoRun_)) {
        cutGesture();
    }
    editLayers_->sync();
    showInlineEditor();
}

void EditorCanvas::showInlineEditor() {
    const std::optional<ComposedSlide>& composed = loader_->composed();
    // A board on its way out holds nothing to edit: what is typed there
    // would land in the slide, language or look the window shows now.
    const ElementLayout* element =
        editing_ && composed && !loader_->replacing() ? composed->element(*editing_) : nullptr;
    if (element == nullptr) {
        // An element that is still on its way (a text just inserted) is
        // waited for; one that left the board ends the editing.
        if (textEditor_) {
            closeInlineEditor();
            editing_.reset();
            live_->setEditing(editing_);
        }
        return;
    }
    if (textEditor_ && textEditor_->element().uid() == *editing_) {
        textEditor_->setElement(*element, displayFactor());
        return;
    }
    closeInlineEditor();
    textEditor_ = new InlineTextEditor(bridge_.model(), *element, displayFactor(), inlineEditor_);
    textEditor_->done = [this] { setEditing(std::nullopt); };
    bridge_.model().setUserEdit(ProjectModel::UserEdit::boardText, true);
    setFocus(Qt::OtherFocusReason);
    textEditor_->takeFocus();
}

InlineTextEditor* EditorCanvas::inlineTextEditor() const {
    return textEditor_;
}

void EditorCanvas::closeInlineEditor() {
    if (!textEditor_) {
        return;
    }
    // It may be closing from its own focus event: it goes once that is
    // over, and its going away ends nothing more.
    InlineTextEditor* closing = textEditor_;
    textEditor_ = nullptr;
    closing->done = nullptr;
    closing->hide();
    closing->deleteLater();
    bridge_.model().setUserEdit(ProjectModel::UserEdit::boardText, false);
}

bool EditorCanvas::nudge(const QKeyEvent& event) {
    return CanvasGestures::nudge(*this, event);
}

void EditorCanvas::tapBackground(QPointF at) {
    CanvasGestures::tapBackground(*this, at);
}

void EditorCanvas::mousePressEvent(QMouseEvent* event) {
    QGraphicsView::mousePressEvent(event);
    if (event->isAccepted() || event->button() != Qt::LeftButton) {
        return;
    }
    const QPointF at = mapToScene(event->position().toPoint());
    if (QRectF(QPointF(), size_).contains(at) && hitRegions_->isVisible()) {
        tapBackground(at);
        event->accept();
    }
}

void EditorCanvas::keyPressEvent(QKeyEvent* event) {
    // While the inline editor has the focus its field takes every key:
    // Backspace deletes a character there, not the element.
    if (scene_->focusItem() != nullptr) {
        QGraphicsView::keyPressEvent(event);
        return;
    }
    ProjectModel& model = bridge_.model();
    const bool edits = event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace ||
                       event->key() == Qt::Key_Left || event->key() == Qt::Key_Right ||
                       event->key() == Qt::Key_Up || event->key() == Qt::Key_Down;
    if (edits && loader_->replacing()) {
        // Taken, so that nothing else acts on a board the user still sees.
        event->accept();
        return;
    }
    switch (event->key()) {
        case Qt::Key_Escape:
            if (model.selectedElement()) {
                model.setSelectedElement(std::nullopt);
                event->accept();
            } else {
                event->ignore();
            }
            return;
        case Qt::Key_Delete:
        case Qt::Key_Backspace:
            if (const std::optional<std::string> selected = model.selectedElement()) {
                model.deleteElement(*selected);
                event->accept();
            } else {
                event->ignore();
            }
            return;
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
            event->setAccepted(nudge(*event));
            return;
        default:
            QGraphicsView::keyPressEvent(event);
    }
}

}  // namespace kelto::app
