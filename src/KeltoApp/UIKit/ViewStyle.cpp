/*
 * Converts text, fonts, symbols and label colours for the editor's views, and paints a busy arc.
 * The helpers keep no state between calls. The arc is driven by an animation that the widget owns:
 * showing starts it, hiding stops it, and each new value asks for a repaint, which reads the angle
 * back from the animation.
 */
#include "KeltoApp/UIKit/ViewStyle.hpp"

#include <QLabel>
#include <QPainter>
#include <QVariantAnimation>
#include <algorithm>

#include "KeltoApp/UIKit/Brand.hpp"
#include "KeltoApp/UIKit/Icons.hpp"

namespace kelto::app {

QString ViewStyle::qtText(const std::string& text) {
    return QString::fromStdString(text);
}

QString ViewStyle::actionText(const QString& name) {
    QString text = name;
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return text;
}

QString ViewStyle::actionText(const std::string& name) {
    return actionText(qtText(name));
}

QFont ViewStyle::pixelFont(const QFont& base, int pixels, QFont::Weight weight) {
    QFont font = base;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

QPixmap ViewStyle::symbol(std::string_view name, int pixels, const QColor& color) {
    QPixmap drawn(pixels, pixels);
    drawn.fill(Qt::transparent);
    const QIcon icon = Icons::icon(name);
    // The pixmap is already filled, so an unknown name still yields a transparent square of the
    // requested size.
    if (icon.isNull()) {
        return drawn;
    }
    QPainter painter(&drawn);
    icon.paint(&painter, drawn.rect());
    // SourceIn keeps the alpha of what the icon painted and replaces its colour, so smooth edges
    // survive the tint.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(drawn.rect(), color);
    return drawn;
}

void ViewStyle::setTextColor(QLabel& label, const QColor& color) {
    // Leaving an equal colour alone avoids a needless palette change when a host calls this again
    // from its own palette handling.
    if (label.palette().color(QPalette::WindowText) == color) {
        return;
    }
    QPalette colors = label.palette();
    colors.setColor(QPalette::WindowText, color);
    colors.setColor(QPalette::Text, color);
    label.setPalette(colors);
}

void ViewStyle::setTextColor(QLabel& label, const AdaptiveColor& color, const QPalette& inherited) {
    setTextColor(label, color.resolved(inherited));
}

QColor ViewStyle::failureRed() {
    return QColor(0xe0, 0x3a, 0x3e);
}

class BusyIndicator::Spin final : public QVariantAnimation {
public:
    explicit Spin(QWidget* owner) : QVariantAnimation(owner) {
        setStartValue(0.0);
        setEndValue(360.0);
        setDuration(900);
        // Loops until stopped; a turn takes 900 ms, so 225 ms in the value is 90 degrees.
        setLoopCount(-1);
        connect(this, &QVariantAnimation::valueChanged, owner, qOverload<>(&QWidget::update));
    }
};

// The animation is a child of this widget, which deletes it; nothing else has to.
BusyIndicator::BusyIndicator(int pixels, QWidget* parent) : QWidget(parent), spin_(new Spin(this)) {
    setFixedSize(pixels, pixels);
}

BusyIndicator::~BusyIndicator() = default;

bool BusyIndicator::isSpinning() const {
    return spin_->state() == QAbstractAnimation::Running;
}

void BusyIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // An eighth of the width, but at least 1.5: 16 wide gives 2, while 8 wide would give 1 and
    // gets 1.5.
    const qreal pen = std::max(1.5, width() / 8.0);
    const QRectF arc = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    QColor track = palette().color(QPalette::WindowText);
    track.setAlphaF(0.15);
    painter.setPen(QPen(track, pen));
    painter.drawEllipse(arc);
    painter.setPen(QPen(palette().color(QPalette::WindowText), pen, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, counterclockwise, so the minus sign turns
    // the arc clockwise: 90 degrees becomes -1440.
    const int start = static_cast<int>(-spin_->currentValue().toDouble() * 16);
    painter.drawArc(arc, start, 100 * 16);
}

void BusyIndicator::showEvent(QShowEvent* event) {
    spin_->start();
    QWidget::showEvent(event);
}

void BusyIndicator::hideEvent(QHideEvent* event) {
    spin_->stop();
    QWidget::hideEvent(event);
}

}  // namespace kelto::app
