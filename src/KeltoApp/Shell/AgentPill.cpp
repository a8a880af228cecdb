/*
 * Shows in a toolbar capsule whether the agent is working, and opens the activity feed from there.
 * Changes to four model fields, a repeating timer and the show event all lead to refresh, which
 * reads the model and the runtime's clock and passes the result to title, dot and tooltip. The dot
 * runs its own pulse, while the capsule's tint is a fade that writes opacity_ for paintEvent to
 * read. Painting therefore works from stored state and the palette and never asks the model.
 */
#include "KeltoApp/Shell/AgentPill.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/Shell/ActivityFeed.hpp"
#include "KeltoApp/UIKit/Anim.hpp"
#include "KeltoApp/UIKit/Brand.hpp"
#include "KeltoApp/UIKit/ModelBridge.hpp"
#include "KeltoApp/UIKit/ViewStyle.hpp"

namespace kelto::app {
namespace {

constexpr double workingOpacity = 0.12;
constexpr int dotSide = 14;

// Without a last agent event the time of the feed's last entry stands in, so a filled feed alone
// is enough for the pill to show the agent's name.
std::optional<ActivityTime> lastSeen(const ProjectModel& model) {
    if (model.lastAgentEvent()) {
        return model.lastAgentEvent();
    }
    if (!model.feed().empty()) {
        return model.feed().back().time;
    }
    return std::nullopt;
}

}  // namespace

QString relativeTime(ActivityTime date, ActivityTime now) {
    const double seconds = (now - date).count();
    // The comparison is negated so that a NaN ends here too, along with negative ages.
    if (!(seconds >= 10)) {
        return QStringLiteral("just now");
    }
    struct Unit {
        double seconds;
        const char* one;
        const char* many;
    };
    static constexpr Unit units[] = {
        {365 * 86400.0, "%1 yr ago", "%1 yr ago"}, {30 * 86400.0, "%1 mo ago", "%1 mo ago"},
        {7 * 86400.0, "%1 wk ago", "%1 wk ago"},   {86400.0, "%1 day ago", "%1 days ago"},
        {3600.0, "%1 h ago", "%1 h ago"},          {60.0, "%1 min ago", "%1 min ago"},
        {1.0, "%1 sec ago", "%1 sec ago"},
    };
    // Units run from largest to smallest and the first that fits wins: 90 s falls through to the
    // minute, where 1.5 is floored to "1 min ago", and 10 days stop at the week as "1 wk ago".
    for (const Unit& unit : units) {
        if (seconds >= unit.seconds) {
            // The cap keeps the cast to long long in range even for an enormous age.
            const double count = std::floor(std::min(seconds / unit.seconds, 1e9));
            return QString::fromLatin1(count == 1 ? unit.one : unit.many)
                .arg(static_cast<long long>(count));
        }
    }
    return QStringLiteral("just now");
}

PresenceDot::PresenceDot(QWidget* parent) : QWidget(parent), pulse_(new QVariantAnimation(this)) {
    setFixedSize(dotSide, dotSide);
    // One loop goes out and back, each way an ease-in-out of 0.8 s.
    pulse_->setStartValue(0.0);
    pulse_->setEndValue(1.0);
    pulse_->setDuration(1600);
    pulse_->setLoopCount(-1);
    connect(pulse_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const double t = value.toDouble();
        // Folds the linear run from 0 to 1 into a way out and back: t = 0.25 and t = 0.75 both
        // give 0.5, so a loop ends at the phase it began with and the next one starts without a
        // jump.
        const double way = t < 0.5 ? t * 2 : (1 - t) * 2;
        phase_ = 0.6 + (1.25 - 0.6) * Anim::easeInOut(way);
        update();
    });
}

PresenceDot::~PresenceDot() = default;

void PresenceDot::setState(bool active, bool seen) {
    // The pill's refresh calls this on each timer tick as well; an unchanged state must not cause
    // a repaint.
    if (active == active_ && seen == seen_) {
        return;
    }
    active_ = active;
    seen_ = seen;
    if (active_) {
        // Starting a running animation does nothing, so a change of `seen` alone does not restart
        // the pulse.
        pulse_->start();
    } else {
        pulse_->stop();
        phase_ = 0.6;
    }
    update();
}

bool PresenceDot::isPulsing() const {
    return pulse_->state() == QAbstractAnimation::Running;
}

QColor PresenceDot::dotColor() const {
    if (active_) {
        return Brand::magenta().resolved(palette());
    }
    if (seen_) {
        QColor ink = Brand::ink2().resolved(palette());
        ink.setAlphaF(0.6f);
        return ink;
    }
    return Brand::rule().resolved(palette());
}

void PresenceDot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QPointF centre = QRectF(rect()).center();
    if (active_) {
        QColor halo = Brand::magenta().resolved(palette());
        // The halo fades as it grows. At phase 0.6 the factor is clamped to 1, giving alpha 0.35
        // at radius 4.2; at phase 1.25 it is 0.75, giving about 0.26 at radius 8.75. Both radii
        // exceed the dot's 3.5, so the halo stays visible around it.
        halo.setAlphaF(static_cast<float>(0.35 * std::clamp(2.0 - phase_, 0.0, 1.0)));
        painter.setBrush(halo);
        const double radius = dotSide / 2.0 * phase_;
        painter.drawEllipse(centre, radius, radius);
    }
    painter.setBrush(dotColor());
    painter.drawEllipse(centre, 3.5, 3.5);
}

