#include "KeltoApp/UIKit/HiddenMarkup.hpp"

#include <QByteArray>
#include <algorithm>
#include <string_view>

#include "KeltoKit/Render/Text/TextMarkup.hpp"

namespace kelto::app {

namespace {

const QString hiddenMarkupMarker = QStringLiteral("**");

bool hiddenMarkupLineEnd(QChar character) {
    return character == QLatin1Char('\n') || character == QChar::ParagraphSeparator;
}

// Whether a letter written at `at` is emphasised: an odd number of markers
// stands before it.
bool hiddenMarkupEmphasisedAt(const QString& text, int at) {
    const std::vector<HiddenMarkup::Stretch> markers = HiddenMarkup::markers(text);
    return std::count_if(markers.begin(), markers.end(),
                         [at](const HiddenMarkup::Stretch& marker) { return marker.end <= at; }) %
               2 ==
           1;
}

// The first marker that runs across `position`, made of stars on either
// side of it.
const HiddenMarkup::Stretch* hiddenMarkupAcross(const std::vector<HiddenMarkup::Stretch>& markers,
                                                int position) {
    const auto found = std::find_if(markers.begin(), markers.end(),
                                    [position](const HiddenMarkup::Stretch& marker) {
                                        return marker.start < position && position < marker.end;
                                    });
    return found == markers.end() ? nullptr : &*found;
}

// Takes out the markers that meet between `from` and `to` with no letter
// between them, an emptied pair or one pair ending where the next begins:
// they set no letter apart any more. `from` and `to` follow the text.
void hiddenMarkupDropMeeting(QString& text, int& from, int& to) {
    for (;;) {
        const std::vector<HiddenMarkup::Stretch> markers = HiddenMarkup::markers(text);
        const auto meeting = std::adjacent_find(
            markers.begin(), markers.end(),
            [from, to](const HiddenMarkup::Stretch& first, const HiddenMarkup::Stretch& second) {
                return first.end == second.start && from <= first.end && first.end <= to;
            });
        if (meeting == markers.end()) {
            return;
        }
        const int start = meeting->start;
        text.remove(start, 4);
        const auto pulled = [start](int position) {
            return position - std::clamp(position - start, 0, 4);
        };
        from = pulled(from);
        to = pulled(to);
    }
}

bool hiddenMarkupAtLineStart(const QString& text, int at) {
    return at == 0 || hiddenMarkupLineEnd(text[at - 1]);
}

int hiddenMarkupLineStartOf(const QString& text, int at) {
    while (at > 0 && !hiddenMarkupLineEnd(text[at - 1])) {
        --at;
    }
    return at;
}

// The length of the size prefix that the text from `at` to its line's end
// starts with, or would start with were `at` a line's start; 0 for none.
int hiddenMarkupPrefixLength(const QString& text, int at) {
    int lineEnd = at;
    while (lineEnd < text.size() && !hiddenMarkupLineEnd(text[lineEnd])) {
        ++lineEnd;
    }
    const std::vector<HiddenMarkup::Stretch> markup =
        HiddenMarkup::ofLine(text.mid(at, lineEnd - at));
    return !markup.empty() && !markup.front().marker && markup.front().start == 0
               ? markup.front().end
               : 0;
}

// Where the words of the line that holds `at` begin: past its size prefix.
// The caret stands at one place on screen anywhere from the line's start to
// there.
int hiddenMarkupWordsStart(const QString& text, int at) {
    const int lineStart = hiddenMarkupLineStartOf(text, at);
    return lineStart + hiddenMarkupPrefixLength(text, lineStart);
}

int hiddenMarkupLineEndOf(const QString& text, int at) {
    while (at < text.size() && !hiddenMarkupLineEnd(text[at])) {
        ++at;
    }
    return at;
}

// The number of markers wholly inside [start, end).
std::size_t hiddenMarkupMarkersWithin(const QString& text, int start, int end) {
    const std::vector<HiddenMarkup::Stretch> markers = HiddenMarkup::markers(text);
    return static_cast<std::size_t>(std::count_if(
        markers.begin(), markers.end(),
        [start, end](const HiddenMarkup::Stretch& m) { return start <= m.start && m.end <= end; }));
}

}  // namespace

std::vector<HiddenMarkup::Stretch> HiddenMarkup::ofLine(const QString& line) {
    const QByteArray bytes = line.toUtf8();
    std::vector<Stretch> markup;
    for (const TextMarkup::Span& span : TextMarkup::spans(
             std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())))) {
        // Markup is ASCII: only its start needs counting in UTF-16.
        const auto start = static_cast<int>(
            QString::fromUtf8(bytes.constData(), static_cast<qsizetype>(span.start)).size());
        markup.push_back({start, start + static_cast<int>(span.end - span.start), span.marker});
    }
    return markup;
}

