/*
 * Draws a row of text or symbol segments on a rounded track and turns clicks and arrow keys into a
 * choice. Painting, hit testing and tooltips all take their geometry from segmentRect(), which is
 * built on segmentEdge(), so what is seen and what is clicked agree. User input goes through
 * choose(), which emits activated(); a direct call of setCurrentIndex() only moves the highlight
 * and emits nothing.
 */
#include "KeltoApp/UIKit/SegmentedControl.hpp"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>

#include "KeltoApp/UIKit/Brand.hpp"

namespace kelto::app {
namespace {

constexpr int controlHeight = 24;
constexpr int textPadding = 10;
// The least room around a segment's word or symbol in a narrow pane.
constexpr int tightPadding = 5;
constexpr int symbolSide = 14;
constexpr int smallestSegment = 28;
constexpr qreal trackRadius = 6;
constexpr qreal thumbInset = 2;
constexpr int fontPixels = 12;

// The chosen segment is raised off the track: white on the light track, a
// lighter slate on the dark one.
const AdaptiveColor& thumbColor() {
    static const AdaptiveColor color = Brand::adaptive("#FFFFFF", "#4A515E");
    return color;
}

}  // namespace

SegmentedControl::SegmentedControl(QWidget* parent) : QWidget(parent) {
    // Focus comes by Tab or click, which the arrow keys depend on, but not by the wheel.
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void SegmentedControl::addSegment(const QString& text) {
    segments_.push_back(Segment{.text = text, .icon = {}, .toolTip = {}});
    updateGeometry();
    update();
}

void SegmentedControl::setSegmentText(int index, const QString& text) {
    if (index < 0 || index >= count() || segments_[index].text == text) {
        return;
    }
    segments_[index].text = text;
    updateGeometry();
    update();
}

QString SegmentedControl::segmentText(int index) const {
    return index >= 0 && index < count() ? segments_[index].text : QString();
}

void SegmentedControl::addSymbolSegment(const QIcon& icon, const QString& toolTip) {
    segments_.push_back(Segment{.text = {}, .icon = icon, .toolTip = toolTip});
    updateGeometry();
    update();
}

void SegmentedControl::setCurrentIndex(int index) {
    // An index out of range becomes -1, which leaves no segment raised.
    const int chosen = index >= 0 && index < count() ? index : -1;
    if (chosen != current_) {
        current_ = chosen;
        update();
    }
}

QFont SegmentedControl::segmentFont() const {
    QFont segment = font();
    // A fixed pixel size keeps the text within the fixed control height; the family and weight
    // still come from the widget's font.
    segment.setPixelSize(fontPixels);
    return segment;
}

int SegmentedControl::contentWidth(const Segment& segment) const {
    return segment.text.isEmpty() ? symbolSide
                                  : QFontMetrics(segmentFont()).horizontalAdvance(segment.text);
}

// The equal width that suits the widest segment: texts 30 and 50 wide give 50 + 2 * 10 = 70 for
// both.
int SegmentedControl::segmentWidth() const {
    int widest = smallestSegment;
    for (const Segment& segment : segments_) {
        widest = std::max(widest, contentWidth(segment) + 2 * textPadding);
    }
    return widest;
}

int SegmentedControl::tightWidth(const Segment& segment) const {
    return contentWidth(segment) + 2 * tightPadding;
}

QSize SegmentedControl::sizeHint() const {
    // Counting at least one segment keeps an empty control from having no width.
    return {segmentWidth() * std::max(count(), 1), controlHeight};
}

// Adds up each segment's own tight width instead of multiplying the widest, so a layout can shrink
// the control below its hint. segmentEdge() then switches to proportional shares.
QSize SegmentedControl::minimumSizeHint() const {
    int total = 0;
    for (const Segment& segment : segments_) {
        total += tightWidth(segment);
    }
    return {std::max(total, smallestSegment), controlHeight};
}

int SegmentedControl::segmentEdge(int index) const {
    const int width = rect().width();
    // The last segment ends at the full width and so absorbs the rounding: three segments in 200
    // pixels have edges 0, 66, 132 and 200.
    if (index >= count()) {
        return width;
    }
    // Equal shares while every segment fits in one, as the eye expects of
    // this control. In a narrow pane a word would be cut off, so there each
    // segment takes a share in proportion to what it shows.
    if (width >= sizeHint().width()) {
        return index * (width / count());
    }
    // Tight widths 30, 60 and 30 in a width of 180 give edges at 45, 135 and 180.
    int before = 0;
    int total = 0;
    for (int each = 0; each < count(); ++each) {
        const int tight = tightWidth(segments_[each]);
        total += tight;
        before += each < index ? tight : 0;
    }
    // The product is widened before multiplying so that it cannot overflow an int.
    return static_cast<int>(static_cast<long long>(width) * before / std::max(total, 1));
}

QRect SegmentedControl::segmentRect(int index) const {
    if (index < 0 || index >= count()) {
        return {};
    }
    const int left = segmentEdge(index);
    // Both sides come from segmentEdge(), so neighbours share an edge without a gap or overlap.
    return QRect(left, 0, segmentEdge(index + 1) - left, rect().height());
}

int SegmentedControl::segmentAt(QPoint point) const {
    for (int index = 0; index < count(); ++index) {
        if (segmentRect(index).contains(point)) {
            return index;
        }
    }
    return -1;
}

// The index is stored before the signal goes out, so a receiver sees the new choice. The signal is
// also sent when the segment was already current.
void SegmentedControl::choose(int index) {
    if (index < 0 || index >= count()) {
        return;
    }
    setCurrentIndex(index);
    emit activated(index);
}

void SegmentedControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colors = palette();

    // The track is the rule colour; the chosen segment sits on it as a
    // raised sheet, as the platform's segmented controls do.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Brand::rule().resolved(colors));
    painter.drawRoundedRect(QRectF(rect()), trackRadius, trackRadius);

    if (current_ >= 0) {
        const QRectF thumb = QRectF(segmentRect(current_))
                                 .adjusted(thumbInset, thumbInset, -thumbInset, -thumbInset);
        painter.setBrush(thumbColor().resolved(colors));
        // The corner radius shrinks by the inset, 6 - 2 = 4, so the thumb's corners run parallel
        // to the track's.
        painter.drawRoundedRect(thumb, trackRadius - thumbInset, trackRadius - thumbInset);
    }

    painter.setFont(segmentFont());
    for (int index = 0; index < count(); ++index) {
        const Segment& segment = segments_[static_cast<std::size_t>(index)];
        const QRect area = segmentRect(index);
        const QColor ink =
            index == current_ ? Brand::ink().resolved(colors) : Brand::ink2().resolved(colors);
        if (segment.text.isEmpty()) {
            // QRect::center() rounds down on even sizes, which the added one makes up for: in an
            // area 34 wide the centre is 16, and 16 - 7 + 1 = 10 leaves 10 pixels on both sides.
            const QRect symbol(area.center().x() - symbolSide / 2 + 1,
                               area.center().y() - symbolSide / 2 + 1, symbolSide, symbolSide);
            // The icon's own tint follows the application's palette; the
            // segment's ink replaces it.
            QImage drawn(symbol.size(), QImage::Format_ARGB32_Premultiplied);
            // A new QImage holds undefined pixels, and leftovers would show through the tinting.
            drawn.fill(Qt::transparent);
            {
                QPainter symbolPainter(&drawn);
                segment.icon.paint(&symbolPainter, drawn.rect());
                // SourceIn keeps the icon's transparency and replaces its colour with the ink.
                symbolPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
                symbolPainter.fillRect(drawn.rect(), ink);
            }
            painter.drawImage(symbol, drawn);
        } else {
            painter.setPen(ink);
            painter.drawText(area, Qt::AlignCenter, segment.text);
        }
    }

    if (hasFocus()) {
        painter.setPen(QPen(Brand::magenta().resolved(colors), 1));
        painter.setBrush(Qt::NoBrush);
        // The half-pixel inset puts the one-pixel line on whole pixels inside the widget, where it
        // is neither blurred nor clipped.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), trackRadius,
                                trackRadius);
    }
}

void SegmentedControl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A press outside the segments gives -1, which choose() ignores.
    choose(segmentAt(event->position().toPoint()));
}

void SegmentedControl::keyPressEvent(QKeyEvent* event) {
    if (count() == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
        case Qt::Key_Left:
            // With nothing chosen, current_ is -1 and either arrow picks the first segment. At the
            // ends the index is clamped, not wrapped.
            choose(std::max(current_ - 1, 0));
            break;
        case Qt::Key_Right:
            choose(std::min(current_ + 1, count() - 1));
            break;
        default:
            QWidget::keyPressEvent(event);
    }
}

bool SegmentedControl::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int index = segmentAt(help->pos());
        if (index >= 0 && !segments_[static_cast<std::size_t>(index)].toolTip.isEmpty()) {
            // Passing the segment's rectangle makes Qt hide the tip once the cursor leaves it, so
            // a neighbour can show its own.
            QToolTip::showText(help->globalPos(),
                               segments_[static_cast<std::size_t>(index)].toolTip, this,
                               segmentRect(index));
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

void SegmentedControl::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) {
        // Another font changes the text widths, and with them both size hints.
        updateGeometry();
        update();
    }
    QWidget::changeEvent(event);
}

}  // namespace kelto::app
