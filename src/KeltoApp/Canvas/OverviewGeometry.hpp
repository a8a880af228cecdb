#pragma once

#include <string>
#include <vector>

#include "KeltoKit/Model/Project.hpp"
#include "KeltoKit/Model/StoreTarget.hpp"
#include "KeltoKit/Platform/Drawing/Geometry.hpp"

#include "KeltoApp/Canvas/ZoomMath.hpp"

namespace kelto::app::OverviewGeometry {

// The margins around the row that keep their size at every zoom: the
// bottom one holds the number under each tile.
inline constexpr ZoomMath::Margins insets{.top = 36, .leading = 40, .bottom = 84, .trailing = 40};
// The pane keeps this much room around a tile at zoom 1...
inline constexpr double paneChrome = 120;
// ...and a tile is never lower than this.
inline constexpr double tileFloor = 160;
// Between the slides of one spread, and between any other neighbours.
inline constexpr double joinedGap = 6;
inline constexpr double looseGap = 22;
// The number under a tile: its distance below the tile and its height.
inline constexpr double numberSpacing = 10;
inline constexpr double numberHeight = 16;
// A tile's corners are rounded by this fraction of its width.
inline constexpr double cornerFraction = 0.045;
// Numbers of the first slides, the ones a store shows first, are darker.
inline constexpr int leadingNumbers = 3;

// One slide's height at zoom 1 in a pane `paneHeight` points high.
double tileHeight(double paneHeight);
// The width of a tile of `height` in the target's shape; as wide as high for
// a target whose sizes are no positive finite numbers.
double tileWidth(const StoreTarget& target, double height);

// Whether slide `index` lies in the same spread as the slide before it.
bool joined(const Project& project, std::size_t index);
// The gap before each slide at zoom 1: none before the first.
std::vector<double> gaps(const Project& project);
// The row at zoom 1: every tile and every gap.
double contentWidth(const std::vector<double>& gaps, double tileWidth);

// Where each slide's tile lies at display scale `scale`, in the content's
// coordinates (the fixed margins included), in project order.
struct Tile {
    std::string slideID;
    Rect rect;
};
std::vector<Tile> tiles(const Project& project, Size tile, double scale);

}  // namespace kelto::app::OverviewGeometry
