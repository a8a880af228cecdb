#pragma once

#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <memory>

#include "KeltoKit/Setup/AgentSetup.hpp"
#include "KeltoKit/Store/ActivityEvent.hpp"

class QLabel;
class QVariantAnimation;

namespace kelto::app {

class ActivityFeed;
class Anim;
class ModelBridge;
class ProjectModel;
class Runtime;

// How long ago, in words: "just now" below 10 s (a date after `now`
// included), then "12 sec ago", "1 min ago", "2 h ago", "3 days ago",
// "2 wk ago", "3 mo ago", "1 yr ago", each unit counted whole.
QString relativeTime(ActivityTime date, ActivityTime now);

// The agent's presence: a dot in the brand's magenta with a pulsing halo
// while a call runs; in the secondary ink once the agent was seen in this
// window; in the rule colour before.
class PresenceDot final : public QWidget {
    Q_OBJECT

public:
    explicit PresenceDot(QWidget* parent = nullptr);
    ~PresenceDot() override;

    void setState(bool active, bool seen);
    bool isActive() const { return active_; }
    bool isSeen() const { return seen_; }
    // The pulse runs only while a call is in flight.
    bool isPulsing() const;
    // The dot's colour on the palette it paints with.
    QColor dotColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool active_ = false;
    bool seen_ = false;
    double phase_ = 0.6;
    QVariantAnimation* pulse_;
};

// The toolbar's "Agent" item: a capsule with the presence dot and "Connect
// agent" or the agent's name, tinted while the agent works, whose tooltip
// says what the agent does now or when it was last active. A click opens
// the activity feed below it; another closes it.
class AgentPill final : public QToolButton {
    Q_OBJECT

public:
    static constexpr int helpRefreshMilliseconds = 5000;

    AgentPill(ModelBridge& bridge, Runtime& runtime, AgentSetup::Environment environment,
              QWidget* parent = nullptr);
    ~AgentPill() override;

    // "Connect agent" until the agent was ever seen, else its name.
    static QString title(const ProjectModel& model);
    // The tooltip as it reads at `now`.
    QString helpText(ActivityTime now) const;

    bool isWorking() const;
    // The capsule's magenta, 0.12 while the agent works, eased in and out.
    double backgroundOpacity() const { return opacity_; }
    PresenceDot& dot() const { return *dot_; }
    QLabel& titleLabel() const { return *title_; }
    // Keeps the tooltip's relative time current while the pill is shown.
    const QTimer& helpTimer() const { return helpTimer_; }

    // The feed while it is open; none when closed.
    ActivityFeed* feed() const;
    void toggleFeed();

    // Title, dot and tooltip from the model and the runtime's clock.
    void refresh();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    ModelBridge& bridge_;
    Runtime& runtime_;
    AgentSetup::Environment environment_;
    PresenceDot* dot_;
    QLabel* title_;
    QTimer helpTimer_;
    double opacity_ = 0;
    bool wasWorking_ = false;
    std::unique_ptr<Anim> fade_;
    QPointer<ActivityFeed> feed_;
};

}  // namespace kelto::app
