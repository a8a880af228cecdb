/*
 * Marks the board an agent is working on or has just changed with a glowing magenta outline and a
 * badge. AgentHighlight::of turns the model into a plain state for one slide, and its paint draws
 * that state at the opacity and scale it is handed. The view keeps the state together with the
 * running fade, badge scale and pulse timer. Model changes and a new slide lead to refresh, which
 * recomputes the state, starts a fade when visibility flips and starts or stops the pulse.
 * paintEvent stores nothing: it draws from those fields and the runtime's clock.
 */
#include "KeltoApp/Canvas/AgentHighlight.hpp"

#include <QFont>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <cmath>
#include <numbers>

#include "KeltoApp/Canvas/BoardItem.hpp"
#include "KeltoApp/Canvas/CanvasFont.hpp"
#include "KeltoApp/Canvas/SymbolPainting.hpp"
#include "KeltoApp/UIKit/Anim.hpp"
#include "KeltoApp/UIKit/Brand.hpp"
#include "KeltoApp/UIKit/ModelBridge.hpp"

namespace kelto::app {

namespace {

// 2001-01-01T00:00:00Z in seconds since 1970.
constexpr double referenceDate = 978307200;
constexpr double outlineWidth = 3;
constexpr double glowRadius = 14;
constexpr double badgeInset = 10;
constexpr double highlightFade = 0.4;

QFont badgeFont() {
    return canvasFont(11, QFont::DemiBold);
}

QString badgeLine(const std::string& name, const std::string& text) {
    return QString::fromStdString(name) + QStringLiteral(" \u00B7 ") + QString::fromStdString(text);
}

// A soft glow: wider strokes, fainter as they spread.
void strokeGlow(QPainter& painter, const QPainterPath& outline, const QColor& color, double radius,
                double opacity) {
    // Widest ring first, so the narrower ones lie on top and the colour builds up towards the
    // outline. At opacity 0.5 and radius 14, ring 6 is 31 wide with alpha 0.014 and ring 1 is 7.7
    // wide with alpha 0.083.
    constexpr int rings = 6;
    for (int ring = rings; ring >= 1; --ring) {
        QColor faded = color;
        faded.setAlphaF(static_cast<float>(opacity / rings * (1.0 - (ring - 1.0) / rings)));
        painter.setPen(QPen(faded, outlineWidth + 2 * radius * ring / rings));
        painter.drawPath(outline);
    }
}

}  // namespace

AgentHighlight AgentHighlight::of(const ProjectModel& model, const std::string& slideID) {
    const std::optional<ActivityEvent> action = model.currentAgentAction();
    AgentHighlight highlight;
    // The order guards both optionals: no action, or an action that names no slide, counts as not
    // working.
    highlight.working = action && action->slide && *action->slide == slideID;
    highlight.updated = model.agentTouched().contains(slideID);
    highlight.name = model.agentName();
    if (!highlight.working) {
        // Also set when nothing is visible, so a highlight fading out after work still has a text
        // to draw.
        highlight.badgeText = "Updated";
    } else if (!action->summary.empty()) {
        // The action can be read without a check, because working is true only if there is one.
        highlight.badgeText = action->summary;
    } else {
        highlight.badgeText = "Working";
    }
    return highlight;
}

double AgentHighlight::pulse(double seconds) {
    // The middle 0.725 plus or minus 0.275: 0 s gives 0.45, 0.35 s gives 0.725 and 0.7 s gives 1.
    return 0.725 - 0.275 * std::cos(std::numbers::pi * seconds / 0.7);
}

double AgentHighlight::secondsSinceReference(ActivityTime time) {
    // The count is taken as seconds since 1970, so ActivityTime must tick in seconds.
    return time.time_since_epoch().count() - referenceDate;
}

void AgentHighlight::paint(QPainter& painter, const QRectF& area, double cornerRadius,
                           double outlineOpacity, double badgeScale,
                           const QPalette& palette) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    const QColor magenta = Brand::magenta().resolved(palette);
    // A pen is centred on its path, so the path moves in by half the width (1.5) to keep the
    // stroke inside the area. The corner shrinks by the same amount, 20 to 18.5, to stay parallel
    // to the area's corner.
    const double half = outlineWidth / 2;
    const QPainterPath outline = continuousOutline(area.adjusted(half, half, -half, -half),
                                                   std::max(0.0, cornerRadius - half));
    // Multiplied, as setOpacity replaces the value and would lose the caller's fade. The restore
    // below drops it again, so the badge does not pulse.
    painter.setOpacity(painter.opacity() * outlineOpacity);
    strokeGlow(painter, outline, magenta, glowRadius, 0.5);
    painter.setPen(QPen(magenta, outlineWidth));
    painter.drawPath(outline);
    painter.restore();

    painter.save();
    const QPointF corner = area.topLeft() + QPointF(badgeInset, badgeInset);
    // Moving before scaling makes the badge shrink towards its own top-left corner while the inset
    // stays at its full 10.
    painter.translate(corner);
    painter.scale(badgeScale, badgeScale);
    AgentBadge::paint(painter, QPointF(), name, badgeText, palette);
    painter.restore();
}

