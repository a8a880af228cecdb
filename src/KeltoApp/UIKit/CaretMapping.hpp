#pragma once

#include <QString>

namespace kelto::app {

// Where a caret or selection end at `position` in `before` belongs once the
// text became `after` through a change made elsewhere. The two texts share a
// prefix and a suffix; the stretch between them is what changed. A position
// at the end stays at the end, one in the shared prefix keeps its index, one
// in the shared suffix keeps its distance from the end, and one inside the
// changed stretch goes to the end of the new stretch. Positions are UTF-16
// indices; a surrogate pair is never split.
int caretAfterChange(const QString& before, const QString& after, int position);

}  // namespace kelto::app
