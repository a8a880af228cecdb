#pragma once

#include <QColor>
#include <QFont>
#include <QGraphicsProxyWidget>
#include <QKeySequence>
#include <QPalette>
#include <QRectF>
#include <functional>
#include <string_view>

#include "KeltoKit/Render/Layout/ElementLayout.hpp"

class QKeyEvent;

namespace kelto::app {

class MarkupTextEdit;
class ProjectModel;

// How the inline editor shows a text element's words: close to the render,
// but only the font, colour, alignment and line pitch, with the emphasised
// words in the emphasis colour. Upper case, tracking and effects are left
// out, so the words show as typed. The markup ("**", "{0.7}") stays in the
// text but takes no room and is not drawn, as on the board: the lines
// break where the board's do.
struct InlineTextLook {
    QFont font;
    QColor color;
    QColor emphasis;
    Qt::Alignment alignment;
    // From the top of one line to the top of the next, in points: the
    // board's own, so that the field is as tall as the text it covers.
    double linePitch = 0;
    // The size before it is rounded to a pixel size, in points, and the
    // spacing of the lines, as the board sets them.
    double size = 0;
    double lineHeight = 1;
    EmphasisStyle emphasisStyle = EmphasisStyle::color;

    // The font size and pitch of one written line: a line with a size
    // prefix ("{0.7}") at those the board gives it.
    struct Line {
        int pixelSize = 1;
        double pitch = 0;
    };
    Line line(std::string_view written) const;

    // The look of an element shown at `scale` canvas points per board
    // pixel; an element without a text spec gets the bold system font,
    // centred, in the palette's text colour.
    static InlineTextLook of(const ElementLayout& element, double scale, const QPalette& palette);
};

// The text field that takes a text element's place on the canvas while the
// user types into it: the element's width, centre and rotation, in a thin
// magenta frame, growing downwards and upwards with its lines.
//
// It loads the model's text when made, writes every change at once, and
// loads an outside change of the text (an agent's edit, a reload, undo) in
// place instead of writing over it. Escape and a loss of focus call `done`,
// which closes it; nothing is written on closing.
class InlineTextEditor final : public QGraphicsProxyWidget {
    Q_OBJECT

public:
    // Room between the frame and the text, in points.
    static constexpr double padding = 4;

    InlineTextEditor(ProjectModel& model, const ElementLayout& element, double scale,
                     QGraphicsItem* parent = nullptr);

    // Follows a new layout of the element or a new display factor.
    void setElement(const ElementLayout& element, double scale);
    const ElementLayout& element() const { return element_; }
    MarkupTextEdit& field() const { return *field_; }
    // Gives the field the keyboard focus; the canvas must hold it already.
    void takeFocus();

    // The frame in canvas points before rotation: the element's width and
    // centre, at least its height, taller when the text needs it.
    static QRectF box(const ElementLayout& element, double scale, double contentHeight);

    // Runs on Escape and when the field loses the focus.
    std::function<void()> done;

    // What a key that erases does (Backspace, Delete, and their word and
    // line kinds): takes the selection, or else the letters the user sees
    // beside the caret, past any markup. A line keeps its size prefix but
    // when Backspace at its start joins it to the line before. The keys
    // reach it through the field, as the platform names them.
    void eraseAsKey(QKeySequence::StandardKey key);

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyLook();
    // How much wider the field sets its widest written line than the board
    // does; at least 1.
    double wrapFactor() const;
    void fit();
    void finish();
    // Keeps the caret off the inside of markup that takes no room, where it
    // would stand still for a key or split a marker.
    void skipMarkup();
    // A step over a letter or a word (with Shift too) that would only pass
    // markup goes on over the next one, so that every step moves the caret
    // on screen, and it stands on the side of markup it came from. A word
    // step stops where it does in the words shown, as if no markup were
    // there.
    bool stepOverMarkup(const QKeyEvent& event);
    // The keys that erase, as `eraseAsKey` takes them; typing, pasting and
    // every other change go through the field's own rules for hidden
    // markup.
    bool eraseAroundMarkup(const QKeyEvent& event);
    // Removes the stretch as one change, by `HiddenMarkup::erase`, and
    // leaves the caret at its start.
    void erase(int start, int end);

    ProjectModel& model_;
    ElementLayout element_;
    double scale_;
    MarkupTextEdit* field_;  // owned by the proxy
    bool finished_ = false;
    int caret_ = 0;
};

}  // namespace kelto::app
