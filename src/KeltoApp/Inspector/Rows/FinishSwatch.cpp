/*
 * Draws a round button for one finish, which is looked up from the id once, at construction. The
 * painting puts down a gradient disc, a thin rim on it and, while selected, a ring in the padding
 * around it.
 */
#include "KeltoApp/Inspector/Rows/FinishSwatch.hpp"

#include <QLinearGradient>
#include <QPainter>

#include "KeltoApp/UIKit/Brand.hpp"

namespace kelto::app {
namespace {

constexpr qreal circleSide = 18;
// The disc and its padding make 18 + 2 * 3 = 24, the side that sizeHint returns, so these change
// together.
constexpr qreal padding = 3;
constexpr qreal ringWidth = 2;

}  // namespace

// The lookup reads the member id_, since the parameter has been moved from by then; this needs id_
// declared before finish_.
FinishSwatch::FinishSwatch(std::string id, QWidget* parent)
    : QAbstractButton(parent), id_(std::move(id)), finish_(Finish::named(id_)) {
    setToolTip(finish_ ? toolTipFor(id_) : QString());
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void FinishSwatch::setSelected(bool selected) {
    if (selected != selected_) {
        selected_ = selected;
        update();
    }
}

QString FinishSwatch::toolTipFor(const std::string& id) {
    QString words = QString::fromStdString(id).replace('-', ' ');
    bool wordStart = true;
    // A space makes the next character a word start, so "NIGHT-sky" becomes "NIGHT sky" and then
    // "Night Sky".
    for (QChar& character : words) {
        character = wordStart ? character.toUpper() : character.toLower();
        wordStart = character.isSpace();
    }
    return words;
}

void FinishSwatch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF whole(0, 0, circleSide + 2 * padding, circleSide + 2 * padding);
    const QRectF circle = whole.adjusted(padding, padding, -padding, -padding);

    QLinearGradient tones(circle.topLeft(), circle.bottomRight());
    tones.setColorAt(0, finish_ ? qColor(finish_->light) : QColor(Qt::gray));
    tones.setColorAt(1, finish_ ? qColor(finish_->dark) : QColor(Qt::black));
    painter.setPen(Qt::NoPen);
    painter.setBrush(tones);
    painter.drawEllipse(circle);

    // A rim in the secondary ink, as the radio buttons have: a finish as dark
    // (or as light) as the card would otherwise have no edge at all.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Brand::ink2().resolved(palette()), 1));
    painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));

    if (selected_) {
        painter.setPen(QPen(Brand::magenta().resolved(palette()), ringWidth));
        // Half the pen's width keeps the ring inside the widget. It fills the outer 2 of the 3
        // points of padding, which leaves a gap of 1 before the disc.
        const qreal inset = ringWidth / 2;
        painter.drawEllipse(whole.adjusted(inset, inset, -inset, -inset));
    }
}

}  // namespace kelto::app