std::vector<HiddenMarkup::Stretch> HiddenMarkup::of(const QString& text) {
    std::vector<Stretch> markup;
    int lineStart = 0;
    for (int at = 0; at <= text.size(); ++at) {
        if (at == text.size() || hiddenMarkupLineEnd(text[at])) {
            for (Stretch stretch : ofLine(text.mid(lineStart, at - lineStart))) {
                stretch.start += lineStart;
                stretch.end += lineStart;
                markup.push_back(stretch);
            }
            lineStart = at + 1;
        }
    }
    return markup;
}

std::vector<HiddenMarkup::Stretch> HiddenMarkup::markers(const QString& text) {
    std::vector<Stretch> markup = of(text);
    std::erase_if(markup, [](const Stretch& stretch) { return !stretch.marker; });
    return markup;
}

HiddenMarkup::Edit HiddenMarkup::erase(const QString& text, int start, int end) {
    start = std::clamp(start, 0, static_cast<int>(text.size()));
    end = std::clamp(end, start, static_cast<int>(text.size()));
    if (start == end) {
        return {text, start};
    }
    // A line's size belongs to its words: a stretch from the line's start
    // takes the words and leaves the line its size, and one that ends where
    // a later line shows its first letter leaves that line its size and
    // markers.
    if (const int words = hiddenMarkupWordsStart(text, start); start <= words && words < end) {
        start = words;
    }
    if (const int lineStart = hiddenMarkupLineStartOf(text, end);
        start < lineStart && HiddenMarkup::shown(text, lineStart, end).isEmpty()) {
        end = lineStart;
    }
    // Whole markup only: a marker cut in two would leave a lone star.
    for (const Stretch& markup : of(text)) {
        if (markup.start < start && start < markup.end) {
            start = markup.start;
        }
        if (markup.start < end && end < markup.end) {
            end = markup.end;
        }
    }
    // A marker whose pair ends outside the stretch stays, so that the
    // letters it sets apart stay so; at most one closing and one opening
    // marker are left, and together they set nothing apart.
    const std::vector<Stretch> all = markers(text);
    const auto inside = [start, end](const Stretch& marker) {
        return start <= marker.start && marker.end <= end;
    };
    int kept = 0;
    for (std::size_t index = 0; index < all.size(); ++index) {
        const std::size_t partner = index ^ 1U;
        if (inside(all[index]) && partner < all.size() && !inside(all[partner])) {
            ++kept;
        }
    }
    QString result = text.left(start) + text.mid(end);
    int join = start;
    // Two lines joined into one keep one size: a size prefix in the middle
    // of a line is no prefix, and the board would draw its braces. The
    // second line's goes, unless the first shows nothing, whose own goes.
    if (!hiddenMarkupAtLineStart(result, join) && hiddenMarkupAtLineStart(text, end)) {
        if (const int joined = hiddenMarkupPrefixLength(text, end); joined > 0) {
            const int lineStart = hiddenMarkupLineStartOf(result, join);
            const int own = hiddenMarkupPrefixLength(result, lineStart);
            if (join - lineStart == own) {
                result.remove(lineStart, own);
                join = lineStart;
            } else {
                result.remove(join, joined);
            }
        }
    }
    // "*a*" less its letter is no marker: the star before goes instead.
    while (hiddenMarkupAcross(markers(result), join) != nullptr) {
        result.remove(--join, 1);
    }
    int from = join;
    int to = join;
    if (kept == 1) {
        // After the size prefix of a line it begins: it is the line's words
        // that the marker sets apart.
        const int at = hiddenMarkupAtLineStart(result, join)
                           ? join + hiddenMarkupPrefixLength(result, join)
                           : join;
        result.insert(at, hiddenMarkupMarker);
        to = at + 2;
    }
    hiddenMarkupDropMeeting(result, from, to);
    return {result, from};
}

