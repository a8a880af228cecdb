/*
 * Splits items into lines of an equal count and turns them into rectangles. place() first settles
 * how many items go on a line, then lays the lines out from the top; height() runs the same
 * placement and measures it, so the two cannot disagree.
 */
#include "KeltoApp/UIKit/RowWrap.hpp"

#include <algorithm>
#include <cstddef>

namespace kelto::app::RowWrap {
namespace {

// True if every run of `perLine` items, taken in order, fits the width.
bool linesFit(const std::vector<QSize>& items, std::size_t perLine, int width, int spacing) {
    for (std::size_t first = 0; first < items.size(); first += perLine) {
        const std::size_t end = std::min(items.size(), first + perLine);
        int taken = 0;
        for (std::size_t index = first; index < end; ++index) {
            taken += items[index].width() + (index > first ? spacing : 0);
        }
        if (taken > width) {
            return false;
        }
    }
    return true;
}

std::size_t itemsPerLine(const std::vector<QSize>& items, int width, int spacing) {
    // Tries one line, then two and so on, rounding the count per line up. Six items 50 wide with
    // spacing 10 need 350 on one line; at width 200 that fails, and two lines of three take 170
    // each, so the answer is 3.
    for (std::size_t lines = 1; lines < items.size(); ++lines) {
        const std::size_t perLine = (items.size() + lines - 1) / lines;
        if (linesFit(items, perLine, width, spacing)) {
            return perLine;
        }
    }
    // Reached for a single item, or when no larger count fits; the width is not checked here.
    return 1;
}

}  // namespace

std::vector<QRect> place(const std::vector<QSize>& items, int width, int spacing) {
    std::vector<QRect> placed;
    placed.reserve(items.size());
    if (items.empty()) {
        return placed;
    }
    const std::size_t perLine = itemsPerLine(items, width, spacing);
    int top = 0;
    for (std::size_t first = 0; first < items.size(); first += perLine) {
        const std::size_t end = std::min(items.size(), first + perLine);
        int lineHeight = 0;
        for (std::size_t index = first; index < end; ++index) {
            lineHeight = std::max(lineHeight, items[index].height());
        }
        int left = 0;
        for (std::size_t index = first; index < end; ++index) {
            const QSize& item = items[index];
            placed.emplace_back(QPoint(left, top + (lineHeight - item.height()) / 2), item);
            left += item.width() + spacing;
        }
        top += lineHeight + spacing;
    }
    return placed;
}

int height(const std::vector<QSize>& items, int width, int spacing) {
    int bottom = 0;
    for (const QRect& rect : place(items, width, spacing)) {
        // QRect::bottom() is top + height - 1, hence the added one. The spacing after the last
        // line is not counted.
        bottom = std::max(bottom, rect.bottom() + 1);
    }
    return bottom;
}

}  // namespace kelto::app::RowWrap
