/*
 * Works out the sizes and places of slide tiles in a single row, as pure functions of the project,
 * the target and the pane. Heights lead to widths, gaps come from the spreads, and tiles puts them
 * together at a given scale.
 */
#include "KeltoApp/Canvas/OverviewGeometry.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace kelto::app::OverviewGeometry {

double tileHeight(double paneHeight) {
    if (!std::isfinite(paneHeight)) {
        return tileFloor;
    }
    // A pane of 700 gives 580; one of 250 would give 130 and gets the floor of 160.
    return std::max(paneHeight - paneChrome, tileFloor);
}

double tileWidth(const StoreTarget& target, double height) {
    if (target.width <= 0 || target.height <= 0) {
        return height;
    }
    return static_cast<double>(target.width) / static_cast<double>(target.height) * height;
}

bool joined(const Project& project, std::size_t index) {
    if (index == 0 || index >= project.slides.size()) {
        return false;
    }
    const std::optional<Spread> spread = project.spreadContaining(project.slides[index].id);
    if (!spread) {
        return false;
    }
    const std::optional<Spread> before = project.spreadContaining(project.slides[index - 1].id);
    // Two spreads that happen to be neighbours stay apart.
    return before && before->id == spread->id;
}

std::vector<double> gaps(const Project& project) {
    std::vector<double> result;
    result.reserve(project.slides.size());
    for (std::size_t index = 0; index < project.slides.size(); ++index) {
        // With four slides, the second and third in one spread, this gives 0, 22, 6, 22.
        result.push_back(index == 0 ? 0 : joined(project, index) ? joinedGap : looseGap);
    }
    return result;
}

double contentWidth(const std::vector<double>& gaps, double tileWidth) {
    return tileWidth * static_cast<double>(gaps.size()) +
           std::accumulate(gaps.begin(), gaps.end(), 0.0);
}

std::vector<Tile> tiles(const Project& project, Size tile, double scale) {
    const std::vector<double> before = gaps(project);
    std::vector<Tile> result;
    result.reserve(before.size());
    double x = insets.leading;
    for (std::size_t index = 0; index < before.size(); ++index) {
        // Gaps and tiles scale but the margins do not: at scale 0.5, tiles 290 wide with gaps 0,
        // 22 and 6 start at 40, 196 and 344.
        x += scale * before[index];
        result.push_back({project.slides[index].id,
                          Rect{x, insets.top, scale * tile.width, scale * tile.height}});
        x += scale * tile.width;
    }
    return result;
}

}  // namespace kelto::app::OverviewGeometry