namespace {

// Writes words at `at`, a place between markup, by the rules of
// `HiddenMarkup::insert` for markers.
HiddenMarkup::Edit hiddenMarkupInsertWords(const QString& text, int at, const QString& inserted) {
    QString own = inserted;
    if (HiddenMarkup::markers(own).size() % 2 == 1) {
        own += hiddenMarkupMarker;
    }
    if (!HiddenMarkup::markers(own).empty() && hiddenMarkupEmphasisedAt(text, at)) {
        own = hiddenMarkupMarker + own + hiddenMarkupMarker;
    }
    // Should its stars not hold together, the letters go in without them.
    QString bare = inserted;
    bare.remove(QLatin1Char('*'));
    for (const QString& piece : {own, bare}) {
        QString result = text.left(at) + piece + text.mid(at);
        int end = at + static_cast<int>(piece.size());
        for (bool apart = false; !apart && at < end;) {
            const std::vector<HiddenMarkup::Stretch> all = HiddenMarkup::markers(result);
            if (hiddenMarkupAcross(all, at) != nullptr) {
                result.remove(at, 1);
                --end;
            } else if (hiddenMarkupAcross(all, end) != nullptr) {
                result.remove(--end, 1);
            } else {
                apart = true;
            }
        }
        if (hiddenMarkupMarkersWithin(result, at, end) % 2 == 0) {
            int from = at;
            hiddenMarkupDropMeeting(result, from, end);
            return {result, end};
        }
    }
    return {text, at};
}

// One star typed at `at`. Stars side by side read as markers from the
// first, so a run of them is its markers and, when odd, one star shown
// after them: one more star is shown after them, or makes a marker of the
// shown one. The user types "**" to open an emphasis and "**" to close it,
// as the markup is written, and a single star ("5*", a footnote's) stays a
// star.
HiddenMarkup::Edit hiddenMarkupTypeStar(const QString& text, int at) {
    QString result = text;
    result.insert(at, QLatin1Char('*'));
    int runStart = at;
    int runEnd = at + 1;
    while (runStart > 0 && result[runStart - 1] == QLatin1Char('*')) {
        --runStart;
    }
    while (runEnd < result.size() && result[runEnd] == QLatin1Char('*')) {
        ++runEnd;
    }
    const int stars = runEnd - runStart - 1;
    if (stars % 2 == 0) {
        return {result, runEnd};
    }
    // A marker typed again where one stands, as "**" typed to close an
    // emphasis whose closing marker is already there: the caret goes past
    // it.
    if (stars >= 3) {
        result.remove(runEnd - 2, 2);
        return {result, runEnd - 2};
    }
    const std::vector<HiddenMarkup::Stretch> all = HiddenMarkup::markers(result);
    if (all.size() % 2 == 0) {
        // It pairs a lone marker the text came with.
        return {result, runEnd};
    }
    std::size_t made = 0;
    while (made < all.size() && all[made].start != runStart) {
        ++made;
    }
    // An empty pair on the same line, with only plain words between it and
    // the new marker, is an emphasis opened there: the new marker closes it
    // over those words, as "**" typed on either side of a word wraps it.
    const auto sameLine = [&result](int from, int to) {
        for (int at = from; at < to; ++at) {
            if (hiddenMarkupLineEnd(result[at])) {
                return false;
            }
        }
        return true;
    };
    if (made % 2 == 0 && made >= 2 && all[made - 2].end == all[made - 1].start &&
        sameLine(all[made - 1].end, runStart)) {
        result.remove(all[made - 1].start, 2);
        return {result, runEnd - 2};
    }
    if (made % 2 == 0 && made + 2 < all.size() && all[made + 1].end == all[made + 2].start &&
        sameLine(runEnd, all[made + 1].start)) {
        result.remove(all[made + 1].start, 2);
        return {result, runEnd};
    }
    // Otherwise it opens (or, inside an emphasis, closes) one at the caret,
    // paired at once: the letters typed next take the new look.
    result.insert(runEnd, hiddenMarkupMarker);
    return {result, runEnd};
}

}  // namespace

