#pragma once

#include <optional>
#include <string>
#include <vector>

#include "KeltoKit/Model/Project.hpp"
#include "KeltoKit/Model/StoreTarget.hpp"
#include "KeltoKit/Platform/Drawing/Geometry.hpp"

#include "KeltoApp/Canvas/ZoomMath.hpp"

namespace kelto::app::StageGeometry {

// The slide stage's fixed margins around the board, in points.
inline constexpr double topInset = 24;
inline constexpr double sideInset = 48;
// The gap between the board and the number row, and the row's height.
inline constexpr double rowSpacing = 14;
inline constexpr double rowHeight = 18;
// The board never shrinks below this height at zoom 1.
inline constexpr double unitFloor = 120;
// The bottom panel's padding and the issue strip's box.
inline constexpr double panelPadding = 24;
inline constexpr double issueBoxHeight = 120;
// A slide's corners are rounded by this fraction of one slide's width, a
// creative's by less: store art is nearly square-cornered.
inline constexpr double slideCorner = 0.04;
inline constexpr double creativeCorner = 0.012;

// What the stage shows of one board: everything its geometry depends on.
struct Board {
    double targetWidth = 0;   // pixels of one slide
    double targetHeight = 0;  // pixels
    int slices = 1;
    bool isCreative = false;
    bool hasMotion = false;
};

// The board the stage shows for `slideID` on `target`: the slide's spread, if
// any, makes it several slices wide.
Board board(const Project& project, const std::string& slideID, const StoreTarget& target);
// The ids on the board, left to right: the spread's, or the slide alone.
std::vector<std::string> boardIDs(const Project& project, const std::string& slideID);

double cornerFraction(const Board& board);
// 190 pt with a motion bar above the issue strip, 144 pt without.
double bottomReserve(const Board& board);
// The fixed room under the board: the number row of a spread and the panel.
double chromeHeight(const Board& board);
// Width over height of the whole board; 1 for a target whose sizes are not
// positive finite numbers, so that nothing divides by zero.
double aspect(const Board& board);
// The board at zoom 1, in points: as large as the pane allows around the
// fixed insets, and never lower than the floor.
Size unitSize(const Board& board, Size pane);
// The margins the scroll view keeps around the board.
ZoomMath::Margins insets(const Board& board);
// The fraction of the target's pixel size that covers the board at the
// committed zoom on a screen of `displayScale` device pixels per point: in
// steps of 0.05, rounded up, within [0.05, 1].
double renderScale(double committedZoom, double unitHeight, double displayScale,
                   double targetHeight);
// The bottom panel's width: as wide as the stage within its side insets,
// held to 420...620. Not the board's width: under a narrow board the issue
// rows would wrap their sentences into more lines than their box shows.
double panelWidth(double stageWidth);
// Canvas points per board pixel; 0 for a target without a usable width.
double displayFactor(double canvasWidth, int slices, double targetWidth);
// The board's corner radius at a canvas width.
double corner(const Board& board, double canvasWidth);
// Whether a canvas of `canvas` points has the aspect of a board of `board`
// pixels; true whenever either height is not positive.
bool fits(Size board, Size canvas);

// One cell of the number row under a spread.
struct NumberCell {
    std::string slideID;
    int number = 0;  // the slide's position in the whole set, from 1
    bool isShown = false;
};
std::vector<NumberCell> numberRow(const Project& project, const std::vector<std::string>& ids,
                                  const std::string& shownID);

}  // namespace kelto::app::StageGeometry
