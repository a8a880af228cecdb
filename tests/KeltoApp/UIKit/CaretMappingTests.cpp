#include <gtest/gtest.h>

#include "KeltoApp/UIKit/CaretMapping.hpp"

namespace kelto::app {
namespace {

TEST(CaretMapping, ACaretFollowsTheTextAroundItThroughAChangeMadeElsewhere) {
    struct Case {
        const char* name;
        QString before;
        QString after;
        int position;
        int expected;
    };
    const QString grin = QString::fromUtf8("\xF0\x9F\x98\x80");      // U+1F600
    const QString grinning = QString::fromUtf8("\xF0\x9F\x98\x81");  // U+1F601, same high half
    const Case cases[] = {
        {"at the end, the text grew", "3x EXTERNA", "3x EXTERNAL", 10, 11},
        {"at the end, the text shrank", "3x EXTERNAL", "3x", 11, 2},
        {"at the end of an emptied text", "Notes", "", 5, 0},
        {"at the start, words added before", "faster", "Write faster", 0, 0},
        {"in the suffix, words added before", "faster", "Write faster", 3, 9},
        {"in the prefix, words added after", "Write", "Write faster", 2, 2},
        {"in the prefix, words removed after", "Write faster", "Write", 3, 3},
        {"in the suffix, words removed before", "Write faster", "faster", 8, 2},
        {"inside a replaced word", "Write faster", "Write slower", 8, 10},
        {"inside a deleted word", "Write much faster", "Write faster", 8, 6},
        {"at the start of an emptied text", "Notes", "", 0, 0},
        {"the same text", "Notes", "Notes", 2, 2},
        {"beyond the end", "Notes", "Note", 9, 4},
        {"before an emoji whose low half changed", "a" + grin + "b", "a" + grinning + "b", 1, 1},
        {"after an emoji whose low half changed", "a" + grin + "b", "a" + grinning + "b", 3, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(caretAfterChange(c.before, c.after, c.position), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace kelto::app