HiddenMarkup::Edit HiddenMarkup::insert(const QString& text, int at, const QString& inserted) {
    at = std::clamp(at, 0, static_cast<int>(text.size()));
    for (const Stretch& markup : of(text)) {
        if (markup.start < at && at < markup.end) {
            at = markup.end;
        }
    }
    if (inserted.isEmpty()) {
        return {text, at};
    }
    // Before a line's size prefix or after it, the caret stands at the
    // line's start.
    if (at == hiddenMarkupWordsStart(text, at)) {
        at = hiddenMarkupLineStartOf(text, at);
    }
    // A line's size prefix belongs to its words: what is written at the
    // line's start goes after it, but for the lines a line break in it
    // starts before the prefix's line, which keeps its size. A line split
    // in its words gives both halves its size.
    QString base = text;
    QString carried;
    const bool breaks = std::any_of(inserted.begin(), inserted.end(), hiddenMarkupLineEnd);
    if (hiddenMarkupAtLineStart(text, at)) {
        if (const int prefix = hiddenMarkupPrefixLength(text, at); prefix > 0) {
            if (breaks) {
                carried = text.mid(at, prefix);
                base.remove(at, prefix);
            } else {
                at += prefix;
            }
        }
    } else if (breaks && !shown(text, at, hiddenMarkupLineEndOf(text, at)).isEmpty()) {
        const int lineStart = hiddenMarkupLineStartOf(text, at);
        carried = text.mid(lineStart, hiddenMarkupPrefixLength(text, lineStart));
    }
    if (inserted == QStringLiteral("*")) {
        return hiddenMarkupTypeStar(base, at);
    }
    // A prefix that would land in the middle of a line is no prefix, and
    // the board would draw its braces.
    QString words = inserted;
    if (!hiddenMarkupAtLineStart(base, at)) {
        words.remove(0, hiddenMarkupPrefixLength(words, 0));
    }
    Edit made = hiddenMarkupInsertWords(base, at, words);
    if (made.text == base) {
        return {text, at};
    }
    if (!carried.isEmpty()) {
        const int lineStart = hiddenMarkupLineStartOf(made.text, made.caret);
        if (lineStart == made.caret) {
            // An empty last line: the caret before the prefix, where a line
            // break typed over goes back.
            made.text.insert(lineStart, carried);
        } else {
            const int own =
                std::min(hiddenMarkupPrefixLength(made.text, lineStart), made.caret - lineStart);
            made.text.replace(lineStart, own, carried);
            made.caret += static_cast<int>(carried.size()) - own;
        }
    }
    return made;
}

HiddenMarkup::Edit HiddenMarkup::replace(const QString& text, int start, int end,
                                         const QString& inserted) {
    const Edit erased = erase(text, start, end);
    return insert(erased.text, erased.caret, inserted);
}

HiddenMarkup::Edit HiddenMarkup::mend(const QString& before, const QString& after) {
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype prefix = 0;
    while (prefix < shorter && before[prefix] == after[prefix]) {
        ++prefix;
    }
    qsizetype suffix = 0;
    while (suffix < shorter - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) {
        ++suffix;
    }
    const auto start = static_cast<int>(prefix);
    const Edit made = replace(before, start, static_cast<int>(before.size() - suffix),
                              after.mid(prefix, after.size() - suffix - prefix));
    // A change may pair a lone marker the text came with, never leave one.
    if (markers(made.text).size() % 2 == 1 && markers(before).size() % 2 == 0) {
        return {before, start};
    }
    return made;
}

QString HiddenMarkup::stored(const QString& text) {
    QString result = text;
    int from = 0;
    auto to = static_cast<int>(result.size());
    hiddenMarkupDropMeeting(result, from, to);
    return shown(result, 0, static_cast<int>(result.size())).isEmpty() ? QString() : result;
}

namespace {

// The letters of [start, end) that show, with whether each is emphasised.
template <typename Visit>
void hiddenMarkupEachShown(const QString& text, int start, int end, Visit visit) {
    start = std::clamp(start, 0, static_cast<int>(text.size()));
    end = std::clamp(end, start, static_cast<int>(text.size()));
    const std::vector<HiddenMarkup::Stretch> markup = HiddenMarkup::of(text);
    for (int at = start; at < end; ++at) {
        const bool hidden =
            std::any_of(markup.begin(), markup.end(), [at](const HiddenMarkup::Stretch& stretch) {
                return stretch.start <= at && at < stretch.end;
            });
        if (!hidden) {
            visit(text[at] == QChar::ParagraphSeparator ? QChar(QLatin1Char('\n')) : text[at],
                  hiddenMarkupEmphasisedAt(text, at));
        }
    }
}

}  // namespace

QString HiddenMarkup::shown(const QString& text, int start, int end) {
    QString letters;
    hiddenMarkupEachShown(text, start, end, [&letters](QChar letter, bool) { letters += letter; });
    return letters;
}

QString HiddenMarkup::copied(const QString& text, int start, int end) {
    QString letters;
    bool emphasised = false;
    hiddenMarkupEachShown(text, start, end, [&](QChar letter, bool inEmphasis) {
        if (inEmphasis != emphasised) {
            letters += hiddenMarkupMarker;
            emphasised = inEmphasis;
        }
        letters += letter;
    });
    if (emphasised) {
        letters += hiddenMarkupMarker;
    }
    return letters;
}

}  // namespace kelto::app
