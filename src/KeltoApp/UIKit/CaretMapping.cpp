#include "KeltoApp/UIKit/CaretMapping.hpp"

#include <algorithm>

namespace kelto::app {

int caretAfterChange(const QString& before, const QString& after, int position) {
    const qsizetype oldSize = before.size();
    const qsizetype newSize = after.size();
    const qsizetype at = std::clamp<qsizetype>(position, 0, oldSize);
    if (at == oldSize) {
        return static_cast<int>(newSize);
    }
    const qsizetype shorter = std::min(oldSize, newSize);
    qsizetype prefix = 0;
    while (prefix < shorter && before[prefix] == after[prefix]) {
        ++prefix;
    }
    // A shared high surrogate whose low one changed belongs to the change.
    if (prefix > 0 && before[prefix - 1].isHighSurrogate()) {
        --prefix;
    }
    qsizetype suffix = 0;
    while (suffix < shorter - prefix &&
           before[oldSize - 1 - suffix] == after[newSize - 1 - suffix]) {
        ++suffix;
    }
    if (suffix > 0 && before[oldSize - suffix].isLowSurrogate()) {
        --suffix;
    }
    if (at <= prefix) {
        return static_cast<int>(at);
    }
    if (at >= oldSize - suffix) {
        return static_cast<int>(at + (newSize - oldSize));
    }
    return static_cast<int>(newSize - suffix);
}

}  // namespace kelto::app
