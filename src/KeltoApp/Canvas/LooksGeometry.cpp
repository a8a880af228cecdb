/*
 * Works out sizes and places for both looks layouts by plain arithmetic, with no state kept
 * between calls. Thumb sizes are fitted at zoom 1 to the offered room, unit sizes add up the
 * pieces without the margins, and the place functions scale thumbs and the gaps between them by
 * the zoom while margins, the row header's width and the text heights stay fixed. Unit and place
 * functions need the same thumb and counts, or the content's size and its pieces disagree.
 */
#include "KeltoApp/Canvas/LooksGeometry.hpp"

#include <algorithm>
#include <cmath>

namespace kelto::app::LooksGeometry {

namespace {

// A count below one would divide by zero or make a negative size.
double atLeastOne(int count) {
    return static_cast<double>(std::max(count, 1));
}

// A height that is not a finite number falls to the floor.
double held(double height, double floor, double ceiling) {
    // std::clamp would let a NaN through, since it compares false with both bounds.
    if (!std::isfinite(height)) {
        return floor;
    }
    return std::clamp(height, floor, ceiling);
}

}  // namespace

int slideCount(const std::vector<ProjectModel::Look>& looks) {
    int count = 0;
    for (const ProjectModel::Look& look : looks) {
        if (look.project) {
            count = std::max(count, static_cast<int>(look.project->slides.size()));
        }
    }
    return count;
}

int columns(int slideCount) {
    return std::max(slideCount, 1);
}

double aspect(const StoreTarget& target) {
    if (target.width <= 0 || target.height <= 0) {
        return 1;
    }
    return static_cast<double>(target.width) / static_cast<double>(target.height);
}

Size gridThumb(Size offered, int entries, int columns, double aspect) {
    const double n = atLeastOne(entries);
    const double c = atLeastOne(columns);
    // With 1200 by 700 offered, 2 looks, 5 columns and aspect 0.5, the rows allow (646 - 36 - 32)
    // / 2 = 289 and the columns (954 / 5 - 12) / 0.5 = 357.6, so the thumb is 144.5 by 289.
    const double byRows = ((offered.height - 30 - 24) - rowSpacing * n - 2 * rowPadding * n) / n;
    const double byColumns = ((offered.width - rowHeaderWidth - 56) / c - cellSpacing) / aspect;
    const double height = held(std::min(byRows, byColumns), gridFloor, gridCeiling);
    return {aspect * height, height};
}

Size gridUnit(Size thumb, int entries, int columns) {
    const double n = atLeastOne(entries);
    const double c = atLeastOne(columns);
    return {(thumb.width + cellSpacing) * c - cellSpacing,
            (thumb.height + 2 * rowPadding) * n + rowSpacing * (n - 1)};
}

Size singleThumb(Size offered, int entries, double aspect) {
    const double n = atLeastOne(entries);
    const double byColumns = ((offered.width - 80 - columnSpacing * (n - 1)) / n) / aspect;
    // The 110 equals singleInsets' top and bottom, 8 + 102, as the 80 above equals its two sides.
    // Unlike the grid, this layout has no ceiling.
    const double height = std::min(byColumns, offered.height - 110);
    const double kept = std::isfinite(height) ? std::max(height, singleFloor) : singleFloor;
    return {aspect * kept, kept};
}

Size singleUnit(Size thumb, int entries) {
    const double n = atLeastOne(entries);
    return {(thumb.width + columnSpacing) * n - columnSpacing, thumb.height};
}

Rect gridNumber(Size thumb, double zoom, int column) {
    return {gridInsets.leading + column * zoom * (thumb.width + cellSpacing), 0, zoom * thumb.width,
            numberHeight};
}

Rect gridRow(Size thumb, double zoom, int row, int columns) {
    // The top margin stays outside the zoom: a thumb 289 high at zoom 2 puts row 1 at 34 + 2 *
    // (289 + 16 + 18) = 680.
    const double top = gridInsets.top + row * zoom * (thumb.height + 2 * rowPadding + rowSpacing);
    const double cells = zoom * ((thumb.width + cellSpacing) * atLeastOne(columns) - cellSpacing);
    return {contentPadding, top, rowPadding + rowHeaderWidth + cellSpacing + cells + rowPadding,
            zoom * (thumb.height + 2 * rowPadding)};
}

Rect gridRowHeader(Size thumb, double zoom, int row) {
    // Only the band's top is read here, so one column is enough.
    const Rect band = gridRow(thumb, zoom, row, 1);
    return {contentPadding + rowPadding, band.y() + zoom * rowPadding, rowHeaderWidth,
            zoom * thumb.height};
}

Rect gridCell(Size thumb, double zoom, int row, int column) {
    const Rect band = gridRow(thumb, zoom, row, 1);
    // The leading inset of 230 equals 20 + 8 + 190 + 12, so the first cell starts one cellSpacing
    // after the row header.
    return {gridInsets.leading + column * zoom * (thumb.width + cellSpacing),
            band.y() + zoom * rowPadding, zoom * thumb.width, zoom * thumb.height};
}

Rect gridBroken(Size thumb, double zoom, int row, int columns) {
    const Rect first = gridCell(thumb, zoom, row, 0);
    const double across = zoom * ((thumb.width + cellSpacing) * atLeastOne(columns) - cellSpacing);
    return {first.x(), first.y(), std::max(across, zoom * thumb.width), first.height()};
}

Rect singlePicture(Size thumb, double zoom, int column) {
    return {singleInsets.leading + column * zoom * (thumb.width + columnSpacing), singleInsets.top,
            zoom * thumb.width, zoom * thumb.height};
}

Rect singleCaption(Size thumb, double zoom, int column) {
    const Rect picture = singlePicture(thumb, zoom, column);
    return {picture.x(), picture.y() + picture.height() + captionSpacing, picture.width(),
            captionHeight};
}

}  // namespace kelto::app::LooksGeometry
