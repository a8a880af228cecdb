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
    // "*a*" less its letter is no marker: the star before goes instead.
    while (hiddenMarkupAcross(markers(result), join) != nullptr) {
        result.remove(--join, 1);
    }
    int from = join;
    int to = join;
    if (kept == 1) {
        result.insert(join, hiddenMarkupMarker);
        to += 2;
    }
    hiddenMarkupDropMeeting(result, from, to);
    return {result, from};
}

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
    QString own = inserted;
    if (markers(own).size() % 2 == 1) {
        own += hiddenMarkupMarker;
    }
    if (!markers(own).empty() && hiddenMarkupEmphasisedAt(text, at)) {
        own = hiddenMarkupMarker + own + hiddenMarkupMarker;
    }
    // Should its stars not hold together, the letters go in without them.
    QString bare = inserted;
    bare.remove(QLatin1Char('*'));
    for (const QString& piece : {own, bare}) {
        QString result = text.left(at) + piece + text.mid(at);
        int end = at + static_cast<int>(piece.size());
        for (bool apart = false; !apart && at < end;) {
            const std::vector<Stretch> all = markers(result);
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
    if (markers(made.text).size() % 2 != markers(before).size() % 2) {
        return {before, start};
    }
    return made;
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
