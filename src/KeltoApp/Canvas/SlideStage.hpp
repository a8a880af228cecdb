#pragma once

#include <QPointer>
#include <QWidget>
#include <optional>
#include <string>

#include "KeltoApp/Canvas/StageGeometry.hpp"
#include "KeltoApp/Document/ModelObserver.hpp"

namespace kelto::app {

class AgentHighlightView;
class EditorCanvas;
class IssueStrip;
class ModelBridge;
class MotionBar;
class NumberRow;
class RenderService;
class Runtime;
class StageContent;
class ZoomScrollArea;

// The centre in slide mode: the board of the selected slide, of its
// spread or of the selected creative in the zoomable view, with the agent's
// highlight over it, a spread's number row under it, and the panel for the
// motion bar and the issue strip fixed to the pane's bottom edge.
//
// It turns slide mode's zoom into the canvas's size and the committed zoom
// into the render scale, which it writes to the model when first shown and
// whenever it changes.
class SlideStage final : public QWidget {
    Q_OBJECT

public:
    SlideStage(ModelBridge& bridge, Runtime& runtime, RenderService& service,
               QWidget* parent = nullptr);
    ~SlideStage() override;

    // The slide or creative to show; the canvas stays the same one.
    void setSlide(const std::string& slideID);
    const std::string& slideID() const { return slideID_; }

    EditorCanvas& canvas() const { return *canvas_; }
    ZoomScrollArea& scrollArea() const { return *scroll_; }
    // Only for a spread's board.
    NumberRow& numberRow() const { return *numberRow_; }
    AgentHighlightView& highlight() const { return *highlight_; }
    // The bottom panel and its two slots.
    QWidget& panel() const { return *panel_; }
    QWidget& motionSlot() const { return *motionSlot_; }
    QWidget& issueSlot() const { return *issueSlot_; }
    MotionBar& motionBar() const { return *motionBar_; }
    IssueStrip& issueStrip() const { return *issueStrip_; }

    StageGeometry::Board board() const { return board_; }
    QSizeF unit() const { return unit_; }

    // Called by the scroll view with the display scale and committed zoom.
    void setScales(double display, double committed);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void fieldChanged(Field field);
    void measure();
    void placePanel();
    void writeScale();
    void showIssues();

    ModelBridge& bridge_;
    std::string slideID_;
    StageGeometry::Board board_;
    QSizeF unit_;
    double renderScale_ = 0;
    std::optional<double> written_;
    double display_ = 1;

    ZoomScrollArea* scroll_;
    StageContent* content_;
    EditorCanvas* canvas_;
    NumberRow* numberRow_;
    AgentHighlightView* highlight_;
    QWidget* panel_;
    QWidget* motionSlot_;
    QWidget* issueSlot_;
    MotionBar* motionBar_;
    IssueStrip* issueStrip_;
};

}  // namespace kelto::app
