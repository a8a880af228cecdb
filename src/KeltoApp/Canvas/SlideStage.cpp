/*
 * Lays out the slide editor's centre: a zoomable board with its overlays, and a panel over the
 * pane's lower edge. Changes of slide, project, target, variant or pane size go through measure(),
 * which derives the board and its unit size and passes them to the scroll view. The scroll view
 * answers through StageContent with its scales, and setScales() turns these into widget positions
 * and a render scale. Changes that touch only the issues skip all this and refresh the strip.
 */
#include "KeltoApp/Canvas/SlideStage.hpp"

#include <QResizeEvent>
#include <QVBoxLayout>
#include <cmath>

#include "KeltoApp/Canvas/AgentHighlight.hpp"
#include "KeltoApp/Canvas/EditorCanvas.hpp"
#include "KeltoApp/Canvas/IssueStrip.hpp"
#include "KeltoApp/Canvas/MotionBar.hpp"
#include "KeltoApp/Canvas/NumberRow.hpp"
#include "KeltoApp/Canvas/ZoomScrollArea.hpp"
#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/UIKit/ModelBridge.hpp"

namespace kelto::app {

// The board and its number row inside the scroll view: it hands the scroll
// view's scales to the stage, which places the canvas.
class StageContent final : public ZoomContent {
public:
    explicit StageContent(SlideStage& stage) : stage_(stage) {}
    void setScales(double display, double committed) override {
        stage_.setScales(display, committed);
    }
    // Offers no rectangle for any id.
    std::optional<QRectF> rectForId(const QString&) const override { return std::nullopt; }

private:
    SlideStage& stage_;
};

SlideStage::SlideStage(ModelBridge& bridge, Runtime& runtime, RenderService& service,
                       QWidget* parent)
    : QWidget(parent), bridge_(bridge) {
    setObjectName(QStringLiteral("slideStage"));
    scroll_ = new ZoomScrollArea(bridge, runtime, ProjectModel::Mode::slide, this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setContentAlignment(Qt::AlignCenter);
    content_ = new StageContent(*this);
    // setScales() uses the canvas, the highlight and the number row, so all three are made before
    // the scroll view receives the content that forwards to it.
    canvas_ = new EditorCanvas(bridge, runtime, service, content_);
    highlight_ = new AgentHighlightView(bridge, runtime, content_);
    numberRow_ = new NumberRow(bridge, content_);
    scroll_->setContent(content_);

    panel_ = new QWidget(this);
    panel_->setObjectName(QStringLiteral("stagePanel"));
    auto* column = new QVBoxLayout(panel_);
    column->setContentsMargins(0, 0, 0, static_cast<int>(StageGeometry::panelPadding));
    column->setSpacing(static_cast<int>(StageGeometry::rowSpacing));
    motionSlot_ = new QWidget(panel_);
    motionSlot_->setObjectName(QStringLiteral("motionSlot"));
    issueSlot_ = new QWidget(panel_);
    issueSlot_->setObjectName(QStringLiteral("issueSlot"));
    // The fixed height keeps the panel's layout steady however many issues there are.
    issueSlot_->setFixedHeight(static_cast<int>(StageGeometry::issueBoxHeight));
    // The stretch takes up the spare height, so the slots sit at the bottom and the issue box
    // keeps its place when the motion slot is hidden.
    column->addStretch();
    column->addWidget(motionSlot_);
    column->addWidget(issueSlot_);
    motionBar_ = new MotionBar(bridge, runtime, motionSlot_);
    auto* motionLine = new QVBoxLayout(motionSlot_);
    motionLine->setContentsMargins(0, 0, 0, 0);
    motionLine->addWidget(motionBar_);
    issueStrip_ = new IssueStrip(bridge, runtime, issueSlot_);
    auto* issueBox = new QVBoxLayout(issueSlot_);
    issueBox->setContentsMargins(0, 0, 0, 0);
    // The strip takes the whole box and scrolls rows that need more.
    issueBox->addWidget(issueStrip_);

    connect(&bridge_, &ModelBridge::fieldChanged, this, &SlideStage::fieldChanged);
}

SlideStage::~SlideStage() = default;

// An empty id is stored, but measure() then returns early and leaves the last layout in place.
void SlideStage::setSlide(const std::string& slideID) {
    slideID_ = slideID;
    measure();
}

void SlideStage::fieldChanged(Field field) {
    // These can alter the board's shape, so everything is measured again; measure() refreshes the
    // issues as well.
    if (field == Field::project || field == Field::targetID || field == Field::variantID) {
        measure();
    } else if (field == Field::reports || field == Field::layouts || field == Field::lintIssues ||
               field == Field::locale) {
        showIssues();
    }
}

void SlideStage::showIssues() {
    issueStrip_->setIssues(slideID_.empty() ? std::vector<Issue>{}
                                            : bridge_.model().issues(slideID_));
}

// Works from the model to the widgets. board_ and unit_ must be set before the scroll view is told
// of them, because setScales() reads both, and the refresh comes last, once unit, insets and panel
// are all up to date.
void SlideStage::measure() {
    if (slideID_.empty()) {
        return;
    }
    const ProjectModel& model = bridge_.model();
    const StoreTarget target = model.target(slideID_);
    board_ = StageGeometry::board(model.project(), slideID_, target);
    const Size unit = StageGeometry::unitSize(board_, {double(width()), double(height())});
    unit_ = QSizeF(unit.width, unit.height);
    const std::vector<std::string> ids = StageGeometry::boardIDs(model.project(), slideID_);
    numberRow_->setCells(StageGeometry::numberRow(model.project(), ids, slideID_));
    // A board of a single slice has no neighbours to number.
    numberRow_->setVisible(board_.slices >= 2);
    motionSlot_->setVisible(board_.hasMotion);
    // The bar is given a motion only when the id is a creative's and that creative has one;
    // otherwise it keeps its last motion.
    if (const std::optional<Creative> creative = model.project().creative(slideID_);
        creative && creative->motion) {
        motionBar_->setMotion(*creative->motion);
    }
    showIssues();
    canvas_->setSlide(slideID_, board_.slices);
    scroll_->setUnit(unit_);
    scroll_->setFixed(StageGeometry::insets(board_));
    placePanel();
    scroll_->refresh();
}

void SlideStage::setScales(double display, double committed) {
    display_ = display;
    // The unit size is the board at display scale 1: a unit of 400 by 800 at 1.5 gives a canvas of
    // 600 by 1200.
    const QSizeF size(display * unit_.width(), display * unit_.height());
    const QPointF origin(StageGeometry::sideInset, StageGeometry::topInset);
    canvas_->setCanvasSize(size);
    // The canvas widget has a margin around the board, so it starts that much further up and left
    // to bring the board itself to the origin.
    canvas_->move(static_cast<int>(std::lround(origin.x() - EditorCanvas::margin)),
                  static_cast<int>(std::lround(origin.y() - EditorCanvas::margin)));
    // Rounded up so that the highlight covers a last partial pixel: 600.4 becomes 601.
    const QRect board(origin.toPoint(), QSize(static_cast<int>(std::ceil(size.width())),
                                              static_cast<int>(std::ceil(size.height()))));
    highlight_->setGeometry(board);
    highlight_->setSlide(slideID_, StageGeometry::corner(board_, size.width()));
    numberRow_->setGeometry(
        board.left(),
        static_cast<int>(std::lround(origin.y() + size.height() + StageGeometry::rowSpacing)),
        board.width(), static_cast<int>(StageGeometry::rowHeight));
    // The row and the highlight lie over the canvas's shadow margin.
    highlight_->raise();
    numberRow_->raise();

    // Taken from the committed zoom, not the display scale. While only the display scale moves,
    // the canvas is resized but the render scale stays the same and writeScale() has nothing to
    // write.
    renderScale_ = StageGeometry::renderScale(committed, unit_.height(), devicePixelRatioF(),
                                              board_.targetHeight);
    canvas_->setRenderScale(renderScale_);
    writeScale();
}

void SlideStage::writeScale() {
    // A hidden stage leaves the model's scale alone; showEvent() catches up. The first write
    // always passes the comparison, because an empty optional equals no number.
    if (!isVisible() || written_ == renderScale_) {
        return;
    }
    // Noted before the model is told, so that a call coming back here during the write stops at
    // the test above.
    written_ = renderScale_;
    bridge_.model().setCanvasScale(renderScale_);
}

void SlideStage::placePanel() {
    const double panelWidth = StageGeometry::panelWidth(width());
    const double reserve = StageGeometry::bottomReserve(board_);
    // Centred across the pane and ending at its bottom: a panel 600 wide in a pane of 1000 starts
    // at 200. It is raised because the scroll view fills the whole pane and would otherwise be
    // able to cover it.
    panel_->setGeometry(static_cast<int>(std::lround((width() - panelWidth) / 2)),
                        static_cast<int>(std::lround(height() - reserve)),
                        static_cast<int>(std::lround(panelWidth)), static_cast<int>(reserve));
    panel_->raise();
}

void SlideStage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The scroll view takes its new size first, so that the refresh at the end of measure() works
    // with it.
    scroll_->setGeometry(rect());
    measure();
}

void SlideStage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The widget already counts as visible here, so a scale held back while it was hidden is
    // written now.
    writeScale();
}

}  // namespace kelto::app
