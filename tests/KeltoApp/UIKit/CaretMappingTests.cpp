/*
 * Checks where a caret or a selection goes when the text under it is changed from elsewhere.
 * Positions count UTF-16 units, as QString does, so an emoji takes two. caretAfterChange moves a
 * single position; selectionAfterChange moves both ends, keeping a backward selection backward
 * unless nothing of it is left, when it becomes a bare caret. Each test is a table of texts before
 * and after, and a failing row is told by its name.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <span>

#include "KeltoApp/UIKit/CaretMapping.hpp"

namespace kelto::app {

// Stands outside the unnamed namespace below, since argument-dependent lookup from GoogleTest
// would not find it in there.
void PrintTo(const TextSelection& selection, std::ostream* out) {
    *out << "{" << selection.anchor << ", " << selection.position << "}";
}

namespace {

TEST(CaretMapping, ACaretFollowsTheTextAroundItThroughAChangeMadeElsewhere) {
    struct Case {
        const char* name;
        QString before;
        QString after;
        int position;
        int expected;
    };
    // In "a", emoji, "b" the emoji's edges are positions 1 and 3; a caret at 2 would split its
    // surrogate pair. Comparing unit by unit would put the start of the change at that very place.
    const QString grin = QString::fromUtf8("\xF0\x9F\x98\x80");      // U+1F600
    const QString grinning = QString::fromUtf8("\xF0\x9F\x98\x81");  // U+1F601, same high half
    // What the texts share at the start and at the end bounds the change. From "Write faster" to
    // "Write slower" they share "Write " and "er", so units 6 to 10 changed, and a caret at 8 goes
    // to the end of the new letters, 10. A caret in the shared end moves with the length: "Write "
    // put before "faster" takes 3 to 9. A caret beyond the end of the old text lands at the end of
    // the new one.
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

// A selection made before a change elsewhere, and where it is after.
struct SelectionCase {
    const char* name;
    QString before;
    QString after;
    // Anchor first, then position: an anchor beyond the position is a backward selection, equal
    // values are a bare caret.
    TextSelection selected;
    TextSelection expected;
};

// Goes on after a failing row, so one run shows every row that is wrong.
void expectEachSelection(std::span<const SelectionCase> cases) {
    for (const SelectionCase& c : cases) {
        EXPECT_EQ(selectionAfterChange(c.before, c.after, c.selected), c.expected) << c.name;
    }
}

TEST(CaretMapping, ASelectionKeepsExactlyItsWordsThroughAChangeMadeElsewhere) {
    const QString grin = QString::fromUtf8("\xF0\x9F\x98\x80");  // U+1F600
    // Words put in at an edge stay out of the selection: "really " before "sorted" moves {10, 16}
    // by 7 to {17, 23}, while a bare caret at 10 stays there. Words put strictly inside it widen
    // it, as "all " takes {5, 16} to {5, 20}. A common start alone cannot settle the repeat:
    // "Write faster" begins the old text "Write faster, faster" too, which would make the selected
    // second word the deleted one, yet the selection has to go to the word that remains.
    const SelectionCase cases[] = {
        {"words put at its start", "Your day, sorted", "Your day, really sorted", {10, 16},
         {17, 23}},
        {"words put at its end", "Your day, sorted", "Your day off, sorted", {5, 8}, {5, 8}},
        {"words put at the text's end", "Your day, sorted", "Your day, sorted today", {10, 16},
         {10, 16}},
        {"words put inside it", "Your day, sorted", "Your day, all sorted", {5, 16}, {5, 20}},
        {"words put before it", "Your day, sorted", "Oh, your day, sorted", {10, 16}, {14, 20}},
        {"backward, words put at its start", "Your day, sorted", "Your day, really sorted",
         {16, 10}, {23, 17}},
        {"backward, words put at the text's end", "Your day, sorted", "Your day, sorted today",
         {16, 10}, {16, 10}},
        {"a word like its first put before it", "Your day, sorted", "Your day, so sorted",
         {10, 16}, {13, 19}},
        {"a repeat of it taken out before it", "Write faster, faster", "Write faster", {14, 20},
         {6, 12}},
        {"its first words deleted", "Write much faster today", "faster today", {6, 17}, {0, 6}},
        {"its last words deleted", "Write much faster", "Write faster", {0, 10}, {0, 6}},
        {"its only word replaced", "Your day, sorted", "Your night, sorted", {5, 8}, {10, 10}},
        {"all of it deleted, backward", "Write much faster", "Write faster", {10, 6}, {6, 6}},
        {"the whole text, words put before it", "sorted", "Really sorted", {0, 6}, {7, 13}},
        {"an emoji put at its start", "a b", "a " + grin + "b", {2, 3}, {4, 5}},
        {"a bare caret where words are put stays before them", "Your day, sorted",
         "Your day, really sorted", {10, 10}, {10, 10}},
        {"a bare caret at the text's end stays at the end", "Your day, sorted",
         "Your day, sorted today", {16, 16}, {22, 22}},
        {"letters rewritten after it in a text without spaces", "毎日を整理する",
         "毎日を整頓する", {0, 2}, {0, 2}},
        {"letters rewritten before it in a text without spaces", "毎日を整理する",
         "今日を整理する", {3, 5}, {3, 5}},
        {"letters put after it inside its word", "Dein Wochenplan", "Dein Wochenplanung",
         {5, 11}, {5, 11}},
        {"letters rewritten before it inside its word", "Dein Wochenplan", "Dein Tagesplan",
         {11, 15}, {10, 14}},
    };
    expectEachSelection(cases);
}

// A word the agent rewrote counts as replaced whole, whatever letters it
// shares with the old one: none of its letters ends up selected.
TEST(CaretMapping, AWordRewrittenUnderASelectionIsNeverSelectedWhateverLettersItShares) {
    // A selected word that is rewritten leaves a caret after its replacement: "sorted" at {12, 18}
    // becomes 18 for "solved", 19 for "sorting" and 17 for "fixed". In a longer selection the
    // place of the rewritten word decides. At an edge only that word drops out, so {5, 16} shrinks
    // to {5, 10} when "sorted" changes; in the middle, as when "day" becomes "days" inside {0,
    // 16}, the whole selection collapses to the caret after the new word, 9.
    const SelectionCase cases[] = {
        {"sharing its start and end",
         "Your day, **sorted**",
         "Your day, **solved**",
         {12, 18},
         {18, 18}},
        {"sharing its start", "Your day, **sorted**", "Your day, **sorting**", {12, 18}, {19, 19}},
        {"sharing its end", "Your day, **sorted**", "Your day, **fixed**", {12, 18}, {17, 17}},
        {"sharing its start and end, backward", "My Tidy App", "My Tiny App", {7, 3}, {7, 7}},
        {"one letter put inside a word inside it",
         "Your day, sorted",
         "Your days, sorted",
         {0, 16},
         {9, 9}},
        {"its last word rewritten", "Your day, sorted", "Your day, solved", {5, 16}, {5, 10}},
        {"its first word rewritten", "Your day, sorted", "Your dad, sorted", {5, 16}, {8, 16}},
        // Words written without spaces between them: the word boundaries
        // fall between the letters of one word.
        {"Japanese kanji", "毎日を整理する", "毎日を整頓する", {3, 5}, {5, 5}},
        {"Japanese kanji, backward", "毎日を整理する", "毎日を整頓する", {5, 3}, {5, 5}},
        {"Japanese kana", "きょうをすっきり", "きょうをはっきり", {4, 8}, {8, 8}},
        {"Chinese", "每天整理房间", "每天整顿房间", {2, 4}, {4, 4}},
        {"Thai", "จัดห้องนอนทุกวัน", "จัดห้องน้ำทุกวัน", {3, 10}, {10, 10}},
        {"Japanese, what is left before a comma",
         "毎日、整理する",
         "毎日、整頓する",
         {0, 5},
         {0, 3}},
        // A selection of part of a spaced word: the caret goes after the
        // new letters, before the rest of the word.
        {"Korean, the stem of a word", "매일 정리하기", "매일 정돈하기", {3, 5}, {5, 5}},
        {"Korean, the stem of a word after a particle", "하루를 정리하세요",
         "하루를 정돈하세요", {4, 6}, {6, 6}},
        {"German, the first half of a compound", "Dein Wochenplan", "Dein Tagesplan", {5, 11},
         {10, 10}},
        {"Arabic", "يومك، مرتب", "يومك، منظم", {6, 10}, {10, 10}},
        {"Hebrew", "היום שלך מסודר", "היום שלך מאורגן", {9, 14}, {15, 15}},
        {"an emoji sharing its first half", "Party 🎉", "Party 🎊", {6, 8}, {8, 8}},
    };
    // For the emoji in the last row, keeping the shared first half selected would leave half a
    // character selected, so the caret goes after the whole pair, at 8.
    expectEachSelection(cases);
}

}  // namespace
}  // namespace kelto::app
