#pragma once

#include <QWidget>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KeltoApp/Canvas/OverviewGeometry.hpp"
#include "KeltoApp/Canvas/ZoomScrollArea.hpp"
#include "KeltoApp/Document/ModelObserver.hpp"

namespace kelto::app {

class AgentHighlightView;
class ImageMemory;
class ModelBridge;
class RenderService;
class Runtime;
class SlidePicture;

// The row of tiles inside the overview's scroll view: every slide drawn for
// the edited target, numbered, the selected one outlined. A click selects a
// slide; a double click opens it in slide mode.
class OverviewTiles final : public ZoomContent {
    Q_OBJECT

public:
    OverviewTiles(ModelBridge& bridge, Runtime& runtime, RenderService& service,
                  ImageMemory& memory, QWidget* parent = nullptr);
    ~OverviewTiles() override;

    // The tile at zoom 1, in points.
    void setTileSize(Size tile);
    void setScales(double display, double committed) override;
    std::optional<QRectF> rectForId(const QString& id) const override;
    // Takes the slides and their order afresh from the model.
    void refresh();

    const std::vector<OverviewGeometry::Tile>& tiles() const { return tiles_; }
    std::optional<std::string> slideAt(QPointF point) const;
    double renderScale() const { return renderScale_; }
    // The picture of a slide's tile; null for a slide without a tile.
    SlidePicture* picture(const std::string& slideID) const;
    AgentHighlightView* highlight(const std::string& slideID) const;
    // The colour of a slide's number at `index`: the first ones are darker.
    static bool isLeadingNumber(std::size_t index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void layOut();
    double corner(const QRectF& tile) const;

    ModelBridge& bridge_;
    Runtime& runtime_;
    RenderService& service_;
    ImageMemory& memory_;
    Size tile_;
    double display_ = 1;
    double committed_ = 1;
    double renderScale_ = 0;
    std::vector<OverviewGeometry::Tile> tiles_;
    std::map<std::string, std::unique_ptr<SlidePicture>> pictures_;
    std::map<std::string, AgentHighlightView*> highlights_;
};

// The centre in overview mode: the whole set side by side in the zoomable
// scroll view, spreads joined, scrolled to follow the selection wherever it
// changes.
class OverviewStrip final : public QWidget {
    Q_OBJECT

public:
    OverviewStrip(ModelBridge& bridge, Runtime& runtime, RenderService& service,
                  ImageMemory& memory, QWidget* parent = nullptr);
    ~OverviewStrip() override;

    ZoomScrollArea& scrollArea() const { return *scroll_; }
    OverviewTiles& tiles() const { return *tiles_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fieldChanged(Field field);
    void measure();
    // Sizes the row for a pane `paneHeight` points high.
    void layOutFor(double paneHeight);
    void follow();

    ModelBridge& bridge_;
    ZoomScrollArea* scroll_;
    OverviewTiles* tiles_;
};

}  // namespace kelto::app
