#pragma once

#include <QString>
#include <vector>

// The rules of a field that hides the markup of the text it edits (the
// in-place editor): where the markup stands, and how a change is made so
// that every change shows and the stored text never holds an emphasis
// marker without its pair. What is markup is the engine's
// `TextMarkup::spans`.
//
// Pure functions of the field's text, in its UTF-16 positions, whose lines
// end at "\n" or at a paragraph separator, as a document's raw text does.
namespace kelto::app::HiddenMarkup {

// A stretch the board reads as markup and does not set: a line's size
// prefix, or one emphasis marker.
struct Stretch {
    int start = 0;
    int end = 0;
    bool marker = false;

    bool operator==(const Stretch&) const = default;
};

// The markup of one line, in its positions.
std::vector<Stretch> ofLine(const QString& line);
// The markup of the whole text, line by line, in order.
std::vector<Stretch> of(const QString& text);
// Every marker of the text, in order: the board pairs the first with the
// second, the third with the fourth, across lines.
std::vector<Stretch> markers(const QString& text);

struct Edit {
    QString text;
    int caret = 0;
};

// Takes [start, end) out as the user sees it go: markup that the stretch
// cuts into goes whole, a marker whose pair stays outside stays (so that the
// letters it sets apart stay so), a pair left with no letter between goes,
// and two stars that would meet in a new marker do not: the one before the
// stretch goes. A line's size prefix stays with its words: a stretch from a
// line's start leaves the line its size, one that ends at a line's start
// leaves that line its own. Two lines joined keep the first one's size
// prefix, or the second one's when the first shows nothing; the other goes.
// The caret stands where the stretch was, before a marker kept there.
Edit erase(const QString& text, int start, int end);

// Writes `inserted` at `at` (past any markup it would split). New letters
// without markers take the emphasis where they land; letters with markers
// bring their own emphasis: a marker left without its pair is closed at
// their end, and the emphasis around them is closed before and opened
// after them. No star of theirs makes a marker with one around them. The
// caret stands after them.
//
// A line's size prefix stays at the start of its words: letters written at
// the line's start (before the prefix or after it) go after it, and the
// line that a line break written there starts keeps it. A line break
// written among a line's words gives the line it starts the same prefix.
// Letters that come with a prefix take it where they start a line and lose
// it where they do not.
//
// A single star is typed as the markup is written: "**" opens an emphasis,
// paired at once so that the letters typed next take it, and "**" typed
// where its closing marker stands steps past it; "**" typed on the other
// side of words from an emphasis opened and left empty wraps them. A star
// next to no other stays a star.
Edit insert(const QString& text, int at, const QString& inserted);

// [start, end) replaced by `inserted`: erased, then written at the caret.
Edit replace(const QString& text, int start, int end, const QString& inserted);

// The change that made `after` of `before`, whatever made it, made again by
// these rules: the stretch where they differ is replaced. A change these
// rules cannot make without a lone marker is undone.
Edit mend(const QString& before, const QString& after);

// The text as it is stored: markers that set no letter apart (an emphasis
// opened and left empty) left out, and nothing at all for a text that shows
// nothing. The field keeps them, so that an emphasis opened there is still
// open when the user comes back to it.
QString stored(const QString& text);

// The letters of [start, end) as the user sees them: the markup left out,
// a paragraph separator written as "\n". What a copy or a drag gives
// another program.
QString shown(const QString& text, int start, int end);
// The same letters with their emphasis, each emphasised run between its own
// pair of markers: what a copy or a drag gives a field of ours, which writes
// them in with their look wherever they land.
QString copied(const QString& text, int start, int end);

}  // namespace kelto::app::HiddenMarkup
