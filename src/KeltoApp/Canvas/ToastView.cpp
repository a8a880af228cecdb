/*
 * Lays out, sizes and paints a short message capsule that can open to show its full text.
 * `fitWithin` does the measuring and leaves the lines, the cut flag and the widget size behind;
 * `paintEvent` draws from those without wrapping again. Pointer enter and leave events switch
 * `expanded_`, which repeats the layout at the remembered width. Measuring and painting must
 * therefore use the same font, paddings and symbol size, or the text would no longer fit its
 * capsule.
 */
#include "KeltoApp/Canvas/ToastView.hpp"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "KeltoApp/Canvas/BoardItem.hpp"
#include "KeltoApp/Canvas/CanvasFont.hpp"
#include "KeltoApp/Canvas/SymbolPainting.hpp"
#include "KeltoApp/UIKit/Brand.hpp"

namespace kelto::app {

namespace {

constexpr double paddingX = 16;
constexpr double paddingY = 10;
constexpr double spacing = 8;
constexpr double toastSymbol = 13;
constexpr double shadowRoom = ToastView::shadowRoom;

QFont toastFont() {
    return canvasFont(13, QFont::Medium);
}

// The text broken into lines of at most `width`; the last of `maxLines`
// lines ends in an ellipsis when more was left.
QStringList wrappedLines(const QString& text, double width, qsizetype maxLines) {
    QTextLayout layout(text, toastFont());
    QTextOption option;
    // A word wider than the line is broken inside rather than running past the edge.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (lines.size() == maxLines - 1) {
            // The last allowed line takes all the remaining text, not just its own share, so
            // eliding can tell whether anything is left over. A remainder that fits stays without
            // an ellipsis.
            const QString rest = text.mid(line.textStart());
            lines.push_back(QFontMetricsF(toastFont()).elidedText(rest, Qt::ElideRight, width));
            break;
        }
        lines.push_back(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

}  // namespace

ToastView::ToastView(ProjectModel::Toast toast, QWidget* parent)
    : QWidget(parent), toast_(std::move(toast)) {
    setObjectName(QStringLiteral("toast"));
    fitWithin(480);
}

void ToastView::fitWithin(double width) {
    width_ = width;
    const double symbol = toast_.fromAgent ? toastSymbol + spacing : 0;
    // At a width of 480 the text gets 480 - 24 - 32 = 424 points, or 403 beside the sparkle. The
    // floor of 40 keeps the wrapping width positive in a very narrow pane.
    const double textRoom = std::max(40.0, width - 2 * shadowRoom - 2 * paddingX - symbol);
    const QString text = QString::fromStdString(toast_.text);
    // Each line takes at least one character, so non-empty text never reaches this limit and comes
    // back uncut.
    const QStringList whole = wrappedLines(text, textRoom, text.size() + 1);
    cut_ = whole.size() > maxLines;
    lines_ = expanded_ ? whole : wrappedLines(text, textRoom, maxLines);
    // `cut_` is judged on the whole text, not on `lines_`, so it stays true while the toast is
    // open. Otherwise opening would make the widget transparent to the mouse while the pointer
    // rests on it.
    setAttribute(Qt::WA_TransparentForMouseEvents, !cut_);
    const QFontMetricsF metrics(toastFont());
    double textWidth = 0;
    for (const QString& line : lines_) {
        textWidth = std::max(textWidth, metrics.horizontalAdvance(line));
    }
    // Empty text still keeps the height of one line.
    const double textHeight = metrics.lineSpacing() * std::max<qsizetype>(lines_.size(), 1);
    const double capsuleWidth = paddingX * 2 + symbol + std::ceil(textWidth);
    const double capsuleHeight = paddingY * 2 + std::max(textHeight, toastSymbol);
    resize(static_cast<int>(std::ceil(capsuleWidth + 2 * shadowRoom)),
           static_cast<int>(std::ceil(capsuleHeight + 2 * shadowRoom)));
    // A new layout can end at the same size, where the resize alone would not bring a repaint.
    update();
}

void ToastView::setExpanded(bool expanded) {
    if (expanded_ == expanded) {
        return;
    }
    expanded_ = expanded;
    // The new size is in place before the signal, so a receiver can position the toast by it.
    fitWithin(width_);
    emit reshaped();
}

void ToastView::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    setExpanded(cut_);
}

void ToastView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // Read before closing clears it: `pointerLeft` follows only when the toast was open, and comes
    // after `reshaped`.
    const bool held = expanded_;
    setExpanded(false);
    if (held) {
        emit pointerLeft();
    }
}

void ToastView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule =
        QRectF(rect()).adjusted(shadowRoom, shadowRoom, -shadowRoom, -shadowRoom);
    // Low capsules get fully round ends; from a height of 44 points the radius stays at 22.
    const double radius = std::min(capsule.height() / 2, 22.0);
    // The shadow: black at 12 %, 6 pt down.
    for (const double spread : {10.0, 6.0, 3.0}) {
        // Three layers of 4 % add up to about 12 % where they overlap and thin out towards the
        // rim. The widest reaches 11 points below the capsule, within the 12 of `shadowRoom`.
        painter.fillPath(continuousOutline(capsule.adjusted(-spread / 2, 6 - spread / 2, spread / 2,
                                                            6 + spread / 2),
                                           radius + spread / 2),
                         QColor::fromRgbF(0, 0, 0, 0.04f));
    }
    const QPainterPath outline = continuousOutline(capsule, radius);
    QColor sheet = Brand::sheet().resolved(palette());
    sheet.setAlphaF(0.85f);
    painter.fillPath(outline, sheet);
    QColor rule = Brand::rule().resolved(palette());
    rule.setAlphaF(0.6f);
    painter.setPen(QPen(rule, 1));
    // Insetting by half the pen's width keeps the whole stroke inside the capsule.
    painter.drawPath(continuousOutline(capsule.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5));

    double x = capsule.left() + paddingX;
    if (toast_.fromAgent) {
        paintSymbol(painter, "sparkle",
                    QRectF(x, capsule.center().y() - toastSymbol / 2, toastSymbol, toastSymbol),
                    Brand::magenta().resolved(palette()));
        x += toastSymbol + spacing;
    }
    painter.setFont(toastFont());
    painter.setPen(Brand::ink().resolved(palette()));
    const QFontMetricsF metrics(toastFont());
    // The lines are centred as one block. `drawText` places the baseline, so the ascent is added
    // to each line's top.
    double y = capsule.center().y() - metrics.lineSpacing() * lines_.size() / 2;
    for (const QString& line : lines_) {
        painter.drawText(QPointF(x, y + metrics.ascent()), line);
        y += metrics.lineSpacing();
    }
}

}  // namespace kelto::app
