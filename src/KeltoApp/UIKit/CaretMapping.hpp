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

// A selection, or a bare caret when both ends are the same.
struct TextSelection {
    int anchor = 0;
    int position = 0;
    bool operator==(const TextSelection&) const = default;
};

// Where `selection` belongs once `before` became `after`. A bare caret
// follows `caretAfterChange`. A selection keeps exactly its words: text put
// at its start goes before it and text put at its end after it, also at the
// text's end, and where the change could equally have been made beside the
// selection as inside it (one more "a" in "aa"), it is taken to be beside.
// A change that writes letters counts in whole words: a word rewritten
// counts as replaced whole, also where the new one shares letters with it,
// and in a script without spaces between words (Chinese, Japanese, Thai)
// the selected letters a change runs on into count as of its word. An end
// of the selection inside a word is a word's edge too: the user chose part
// of the word (a Korean stem without its ending, one half of a compound),
// and the rest of it is not the change's. What is left of the selected
// words at one side of a change stays selected; a change inside the
// selection, or one that took all of it, leaves a caret at the change's
// end, so that no letter of the change is ever selected. Words only put
// inside the selection join it. A backward selection stays backward.
TextSelection selectionAfterChange(const QString& before, const QString& after,
                                   TextSelection selection);

}  // namespace kelto::app
