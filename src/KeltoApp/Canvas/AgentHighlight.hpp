#pragma once

#include <QPalette>
#include <QRectF>
#include <QSizeF>
#include <QWidget>
#include <memory>
#include <string>

#include "KeltoApp/Document/ModelObserver.hpp"
#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/Document/Runtime.hpp"

class QPainter;

namespace kelto::app {

class Anim;
class ModelBridge;

// Where the agent is on one slide or board: working while its current call
// names the slide, updated for a moment after its outside change touched it.
struct AgentHighlight {
    bool working = false;
    bool updated = false;
    std::string name;       // the agent's
    std::string badgeText;  // "Updated", else the call's summary, else "Working"

    bool visible() const { return working || updated; }

    static AgentHighlight of(const ProjectModel& model, const std::string& slideID);

    // The outline's opacity while working: between 0.45 and 1, once every
    // 1.4 s, at `seconds` since the first of January 2001.
    static double pulse(double seconds);
    static double secondsSinceReference(ActivityTime time);
    // The badge shrinks a little as the highlight fades.
    double badgeScale() const { return visible() ? 1.0 : 0.9; }

    // Draws the magenta outline inside `area` (with its glow) at
    // `outlineOpacity`, and the badge 10 pt inside its top-left corner
    // scaled by `badgeScale`. The caller fades the whole.
    void paint(QPainter& painter, const QRectF& area, double cornerRadius, double outlineOpacity,
               double badgeScale, const QPalette& palette) const;
};

// The capsule that names the agent and what it does.
namespace AgentBadge {
QSizeF size(const std::string& name, const std::string& text);
void paint(QPainter& painter, QPointF topLeft, const std::string& name, const std::string& text,
           const QPalette& palette);
}  // namespace AgentBadge

// The highlight over one board, taking no clicks. Its pulse runs on the
// runtime's timers only while the agent works on the board.
class AgentHighlightView final : public QWidget {
    Q_OBJECT

public:
    AgentHighlightView(ModelBridge& bridge, Runtime& runtime, QWidget* parent = nullptr);
    ~AgentHighlightView() override;

    void setSlide(const std::string& slideID, double cornerRadius);
    const AgentHighlight& state() const { return state_; }
    // The whole highlight's opacity, fading with `visible`.
    double fade() const { return fade_; }
    bool isPulsing() const { return pulseTimer_ != nullptr; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void pulse();

    ModelBridge& bridge_;
    Runtime& runtime_;
    std::string slideID_;
    double cornerRadius_ = 0;
    AgentHighlight state_;
    double fade_ = 0;
    double badgeScale_ = 0.9;
    std::unique_ptr<Anim> fading_;
    PendingCallHandle pulseTimer_;
};

}  // namespace kelto::app
