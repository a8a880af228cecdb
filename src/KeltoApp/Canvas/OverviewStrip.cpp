/*
 * Shows the project's slides as one zoomable row of numbered tiles, where a click selects a slide
 * and a double click opens it in slide mode. OverviewStrip listens to the model, fits the tile
 * size to the pane and hands it to the scroll area and to OverviewTiles. OverviewTiles turns size
 * and scale into rectangles in layOut, and painting, hit testing and scroll following all read
 * those stored rectangles. Its pictures and highlights are kept per slide ID, so they outlast a
 * change of order or zoom.
 */
#include "KeltoApp/Canvas/OverviewStrip.hpp"

#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <cmath>

#include "KeltoApp/Canvas/AgentHighlight.hpp"
#include "KeltoApp/Canvas/BoardItem.hpp"
#include "KeltoApp/Canvas/CanvasFont.hpp"
#include "KeltoApp/Canvas/SlidePicture.hpp"
#include "KeltoApp/Canvas/StageGeometry.hpp"
#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/UIKit/Brand.hpp"
#include "KeltoApp/UIKit/ModelBridge.hpp"

namespace kelto::app {

namespace {

constexpr double overviewOutlineWidth = 2.5;
constexpr double overviewShadowOpacity = 0.12;
constexpr double overviewShadowRadius = 16;
constexpr double overviewShadowDrop = 8;

QRectF overviewRect(const Rect& rect) {
    return {rect.x(), rect.y(), rect.width(), rect.height()};
}

}  // namespace

OverviewTiles::OverviewTiles(ModelBridge& bridge, Runtime& runtime, RenderService& service,
                             ImageMemory& memory, QWidget* parent)
    : ZoomContent(parent), bridge_(bridge), runtime_(runtime), service_(service), memory_(memory) {
    setObjectName(QStringLiteral("overviewTiles"));
}

OverviewTiles::~OverviewTiles() = default;

// Only stores the size; the rectangles keep the old one until refresh or setScales lays the row
// out again.
void OverviewTiles::setTileSize(Size tile) {
    tile_ = tile;
}

bool OverviewTiles::isLeadingNumber(std::size_t index) {
    return index < static_cast<std::size_t>(OverviewGeometry::leadingNumbers);
}

void OverviewTiles::setScales(double display, double committed) {
    display_ = display;
    committed_ = committed;
    layOut();
}

void OverviewTiles::refresh() {
    layOut();
}

void OverviewTiles::layOut() {
    const ProjectModel& model = bridge_.model();
    const Project& project = model.project();
    tiles_ = OverviewGeometry::tiles(project, tile_, display_);
    // The tiles render for their committed height, not a pinch in progress.
    renderScale_ = StageGeometry::renderScale(committed_, tile_.height, devicePixelRatioF(),
                                              model.editedTarget().height);

    // Entries of slides no longer in the project go first, so both maps end up holding just the
    // slides laid out below.
    std::erase_if(pictures_, [&](const auto& entry) { return !project.slide(entry.first); });
    for (auto found = highlights_.begin(); found != highlights_.end();) {
        if (project.slide(found->first)) {
            ++found;
        } else {
            // The map holds plain pointers to child widgets, so erasing an entry alone would leave
            // the highlight on screen until this widget is destroyed.
            delete found->second;
            found = highlights_.erase(found);
        }
    }
    for (const OverviewGeometry::Tile& tile : tiles_) {
        std::unique_ptr<SlidePicture>& picture = pictures_[tile.slideID];
        if (!picture) {
            picture = std::make_unique<SlidePicture>(bridge_, runtime_, service_, memory_,
                                                     [this] { update(); });
        }
        // Sent on every layout, for old pictures as well as new, so an edited slide or a new
        // render scale reaches them. The lookup cannot fail, as the tiles were just built from
        // this same project.
        picture->setRequest({.slide = *project.slide(tile.slideID), .scale = renderScale_});

        AgentHighlightView*& highlight = highlights_[tile.slideID];
        if (highlight == nullptr) {
            highlight = new AgentHighlightView(bridge_, runtime_, this);
            // A child added to a parent that is already visible stays hidden until it is shown.
            highlight->show();
        }
        const QRectF rect = overviewRect(tile.rect);
        // Widgets need whole pixels, so the rectangle grows outwards to cover the tile, while the
        // corner radius still comes from the exact one.
        highlight->setGeometry(rect.toAlignedRect());
        highlight->setSlide(tile.slideID, corner(rect));
    }
    update();
}

// Shared by the shadow, the clip, the selection outline and the highlight so that their curves
// agree: a tile 290 wide gets 13.05.
double OverviewTiles::corner(const QRectF& tile) const {
    return OverviewGeometry::cornerFraction * tile.width();
}

std::optional<QRectF> OverviewTiles::rectForId(const QString& id) const {
    const std::string wanted = id.toStdString();
    for (const OverviewGeometry::Tile& tile : tiles_) {
        if (tile.slideID == wanted) {
            // The tile and its number below it: the column the scroll follows.
            return overviewRect(tile.rect).adjusted(
                0, 0, 0, OverviewGeometry::numberSpacing + OverviewGeometry::numberHeight);
        }
    }
    return std::nullopt;
}

// Only the tile itself counts: a point in a gap or on the number below gives none.
std::optional<std::string> OverviewTiles::slideAt(QPointF point) const {
    for (const OverviewGeometry::Tile& tile : tiles_) {
        if (overviewRect(tile.rect).contains(point)) {
            return tile.slideID;
        }
    }
    return std::nullopt;
}

SlidePicture* OverviewTiles::picture(const std::string& slideID) const {
    const auto found = pictures_.find(slideID);
    return found == pictures_.end() ? nullptr : found->second.get();
}

AgentHighlightView* OverviewTiles::highlight(const std::string& slideID) const {
    const auto found = highlights_.find(slideID);
    return found == highlights_.end() ? nullptr : found->second;
}

void OverviewTiles::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const std::optional<std::string>& selection = bridge_.model().selection();
    painter.setFont(canvasFont(12, QFont::Medium));
    for (std::size_t index = 0; index < tiles_.size(); ++index) {
        const OverviewGeometry::Tile& tile = tiles_[index];
        const QRectF rect = overviewRect(tile.rect);
        const double radius = corner(rect);
        // The shadow is painted first, so the picture covers the part of it under the tile.
        paintTileShadow(painter, rect, radius, overviewShadowRadius, overviewShadowDrop,
                        overviewShadowOpacity);
        const QPainterPath outline = continuousOutline(rect, radius);
        if (const SlidePicture* picture = this->picture(tile.slideID)) {
            // The clip to the rounded outline is undone before the selection outline and the
            // number, which would otherwise be cut off at the tile's edge.
            painter.save();
            painter.setClipPath(outline);
            picture->paint(painter, rect, palette());
            painter.restore();
        }
        if (selection == tile.slideID) {
            paintTileOutline(painter, rect, radius, Brand::magenta().resolved(palette()),
                             overviewOutlineWidth);
        }
        const QRectF number(rect.left(), rect.bottom() + OverviewGeometry::numberSpacing,
                            rect.width(), OverviewGeometry::numberHeight);
        // Indices 0 to 2 take the stronger ink. The position counts from 0 and the number drawn
        // from 1.
        painter.setPen((isLeadingNumber(index) ? Brand::ink() : Brand::ink2()).resolved(palette()));
        painter.drawText(number, Qt::AlignCenter, QString::number(index + 1));
    }
}

