/*
 * Turns a project's slide into a `Board` and derives the stage's sizes, margins and scales from
 * it. `board` counts the slices through `boardIDs`, and the layout functions then work from that
 * value without going back to the project. `unitSize` and `insets` both take the room below from
 * `chromeHeight`, so the board's size and the margins around it stay in agreement. The functions
 * hold no state and can be called in any order.
 */
#include "KeltoApp/Canvas/StageGeometry.hpp"

#include <algorithm>
#include <cmath>

namespace kelto::app::StageGeometry {

namespace {

// Screens divisors and sizes: NaN, infinities, zero and negative values all fail.
bool isLength(double value) {
    return std::isfinite(value) && value > 0;
}

}  // namespace

Board board(const Project& project, const std::string& slideID, const StoreTarget& target) {
    const std::optional<Creative> creative = project.creative(slideID);
    return {.targetWidth = static_cast<double>(target.width),
            .targetHeight = static_cast<double>(target.height),
            .slices = static_cast<int>(boardIDs(project, slideID).size()),
            .isCreative = creative.has_value(),
            .hasMotion = creative && creative->motion.has_value()};
}

std::vector<std::string> boardIDs(const Project& project, const std::string& slideID) {
    if (const std::optional<Spread> spread = project.spreadContaining(slideID)) {
        // A spread without slides falls through to the single id, so the result is never empty and
        // a board has at least one slice.
        if (!spread->slides.empty()) {
            return spread->slides;
        }
    }
    return {slideID};
}

double cornerFraction(const Board& board) {
    return board.isCreative ? creativeCorner : slideCorner;
}

double bottomReserve(const Board& board) {
    return board.hasMotion ? 190 : 144;
}

double chromeHeight(const Board& board) {
    // A plain single slide needs 14 + 144 = 158 points; a spread needs 14 + 18 + 14 + 144 = 190.
    return (board.slices > 1 ? rowSpacing + rowHeight + rowSpacing : rowSpacing) +
           bottomReserve(board);
}

double aspect(const Board& board) {
    if (!isLength(board.targetWidth) || !isLength(board.targetHeight)) {
        return 1;
    }
    // Slices stand side by side, so only the width multiplies: three slices of 1000 by 2000 give
    // 1.5.
    return board.targetWidth / board.targetHeight * std::max(board.slices, 1);
}

Size unitSize(const Board& board, Size pane) {
    const double ratio = aspect(board);
    // The width limit is divided by the ratio to compare it as a height, and the tighter limit
    // wins. A single slide of ratio 0.5 in a pane of 1096 by 800 gets min(2000, 618), so the board
    // is 309 by 618.
    const double free = std::min((pane.width - 2 * sideInset) / ratio,
                                 pane.height - topInset - chromeHeight(board));
    // A NaN pane fails the comparison inside max and takes the floor.
    const double height = std::isfinite(free) ? std::max(unitFloor, free) : unitFloor;
    // The width follows from the height, which keeps the aspect even when the floor makes the
    // board larger than the pane.
    return {ratio * height, height};
}

ZoomMath::Margins insets(const Board& board) {
    return {.top = topInset,
            .leading = sideInset,
            .bottom = chromeHeight(board),
            .trailing = sideInset};
}

double renderScale(double committedZoom, double unitHeight, double displayScale,
                   double targetHeight) {
    constexpr double steps = 20;
    constexpr double floor = 1 / steps;
    if (!isLength(targetHeight)) {
        return floor;
    }
    // A wanted scale of 0.61 is 12.2 steps, which rounds up to 13 and gives 0.65.
    const double wanted = committedZoom * unitHeight * displayScale / targetHeight;
    if (!std::isfinite(wanted)) {
        // Positive infinity takes the full size; NaN and negative infinity take the smallest step.
        return wanted > 0 ? 1 : floor;
    }
    // Rounding first keeps 0.6 from becoming 0.65 through 12.000000001.
    const double scaled = std::ceil(std::round(wanted * steps * 1e6) / 1e6) / steps;
    return std::clamp(scaled, floor, 1.0);
}

double panelWidth(double stageWidth) {
    // The lower bound holds even on a stage narrower than 420; a stage of 600 gives 504.
    return std::min(620.0, std::max(420.0, stageWidth - 2 * sideInset));
}

double displayFactor(double canvasWidth, int slices, double targetWidth) {
    if (!isLength(targetWidth) || slices < 1 || !std::isfinite(canvasWidth)) {
        return 0;
    }
    return canvasWidth / (slices * targetWidth);
}

double corner(const Board& board, double canvasWidth) {
    // The radius follows one slice, not the whole board: a slide spread of three slices on 900
    // points gives 300 * 0.04 = 12.
    return canvasWidth / std::max(board.slices, 1) * cornerFraction(board);
}

bool fits(Size board, Size canvas) {
    if (!(board.height > 0) || !(canvas.height > 0)) {
        return true;
    }
    // The tolerance is on the ratio itself, so small rounding differences in the canvas size still
    // count as fitting.
    return std::abs(board.width / board.height - canvas.width / canvas.height) < 0.01;
}

std::vector<NumberCell> numberRow(const Project& project, const std::vector<std::string>& ids,
                                  const std::string& shownID) {
    std::vector<NumberCell> cells;
    for (std::size_t index = 0; index < ids.size(); ++index) {
        const auto found = std::find_if(project.slides.begin(), project.slides.end(),
                                        [&](const Slide& slide) { return slide.id == ids[index]; });
        // Numbers come from the slide's place in the project, so a spread of the third and fourth
        // slides shows 3 and 4. An id not found there falls back to its place in the row.
        const auto position = found != project.slides.end() ? found - project.slides.begin()
                                                            : static_cast<std::ptrdiff_t>(index);
        cells.push_back({ids[index], static_cast<int>(position) + 1, ids[index] == shownID});
    }
    return cells;
}

}  // namespace kelto::app::StageGeometry