QSizeF AgentBadge::size(const std::string& name, const std::string& text) {
    const QFontMetricsF metrics(badgeFont());
    const double symbol = 11;
    // Padding, symbol, gap, text, padding: a text 100 wide gives 134. AgentBadge::paint places its
    // parts with the same 9, 11 and 5, so these change together.
    return {9 + symbol + 5 + metrics.horizontalAdvance(badgeLine(name, text)) + 9,
            5 + std::max(metrics.height(), symbol) + 5};
}

void AgentBadge::paint(QPainter& painter, QPointF topLeft, const std::string& name,
                       const std::string& text, const QPalette& palette) {
    const QRectF capsule(topLeft, size(name, text));
    const QPainterPath outline = continuousOutline(capsule, capsule.height() / 2);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The shadow: black at 15 %, a little below.
    for (const double spread : {4.0, 2.0}) {
        // The two fills reach 2 and 1 beyond the capsule, both moved down by 2. Where they
        // overlap, 0.075 twice gives about 0.144; the outer rim keeps 0.075.
        painter.fillPath(continuousOutline(capsule.adjusted(-spread / 2, 2 - spread / 2, spread / 2,
                                                            2 + spread / 2),
                                           capsule.height() / 2 + spread / 2),
                         QColor::fromRgbF(0, 0, 0, 0.075f));
    }
    painter.fillPath(outline, Brand::magenta().resolved(palette));
    const double symbol = 11;
    const QRectF glyph(capsule.left() + 9, capsule.center().y() - symbol / 2, symbol, symbol);
    paintSymbol(painter, "sparkle", glyph, Qt::white);
    painter.setFont(badgeFont());
    painter.setPen(Qt::white);
    // What remains of the capsule is the text width that size measured: 134 - 9 - 20 - 5 = 100.
    painter.drawText(QRectF(glyph.right() + 5, capsule.top(),
                            capsule.right() - 9 - glyph.right() - 5, capsule.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, badgeLine(name, text));
    painter.restore();
}

AgentHighlightView::AgentHighlightView(ModelBridge& bridge, Runtime& runtime, QWidget* parent)
    : QWidget(parent), bridge_(bridge), runtime_(runtime) {
    setObjectName(QStringLiteral("agentHighlight"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    // Only these fields cause a refresh, so anything new that AgentHighlight::of reads needs its
    // field here. With this as context, the connection ends with the view.
    connect(&bridge_, &ModelBridge::fieldChanged, this, [this](Field field) {
        if (field == Field::inflight || field == Field::agentTouched || field == Field::agentName ||
            field == Field::feed) {
            refresh();
        }
    });
}

// Defined here because the header only forward-declares Anim, and destroying fading_ needs the
// whole type.
AgentHighlightView::~AgentHighlightView() = default;

void AgentHighlightView::setSlide(const std::string& slideID, double cornerRadius) {
    cornerRadius_ = cornerRadius;
    // The same slide with a new corner needs only the repaint below, not a new state.
    if (slideID != slideID_) {
        slideID_ = slideID;
        refresh();
    }
    update();
}

void AgentHighlightView::refresh() {
    // Read before the state is replaced, or a change of visibility would go unnoticed.
    const bool wasVisible = state_.visible();
    state_ = AgentHighlight::of(bridge_.model(), slideID_);
    if (state_.visible() != wasVisible) {
        // Starts from the current values, so a highlight that vanishes while fading in at 0.6 goes
        // from 0.6 to 0 without a jump.
        const double from = fade_;
        const double to = state_.visible() ? 1 : 0;
        const double scaleFrom = badgeScale_;
        const double scaleTo = state_.badgeScale();
        fading_ = Anim::run(runtime_, Anim::Curve::easeOut(highlightFade), [=, this](double p) {
            fade_ = from + (to - from) * p;
            badgeScale_ = scaleFrom + (scaleTo - scaleFrom) * p;
            update();
        });
    }
    // A pending timer means the pulse already runs; calling pulse again would begin a second chain
    // of frames.
    if (state_.working && !pulseTimer_) {
        pulse();
    } else if (!state_.working) {
        pulseTimer_.reset();
    }
    update();
}

// Each call schedules the next. No phase is kept: paintEvent takes it from the clock, so a late
// frame does not slow the pulse.
void AgentHighlightView::pulse() {
    update();
    pulseTimer_ = runtime_.after(Anim::frameSeconds, [this] { pulse(); });
}

void AgentHighlightView::paintEvent(QPaintEvent*) {
    if (fade_ <= 0) {
        return;
    }
    QPainter painter(this);
    // The fade covers outline and badge alike. At fade 0.5 and pulse 0.45 the outline is drawn at
    // 0.225 and the badge at 0.5.
    painter.setOpacity(fade_);
    const double outline =
        state_.working
            ? AgentHighlight::pulse(AgentHighlight::secondsSinceReference(runtime_.now()))
            : 1.0;
    state_.paint(painter, QRectF(rect()), cornerRadius_, outline, badgeScale_, palette());
}

}  // namespace kelto::app