void OverviewTiles::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    if (const std::optional<std::string> slide = slideAt(event->position())) {
        bridge_.model().setSelection(*slide);
    }
}

void OverviewTiles::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    if (const std::optional<std::string> slide = slideAt(event->position())) {
        ProjectModel& model = bridge_.model();
        // The selection comes before the mode, so slide mode starts with the clicked slide already
        // selected.
        model.setSelection(*slide);
        if (model.mode() != ProjectModel::Mode::slide) {
            model.setMode(ProjectModel::Mode::slide);
        }
    }
}

OverviewStrip::OverviewStrip(ModelBridge& bridge, Runtime& runtime, RenderService& service,
                             ImageMemory& memory, QWidget* parent)
    : QWidget(parent), bridge_(bridge) {
    setObjectName(QStringLiteral("overviewStrip"));
    scroll_ = new ZoomScrollArea(bridge, runtime, ProjectModel::Mode::overview, this);
    scroll_->setContentAlignment(Qt::AlignCenter);
    tiles_ = new OverviewTiles(bridge, runtime, service, memory);
    // The margins go to the scroll area apart from the unit size, because they keep their size at
    // every zoom.
    scroll_->setFixed(OverviewGeometry::insets);
    scroll_->setContent(tiles_);
    connect(&bridge_, &ModelBridge::fieldChanged, this, &OverviewStrip::fieldChanged);
    // The signal brings only later changes, so the first size and the first slide to follow are
    // set here, once both widgets exist.
    measure();
    follow();
}

OverviewStrip::~OverviewStrip() = default;

void OverviewStrip::fieldChanged(Field field) {
    // A new project, target or zoom can change sizes or render scale and needs a full measure; a
    // new selection only moves the scroll target and the outline.
    switch (field) {
        case Field::project:
        case Field::targetID:
        case Field::zooms:
            measure();
            break;
        case Field::selection:
            follow();
            tiles_->update();
            break;
        default:
            break;
    }
}

void OverviewStrip::measure() {
    layOutFor(height());
    // A row wider than the pane brings the horizontal scroll bar, which takes
    // its height from the pane: the row is made that much lower, so that it
    // does not need a vertical scroll bar too. Whether it is wider is decided
    // at the pane's full height, so that the two measures cannot take turns;
    // the bar itself shows only later, from Qt's event queue.
    if (tiles_->width() > scroll_->width()) {
        // With a pane of 700 and a bar 15 high, tiles drop from 580 to 565. In a pane so low that
        // the tile floor applies, the second pass gives the same height again.
        layOutFor(height() - scroll_->horizontalScrollBar()->sizeHint().height());
    }
}

void OverviewStrip::layOutFor(double paneHeight) {
    const ProjectModel& model = bridge_.model();
    const double height = OverviewGeometry::tileHeight(paneHeight);
    const double width = OverviewGeometry::tileWidth(model.editedTarget(), height);
    const std::vector<double> gaps = OverviewGeometry::gaps(model.project());
    // The tile size is set before the scroll area refreshes, so a layout made during that refresh
    // already uses it. The refresh of the tiles comes last, so the row is laid out even if the
    // scales did not change.
    tiles_->setTileSize({width, height});
    // The unit is the row at zoom 1 without margins: four tiles 290 wide with gaps 0, 22, 6 and 22
    // make 1210.
    scroll_->setUnit(QSizeF(OverviewGeometry::contentWidth(gaps, width), height));
    scroll_->refresh();
    tiles_->refresh();
}

void OverviewStrip::follow() {
    const std::optional<std::string>& selection = bridge_.model().selection();
    // Without a selection the scroll area is told to follow nothing.
    scroll_->setFollow(selection ? std::optional(QString::fromStdString(*selection))
                                 : std::nullopt);
}

void OverviewStrip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // No layout places the scroll area, so it is done here, and before measure, which compares the
    // row with the scroll area's width.
    scroll_->setGeometry(rect());
    measure();
}

}  // namespace kelto::app
