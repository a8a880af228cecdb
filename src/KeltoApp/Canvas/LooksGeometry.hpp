#pragma once

#include <vector>

#include "KeltoKit/Model/StoreTarget.hpp"
#include "KeltoKit/Platform/Drawing/Geometry.hpp"

#include "KeltoApp/Canvas/ZoomMath.hpp"
#include "KeltoApp/Document/ProjectModel.hpp"

// Where the looks comparison puts its pieces: the grid of every look's
// slides (rows = looks, columns = slide positions) and the larger view of
// one slide position in every look. Sizes are in points; a thumbnail's size
// is taken at zoom 1 and every place in the content at a display zoom.
namespace kelto::app::LooksGeometry {

// The header row above either layout.
inline constexpr double headerHeight = 48;

// The grid: the row headers' column, the space between cells and rows, a
// row's own padding, and the margins that keep their size at every zoom.
inline constexpr double rowHeaderWidth = 190;
inline constexpr double cellSpacing = 12;
inline constexpr double rowSpacing = 18;
inline constexpr double rowPadding = 8;
inline constexpr double contentPadding = 20;
inline constexpr double numberHeight = 16;
inline constexpr ZoomMath::Margins gridInsets{
    .top = 34, .leading = 230, .bottom = 24, .trailing = 28};
// The grid's thumbnails stay between these heights at zoom 1.
inline constexpr double gridFloor = 110;
inline constexpr double gridCeiling = 520;

// One slide position: the space between the looks' columns, the caption
// under each picture, and the margins.
inline constexpr double columnSpacing = 28;
inline constexpr double captionSpacing = 10;
inline constexpr double captionHeight = 20;
inline constexpr ZoomMath::Margins singleInsets{
    .top = 8, .leading = 40, .bottom = 102, .trailing = 40};
inline constexpr double singleFloor = 160;

// Thumbnails' corners are rounded by this fraction of their width.
inline constexpr double cornerFraction = 0.045;

// The most slides any drawable look has; looks that cannot be drawn add
// nothing.
int slideCount(const std::vector<ProjectModel::Look>& looks);
// The grid always has a column, numbered 1, even when no look has a slide.
int columns(int slideCount);
// Width over height of the target; 1 for a target without positive sizes.
double aspect(const StoreTarget& target);

// The thumbnail at zoom 1 in the grid of `entries` looks over `columns`
// positions, for the room `offered` below the header.
Size gridThumb(Size offered, int entries, int columns, double aspect);
// The grid at zoom 1 without its fixed margins.
Size gridUnit(Size thumb, int entries, int columns);
// The thumbnail at zoom 1 when one position is compared in `entries` looks.
Size singleThumb(Size offered, int entries, double aspect);
Size singleUnit(Size thumb, int entries);

// Places in the grid's content at zoom `zoom`.
Rect gridNumber(Size thumb, double zoom, int column);
// A row's whole band, on which the shown look's background lies.
Rect gridRow(Size thumb, double zoom, int row, int columns);
Rect gridRowHeader(Size thumb, double zoom, int row);
Rect gridCell(Size thumb, double zoom, int row, int column);
// The panel of a look that cannot be drawn: across every column, but at
// least one thumbnail wide.
Rect gridBroken(Size thumb, double zoom, int row, int columns);

// Places in the single position's content at zoom `zoom`.
Rect singlePicture(Size thumb, double zoom, int column);
Rect singleCaption(Size thumb, double zoom, int column);

}  // namespace kelto::app::LooksGeometry
