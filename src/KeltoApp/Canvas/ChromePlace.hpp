#pragma once

#include <QRectF>
#include <cstddef>
#include <vector>

namespace kelto::app {

// Which of its places a piece of the selection's chrome (the label, the
// rotation knob) takes, as an index into `places`: the first, unless it
// covers some of the other elements and another place covers less of them;
// of the places that cover least, the earliest. So a headline's label and
// knob leave the eyebrow above it readable, and stay above where nothing is
// there. `places` and `others`, the frames of the board's other elements,
// are in canvas points.
std::size_t chromePlace(const std::vector<QRectF>& places, const std::vector<QRectF>& others);

}  // namespace kelto::app
