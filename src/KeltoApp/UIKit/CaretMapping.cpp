#include "KeltoApp/UIKit/CaretMapping.hpp"

#include <QTextBoundaryFinder>
#include <algorithm>
#include <optional>

namespace kelto::app {

namespace {

// The stretch that differs: `start` is where it begins in both texts, and
// it ends at `oldEnd` in the old text and at `newEnd` in the new one.
struct ChangedStretch {
    qsizetype start = 0;
    qsizetype oldEnd = 0;
    qsizetype newEnd = 0;
};

// The stretch with the shared prefix taken as long as it goes.
ChangedStretch changedStretch(const QString& before, const QString& after) {
    const qsizetype oldSize = before.size();
    const qsizetype newSize = after.size();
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
    return {prefix, oldSize - suffix, newSize - suffix};
}

bool splitsPair(const QString& text, qsizetype at) {
    return at > 0 && at < text.size() && text[at].isLowSurrogate();
}

// The same change with its stretch moved to `start`, when the two texts
// allow it there too: a stretch next to a repeated letter or word can sit
// on either side of the repetition.
std::optional<ChangedStretch> movedStretch(const QString& before, const QString& after,
                                           const ChangedStretch& change, qsizetype start) {
    const ChangedStretch moved{start, start + (change.oldEnd - change.start),
                               start + (change.newEnd - change.start)};
    if (start < 0 || moved.oldEnd > before.size() || splitsPair(before, moved.start) ||
        splitsPair(before, moved.oldEnd) || splitsPair(after, moved.newEnd)) {
        return std::nullopt;
    }
    if (QStringView(before).first(start) != QStringView(after).first(start) ||
        QStringView(before).sliced(moved.oldEnd) != QStringView(after).sliced(moved.newEnd)) {
        return std::nullopt;
    }
    return moved;
}

// The change grown to whole words. Letters an old word and its replacement
// share by chance ("sorted" and "solved" share "so" and "ed") belong to the
// replaced word: left out of the change, they would keep the new word
// selected or hold on to a stub of the old one.
ChangedStretch wholeWords(const QString& before, const QString& after, ChangedStretch change) {
    QTextBoundaryFinder oldWords(QTextBoundaryFinder::Word, before);
    QTextBoundaryFinder newWords(QTextBoundaryFinder::Word, after);
    const auto isEdge = [](QTextBoundaryFinder& words, qsizetype at) {
        words.setPosition(at);
        return words.isAtBoundary();
    };
    while (change.start > 0 &&
           !(isEdge(oldWords, change.start) && isEdge(newWords, change.start))) {
        --change.start;
    }
    while (change.oldEnd < before.size() &&
           !(isEdge(oldWords, change.oldEnd) && isEdge(newWords, change.newEnd))) {
        ++change.oldEnd;
        ++change.newEnd;
    }
    return change;
}

// Letters, their marks and digits: what runs on into a word, where
// spaces, punctuation and symbols end one.
bool isWordCharacter(char32_t character) {
    return QChar::isLetterOrNumber(character) || QChar::isMark(character);
}

char32_t characterBefore(const QString& text, qsizetype at) {
    if (at > 1 && text[at - 1].isLowSurrogate() && text[at - 2].isHighSurrogate()) {
        return QChar::surrogateToUcs4(text[at - 2], text[at - 1]);
    }
    return text[at - 1].unicode();
}

char32_t characterAt(const QString& text, qsizetype at) {
    if (at + 1 < text.size() && text[at].isHighSurrogate() && text[at + 1].isLowSurrogate()) {
        return QChar::surrogateToUcs4(text[at], text[at + 1]);
    }
    return text[at].unicode();
}

// Whether the letters on either side of `at` run on into each other.
bool lettersJoin(const QString& text, qsizetype at) {
    return at > 0 && at < text.size() && isWordCharacter(characterBefore(text, at)) &&
           isWordCharacter(characterAt(text, at));
}

// The change grown over the selected letters it runs on into. Chinese,
// Japanese and Thai leave no space between words, so the word boundaries
// fall between letters of one word ("整理" rewritten as "整頓" changes only
// its second letter) and say nothing of where the rewritten word begins or
// ends. The selection's ends are the best word edges known there: the user
// chose the word. Where spaces or punctuation part words, the change
// already ends where its words do and this takes nothing more.
ChangedStretch joinedSelectedLetters(const QString& before, const QString& after,
                                     ChangedStretch change, qsizetype first, qsizetype last) {
    while (change.start > first &&
           (lettersJoin(before, change.start) || lettersJoin(after, change.start))) {
        change.start -= QChar::requiresSurrogates(characterBefore(before, change.start)) ? 2 : 1;
    }
    while (change.oldEnd < last &&
           (lettersJoin(before, change.oldEnd) || lettersJoin(after, change.newEnd))) {
        const qsizetype step =
            QChar::requiresSurrogates(characterAt(before, change.oldEnd)) ? 2 : 1;
        change.oldEnd += step;
        change.newEnd += step;
    }
    return change;
}

// The change grown to whole words, held back at the selection's ends that
// the growing passed over: where a selection ends inside a word, the user
// chose that edge ("정리" of "정리하세요", "Wochen" of "Wochenplan"). The rest
// of the word is not the change's, so the next key goes after the new
// letters and not after the word's ending, and a selection beside the
// change keeps its letters.
ChangedStretch heldAtSelection(ChangedStretch grown, const ChangedStretch& change, qsizetype first,
                               qsizetype last) {
    for (const qsizetype edge : {first, last}) {
        if (grown.start < edge && edge <= change.start) {
            grown.start = edge;
        }
    }
    for (const qsizetype edge : {last, first}) {
        if (change.oldEnd <= edge && edge < grown.oldEnd) {
            grown.newEnd -= grown.oldEnd - edge;
            grown.oldEnd = edge;
        }
    }
    return grown;
}

}  // namespace

int caretAfterChange(const QString& before, const QString& after, int position) {
    const qsizetype at = std::clamp<qsizetype>(position, 0, before.size());
    if (at == before.size()) {
        return static_cast<int>(after.size());
    }
    const ChangedStretch change = changedStretch(before, after);
    if (at <= change.start) {
        return static_cast<int>(at);
    }
    if (at >= change.oldEnd) {
        return static_cast<int>(at + (after.size() - before.size()));
    }
    return static_cast<int>(change.newEnd);
}

TextSelection selectionAfterChange(const QString& before, const QString& after,
                                   TextSelection selection) {
    if (selection.anchor == selection.position) {
        const int caret = caretAfterChange(before, after, selection.position);
        return {caret, caret};
    }
    const qsizetype first =
        std::clamp<qsizetype>(std::min(selection.anchor, selection.position), 0, before.size());
    const qsizetype last =
        std::clamp<qsizetype>(std::max(selection.anchor, selection.position), 0, before.size());
    ChangedStretch change = changedStretch(before, after);
    if (change.start < last && change.oldEnd > first) {
        if (const auto beforeIt =
                movedStretch(before, after, change, first - (change.oldEnd - change.start))) {
            change = *beforeIt;
        }
    }
    // A change that only took letters away wrote none that could end up
    // selected: what is left of the selected ones stays so.
    if (change.newEnd > change.start) {
        change = heldAtSelection(wholeWords(before, after, change), change, first, last);
        if (change.start < last && change.oldEnd > first) {
            change = joinedSelectedLetters(before, after, change, first, last);
        }
    }
    const qsizetype shift = after.size() - before.size();
    // A change that rewrote words inside the selection leaves none of its
    // words on either side of them selected: what the next key replaces
    // would be the user's words and the agent's in one.
    if (change.start > first && change.oldEnd < last && change.oldEnd > change.start) {
        const auto caret = static_cast<int>(change.newEnd);
        return {caret, caret};
    }
    // Text put at the start goes before the selection, and so does the rest
    // of a change that took its first words.
    const qsizetype start = first < change.start ? first
                            : first >= change.oldEnd ? first + shift
                                                     : change.newEnd;
    // Text put at the end goes after it, and a change that took its last
    // words leaves it ending where the change begins.
    const qsizetype end = last <= change.start   ? last
                          : last > change.oldEnd ? last + shift
                                                 : change.start;
    const auto mappedFirst = static_cast<int>(start);
    const auto mappedLast = static_cast<int>(std::max(start, end));
    return selection.anchor <= selection.position ? TextSelection{mappedFirst, mappedLast}
                                                  : TextSelection{mappedLast, mappedFirst};
}

}  // namespace kelto::app