AgentPill::AgentPill(ModelBridge& bridge, Runtime& runtime, AgentSetup::Environment environment,
                     QWidget* parent)
    : QToolButton(parent),
      bridge_(bridge),
      runtime_(runtime),
      environment_(std::move(environment)),
      dot_(new PresenceDot),
      title_(new QLabel) {
    setObjectName(QStringLiteral("agentPill"));
    setAutoRaise(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 4, 10, 4);
    row->setSpacing(7);
    title_->setFont(ViewStyle::pixelFont(font(), 12, QFont::Medium));
    // The dot and the label let mouse events through, so a click on either reaches the button.
    // Adding them to the row also makes them children of the pill, which then owns them.
    for (QWidget* part : {static_cast<QWidget*>(dot_), static_cast<QWidget*>(title_)}) {
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(part, 0, Qt::AlignVCenter);
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QToolButton::clicked, this, &AgentPill::toggleFeed);
    connect(&bridge_, &ModelBridge::fieldChanged, this, [this](Field field) {
        // Only these fields feed the title, dot or tooltip; a new input to refresh needs its field
        // added here.
        if (field == Field::inflight || field == Field::feed || field == Field::lastAgentEvent ||
            field == Field::agentName) {
            refresh();
        }
    });
    helpTimer_.setInterval(helpRefreshMilliseconds);
    connect(&helpTimer_, &QTimer::timeout, this, &AgentPill::refresh);
    refresh();
}

AgentPill::~AgentPill() = default;

QString AgentPill::title(const ProjectModel& model) {
    return lastSeen(model) ? ViewStyle::qtText(model.agentName()) : tr("Connect agent");
}

QString AgentPill::helpText(ActivityTime now) const {
    const ProjectModel& model = bridge_.model();
    // A call in flight takes precedence over the last activity, so the relative time appears only
    // while the agent is idle.
    if (const std::optional<ActivityEvent> action = model.currentAgentAction()) {
        return ViewStyle::qtText(model.agentName() + ": " + action->summary) +
               tr(". Click for the activity feed.");
    }
    const std::optional<ActivityTime> seen = lastSeen(model);
    if (!seen) {
        return tr("Connect Claude Code to Kelto");
    }
    return ViewStyle::qtText(model.agentName()) + tr(" was last active ") +
           relativeTime(*seen, now) + tr(". Click for the activity feed.");
}

bool AgentPill::isWorking() const {
    return !bridge_.model().inflight().empty();
}

void AgentPill::refresh() {
    const ProjectModel& model = bridge_.model();
    const bool working = isWorking();
    title_->setText(title(model));
    // The dot goes by the last agent event alone, not by lastSeen: with nothing but feed entries
    // the title already names the agent while the dot keeps the rule colour.
    dot_->setState(working, model.lastAgentEvent().has_value());
    setToolTip(helpText(runtime_.now()));
    // A fade starts only when the working state flips; otherwise each timer tick would begin a new
    // one. It sets out from the current opacity_, so a flip in the middle of a fade turns back
    // without a jump.
    if (working != wasWorking_) {
        wasWorking_ = working;
        fade_ = Anim::fade(runtime_, Anim::Curve::easeOut(0.25), opacity_,
                           working ? workingOpacity : 0.0, [this](double opacity) {
                               opacity_ = opacity;
                               update();
                           });
    }
    // The title's width may have changed, and with a fixed size policy the surrounding layout has
    // to ask for sizeHint again.
    updateGeometry();
}

QSize AgentPill::sizeHint() const {
    // The content sits in child widgets, not in the button's own text or icon, so the button's
    // default hint would not measure it.
    return layout()->sizeHint();
}

ActivityFeed* AgentPill::feed() const {
    return feed_ && feed_->isVisible() ? feed_.data() : nullptr;
}

void AgentPill::toggleFeed() {
    if (feed()) {
        feed_->close();
        return;
    }
    feed_ = new ActivityFeed(bridge_, runtime_, environment_, this);
    // Centres the feed under the pill: with a pill 100 wide and a feed 340 wide, x is 50 - 170 =
    // -120 from the pill's left edge. A popup is placed in global coordinates, hence the mapping.
    feed_->move(mapToGlobal(QPoint(width() / 2 - feed_->width() / 2, height())));
    feed_->show();
}

void AgentPill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = Brand::magenta().resolved(palette());
    fill.setAlphaF(static_cast<float>(opacity_));
    QPainterPath capsule;
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    capsule.addRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
    painter.fillPath(capsule, fill);
    // The hover tint appears only once the magenta has faded out completely, so the two never
    // overlap.
    if (underMouse() && opacity_ == 0) {
        QColor hover = palette().color(QPalette::WindowText);
        hover.setAlphaF(0.06f);
        painter.fillPath(capsule, hover);
    }
}

void AgentPill::showEvent(QShowEvent* event) {
    // The timer rests while the pill is hidden, so the tooltip's age has to be brought up to date
    // before it starts again.
    refresh();
    helpTimer_.start();
    QToolButton::showEvent(event);
}

void AgentPill::hideEvent(QHideEvent* event) {
    helpTimer_.stop();
    QToolButton::hideEvent(event);
}

}  // namespace kelto::app
