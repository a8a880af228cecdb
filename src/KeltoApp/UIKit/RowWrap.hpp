#pragma once

#include <QRect>
#include <QSize>
#include <vector>

namespace kelto::app::RowWrap {

// Where a row of items goes at a width: on one line if it fits, otherwise
// on as few lines as the width allows with the items spread evenly over
// them, so that six tiles needing two lines go three and three rather than
// five and one. Lines start at the leading edge, `spacing` apart across and
// down; an item sits centred in its line's height. An item wider than the
// width has a line of its own and runs past it. The rectangles are in the
// order of the items, from the origin.
std::vector<QRect> place(const std::vector<QSize>& items, int width, int spacing);

// The height the placed items take, 0 for none.
int height(const std::vector<QSize>& items, int width, int spacing);

}  // namespace kelto::app::RowWrap
